// Filters as data held to the platform's ranges; the renderer draws them.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "flash/object.hpp"

namespace flash::filters {

// Number of blur passes. range::quality accepts 0 to 15, so these three named levels are common
// choices, not the only values allowed.
struct BitmapFilterQuality {
    static constexpr int LOW = 1;
    static constexpr int MEDIUM = 2;
    static constexpr int HIGH = 3;
};

// Where a bevel is drawn relative to the object. BevelFilter stores its type as a plain string
// defaulting to INNER, and nothing here checks that string against these three.
struct BitmapFilterType {
    static inline const std::string INNER = "inner";
    static inline const std::string OUTER = "outer";
    static inline const std::string FULL = "full";
};

// Every setting is held to the range the platform gives it as it is set, whether from code or from a
// library's filter record: the renderer can trust what it reads. Not-a-number reads as 0.
namespace range {
// Blur widths, in pixels.
inline double blur(double v) { return v > 0 ? std::min(v, 255.0) : 0; }
// Blur passes: 0 draws the filter without blurring it.
inline int quality(int v) { return std::clamp(v, 0, 15); }
// Keeps positive values up to 255. Zero, negatives and NaN all become 0 because `v > 0` is false
// for them: 300 gives 255, and -2 gives 0.
inline double strength(double v) { return v > 0 ? std::min(v, 255.0) : 0; }
// Alpha is a fraction: 1.5 gives 1, while -0.2 and NaN both give 0.
inline double alpha(double v) { return v > 0 ? std::min(v, 1.0) : 0; }
// Drops the top byte so only 24-bit RGB remains, since the filters keep alpha separately:
// 0x80FF0000 gives 0xFF0000.
inline std::uint32_t color(std::uint32_t v) { return v & 0xFFFFFF; }
// Degrees, turned into [0, 360): the same direction.
inline double angle(double v) {
    // Infinities and NaN have no direction, so they become 0 here; fmod would otherwise return NaN
    // for them.
    if (!std::isfinite(v)) return 0;
    const double a = std::fmod(v, 360.0);
    // fmod keeps the sign of its first argument, so a negative remainder is shifted up by a full
    // turn: -90 gives 270, and 725 gives 5.
    return a < 0 ? a + 360 : a;
}
// Pixels, as far as the format's 16.16 fixed-point distance reaches.
inline double distance(double v) { return std::isnan(v) ? 0 : std::clamp(v, -32768.0, 32768.0); }
}  // namespace range

// Base of every filter kind. Each clone builds a new filter by passing its own getters back to its
// constructor, so the copy is independent and goes through the same range checks.
class BitmapFilter : public Object {
public:
    std::string className() const override { return "BitmapFilter"; }
    virtual Ref<BitmapFilter> clone() const = 0;
};

// The settings the filter kinds share, each held by its setter.
namespace settings {

// Every kind blurs.
class Blur {
public:
    double blurX() const { return blurX_; }
    double blurY() const { return blurY_; }
    int quality() const { return quality_; }
    void setBlurX(double v) { blurX_ = range::blur(v); }
    void setBlurY(double v) { blurY_ = range::blur(v); }
    void setQuality(int v) { quality_ = range::quality(v); }

protected:
    // The constructor goes through the setters, so arguments out of range are held to range from
    // the start, exactly as a later set would be.
    Blur(double blurX, double blurY, int quality) {
        setBlurX(blurX);
        setBlurY(blurY);
        setQuality(quality);
    }

private:
    double blurX_ = 0, blurY_ = 0;
    int quality_ = 1;
};

// Glows and drop shadows paint one colour.
class Shade {
public:
    std::uint32_t color() const { return color_; }
    double alpha() const { return alpha_; }
    double strength() const { return strength_; }
    void setColor(std::uint32_t v) { color_ = range::color(v); }
    void setAlpha(double v) { alpha_ = range::alpha(v); }
    void setStrength(double v) { strength_ = range::strength(v); }

protected:
    // Goes through the setters as Blur does: a colour of 0x80FF0000 is stored as 0xFF0000, and a
    // strength of 300 is stored as 255.
    Shade(std::uint32_t color, double alpha, double strength) {
        setColor(color);
        setAlpha(alpha);
        setStrength(strength);
    }

private:
    std::uint32_t color_ = 0;
    double alpha_ = 0, strength_ = 0;
};

// Drop shadows and bevels are cast along an angle.
class Offset {
public:
    double distance() const { return distance_; }
    double angle() const { return angle_; }  // degrees
    void setDistance(double v) { distance_ = range::distance(v); }
    void setAngle(double v) { angle_ = range::angle(v); }

protected:
    // Distance is clamped to ±32768 and the angle is wrapped, so a constructor angle of -45 is
    // stored as 315.
    Offset(double distance, double angle) {
        setDistance(distance);
        setAngle(angle);
    }

private:
    double distance_ = 0, angle_ = 0;
};

}  // namespace settings

// Blur only, by default 4 pixels each way in one pass.
class BlurFilter : public BitmapFilter, public settings::Blur {
public:
    explicit BlurFilter(double blurX = 4, double blurY = 4, int quality = 1) : Blur(blurX, blurY, quality) {}
    std::string className() const override { return "BlurFilter"; }
    Ref<BitmapFilter> clone() const override { return make<BlurFilter>(blurX(), blurY(), quality()); }
};

// inner and knockout have no range to keep, so they are plain public fields set directly rather
// than through setters.
class GlowFilter : public BitmapFilter, public settings::Blur, public settings::Shade {
public:
    explicit GlowFilter(std::uint32_t color = 0xFF0000, double alpha = 1, double blurX = 6, double blurY = 6,
                        double strength = 2, int quality = 1, bool inner = false, bool knockout = false)
        : Blur(blurX, blurY, quality), Shade(color, alpha, strength), inner(inner), knockout(knockout) {}
    std::string className() const override { return "GlowFilter"; }
    Ref<BitmapFilter> clone() const override {
        return make<GlowFilter>(color(), alpha(), blurX(), blurY(), strength(), quality(), inner, knockout);
    }
    bool inner, knockout;
};

// Combines all three shared settings. Bases are always built in declaration order, Blur then Shade
// then Offset, and that is also the order listed here. DropShadowFilter(10, -45) stores distance
// 10 and angle 315.
class DropShadowFilter : public BitmapFilter, public settings::Blur, public settings::Shade, public settings::Offset {
public:
    explicit DropShadowFilter(double distance = 4, double angle = 45, std::uint32_t color = 0, double alpha = 1,
                              double blurX = 4, double blurY = 4, double strength = 1, int quality = 1,
                              bool inner = false, bool knockout = false, bool hideObject = false)
        : Blur(blurX, blurY, quality),
          Shade(color, alpha, strength),
          Offset(distance, angle),
          inner(inner),
          knockout(knockout),
          hideObject(hideObject) {}
    std::string className() const override { return "DropShadowFilter"; }
    Ref<BitmapFilter> clone() const override {
        return make<DropShadowFilter>(distance(), angle(), color(), alpha(), blurX(), blurY(), strength(), quality(),
                                      inner, knockout, hideObject);
    }
    bool inner, knockout, hideObject;
};

// Paints two colours, so it does not use Shade. It keeps its own highlight and shadow colour and
// alpha, plus its own strength, each held by the same range functions.
class BevelFilter : public BitmapFilter, public settings::Blur, public settings::Offset {
public:
    explicit BevelFilter(double distance = 4, double angle = 45, std::uint32_t highlightColor = 0xFFFFFF,
                         double highlightAlpha = 1, std::uint32_t shadowColor = 0, double shadowAlpha = 1,
                         double blurX = 4, double blurY = 4, double strength = 1, int quality = 1,
                         std::string type = BitmapFilterType::INNER, bool knockout = false)
        : Blur(blurX, blurY, quality), Offset(distance, angle), type(std::move(type)), knockout(knockout) {
        // These members belong to no base class that the initialiser list could set. They start
        // from their zero defaults, and the setters then store the ranged arguments.
        setHighlightColor(highlightColor);
        setHighlightAlpha(highlightAlpha);
        setShadowColor(shadowColor);
        setShadowAlpha(shadowAlpha);
        setStrength(strength);
    }
    std::string className() const override { return "BevelFilter"; }
    Ref<BitmapFilter> clone() const override {
        // Reads the private fields directly. They already hold ranged values, so passing them back
        // through the constructor leaves them unchanged.
        return make<BevelFilter>(distance(), angle(), highlightColor_, highlightAlpha_, shadowColor_, shadowAlpha_,
                                 blurX(), blurY(), strength_, quality(), type, knockout);
    }

    std::uint32_t highlightColor() const { return highlightColor_; }
    double highlightAlpha() const { return highlightAlpha_; }
    std::uint32_t shadowColor() const { return shadowColor_; }
    double shadowAlpha() const { return shadowAlpha_; }
    double strength() const { return strength_; }
    void setHighlightColor(std::uint32_t v) { highlightColor_ = range::color(v); }
    void setHighlightAlpha(double v) { highlightAlpha_ = range::alpha(v); }
    void setShadowColor(std::uint32_t v) { shadowColor_ = range::color(v); }
    void setShadowAlpha(double v) { shadowAlpha_ = range::alpha(v); }
    void setStrength(double v) { strength_ = range::strength(v); }

    // Public and unchecked, so type can hold any string.
    std::string type;
    bool knockout;

private:
    std::uint32_t highlightColor_ = 0, shadowColor_ = 0;
    double highlightAlpha_ = 0, shadowAlpha_ = 0, strength_ = 0;
};

}  // namespace flash::filters
