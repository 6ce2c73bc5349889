// A drawn picture held in memory, with pixel reads for probes.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <string>

namespace render {

// A colour without premultiplied alpha.
struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
    bool operator==(const Rgba&) const = default;
    // Every channel within `tolerance` of the other's.
    bool near(const Rgba& o, int tolerance) const;
    // 0xRRGGBB.
    std::uint32_t rgb() const { return std::uint32_t(r) << 16 | std::uint32_t(g) << 8 | b; }
    static Rgba fromRgb(std::uint32_t rgb, std::uint8_t alpha = 255) {
        return {std::uint8_t(rgb >> 16), std::uint8_t(rgb >> 8), std::uint8_t(rgb), alpha};
    }
};

// Owns an ARGB32 image surface.
class Image {
public:
    Image() = default;
    Image(int width, int height);
    ~Image();
    Image(Image&& o) noexcept;
    Image& operator=(Image&& o) noexcept;
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    cairo_surface_t* surface() const { return surface_; }
    // A transparent colour outside the image.
    Rgba pixel(int x, int y) const;
    bool writePng(const std::string& path) const;

private:
    cairo_surface_t* surface_ = nullptr;
    int width_ = 0, height_ = 0;
};

}  // namespace render
