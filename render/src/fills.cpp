// Shapes: paths filled with colours, gradients and pictures, and stroked.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "canvas.hpp"

namespace render::detail {

namespace {

// Lists the three gradient fill kinds; focal gradients count here but are not drawn by
// fillGradient.
bool gradient(const swf::FillStyle& f) {
    return f.type == swf::FillType::LinearGradient || f.type == swf::FillType::RadialGradient ||
           f.type == swf::FillType::FocalRadialGradient;
}

// A picture fill that cannot be drawn from a copy scaled to device pixels: turned, skewed or flipped, it is
// resampled through its matrix on every draw.
bool turnedPicture(const swf::FillStyle& f, const cairo_matrix_t& shapeToDevice) {
    using FT = swf::FillType;
    // Only the four picture fill types can qualify.
    if (f.type != FT::ClippedBitmap && f.type != FT::RepeatingBitmap && f.type != FT::NonSmoothedClippedBitmap &&
        f.type != FT::NonSmoothedRepeatingBitmap)
        return false;
    const cairo_matrix_t m = then(toCairo(f.matrix), shapeToDevice);
    // Any shear or rotation term above 1e-9, or a zero or negative scale on either axis, rules out
    // a scaled copy.
    return std::fabs(m.xy) > 1e-9 || std::fabs(m.yx) > 1e-9 || m.xx <= 0 || m.yy <= 0;
}

// Gradient fills, strokes and turned pictures cost far more to draw than a ready picture does to paint.
bool worthRaster(const BuiltShape& s, const cairo_matrix_t& m) {
    cairo_matrix_t units;
    // Shape coordinates are divided by unitsPerPixel before m applies, the same composition
    // drawBuilt uses.
    cairo_matrix_init_scale(&units, 1 / s.unitsPerPixel, 1 / s.unitsPerPixel);
    const cairo_matrix_t um = then(units, m);
    // One such layer is enough to make the whole shape worth caching as a raster.
    return std::any_of(s.layers.begin(), s.layers.end(), [&](const Layer& l) {
        return l.kind == Layer::Kind::Stroke || gradient(l.fill) ||
               (l.kind == Layer::Kind::Fill && turnedPicture(l.fill, um));
    });
}

// Device box around every path point (control points included), widened by the widest stroke; false when the shape has
// no points.
bool deviceBox(const BuiltShape& s, const cairo_matrix_t& m, double box[4]) {
    cairo_matrix_t units;
    cairo_matrix_init_scale(&units, 1 / s.unitsPerPixel, 1 / s.unitsPerPixel);
    const cairo_matrix_t um = then(units, m);
    const double devScale = scaleOf(m);
    bool any = false;
    double pad = 0;
    for (const Layer& l : s.layers) {
        if (!l.path) continue;
        if (l.kind == Layer::Kind::Stroke) {
            // A stroke that opts out of either axis's scaling keeps its nominal width of width /
            // 20 pixels.
            const bool noScale = l.line.no_hscale || l.line.no_vscale;
            const double px = std::max(1.0, l.line.width / 20.0 * (noScale ? 1.0 : devScale));
            const double miter =
                l.line.join == swf::JoinStyle::Miter ? std::max(1.0, l.line.miter_limit.to_double()) : 1.0;
            // The pad allows for miter spikes of up to miter_limit widths, and at least 1.5 widths
            // otherwise: a 2 px stroke with miter limit 3 pads by 6 px.
            pad = std::max(pad, px * std::max(miter, 1.5));
        }
        for (int i = 0; i < l.path->num_data; i += l.path->data[i].header.length) {
            const cairo_path_data_t& h = l.path->data[i];
            // k starts at 1 to skip the header, so every point is counted, control points
            // included.
            for (int k = 1; k < h.header.length; ++k) {
                double x = l.path->data[i + k].point.x, y = l.path->data[i + k].point.y;
                cairo_matrix_transform_point(&um, &x, &y);
                if (!any) box[0] = box[2] = x, box[1] = box[3] = y;
                box[0] = std::min(box[0], x), box[1] = std::min(box[1], y);
                box[2] = std::max(box[2], x), box[3] = std::max(box[3], y);
                any = true;
            }
        }
    }
    // Two more pixels of margin are added on each side. When no point was seen, the box is
    // meaningless and the false result tells the caller so.
    box[0] -= pad + 2, box[1] -= pad + 2, box[2] += pad + 2, box[3] += pad + 2;
    return any;
}

// Each record's ratio 0..255 becomes a stop offset 0..1, with its colour passed through ct. In
// linear interpolation mode, three extra stops go between each pair.
void addStops(cairo_pattern_t* p, const swf::Gradient& g, const ColorTransform& ct) {
    const auto& rs = g.records;
    for (std::size_t i = 0; i < rs.size(); ++i) {
        const Color c = transformColor(rs[i].color, ct);
        cairo_pattern_add_color_stop_rgba(p, rs[i].ratio / 255.0, c.r, c.g, c.b, c.a);
        if (g.interpolation != swf::InterpolationMode::Linear || i + 1 == rs.size()) continue;
        // Blending in linear light: a few stops between each pair approximate the curve.
        const Color d = transformColor(rs[i + 1].color, ct);
        auto lin = [](double v) { return std::pow(v, 2.2); };
        auto gam = [](double v) { return std::pow(v, 1 / 2.2); };
        // The extra stops sit at t = 0.25, 0.5 and 0.75. From black to white at t = 0.5 the
        // channel is 0.5^(1/2.2), about 0.73, rather than 0.5. Alpha is interpolated plainly.
        for (int k = 1; k < 4; ++k) {
            const double t = k / 4.0;
            cairo_pattern_add_color_stop_rgba(p, (rs[i].ratio + (rs[i + 1].ratio - rs[i].ratio) * t) / 255.0,
                                              gam(lin(c.r) + (lin(d.r) - lin(c.r)) * t),
                                              gam(lin(c.g) + (lin(d.g) - lin(c.g)) * t),
                                              gam(lin(c.b) + (lin(d.b) - lin(c.b)) * t), c.a + (d.a - c.a) * t);
        }
    }
}

// x * y / 255, rounded as pixman rounds it.
inline std::uint32_t mul255(std::uint32_t x, std::uint32_t y) {
    // As a worked case, 255 * 255 gives t = 65153, and (65153 + 254) >> 8 = 255; 128 * 255 gives
    // 128.
    const std::uint32_t t = x * y + 128;
    return (t + (t >> 8)) >> 8;
}

// A clear w x h surface on memory kept between calls (`which` picks one of two).
SurfacePtr bandSurface(int which, cairo_format_t format, int w, int h) {
    // There are two grow-only buffers per thread. A returned surface borrows that memory, so it
    // must be released before the next call with the same `which` on this thread, since a resize
    // would move the memory.
    thread_local std::vector<unsigned char> memory[2];
    const int stride = cairo_format_stride_for_width(format, w);
    // A width cairo cannot stride gives a non-positive stride and no surface.
    if (stride <= 0) return nullptr;
    const std::size_t bytes = static_cast<std::size_t>(stride) * h;
    auto& m = memory[which];
    if (m.size() < bytes) m.resize(bytes);
    // Only the requested bytes are cleared, so a smaller band does not pay for the buffer's full
    // size.
    std::memset(m.data(), 0, bytes);
    SurfacePtr s(cairo_image_surface_create_for_data(m.data(), format, w, h, stride));
    if (cairo_surface_status(s.get()) != CAIRO_STATUS_SUCCESS) s.reset();
    return s;
}

}  // namespace

// Draws a linear or radial gradient fill itself and returns true when it did, or when nothing of
// the fill shows. For each band it rasterises cr's current path into an A8 cover, then looks each
// covered pixel up in a 1024-step ramp built from the same cairo stops. It scales the colour by
// the cover and paints the band. Returning false sends the caller to the pattern path in
// setFillSource. That happens when masking, for focal gradients, for empty records, for a singular
// matrix or for more than 4e6 visible pixels.
bool Canvas::fillGradient(const Layer& l, const ColorTransform& ct, const cairo_matrix_t& userToDevice) {
    using FT = swf::FillType;
    const swf::FillStyle& f = l.fill;
    if (masking || (f.type != FT::LinearGradient && f.type != FT::RadialGradient) || f.gradient.records.empty())
        return false;
    // Device pixels to the gradient's square.
    cairo_matrix_t toSquare = then(toCairo(f.matrix), userToDevice);
    if (cairo_matrix_invert(&toSquare) != CAIRO_STATUS_SUCCESS) return false;
    double x0, y0, x1, y1;
    // shownBox reads cr's current path, so the caller must already have appended the layer's path.
    if (!shownBox(x0, y0, x1, y1)) return true;  // nothing of it shows
    // The limit is 4e6 pixels, as in a 2000 x 2000 region.
    if ((x1 - x0) * (y1 - y0) > 4e6) return false;
    const int w = static_cast<int>(x1 - x0);
    // The ramp: the gradient's colours over 1024 steps, interpolated by cairo from the same stops.
    constexpr int kSteps = 1024;
    // The ramp surface is kept per thread and fully repainted with SOURCE for every fill, so
    // nothing carries over from an earlier gradient.
    thread_local SurfacePtr ramp;
    if (!ramp) ramp = newSurface(kSteps, 1);
    if (!ramp) return false;
    {
        PatternPtr p(cairo_pattern_create_linear(0, 0, kSteps, 0));
        addStops(p.get(), f.gradient, ct);
        ContextPtr c(cairo_create(ramp.get()));
        cairo_set_source(c.get(), p.get());
        cairo_set_operator(c.get(), CAIRO_OPERATOR_SOURCE);
        cairo_paint(c.get());
    }
    cairo_surface_flush(ramp.get());
    const auto* lut = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(ramp.get()));
    const auto spread = f.gradient.spread;
    const bool radial = f.type == FT::RadialGradient;
    // Maps a gradient position to a ramp index under the spread mode. With Repeat, t = 1.25 gives
    // 0.25, or index 256. With Reflect it gives 0.75, or index 768. Pad just clamps into 0..1023.
    auto index = [&](double t) {
        if (spread == swf::SpreadMode::Repeat) t -= std::floor(t);
        else if (spread == swf::SpreadMode::Reflect) {
            t = std::fabs(t) - 2 * std::floor(std::fabs(t) / 2);
            if (t > 1) t = 2 - t;
        }
        return static_cast<int>(std::clamp(t * kSteps, 0.0, kSteps - 1.0));
    };
    // The path is copied because each band draws it through a separate context.
    PathPtr path(cairo_copy_path(cr));
    // Bands of rows keep the planes small however large the fill.
    constexpr int kBand = 64;
    // The last band is shorter: rows 0..150 give bands of 64, 64 and 22.
    for (double top = y0; top < y1; top += kBand) {
        const int h = static_cast<int>(std::min<double>(kBand, y1 - top));
        // The path's cover, drawn as cairo draws it. A band's planes live in memory kept between fills (at most a
        // band of the window's width): fresh memory for every fill costs page faults.
        SurfacePtr cover = bandSurface(0, CAIRO_FORMAT_A8, w, h);
        SurfacePtr colours = bandSurface(1, CAIRO_FORMAT_ARGB32, w, h);
        if (!cover || !colours) return false;
        {
            ContextPtr c(cairo_create(cover.get()));
            // Shifting the matrix puts the band's top-left device pixel (x0, top) at the cover's
            // origin.
            cairo_matrix_t at = userToDevice;
            at.x0 -= x0;
            at.y0 -= top;
            cairo_set_matrix(c.get(), &at);
            cairo_append_path(c.get(), path.get());
            cairo_set_fill_rule(c.get(), l.evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
            cairo_fill(c.get());
        }
        cairo_surface_flush(cover.get());
        const unsigned char* coverData = cairo_image_surface_get_data(cover.get());
        unsigned char* out = cairo_image_surface_get_data(colours.get());
        const int coverStride = cairo_image_surface_get_stride(cover.get());
        const int outStride = cairo_image_surface_get_stride(colours.get());
        for (int y = 0; y < h; ++y) {
            const unsigned char* m = coverData + static_cast<std::ptrdiff_t>(y) * coverStride;
            auto* row = reinterpret_cast<std::uint32_t*>(out + static_cast<std::ptrdiff_t>(y) * outStride);
            // Pixel centres into the square, a step along the row at a time.
            double gx = x0 + 0.5, gy = top + y + 0.5;
            cairo_matrix_transform_point(&toSquare, &gx, &gy);
            for (int x = 0; x < w; ++x, gx += toSquare.xx, gy += toSquare.yx) {
                // Uncovered pixels stay transparent and skip the lookup.
                if (!m[x]) {
                    row[x] = 0;
                    continue;
                }
                // A radial fill uses the distance from the centre over the radius. A linear fill
                // maps x from -16384..16384 to 0..1, so gx = 0 gives 0.5.
                const double t = radial ? std::sqrt(gx * gx + gy * gy) / 16384 : (gx + 16384) / 32768;
                const std::uint32_t c = lut[index(t)];
                if (m[x] == 255) {
                    row[x] = c;
                    continue;
                }
                // With partial cover, all four premultiplied channels are scaled by the cover
                // byte, as cairo's own fill would blend.
                row[x] = mul255(c >> 24, m[x]) << 24 | mul255(c >> 16 & 0xFF, m[x]) << 16 |
                         mul255(c >> 8 & 0xFF, m[x]) << 8 | mul255(c & 0xFF, m[x]);
            }
        }
        cairo_surface_mark_dirty(colours.get());
        // Saving and restoring keeps cr's matrix and source for the caller. The band is painted in
        // device space at its own offset.
        cairo_save(cr);
        cairo_identity_matrix(cr);
        cairo_new_path(cr);
        cairo_set_source_surface(cr, colours.get(), x0, top);
        cairo_paint(cr);
        cairo_restore(cr);
    }
    return true;
}

void Canvas::drawShape(const BuiltShape& s, const void* def, const cairo_matrix_t& m, const ColorTransform& ct,
                       const runtime::SwfLibrary* lib) {
    // A cached raster is only tried when a definition pointer identifies the shape; otherwise, or
    // when the raster path declines, the layers are drawn.
    if (!def || !drawFromRaster(s, def, m, ct, lib)) drawBuilt(s, m, ct, lib);
}

// Sets cr's source for a fill. Returns the alpha to paint with, or a negative value when the fill
// should be skipped. When masking, only coverage matters, so the source is opaque black.
double Canvas::setFillSource(const swf::FillStyle& f, const ColorTransform& ct, const runtime::SwfLibrary* lib,
                             const cairo_matrix_t& userToDevice) {
    if (masking) {
        cairo_set_source_rgb(cr, 0, 0, 0);
        return 1;
    }
    using FT = swf::FillType;
    switch (f.type) {
        case FT::Solid: setColor(transformColor(f.color, ct)); return 1;
        case FT::LinearGradient:
        case FT::RadialGradient:
        case FT::FocalRadialGradient: {
            PatternPtr p;
            // The gradient pattern spans the same -16384..16384 square as in fillGradient. Its
            // pattern matrix must map user space into that square, hence the inverse of f.matrix.
            if (f.type == FT::LinearGradient)
                p.reset(cairo_pattern_create_linear(-16384, 0, 16384, 0));
            else {
                // The focal point is clamped to -1..1 of the radius: 0.5 puts the focus at x =
                // 8192.
                const double fx = f.type == FT::FocalRadialGradient
                                      ? std::clamp(f.gradient.focal_point.to_double(), -1.0, 1.0) * 16384
                                      : 0;
                p.reset(cairo_pattern_create_radial(fx, 0, 0, 0, 0, 16384));
            }
            addStops(p.get(), f.gradient, ct);
            cairo_pattern_set_extend(p.get(), f.gradient.spread == swf::SpreadMode::Reflect  ? CAIRO_EXTEND_REFLECT
                                              : f.gradient.spread == swf::SpreadMode::Repeat ? CAIRO_EXTEND_REPEAT
                                                                                             : CAIRO_EXTEND_PAD);
            cairo_matrix_t gm = toCairo(f.matrix);
            // A singular gradient matrix, such as zero scale, falls back to a solid fill in the
            // last stop's colour. With no stops the fill is skipped.
            if (cairo_matrix_invert(&gm) != CAIRO_STATUS_SUCCESS) {
                if (f.gradient.records.empty()) return -1;
                setColor(transformColor(f.gradient.records.back().color, ct));
                return 1;
            }
            cairo_pattern_set_matrix(p.get(), &gm);
            cairo_set_source(cr, p.get());
            return 1;
        }
        case FT::RepeatingBitmap:
        case FT::ClippedBitmap:
        case FT::NonSmoothedRepeatingBitmap:
        case FT::NonSmoothedClippedBitmap: {
            cairo_surface_t* s = caches.picture(lib, f.bitmap_id);
            if (!s) return -1;
            // An alpha-only transform on a picture is applied later as paint alpha; any other
            // transform leaves alpha at 1 and goes through transformedPart.
            const double alpha = alphaOnly(ct) ? std::clamp(ct.alphaMultiplier, 0.0, 1.0) : 1;
            const bool repeat = f.type == FT::RepeatingBitmap || f.type == FT::NonSmoothedRepeatingBitmap;
            const bool smooth = f.type == FT::RepeatingBitmap || f.type == FT::ClippedBitmap;
            // Clipped pictures try a device-aligned scaled copy first; repeating ones always
            // sample the picture through its matrix.
            PatternPtr p = repeat ? nullptr : snappedPicture(s, f.matrix, userToDevice, smooth);
            if (!p) {
                p.reset(cairo_pattern_create_for_surface(s));
                cairo_pattern_set_extend(p.get(), repeat ? CAIRO_EXTEND_REPEAT : CAIRO_EXTEND_PAD);
                cairo_pattern_set_filter(p.get(), smooth ? CAIRO_FILTER_BILINEAR : CAIRO_FILTER_NEAREST);
                cairo_matrix_t bm = toCairo(f.matrix);
                if (cairo_matrix_invert(&bm) != CAIRO_STATUS_SUCCESS) return -1;
                cairo_pattern_set_matrix(p.get(), &bm);
            }
            // A colour transform goes over the pixels the fill draws, not over the picture.
            if (!ct.isIdentity() && !alphaOnly(ct) && !(p = transformedPart(p.get(), ct))) return -1;
            cairo_set_source(cr, p.get());
            return alpha;
        }
    }
    return -1;
}

bool Canvas::drawFromRaster(const BuiltShape& s, const void* def, const cairo_matrix_t& m, const ColorTransform& ct,
                            const runtime::SwfLibrary* lib) {
    // Masking and shapes that draw cheaply are always drawn directly.
    if (masking || !worthRaster(s, m)) return false;
    // The key holds only the fractional part of the translation: 10.3 splits into ox = 10 and 0.3.
    // A shape moved by whole pixels therefore reuses the same raster.
    const double ox = std::floor(m.x0), oy = std::floor(m.y0);
    RasterKey key{def,
                  {m.xx, m.yx, m.xy, m.yy, subpixel(m.x0 - ox), subpixel(m.y0 - oy), ct.redMultiplier,
                   ct.greenMultiplier, ct.blueMultiplier, ct.alphaMultiplier, ct.redOffset, ct.greenOffset, ct.blueOffset,
                   ct.alphaOffset}};
    auto [entry, fresh] = caches.raster(key);
    RasterEntry& e = *entry;
    // The first sighting is drawn directly: a shape whose phase changes every frame would otherwise pay for a raster it
    // never reuses.
    if (fresh || e.unusable) return false;
    if (!e.surface) {
        double box[4];
        // Marking the entry unusable stops later frames from retrying a raster that cannot be
        // made.
        if (!deviceBox(s, m, box)) return e.unusable = true, false;
        const double x0 = std::floor(box[0]), y0 = std::floor(box[1]);
        const double w = std::ceil(box[2]) - x0, h = std::ceil(box[3]) - y0;
        // Each side may be at most 4096 pixels, and the 4-byte pixels must fit kCacheBudgetBytes.
        if (w <= 0 || h <= 0 || w > 4096 || h > 4096 || w * h * 4 > kCacheBudgetBytes)
            return e.unusable = true, false;
        e.surface = caches.newPixels(int(w), int(h));
        if (!e.surface) return e.unusable = true, false;
        // The offset is kept relative to the whole-pixel translation, so the raster lands
        // correctly wherever the shape is moved by whole pixels.
        e.dx = int(x0 - ox), e.dy = int(y0 - oy);
        cairo_matrix_t lm = m;
        // Drawing with lm puts the box's top-left corner at the raster's origin.
        lm.x0 -= x0;
        lm.y0 -= y0;
        const int leftOut = caches.work.leftOut();
        into(e.surface.get(), [&] { drawBuilt(s, lm, ct, lib); });
        // A raster missing what the frame's work left out is not kept.
        if (caches.work.leftOut() != leftOut) {
            e.surface.reset();
            // Returning true keeps the caller from also drawing the shape directly this frame.
            return true;
        }
    }
    const double pixels = double(cairo_image_surface_get_width(e.surface.get())) *
                          cairo_image_surface_get_height(e.surface.get());
    // When the paint itself cannot be afforded, the shape is left out of this frame but still
    // reported as handled.
    if (!caches.work.afford(pixels * kWorkPerPixel)) return true;
    ++caches.stats.rasterHits;
    cairo_identity_matrix(cr);
    // The raster is painted in device space at the integer translation plus its offset.
    cairo_set_source_surface(cr, e.surface.get(), ox + e.dx, oy + e.dy);
    cairo_paint(cr);
    caches.keepWithinBudget(e.surface.get());
    return true;
}

// For a picture that is only scaled and moved, builds a pattern from a copy already at device
// size, placed at whole device pixels and sampled nearest, so no draw resamples it. Returns null
// whenever the caller should sample the picture through its matrix instead.
PatternPtr Canvas::snappedPicture(cairo_surface_t* src, const swf::Matrix& fm, const cairo_matrix_t& userToDevice,
                                  bool smooth) {
    const cairo_matrix_t bm = toCairo(fm);
    const cairo_matrix_t m = then(bm, userToDevice);  // picture pixels to device
    if (std::fabs(m.xy) > 1e-9 || std::fabs(m.yx) > 1e-9 || m.xx <= 0 || m.yy <= 0) return nullptr;
    const int w = cairo_image_surface_get_width(src), h = cairo_image_surface_get_height(src);
    // The copy's size: a 100 x 50 picture at scale 1.5 x 2 becomes 150 x 100.
    const long sw = std::lround(w * m.xx), sh = std::lround(h * m.yy);
    if (sw <= 0 || sh <= 0 || sw > 8192 || sh > 8192) return nullptr;
    // The copy stands at whole device pixels; one of more pixels than the target is copied only where the clip lets it
    // show.
    const double ox = std::round(m.x0), oy = std::round(m.y0);
    long x = 0, y = 0, pw = sw, ph = sh;
    // When the copy would be larger than the target, only the part inside the clip is made. (x, y,
    // pw, ph) is that part in the copy's pixels.
    if (sw * sh > static_cast<long>(caches.targetWidth) * caches.targetHeight) {
        double cx0, cy0, cx1, cy1;
        cairo_matrix_t user;
        // Clip extents are read in device space, then the user matrix is restored.
        cairo_get_matrix(cr, &user);
        cairo_identity_matrix(cr);
        cairo_clip_extents(cr, &cx0, &cy0, &cx1, &cy1);
        cairo_set_matrix(cr, &user);
        x = std::clamp<long>(static_cast<long>(std::floor(cx0 - ox)), 0, sw);
        y = std::clamp<long>(static_cast<long>(std::floor(cy0 - oy)), 0, sh);
        pw = std::clamp<long>(static_cast<long>(std::ceil(cx1 - ox)), 0, sw) - x;
        ph = std::clamp<long>(static_cast<long>(std::ceil(cy1 - oy)), 0, sh) - y;
        if (pw <= 0 || ph <= 0) return nullptr;
    }
    // A copy the same size as the picture is the picture itself, used whole.
    cairo_surface_t* use = sw != w || sh != h ? caches.scaledPicture(src, sw, sh, smooth, x, y, pw, ph) : src;
    if (!use) return nullptr;
    if (use == src) x = y = 0;
    PatternPtr p(cairo_pattern_create_for_surface(use));
    cairo_pattern_set_extend(p.get(), CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(p.get(), CAIRO_FILTER_NEAREST);
    cairo_matrix_t toPicture;
    // The pattern maps user space to device, then to the copy's pixels, by subtracting the snapped
    // origin and the part's offset. Rounding the origin can move the picture by up to half a
    // pixel.
    cairo_matrix_init_translate(&toPicture, -(ox + double(x)), -(oy + double(y)));
    const cairo_matrix_t pm = then(userToDevice, toPicture);
    cairo_pattern_set_matrix(p.get(), &pm);
    return p;
}

// Gives the device box of cr's current path fill, intersected with the clip and widened to whole
// pixels. The identity matrix makes both extents come back in device coordinates, and the matrix
// is restored before returning. Returns false when the box is empty.
bool Canvas::shownBox(double& x0, double& y0, double& x1, double& y1) {
    cairo_matrix_t user;
    cairo_get_matrix(cr, &user);
    double px0, py0, px1, py1, cx0, cy0, cx1, cy1;
    cairo_identity_matrix(cr);
    cairo_fill_extents(cr, &px0, &py0, &px1, &py1);
    cairo_clip_extents(cr, &cx0, &cy0, &cx1, &cy1);
    cairo_set_matrix(cr, &user);
    x0 = std::floor(std::max(px0, cx0)), y0 = std::floor(std::max(py0, cy0));
    x1 = std::ceil(std::min(px1, cx1)), y1 = std::ceil(std::min(py1, cy1));
    return x1 > x0 && y1 > y0;
}

// Paints the plain pattern over the shown region into new pixels and colour-transforms them.
// Returns a pattern mapping user space onto those pixels. Null means nothing shows or no pixels
// were available.
PatternPtr Canvas::transformedPart(cairo_pattern_t* plain, const ColorTransform& ct) {
    cairo_matrix_t user;
    cairo_get_matrix(cr, &user);
    double x0, y0, x1, y1;
    if (!shownBox(x0, y0, x1, y1)) return nullptr;  // nothing of it shows
    SurfacePtr part = caches.newPixels(static_cast<int>(x1 - x0), static_cast<int>(y1 - y0));
    if (!part) return nullptr;
    cairo_matrix_t at = user;  // user space to the region's pixels
    at.x0 -= x0;
    at.y0 -= y0;
    {
        ContextPtr t(cairo_create(part.get()));
        cairo_set_matrix(t.get(), &at);
        cairo_set_source(t.get(), plain);
        // The whole region is painted, not just the path, so a stroke reaching beyond the fill
        // finds pixels.
        cairo_paint(t.get());
    }
    transformPixels(part.get(), ct);
    PatternPtr p(cairo_pattern_create_for_surface(part.get()));
    // A stroke reaches a little past the path's fill: it takes the region's edge.
    cairo_pattern_set_extend(p.get(), CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(p.get(), CAIRO_FILTER_NEAREST);
    cairo_pattern_set_matrix(p.get(), &at);
    return p;
}

// SOURCE replaces rather than blends, so the copy holds exactly the w x h region at (x, y) before
// it is transformed.
SurfacePtr Canvas::copyTransformed(cairo_surface_t* s, const ColorTransform& ct, int x, int y, int w, int h) {
    SurfacePtr c = caches.newPixels(w, h);
    if (!c) return c;
    {
        ContextPtr t(cairo_create(c.get()));
        cairo_set_source_surface(t.get(), s, -x, -y);
        cairo_set_operator(t.get(), CAIRO_OPERATOR_SOURCE);
        cairo_paint(t.get());
    }
    transformPixels(c.get(), ct);
    return c;
}

// Draws the shape's layers in their stored order, fills and strokes alike, under um, which maps
// shape units to device. Any layer the frame's work budget cannot afford is skipped.
void Canvas::drawBuilt(const BuiltShape& s, const cairo_matrix_t& m, const ColorTransform& ct,
                       const runtime::SwfLibrary* lib) {
    cairo_matrix_t units;
    cairo_matrix_init_scale(&units, 1 / s.unitsPerPixel, 1 / s.unitsPerPixel);
    const cairo_matrix_t um = then(units, m);
    const double devScale = scaleOf(m);
    double clip[4];
    cairo_identity_matrix(cr);
    // The clip is read in device space, where PathCost::work expects it.
    cairo_clip_extents(cr, &clip[0], &clip[1], &clip[2], &clip[3]);
    for (const Layer& l : s.layers) {
        if (!l.path || l.path->num_data == 0) continue;
        // Strokes are at least one device pixel wide, however far the shape is scaled down.
        const bool noScale = l.line.no_hscale || l.line.no_vscale;
        // px is the stroke width in device pixels, and 0 for fills. For no-scale strokes the ratio
        // is 1, since devScale is scaleOf(m). A 40-unit width at scale 0.25 gives 0.5 px, raised
        // to 1.
        const double px = l.kind == Layer::Kind::Fill ? 0
                          : std::max(1.0, l.line.width / 20.0 *
                                              (noScale ? scaleOf(m) / std::max(1e-9, devScale) : devScale));
        if (!caches.work.afford(l.cost.work(um, clip, px))) continue;
        cairo_set_matrix(cr, &um);
        cairo_new_path(cr);
        // Paths are appended under um, so cairo keeps them in device coordinates even after the
        // matrix changes.
        cairo_append_path(cr, l.path.get());
        if (l.kind == Layer::Kind::Fill) {
            if (fillGradient(l, ct, um)) continue;
            const double alpha = setFillSource(l.fill, ct, lib, um);
            if (alpha < 0) continue;
            cairo_set_fill_rule(cr, l.evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
            // cairo_fill has no alpha, so a partial alpha clips to the path and paints with it
            // instead.
            if (alpha < 1) {
                cairo_save(cr);
                cairo_clip(cr);
                cairo_paint_with_alpha(cr, alpha);
                cairo_restore(cr);
            } else {
                cairo_fill(cr);
            }
            continue;
        }
        if (l.lineHasFill) {
            if (setFillSource(l.fill, ct, lib, um) < 0) continue;
        } else if (masking) {
            cairo_set_source_rgb(cr, 0, 0, 0);
        } else {
            setColor(transformColor(l.line.color, ct));
        }
        // Under the identity matrix, the line width px is in device pixels while the path keeps
        // its transformed shape.
        cairo_identity_matrix(cr);
        cairo_set_line_width(cr, px);
        auto cap = [](swf::CapStyle c) {
            return c == swf::CapStyle::None     ? CAIRO_LINE_CAP_BUTT
                   : c == swf::CapStyle::Square ? CAIRO_LINE_CAP_SQUARE
                                                : CAIRO_LINE_CAP_ROUND;
        };
        cairo_set_line_cap(cr, cap(l.line.start_cap));
        cairo_set_line_join(cr, l.line.join == swf::JoinStyle::Bevel   ? CAIRO_LINE_JOIN_BEVEL
                                : l.line.join == swf::JoinStyle::Miter ? CAIRO_LINE_JOIN_MITER
                                                                       : CAIRO_LINE_JOIN_ROUND);
        if (l.line.join == swf::JoinStyle::Miter)
            cairo_set_miter_limit(cr, std::max(1.0, l.line.miter_limit.to_double()));
        cairo_stroke(cr);
    }
    // Clearing the path leaves cr with no path for whatever draws next.
    cairo_new_path(cr);
}

// Paints surface s at (x, y), in device pixels multiplied by scale when scale > 1, with bilinear
// filtering when stretched. An identity or alpha-only transform paints s directly, with a negative
// alpha multiplier treated as 0. Any other transform paints a transformed copy.
void Canvas::composite(cairo_surface_t* s, double x, double y, const ColorTransform& ct, int scale) {
    cairo_identity_matrix(cr);
    if (scale > 1) cairo_scale(cr, scale, scale);
    const auto source = [&](cairo_surface_t* image) {
        cairo_set_source_surface(cr, image, x, y);
        if (scale > 1) cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
    };
    if (ct.isIdentity() || alphaOnly(ct)) {
        source(s);
        if (ct.alphaMultiplier < 1)
            cairo_paint_with_alpha(cr, std::max(0.0, ct.alphaMultiplier));
        else
            cairo_paint(cr);
        return;
    }
    // Only the region of a layer the clip shows is transformed. A layer drawn at a fraction of its resolution is
    // stretched between its pixels, and is transformed whole.
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    int px = 0, py = 0, pw = w, ph = h;
    // Cropping needs an unscaled layer at a whole-pixel position. A layer at x = 100 and w = 400
    // under a clip spanning 150..300 gives px = 50 and pw = 200.
    if (scale == 1 && x == std::floor(x) && y == std::floor(y)) {
        double cx0, cy0, cx1, cy1;
        cairo_clip_extents(cr, &cx0, &cy0, &cx1, &cy1);
        px = static_cast<int>(std::clamp(std::floor(cx0) - x, 0.0, double(w)));
        py = static_cast<int>(std::clamp(std::floor(cy0) - y, 0.0, double(h)));
        pw = static_cast<int>(std::clamp(std::ceil(cx1) - x, 0.0, double(w))) - px;
        ph = static_cast<int>(std::clamp(std::ceil(cy1) - y, 0.0, double(h))) - py;
        if (pw <= 0 || ph <= 0) return;
    }
    SurfacePtr c = copyTransformed(s, ct, px, py, pw, ph);
    if (!c) return;
    // The copy is painted at the position of the crop it was taken from.
    cairo_set_source_surface(cr, c.get(), x + px, y + py);
    if (scale > 1) cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
    cairo_paint(cr);
}

}  // namespace render::detail
