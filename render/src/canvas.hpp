// Where the renderer's kinds draw: a cairo context, the caches, and the drawing of shapes, text and pictures. Matrices
// map an object's own units to device pixels.
#pragma once

#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <tuple>

#include "caches.hpp"
#include "flash/geom/matrix.hpp"
#include "internal.hpp"

namespace flash::display {
class Bitmap;
}

namespace render::detail {

using flash::geom::ColorTransform;

inline cairo_matrix_t toCairo(const flash::geom::Matrix& m) {
    cairo_matrix_t c;
    cairo_matrix_init(&c, m.a, m.b, m.c, m.d, m.tx, m.ty);
    return c;
}
inline cairo_matrix_t toCairo(const swf::Matrix& m) {
    cairo_matrix_t c;
    cairo_matrix_init(&c, m.scale_x.to_double(), m.rotate_skew0.to_double(), m.rotate_skew1.to_double(),
                      m.scale_y.to_double(), m.translate_x, m.translate_y);
    return c;
}
inline flash::geom::Matrix toFlash(const cairo_matrix_t& c) { return {c.xx, c.yx, c.xy, c.yy, c.x0, c.y0}; }
// "First a, then b".
inline cairo_matrix_t then(const cairo_matrix_t& a, const cairo_matrix_t& b) {
    cairo_matrix_t r;
    cairo_matrix_multiply(&r, &a, &b);
    return r;
}
inline double scaleOf(const cairo_matrix_t& m) { return std::sqrt(std::fabs(m.xx * m.yy - m.xy * m.yx)); }
// A sub-pixel offset in cairo's own 1/256 pixel steps: a move by whole pixels in stage units can leave rounding noise
// in the last bits.
inline double subpixel(double v) { return std::round(v * 256) / 256; }

// Everything a text field's drawing reads.
struct TextLook {
    std::string text;
    double width = 0, height = 0;  // the box
    bool background = false, border = false, wordWrap = false;
    std::uint32_t backgroundColor = 0, borderColor = 0, color = 0;
    std::string font, align;
    double size = 12, leading = 0;
    bool bold = false, italic = false;
    auto tie() const {
        return std::tie(text, width, height, background, border, wordWrap, backgroundColor, borderColor, color, font,
                        align, size, leading, bold, italic);
    }
    flash::text::TextFormatFields format() const;
};

class Canvas {
public:
    explicit Canvas(Caches& c) : caches(c) {}

    Caches& caches;
    cairo_t* cr = nullptr;
    int masking = 0;  // drawing a mask's cover: shapes only, in black

    // Runs `draw` with the canvas drawing into `target`.
    template <class Draw>
    void into(cairo_surface_t* target, Draw&& draw) {
        cairo_t* outer = cr;
        ContextPtr inner(cairo_create(target));
        cr = inner.get();
        // Back to the outer context however the drawing ends.
        struct Back {
            cairo_t*& cr;
            cairo_t* outer;
            ~Back() { cr = outer; }
        } back{cr, outer};
        draw();
    }

    // A library shape; gradient, stroked and turned-picture shapes seen before come from a raster.
    void drawShape(const BuiltShape& s, const void* def, const cairo_matrix_t& m, const ColorTransform& ct,
                   const runtime::SwfLibrary* lib);
    void drawBuilt(const BuiltShape& s, const cairo_matrix_t& m, const ColorTransform& ct,
                   const runtime::SwfLibrary* lib);
    void drawStaticText(const runtime::StaticTextCharacter& t, const cairo_matrix_t& m, const ColorTransform& ct);
    void drawText(const TextLook& t, const cairo_matrix_t& m, const ColorTransform& ct);
    void drawBitmapData(const flash::Ref<flash::display::BitmapData>& d, bool smoothing, const cairo_matrix_t& m,
                        const ColorTransform& ct);
    // Paints a premultiplied image at device (x, y) through a colour transform; an image of pixels `scale` times the
    // device's stands at (scale x, scale y) and is stretched by as much.
    void composite(cairo_surface_t* s, double x, double y, const ColorTransform& ct, int scale = 1);

    // A copy of the region [x, x + w) x [y, y + h) of an image with a colour transform applied, within the pixel
    // budget.
    SurfacePtr copyTransformed(cairo_surface_t* s, const ColorTransform& ct, int x, int y, int w, int h);

private:
    double setFillSource(const swf::FillStyle& f, const ColorTransform& ct, const runtime::SwfLibrary* lib,
                         const cairo_matrix_t& userToDevice);
    // A linear or radial gradient fill: the path's cover from cairo, the colours worked out here from a ramp of the
    // gradient; false when the fill is not one this draws.
    bool fillGradient(const Layer& l, const ColorTransform& ct, const cairo_matrix_t& userToDevice);
    bool drawFromRaster(const BuiltShape& s, const void* def, const cairo_matrix_t& m, const ColorTransform& ct,
                        const runtime::SwfLibrary* lib);
    PatternPtr snappedPicture(cairo_surface_t* src, const swf::Matrix& fm, const cairo_matrix_t& userToDevice,
                              bool smooth);
    // What `plain` (a source in the current user space) paints where the current path shows, through a colour
    // transform: a source of those device pixels alone, or null when none shows or the budget refuses them.
    PatternPtr transformedPart(cairo_pattern_t* plain, const ColorTransform& ct);
    // The device pixels the current path may touch within the clip, out to whole pixels; false when none.
    bool shownBox(double& x0, double& y0, double& x1, double& y1);
    void setColor(const Color& c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }
};

}  // namespace render::detail
