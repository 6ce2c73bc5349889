// Bitmap filters over premultiplied ARGB32 layers.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "internal.hpp"

namespace render::detail {

namespace {

struct Planes {
    int w, h, stride;
    unsigned char* data;
    explicit Planes(cairo_surface_t* s)
        : w(cairo_image_surface_get_width(s)), h(cairo_image_surface_get_height(s)),
          stride(cairo_image_surface_get_stride(s)), data(cairo_image_surface_get_data(s)) {}
    std::uint32_t* row(int y) const { return reinterpret_cast<std::uint32_t*>(data + y * stride); }
};

// One box pass along a row: the mean over [i - r, i + r], zero outside.
void boxRow(float* v, int n, int r, std::vector<float>& tmp) {
    tmp.assign(v, v + n);
    const float inv = 1.0f / float(2 * r + 1);
    float sum = 0;
    for (int i = 0; i < std::min(r, n); ++i) sum += tmp[i];
    for (int i = 0; i < n; ++i) {
        if (i + r < n) sum += tmp[i + r];
        if (i - r - 1 >= 0) sum -= tmp[i - r - 1];
        v[i] = sum * inv;
    }
}

// The same down the columns, swept row by row so memory is read in order.
void boxColumns(std::vector<float>& p, int w, int h, int r, std::vector<float>& src) {
    src = p;
    std::vector<float> sum(static_cast<std::size_t>(w), 0.0f);
    const float inv = 1.0f / float(2 * r + 1);
    auto row = [&](int y) { return src.data() + static_cast<std::size_t>(y) * w; };
    for (int y = 0; y < std::min(r, h); ++y)
        for (int x = 0; x < w; ++x) sum[x] += row(y)[x];
    for (int y = 0; y < h; ++y) {
        if (y + r < h) {
            const float* add = row(y + r);
            for (int x = 0; x < w; ++x) sum[x] += add[x];
        }
        if (y - r - 1 >= 0) {
            const float* sub = row(y - r - 1);
            for (int x = 0; x < w; ++x) sum[x] -= sub[x];
        }
        float* out = p.data() + static_cast<std::size_t>(y) * w;
        for (int x = 0; x < w; ++x) out[x] = std::max(0.0f, sum[x] * inv);
    }
}

int radiusOf(double blur) { return std::max(0, static_cast<int>(std::lround(blur / 2))); }

void blurPlane(std::vector<float>& p, int w, int h, double bx, double by, int passes) {
    const int rx = radiusOf(bx), ry = radiusOf(by);
    std::vector<float> tmp;
    for (int k = 0; k < passes; ++k) {
        if (rx > 0)
            for (int y = 0; y < h; ++y) boxRow(p.data() + static_cast<std::size_t>(y) * w, w, rx, tmp);
        if (ry > 0) boxColumns(p, w, h, ry, tmp);
    }
}

std::vector<float> alphaPlane(const Planes& im) {
    std::vector<float> a(static_cast<std::size_t>(im.w) * im.h);
    for (int y = 0; y < im.h; ++y) {
        const std::uint32_t* r = im.row(y);
        for (int x = 0; x < im.w; ++x) a[static_cast<std::size_t>(y) * im.w + x] = (r[x] >> 24) / 255.0f;
    }
    return a;
}

// Sample with zero outside, at a whole-pixel offset.
float at(const std::vector<float>& p, int w, int h, int x, int y) {
    if (x < 0 || y < 0 || x >= w || y >= h) return 0;
    return p[static_cast<std::size_t>(y) * w + x];
}

std::uint8_t clamp8(double v) { return static_cast<std::uint8_t>(v <= 0 ? 0 : v >= 255 ? 255 : int(v + 0.5)); }

// Premultiplied source-over of (r, g, b, a in 0..1, premultiplied) onto a pixel.
std::uint32_t over(double r, double g, double b, double a, std::uint32_t dst) {
    const double k = 1 - a;
    return std::uint32_t(clamp8(a * 255 + (dst >> 24) * k)) << 24 |
           std::uint32_t(clamp8(r * 255 + (dst >> 16 & 0xFF) * k)) << 16 |
           std::uint32_t(clamp8(g * 255 + (dst >> 8 & 0xFF) * k)) << 8 | clamp8(b * 255 + (dst & 0xFF) * k);
}

}  // namespace

void blurImage(cairo_surface_t* image, double blurX, double blurY, int passes) {
    if (radiusOf(blurX) == 0 && radiusOf(blurY) == 0) return;
    cairo_surface_flush(image);
    Planes im(image);
    const std::size_t n = static_cast<std::size_t>(im.w) * im.h;
    std::vector<float> ch[4];
    for (auto& c : ch) c.resize(n);
    for (int y = 0; y < im.h; ++y) {
        const std::uint32_t* r = im.row(y);
        for (int x = 0; x < im.w; ++x)
            for (int k = 0; k < 4; ++k) ch[k][static_cast<std::size_t>(y) * im.w + x] = float(r[x] >> (8 * k) & 0xFF);
    }
    for (auto& c : ch) blurPlane(c, im.w, im.h, blurX, blurY, std::max(1, passes));
    for (int y = 0; y < im.h; ++y) {
        std::uint32_t* r = im.row(y);
        for (int x = 0; x < im.w; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * im.w + x;
            const std::uint8_t a = clamp8(ch[3][i]);
            auto c = [&](int k) { return std::min(clamp8(ch[k][i]), a); };
            r[x] = std::uint32_t(a) << 24 | std::uint32_t(c(2)) << 16 | std::uint32_t(c(1)) << 8 | c(0);
        }
    }
    cairo_surface_mark_dirty(image);
}

void bevelImage(cairo_surface_t* image, const BevelParams& p) {
    cairo_surface_flush(image);
    Planes im(image);
    const std::vector<float> src = alphaPlane(im);
    std::vector<float> blurred = src;
    blurPlane(blurred, im.w, im.h, p.blurX, p.blurY, std::max(1, p.passes));
    // Light falls along the angle: the edge facing it gets the highlight, the far edge the shadow.
    const double rad = p.angleDeg * std::numbers::pi / 180;
    const int ox = static_cast<int>(std::lround(std::cos(rad) * p.distance / 2));
    const int oy = static_cast<int>(std::lround(std::sin(rad) * p.distance / 2));
    for (int y = 0; y < im.h; ++y) {
        std::uint32_t* row = im.row(y);
        for (int x = 0; x < im.w; ++x) {
            const double d = at(blurred, im.w, im.h, x + ox, y + oy) - at(blurred, im.w, im.h, x - ox, y - oy);
            double hi = std::clamp(d * p.strength, 0.0, 1.0), sh = std::clamp(-d * p.strength, 0.0, 1.0);
            const double a = src[static_cast<std::size_t>(y) * im.w + x];
            const double keep = p.type == BevelParams::Type::Inner ? a : p.type == BevelParams::Type::Outer ? 1 - a : 1;
            hi *= keep * p.highlight.a;
            sh *= keep * p.shadow.a;
            // Flat areas and pixels the bevel may not touch keep what they have.
            if (hi <= 0 && sh <= 0) {
                if (p.knockout) row[x] = 0;
                continue;
            }
            const double ba = std::min(1.0, hi + sh);
            const double br = hi * p.highlight.r + sh * p.shadow.r, bg = hi * p.highlight.g + sh * p.shadow.g,
                         bb = hi * p.highlight.b + sh * p.shadow.b;
            std::uint32_t base = row[x];
            if (p.knockout) base = 0;
            if (p.type == BevelParams::Type::Outer && !p.knockout) {
                // The object stays in front of a bevel drawn outside it.
                const std::uint32_t bev = over(br, bg, bb, ba, 0);
                row[x] = over((base >> 16 & 0xFF) / 255.0, (base >> 8 & 0xFF) / 255.0, (base & 0xFF) / 255.0,
                              (base >> 24) / 255.0, bev);
            } else {
                row[x] = over(br, bg, bb, ba, base);
            }
        }
    }
    cairo_surface_mark_dirty(image);
}

void shadowImage(cairo_surface_t* image, const ShadowParams& p) {
    cairo_surface_flush(image);
    Planes im(image);
    const std::vector<float> src = alphaPlane(im);
    std::vector<float> blurred = src;
    blurPlane(blurred, im.w, im.h, p.blurX, p.blurY, std::max(1, p.passes));
    const double rad = p.angleDeg * std::numbers::pi / 180;
    const int ox = static_cast<int>(std::lround(std::cos(rad) * p.distance));
    const int oy = static_cast<int>(std::lround(std::sin(rad) * p.distance));
    for (int y = 0; y < im.h; ++y) {
        std::uint32_t* row = im.row(y);
        for (int x = 0; x < im.w; ++x) {
            const double a = src[static_cast<std::size_t>(y) * im.w + x];
            const double b = at(blurred, im.w, im.h, x - ox, y - oy);
            double s = p.inner ? std::clamp((1 - b) * p.strength, 0.0, 1.0) * a : std::clamp(b * p.strength, 0.0, 1.0);
            s *= p.color.a;
            const std::uint32_t base = row[x];
            if (p.inner) {
                row[x] = p.knockout ? over(p.color.r * s, p.color.g * s, p.color.b * s, s, 0)
                                    : over(p.color.r * s, p.color.g * s, p.color.b * s, s, base);
            } else {
                if (p.knockout) s *= 1 - a;
                const std::uint32_t sh = over(p.color.r * s, p.color.g * s, p.color.b * s, s, 0);
                row[x] = (p.knockout || p.hideObject) ? sh
                                                      : over((base >> 16 & 0xFF) / 255.0, (base >> 8 & 0xFF) / 255.0,
                                                             (base & 0xFF) / 255.0, (base >> 24) / 255.0, sh);
            }
        }
    }
    cairo_surface_mark_dirty(image);
}

// ------------------------------------------------------------ colour

Color transformColor(const swf::Rgba& c, const flash::geom::ColorTransform& ct) {
    auto ch = [](double v, double m, double o) { return std::clamp(v * m + o, 0.0, 255.0) / 255.0; };
    return {ch(c.r, ct.redMultiplier, ct.redOffset), ch(c.g, ct.greenMultiplier, ct.greenOffset),
            ch(c.b, ct.blueMultiplier, ct.blueOffset), ch(c.a, ct.alphaMultiplier, ct.alphaOffset)};
}

Color transformColor(std::uint32_t rgb, double alpha, const flash::geom::ColorTransform& ct) {
    return transformColor(swf::Rgba{std::uint8_t(rgb >> 16), std::uint8_t(rgb >> 8), std::uint8_t(rgb),
                                    clamp8(std::clamp(alpha, 0.0, 1.0) * 255)},
                          ct);
}

bool alphaOnly(const flash::geom::ColorTransform& ct) {
    return ct.redMultiplier == 1 && ct.greenMultiplier == 1 && ct.blueMultiplier == 1 && ct.redOffset == 0 &&
           ct.greenOffset == 0 && ct.blueOffset == 0 && ct.alphaOffset == 0;
}

void transformPixels(cairo_surface_t* image, const flash::geom::ColorTransform& ct) {
    cairo_surface_flush(image);
    Planes im(image);
    for (int y = 0; y < im.h; ++y) {
        std::uint32_t* row = im.row(y);
        for (int x = 0; x < im.w; ++x) {
            const std::uint32_t p = row[x];
            const double a = p >> 24;
            if (a == 0 && ct.alphaOffset <= 0) continue;
            // Unpremultiply, transform, premultiply again.
            auto un = [a](std::uint32_t c) { return a > 0 ? c * 255.0 / a : 0.0; };
            const Color c = transformColor(
                swf::Rgba{clamp8(un(p >> 16 & 0xFF)), clamp8(un(p >> 8 & 0xFF)), clamp8(un(p & 0xFF)),
                          static_cast<std::uint8_t>(a)},
                ct);
            row[x] = std::uint32_t(clamp8(c.a * 255)) << 24 | std::uint32_t(clamp8(c.r * c.a * 255)) << 16 |
                     std::uint32_t(clamp8(c.g * c.a * 255)) << 8 | clamp8(c.b * c.a * 255);
        }
    }
    cairo_surface_mark_dirty(image);
}

}  // namespace render::detail
