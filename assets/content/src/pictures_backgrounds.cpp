#include <stdexcept>

#include "paint.hpp"

namespace quarnyx::assets {

using namespace draw;

namespace draw {

void starrySky(Canvas& c, std::uint32_t seed, double density, double maxY) {
    // One chance of a star per 8 x 8 cell; a few bright ones get a halo.
    const int cell = 8;
    for (int cy = 0; cy < c.height(); cy += cell)
        for (int cx = 0; cx < c.width(); cx += cell) {
            double h = hash2(cx, cy, seed);
            if (h > density || cy > maxY) continue;
            double x = cx + hash2(cx, cy, seed + 1) * cell, y = cy + hash2(cx, cy, seed + 2) * cell;
            double b = hash2(cx, cy, seed + 3);
            double tint = hash2(cx, cy, seed + 4);
            Rgb col = tint < 0.3 ? Rgb{0.75, 0.85, 1.0} : tint > 0.85 ? Rgb{1.0, 0.9, 0.75} : Rgb{1, 1, 1};
            double bright = 0.15 + 0.6 * b * b * b;
            dot(c, x, y, 0.55, col, bright);
            if (b > 0.96) dot(c, x, y, 2.5, col, 0.12);
        }
}

}  // namespace draw

namespace {

Picture gasGiant() {
    const int w = 800, h = 480;
    Canvas c(w, h);
    const Vec2 centre{590, 470};
    const double r = 300;
    c.fill([&](double x, double y) {
        // A faint nebula keeps the sky from being flat black.
        double n = fbm(x / 260, y / 260, 4, 11);
        return Rgb{0.02, 0.015, 0.04} + Rgb{0.05, 0.02, 0.07} * smoothstep(0.45, 0.85, n);
    });
    starrySky(c, 101, 0.16);
    // Atmosphere glow around the disc.
    c.glow([&](double x, double y) {
        double d = sdCircle({x, y}, centre, r);
        return d > 0 ? 0.45 * std::exp(-d / 14) : 0;
    }, Rgb{0.85, 0.55, 0.3});
    c.paint([&](double x, double y) { return coverage(sdCircle({x, y}, centre, r)); },
            [&](double x, double y) {
                double nx = (x - centre.x) / r, ny = (y - centre.y) / r;
                double nz = std::sqrt(std::max(0.0, 1 - nx * nx - ny * ny));
                // Latitude on the tilted sphere, warped by turbulence so the bands swirl.
                double lat = ny * 0.95 + nx * 0.3;
                double turb = fbm(nx * 6 + 3, lat * 24, 5, 21) - 0.5;
                double band = lat * 9 + turb * 1.4;
                double stripes = 0.5 + 0.5 * std::sin(band * 3.1) * std::sin(band * 1.3 + 1);
                Rgb a = hex(0x8a5a35), b = hex(0xd9b68a), d = hex(0x5a3a2a);
                Rgb col = mix(mix(d, a, stripes), b, smoothstep(0.55, 0.95, fbm(nx * 3, band, 4, 31)));
                // A storm eye in the southern bands.
                double storm = sdEllipse({nx, ny}, {-0.35, 0.1}, 0.13, 0.07);
                col = mix(col, hex(0xb0502e), 0.8 * smoothstep(0.02, -0.04, storm));
                // Light from the upper left, a dark limb and a warm rim.
                double lit = std::max(0.0, -0.55 * nx - 0.55 * ny + 0.63 * nz);
                double shade = 0.08 + 0.92 * std::pow(lit, 0.8);
                return col * (0.5 * shade);
            });
    // A thin ring crossing in front of the planet.
    c.paint([&](double x, double y) {
        double u = (x - centre.x), v = (y - centre.y);
        double ru = u * 0.97 + v * 0.26, rv = -u * 0.26 + v * 0.97;
        double e = std::sqrt(ru * ru / (r * 1.7 * r * 1.7) + rv * rv / (r * 0.23 * r * 0.23));
        double ring = smoothstep(0.86, 0.9, e) * (1 - smoothstep(1.0, 1.04, e)) * (0.6 + 0.4 * std::sin(e * 90));
        bool behind = rv < 0 && sdCircle({x, y}, centre, r) < 0;
        return behind ? 0.0 : ring * 0.55;
    }, [](double, double) { return Rgb{0.5, 0.42, 0.34}; });
    c.grain(0.02, 5);
    return c.toPicture(false);
}

// Domain-warped noise: swirls like ink in water.
struct Warp {
    double f, q, r;
};
Warp warp(double x, double y, std::uint32_t seed) {
    double qx = fbm(x, y, 4, seed), qy = fbm(x + 5.2, y + 1.3, 4, seed + 1);
    double rx = fbm(x + 4 * qx + 1.7, y + 4 * qy + 9.2, 4, seed + 2);
    double ry = fbm(x + 4 * qx + 8.3, y + 4 * qy + 2.8, 4, seed + 3);
    return {fbm(x + 4 * rx, y + 4 * ry, 5, seed + 4), std::sqrt(qx * qx + qy * qy), rx};
}

// Twists the plane around a centre, more near it.
Vec2 twist(Vec2 p, Vec2 centre, double amount, double reach) {
    Vec2 d = p - centre;
    double r = length(d);
    double a = amount * std::exp(-r / reach);
    double ca = std::cos(a), sa = std::sin(a);
    return centre + Vec2{d.x * ca - d.y * sa, d.x * sa + d.y * ca};
}

Picture greenCopper() {
    Canvas c(800, 480);
    c.fill([](double x, double y) {
        Vec2 p = twist({x, y}, {330, 230}, 4.5, 170);
        Warp w = warp(p.x / 190, p.y / 190, 41);
        Rgb deep = hex(0x03120c), green = hex(0x1f5a3c), copper = hex(0xb0643a);
        Rgb col = mix(deep, green, smoothstep(0.25, 0.75, w.f));
        col = mix(col, copper, smoothstep(0.55, 0.85, w.r) * smoothstep(0.35, 0.7, w.f));
        // Fine filaments where the warp folds.
        double fil = std::pow(std::abs(std::sin(w.f * 24 + w.q * 6)), 10);
        col = col + copper * (0.18 * fil * w.f);
        double vignette = 1 - 0.5 * smoothstep(250, 520, length(Vec2{x, y} - Vec2{400, 240}));
        return col * (0.55 * vignette);
    });
    starrySky(c, 202, 0.05);
    c.grain(0.025, 6);
    return c.toPicture(false);
}

Picture violetBlue() {
    Canvas c(800, 480);
    c.fill([](double x, double y) {
        Vec2 p = twist({x, y}, {220, 170}, 5.0, 130);
        p = twist(p, {600, 330}, -4.2, 150);
        Warp w = warp(p.x / 170, p.y / 170, 71);
        Rgb deep = hex(0x07041a), violet = hex(0x5a2a8c), blue = hex(0x2a5ac8), pale = hex(0xc8a0ff);
        Rgb col = mix(deep, violet, smoothstep(0.3, 0.7, w.f));
        col = mix(col, blue, smoothstep(0.4, 0.8, w.q) * 0.8);
        double fil = std::pow(std::abs(std::sin(w.f * 20 - w.r * 9)), 12);
        col = col + pale * (0.22 * fil * w.f);
        // Deepen the gaps between the arms so the swirls read and the stars show.
        return col * (0.42 * smoothstep(0.15, 0.75, w.f) + 0.04);
    });
    starrySky(c, 303, 0.08);
    c.grain(0.025, 7);
    return c.toPicture(false);
}

Picture gridHorizon() {
    const int w = 800, h = 480;
    const double horizon = 196;
    Canvas c(w, h);
    c.fill([&](double x, double y) {
        double d = y - horizon;
        Rgb glowCol = hex(0xd8ffe8);
        if (d < 0) {
            // Sky: a dark green dusk brightening into the horizon.
            double k = std::exp(d / 34);
            double haze = std::exp(d / 120);
            return Rgb{0.01, 0.03, 0.03} + hex(0x1a6a40) * (0.35 * haze) + glowCol * (0.85 * k);
        }
        // Floor: a perspective grid in a dark plane.
        double z = 60.0 / (d + 0.5);            // depth
        double gx = (x - w / 2.0) * z / 12.0;   // across, in grid cells
        double gz = z * 6 + 0.2;                // along
        // Lines about 1.2 px wide whatever the depth; where they crowd closer than a few
        // pixels they melt into their average brightness instead of flickering.
        auto line = [](double v, double perPixel) {
            double f = std::abs(v - std::round(v));
            double crisp = clamp01(1 - (f / perPixel - 0.6));
            double average = std::min(1.0, 1.2 * perPixel);
            return mix(crisp, average, smoothstep(0.15, 0.4, perPixel));
        };
        double fade = std::exp(-z * 0.25);
        double dz = 6 * 60.0 / ((d + 0.5) * (d + 0.5));  // change of gz per pixel down
        double dx = z / 12.0;                             // change of gx per pixel across
        double gridv = std::max(line(gx, dx), line(gz, dz));
        double far = std::exp(-d / 26);
        Rgb floor = Rgb{0.0, 0.02, 0.015} + hex(0x26ff8a) * (0.45 * gridv * fade + 0.08 * far) + glowCol * (0.75 * far);
        return floor;
    });
    starrySky(c, 404, 0.07, horizon - 30);
    // The horizon line itself.
    c.glow([&](double, double y) { return 0.9 * std::exp(-std::abs(y - horizon) / 2.0); }, hex(0xf0fff4));
    c.grain(0.02, 8);
    return c.toPicture(false);
}

}  // namespace

Picture makeBackground(int level) {
    switch (level) {
        case 1: return gasGiant();
        case 2: return greenCopper();
        case 3: return violetBlue();
        case 4: return gridHorizon();
        default: throw std::out_of_range("backgrounds are levels 1 to 4");
    }
}

}  // namespace quarnyx::assets
