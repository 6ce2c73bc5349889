/*
 * Holds a width x height grid of ARGB words in one vector with a content version. Any writer that
 * goes through mutablePixels gets a new version, so render caches keyed on it can tell the pixels
 * changed.
 */
#pragma once

#include "flash/display/content_version.hpp"

#include <cstdint>
#include <vector>

#include "flash/geom/rectangle.hpp"
#include "flash/object.hpp"

namespace flash::display {

// 32-bit ARGB pixels (not premultiplied).
class BitmapData : public Object {
public:
    BitmapData(int width, int height, bool transparent = true, std::uint32_t fillColor = 0xFFFFFFFF);
    // The largest picture the platform holds: 8191 pixels a side and 16,777,215 in all. A library's
    // pictures are bitmap data too, and one claiming more is never decoded.
    static bool sizeAllowed(int width, int height) {
        // 4096 x 4096 is 16,777,216 pixels, one over the limit, so it fails; 8191 x 2048 is
        // 16,775,168 and passes.
        return width > 0 && height > 0 && width <= 8191 && height <= 8191 && std::int64_t(width) * height <= 16777215;
    }
    std::string className() const override { return "BitmapData"; }

    int width() const { return width_; }
    int height() const { return height_; }
    bool transparent() const { return transparent_; }
    geom::Rectangle rect() const { return {0, 0, double(width_), double(height_)}; }

    std::uint32_t getPixel32(int x, int y) const;
    // Masks the alpha byte off, so 0x80FF0000 reads as 0xFF0000.
    std::uint32_t getPixel(int x, int y) const { return getPixel32(x, y) & 0xFFFFFF; }
    void setPixel32(int x, int y, std::uint32_t argb);
    void setPixel(int x, int y, std::uint32_t rgb);
    void fillRect(const geom::Rectangle& r, std::uint32_t argb);
    void dispose();

    const std::vector<std::uint32_t>& pixels() const { return pixels_; }
    // The version is renewed before the writable vector is returned, so it changes even if the
    // caller writes nothing.
    std::vector<std::uint32_t>& mutablePixels() {
        version_ = freshContentVersion();
        return pixels_;
    }
    std::uint64_t version() const { return version_; }

private:
    // On opaque data alpha is forced to full, so 0x00123456 is stored as 0xFF123456; transparent
    // data keeps the word as given.
    std::uint32_t fix(std::uint32_t argb) const { return transparent_ ? argb : (argb | 0xFF000000u); }
    int width_, height_;
    bool transparent_;
    std::vector<std::uint32_t> pixels_;
    // Each new object starts with a version no other content has had.
    std::uint64_t version_ = freshContentVersion();
};

}  // namespace flash::display
