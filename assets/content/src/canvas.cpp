/*
 * Supplies the drawing tools of procedural pictures: hash-based value noise and its octave sums,
 * signed distances to circles, ellipses, boxes, segments and polygons, a bilinearly sampled Mask
 * with a three-pass box blur, and a Canvas of float pixels. A Canvas keeps its colour
 * premultiplied by alpha. grain scales its noise by alpha, and toPicture divides colour by alpha.
 * toPicture is the final step, turning the float pixels into an 8-bit straight-RGBA Picture.
 */
#include "canvas.hpp"

namespace quarnyx::assets::draw {

namespace {
std::uint32_t mixBits(std::uint32_t h) {
    h ^= h >> 16;
    h *= 0x7feb352dU;
    h ^= h >> 15;
    h *= 0x846ca68bU;
    h ^= h >> 16;
    return h;
}
}  // namespace

double hash2(int x, int y, std::uint32_t seed) {
    std::uint32_t h = mixBits(static_cast<std::uint32_t>(x) * 0x9E3779B1U ^ mixBits(static_cast<std::uint32_t>(y) + seed * 0x85EBCA77U));
    // The top 24 bits divided by 2^24 give a value in [0, 1); the same x, y and seed always give
    // the same value.
    return (h >> 8) * (1.0 / 16777216.0);
}

double valueNoise(double x, double y, std::uint32_t seed) {
    // floor rather than truncation keeps negative coordinates in the right lattice cell.
    double fx = std::floor(x), fy = std::floor(y);
    int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
    double tx = x - fx, ty = y - fy;
    // Smoothstep, 3t² - 2t³, flattens the blend at lattice points so no creases appear: 0.25
    // becomes 0.15625, while 0.5 stays 0.5.
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    double a = hash2(ix, iy, seed), b = hash2(ix + 1, iy, seed);
    double c = hash2(ix, iy + 1, seed), d = hash2(ix + 1, iy + 1, seed);
    return mix(mix(a, b, tx), mix(c, d, tx), ty);
}

double fbm(double x, double y, int octaves, std::uint32_t seed) {
    // Each octave has half the weight of the one before. Dividing by the total weight keeps the
    // sum in [0, 1); for three octaves that total is 0.875.
    double sum = 0, amp = 0.5, norm = 0;
    for (int i = 0; i < octaves; ++i) {
        sum += amp * valueNoise(x, y, seed + static_cast<std::uint32_t>(i) * 131U);
        norm += amp;
        // Rotate a little between octaves so the lattice does not show.
        double nx = x * 1.6 - y * 1.2, ny = x * 1.2 + y * 1.6;
        x = nx + 17.3;
        y = ny - 4.1;
        amp *= 0.5;
    }
    return sum / norm;
}

double sdCircle(Vec2 p, Vec2 c, double r) { return length(p - c) - r; }

double sdEllipse(Vec2 p, Vec2 c, double rx, double ry) {
    // Distance estimate by the gradient of the implicit function: exact enough for edges.
    double x = (p.x - c.x) / rx, y = (p.y - c.y) / ry;
    double f = std::sqrt(x * x + y * y);
    // At the exact centre the gradient is undefined, so the distance is taken as the shorter
    // radius, negated.
    if (f < 1e-9) return -std::min(rx, ry);
    double gx = x / (f * rx), gy = y / (f * ry);
    double g = std::sqrt(gx * gx + gy * gy);
    // Dividing the implicit value by its gradient length gives a first-order distance, which is
    // exact for a circle.
    return (f - 1) / g;
}

double sdBox(Vec2 p, Vec2 c, Vec2 half, double round) {
    // Shrinking the box by `round` and then subtracting `round` rounds the corners with that
    // radius, while the straight sides stay at `half`.
    double dx = std::abs(p.x - c.x) - half.x + round, dy = std::abs(p.y - c.y) - half.y + round;
    double outside = std::sqrt(std::max(dx, 0.0) * std::max(dx, 0.0) + std::max(dy, 0.0) * std::max(dy, 0.0));
    return outside + std::min(std::max(dx, dy), 0.0) - round;
}

double sdSegment(Vec2 p, Vec2 a, Vec2 b) {
    Vec2 pa = p - a, ba = b - a;
    // The projection onto the line is clamped to the segment, so points beyond an end measure to
    // that endpoint.
    double h = clamp01(dot(pa, ba) / dot(ba, ba));
    return length(pa - ba * h);
}

double sdPolygon(Vec2 p, const std::vector<Vec2>& poly) {
    double d = 1e18;
    bool inside = false;
    // `j` trails `i`, so each edge runs from the previous vertex, and the first edge starts from
    // the last vertex.
    for (std::size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        d = std::min(d, sdSegment(p, poly[j], poly[i]));
        const Vec2& a = poly[i];
        const Vec2& b = poly[j];
        // This is an even-odd crossing test for a ray going right. The division runs only when the
        // two y values lie on opposite sides of p.y, so b.y never equals a.y there.
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) inside = !inside;
    }
    return inside ? -d : d;
}

