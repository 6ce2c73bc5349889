/*
 * Displays a BitmapData picture as a display object. It holds a shared reference to the pixels
 * together with a pixel-snapping word and a smoothing flag, and its bounds come straight from the
 * picture's rectangle.
 */
#pragma once

#include "flash/display/bitmap_data.hpp"
#include "flash/display/display_object.hpp"

namespace flash::display {

struct PixelSnapping {
    static inline const std::string NEVER = "never";
    static inline const std::string ALWAYS = "always";
    static inline const std::string AUTO = "auto";
};

class Bitmap : public DisplayObject {
public:
    // The default snapping word is the same text as PixelSnapping::AUTO, and a bitmap made with no
    // data has no bounds until data is set.
    explicit Bitmap(Ref<BitmapData> data = nullptr, std::string pixelSnapping = "auto", bool smoothing = false)
        : data_(std::move(data)), pixelSnapping_(std::move(pixelSnapping)), smoothing_(smoothing) {}
    std::string className() const override { return "Bitmap"; }

    const Ref<BitmapData>& bitmapData() const { return data_; }
    void setBitmapData(Ref<BitmapData> d) { data_ = std::move(d); }
    bool smoothing() const { return smoothing_; }
    void setSmoothing(bool s) { smoothing_ = s; }
    const std::string& pixelSnapping() const { return pixelSnapping_; }

    std::optional<geom::Rectangle> localBounds() const override {
        // A missing picture or one with a zero or negative side gives no bounds, so the bitmap
        // counts as empty.
        if (!data_ || data_->width() <= 0 || data_->height() <= 0) return std::nullopt;
        return data_->rect();
    }
    // Releases the picture before the base class breaks its own links.
    void breakCycles() override {
        data_.reset();
        DisplayObject::breakCycles();
    }

private:
    Ref<BitmapData> data_;
    std::string pixelSnapping_;
    bool smoothing_;
};

}  // namespace flash::display
