/*
 * Drawing primitives: dot splats a Gaussian light onto a Canvas with a screen blend, light shades
 * a point of a height Mask from a fixed upper-left light with a Blinn highlight, and maxOf unites
 * two masks by taking the larger value per element.
 */
#include "paint.hpp"

namespace quarnyx::assets::draw {

void dot(Canvas& c, double cx, double cy, double radius, Rgb colour, double intensity) {
    // Three radii each side, where the Gaussian is about 1 % of its peak; pixels off the canvas
    // are skipped.
    int r = static_cast<int>(std::ceil(radius * 3));
    for (int y = static_cast<int>(cy) - r; y <= static_cast<int>(cy) + r; ++y)
        for (int x = static_cast<int>(cx) - r; x <= static_cast<int>(cx) + r; ++x) {
            if (x < 0 || y < 0 || x >= c.width() || y >= c.height()) continue;
            double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            double k = intensity * std::exp(-(dx * dx + dy * dy) / (2 * radius * radius));
            if (k < 1e-3) continue;
            auto& p = c.at(x, y);
            Rgb s = screen({p.r, p.g, p.b}, colour * std::min(1.0, k));
            // Alpha only grows, so overlapping dots never make a pixel more transparent.
            p = {float(s.r), float(s.g), float(s.b), std::max(p.a, float(std::min(1.0, k)))};
        }
}

Lit light(const Mask& height, double x, double y, double relief, double shininess) {
    // Central differences scaled by relief; a larger relief tilts normals more and deepens the
    // bevel.
    double dx = (height.sample(x + 1, y) - height.sample(x - 1, y)) * 0.5 * relief;
    double dy = (height.sample(x, y + 1) - height.sample(x, y - 1)) * 0.5 * relief;
    double nx = -dx, ny = -dy, nz = 1;
    double n = std::sqrt(nx * nx + ny * ny + nz * nz);
    nx /= n;
    ny /= n;
    nz /= n;
    const double lx = -0.45, ly = -0.6, lz = 0.66;  // from the upper left, normalised
    double diffuse = std::max(0.0, nx * lx + ny * ly + nz * lz);
    // Blinn half vector with the viewer straight above.
    double hx = lx, hy = ly, hz = lz + 1;
    double hn = std::sqrt(hx * hx + hy * hy + hz * hz);
    double specular = std::pow(std::max(0.0, (nx * hx + ny * hy + nz * hz) / hn), shininess);
    return {diffuse, specular, nx, ny};
}

Mask maxOf(const Mask& a, const Mask& b) {
    Mask m = a;
    // The result has the size of a; b needs at least as many values.
    for (std::size_t i = 0; i < m.v.size(); ++i) m.v[i] = std::max(a.v[i], b.v[i]);
    return m;
}

}  // namespace quarnyx::assets::draw