double Mask::sample(double x, double y) const {
    // Pixel centres are at +0.5, so sampling at (2.5, 3.5) returns exactly the value of pixel (2,
    // 3).
    x -= 0.5;
    y -= 0.5;
    int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
    double tx = x - ix, ty = y - iy;
    return mix(mix(at(ix, iy), at(ix + 1, iy), tx), mix(at(ix, iy + 1), at(ix + 1, iy + 1), tx), ty);
}

namespace {
void boxPass(std::vector<float>& v, int w, int h, int r, bool horizontal) {
    // A radius of 0 or less leaves the values unchanged.
    if (r <= 0) return;
    int n = horizontal ? w : h, lines = horizontal ? h : w;
    std::vector<float> line(static_cast<std::size_t>(n)), out(static_cast<std::size_t>(n));
    for (int l = 0; l < lines; ++l) {
        auto idx = [&](int i) {
            return horizontal ? static_cast<std::size_t>(l) * w + i : static_cast<std::size_t>(i) * w + l;
        };
        for (int i = 0; i < n; ++i) line[i] = v[idx(i)];
        double sum = 0;
        // Clamped indices repeat the border value, and this first sum is the window around index
        // 0.
        for (int i = -r; i <= r; ++i) sum += line[std::clamp(i, 0, n - 1)];
        for (int i = 0; i < n; ++i) {
            out[i] = static_cast<float>(sum / (2 * r + 1));
            // A sliding window adds the entering value and drops the leaving one, so the cost does
            // not grow with r.
            sum += line[std::clamp(i + r + 1, 0, n - 1)] - line[std::clamp(i - r, 0, n - 1)];
        }
        for (int i = 0; i < n; ++i) v[idx(i)] = out[i];
    }
}
}  // namespace

Mask blur(const Mask& m, double radius) {
    Mask out = m;
    // Three box passes approximate a Gaussian; a radius of 6 gives 6/√3 ≈ 3.46, so r is 3.
    int r = static_cast<int>(std::lround(radius / std::sqrt(3.0)));
    for (int pass = 0; pass < 3; ++pass) {
        boxPass(out.v, out.w, out.h, r, true);
        boxPass(out.v, out.w, out.h, r, false);
    }
    return out;
}

Canvas::Canvas(int width, int height)
    : w_(width), h_(height), px_(static_cast<std::size_t>(width) * height, Px{0, 0, 0, 0}) {}

void Canvas::grain(double strength, std::uint32_t seed) {
    for (int y = 0; y < h_; ++y)
        for (int x = 0; x < w_; ++x) {
            Px& p = at(x, y);
            // Noise is scaled by alpha so that transparent pixels stay black and premultiplied
            // colour stays consistent. Only the lower end is clamped here; toPicture clamps the
            // upper end.
            float n = static_cast<float>((hash2(x, y, seed) - 0.5) * strength) * p.a;
            p.r = std::max(0.f, p.r + n);
            p.g = std::max(0.f, p.g + n);
            p.b = std::max(0.f, p.b + n);
        }
}

Mask Canvas::alphaMask() const {
    Mask m(w_, h_);
    for (std::size_t i = 0; i < px_.size(); ++i) m.v[i] = px_[i].a;
    return m;
}

Picture Canvas::toPicture(bool hasAlpha) const {
    Picture pic;
    pic.width = w_;
    pic.height = h_;
    pic.hasAlpha = hasAlpha;
    pic.rgba.resize(px_.size() * 4);
    auto q = [](double v) { return static_cast<std::uint8_t>(std::lround(clamp01(v) * 255.0)); };
    for (std::size_t i = 0; i < px_.size(); ++i) {
        const Px& p = px_[i];
        // An opaque picture ignores alpha and takes the colour as it is.
        double a = hasAlpha ? clamp01(p.a) : 1.0;
        std::uint8_t qa = q(a);
        double inv = (hasAlpha && p.a > 0) ? 1.0 / p.a : 1.0;
        // A pixel whose alpha rounds to 0 is written black instead of dividing by a tiny alpha.
        // Otherwise, a pixel with a = 0.5 and r = 0.25 becomes 0.5, which is stored as 128.
        if (hasAlpha && qa == 0) {
            pic.rgba[i * 4 + 0] = pic.rgba[i * 4 + 1] = pic.rgba[i * 4 + 2] = 0;
        } else {
            pic.rgba[i * 4 + 0] = q(p.r * inv);
            pic.rgba[i * 4 + 1] = q(p.g * inv);
            pic.rgba[i * 4 + 2] = q(p.b * inv);
        }
        pic.rgba[i * 4 + 3] = qa;
    }
    return pic;
}

}  // namespace quarnyx::assets::draw
