// Colour transforms on colours and on premultiplied pixels.
#include <algorithm>

#include "internal.hpp"

namespace render::detail {

namespace {

// Rounds half up and clamps to a byte: 127.5 gives 128, 300 gives 255 and -3 gives 0.
std::uint8_t clamp8(double v) { return static_cast<std::uint8_t>(v <= 0 ? 0 : v >= 255 ? 255 : int(v + 0.5)); }

// A view over a cairo image surface's own pixel memory, read as one 32-bit word per pixel; rows
// are found through the stride because a row may be padded past w * 4 bytes.
struct Planes {
    int w, h, stride;
    unsigned char* data;
    explicit Planes(cairo_surface_t* s)
        : w(cairo_image_surface_get_width(s)), h(cairo_image_surface_get_height(s)),
          stride(cairo_image_surface_get_stride(s)), data(cairo_image_surface_get_data(s)) {}
    std::uint32_t* row(int y) const { return reinterpret_cast<std::uint32_t*>(data + y * stride); }
};

}  // namespace

// Each channel becomes v * multiplier + offset, clamped to 0..255 and then scaled to 0..1: red 200
// with multiplier 0.5 and offset 20 gives 120, or about 0.47.
Color transformColor(const swf::Rgba& c, const flash::geom::ColorTransform& ct) {
    auto ch = [](double v, double m, double o) { return std::clamp(v * m + o, 0.0, 255.0) / 255.0; };
    return {ch(c.r, ct.redMultiplier, ct.redOffset), ch(c.g, ct.greenMultiplier, ct.greenOffset),
            ch(c.b, ct.blueMultiplier, ct.blueOffset), ch(c.a, ct.alphaMultiplier, ct.alphaOffset)};
}

Color transformColor(std::uint32_t rgb, double alpha, const flash::geom::ColorTransform& ct) {
    // rgb is packed as 0xRRGGBB and alpha is given in 0..1: 0x336699 with alpha 0.5 gives bytes
    // 0x33, 0x66, 0x99 and 128.
    return transformColor(swf::Rgba{std::uint8_t(rgb >> 16), std::uint8_t(rgb >> 8), std::uint8_t(rgb),
                                    clamp8(std::clamp(alpha, 0.0, 1.0) * 255)},
                          ct);
}

// The alpha multiplier is not tested, so a true result means the transform only scales alpha;
// callers then paint with that alpha instead of rewriting pixels.
bool alphaOnly(const flash::geom::ColorTransform& ct) {
    return ct.redMultiplier == 1 && ct.greenMultiplier == 1 && ct.blueMultiplier == 1 && ct.redOffset == 0 &&
           ct.greenOffset == 0 && ct.blueOffset == 0 && ct.alphaOffset == 0;
}

void transformPixels(cairo_surface_t* image, const flash::geom::ColorTransform& ct) {
    // Direct access to the pixel memory must be bracketed by a flush here and a mark_dirty at the
    // end.
    cairo_surface_flush(image);
    Planes im(image);
    for (int y = 0; y < im.h; ++y) {
        std::uint32_t* row = im.row(y);
        for (int x = 0; x < im.w; ++x) {
            const std::uint32_t p = row[x];
            const double a = p >> 24;
            // A transparent pixel can only become visible through a positive alpha offset; if it
            // does, un() gives 0 for every channel, so it turns black.
            if (a == 0 && ct.alphaOffset <= 0) continue;
            // Unpremultiply, transform, premultiply again.
            auto un = [a](std::uint32_t c) { return a > 0 ? c * 255.0 / a : 0.0; };
            const Color c = transformColor(
                swf::Rgba{clamp8(un(p >> 16 & 0xFF)), clamp8(un(p >> 8 & 0xFF)), clamp8(un(p & 0xFF)),
                          static_cast<std::uint8_t>(a)},
                ct);
            // The result is packed premultiplied again: each colour channel is scaled by the new
            // alpha c.a.
            row[x] = std::uint32_t(clamp8(c.a * 255)) << 24 | std::uint32_t(clamp8(c.r * c.a * 255)) << 16 |
                     std::uint32_t(clamp8(c.g * c.a * 255)) << 8 | clamp8(c.b * c.a * 255);
        }
    }
    cairo_surface_mark_dirty(image);
}

}  // namespace render::detail
