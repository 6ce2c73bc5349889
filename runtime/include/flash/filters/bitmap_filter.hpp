// Filters as plain data; the renderer draws them.
#pragma once

#include <cstdint>
#include <string>

#include "flash/object.hpp"

namespace flash::filters {

struct BitmapFilterQuality {
    static constexpr int LOW = 1;
    static constexpr int MEDIUM = 2;
    static constexpr int HIGH = 3;
};

struct BitmapFilterType {
    static inline const std::string INNER = "inner";
    static inline const std::string OUTER = "outer";
    static inline const std::string FULL = "full";
};

class BitmapFilter : public Object {
public:
    std::string className() const override { return "BitmapFilter"; }
    virtual Ref<BitmapFilter> clone() const = 0;
};

class BlurFilter : public BitmapFilter {
public:
    explicit BlurFilter(double blurX = 4, double blurY = 4, int quality = 1)
        : blurX(blurX), blurY(blurY), quality(quality) {}
    std::string className() const override { return "BlurFilter"; }
    Ref<BitmapFilter> clone() const override { return make<BlurFilter>(blurX, blurY, quality); }
    double blurX, blurY;
    int quality;
};

class GlowFilter : public BitmapFilter {
public:
    explicit GlowFilter(std::uint32_t color = 0xFF0000, double alpha = 1, double blurX = 6, double blurY = 6,
                        double strength = 2, int quality = 1, bool inner = false, bool knockout = false)
        : color(color), alpha(alpha), blurX(blurX), blurY(blurY), strength(strength), quality(quality),
          inner(inner), knockout(knockout) {}
    std::string className() const override { return "GlowFilter"; }
    Ref<BitmapFilter> clone() const override {
        return make<GlowFilter>(color, alpha, blurX, blurY, strength, quality, inner, knockout);
    }
    std::uint32_t color;
    double alpha, blurX, blurY, strength;
    int quality;
    bool inner, knockout;
};

class DropShadowFilter : public BitmapFilter {
public:
    explicit DropShadowFilter(double distance = 4, double angle = 45, std::uint32_t color = 0, double alpha = 1,
                              double blurX = 4, double blurY = 4, double strength = 1, int quality = 1,
                              bool inner = false, bool knockout = false, bool hideObject = false)
        : distance(distance), angle(angle), color(color), alpha(alpha), blurX(blurX), blurY(blurY),
          strength(strength), quality(quality), inner(inner), knockout(knockout), hideObject(hideObject) {}
    std::string className() const override { return "DropShadowFilter"; }
    Ref<BitmapFilter> clone() const override {
        return make<DropShadowFilter>(distance, angle, color, alpha, blurX, blurY, strength, quality, inner,
                                      knockout, hideObject);
    }
    double distance, angle;  // angle in degrees
    std::uint32_t color;
    double alpha, blurX, blurY, strength;
    int quality;
    bool inner, knockout, hideObject;
};

class BevelFilter : public BitmapFilter {
public:
    explicit BevelFilter(double distance = 4, double angle = 45, std::uint32_t highlightColor = 0xFFFFFF,
                         double highlightAlpha = 1, std::uint32_t shadowColor = 0, double shadowAlpha = 1,
                         double blurX = 4, double blurY = 4, double strength = 1, int quality = 1,
                         std::string type = BitmapFilterType::INNER, bool knockout = false)
        : distance(distance), angle(angle), highlightColor(highlightColor), highlightAlpha(highlightAlpha),
          shadowColor(shadowColor), shadowAlpha(shadowAlpha), blurX(blurX), blurY(blurY), strength(strength),
          quality(quality), type(std::move(type)), knockout(knockout) {}
    std::string className() const override { return "BevelFilter"; }
    Ref<BitmapFilter> clone() const override {
        return make<BevelFilter>(distance, angle, highlightColor, highlightAlpha, shadowColor, shadowAlpha, blurX,
                                 blurY, strength, quality, type, knockout);
    }
    double distance, angle;  // angle in degrees
    std::uint32_t highlightColor;
    double highlightAlpha;
    std::uint32_t shadowColor;
    double shadowAlpha, blurX, blurY, strength;
    int quality;
    std::string type;
    bool knockout;
};

}  // namespace flash::filters
