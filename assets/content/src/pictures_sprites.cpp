/*
 * Paints the game's sprites and icons procedurally. Each maker builds a Canvas of fixed size and
 * calls paint or glow with two lambdas: one gives per-pixel coverage, often from a signed
 * distance, and the other gives colour. The canvas then becomes a Picture. Later paint calls land
 * over earlier ones, so the order of calls in each maker sets what covers what. The ship and enemy
 * hulls are mirrored polygons, and their blurred coverage mask also serves as a height field for
 * metal shading.
 */
#include "paint.hpp"

namespace quarnyx::assets {

using namespace draw;

namespace {

// Metal shading of a hull given by its coverage: a rounded height field lit from the upper left.
Rgb metal(const Mask& height, double x, double y, Rgb base, double relief) {
    // Diffuse light scales the base colour from 0.25 up to 1.1, and specular adds up to 0.55 of
    // white on top, so highlights can wash past the base hue.
    Lit l = light(height, x, y, relief, 28);
    return base * (0.25 + 0.85 * l.diffuse) + Rgb{1, 1, 1} * (0.55 * l.specular);
}

// A flame: a bright core fading to blue, pointing down from (cx, top).
void flame(Canvas& c, double cx, double top, double halfWidth, double length) {
    // Alpha comes from t, which is 0 at the top and 1 at the tip; nothing is painted outside that
    // span. The width narrows with t: halfWidth 7.5 and t 0.5 give 7.5·0.5·0.85 ≈ 3.19 px. The
    // edge is full within 0.2 of that width and gone past 1.2, and the whole flame dims as 1 − t².
    c.paint([&](double x, double y) {
        double t = (y - top) / length;
        if (t < 0 || t > 1) return 0.0;
        double wdt = halfWidth * (1 - t) * (1 - 0.3 * t);
        // The 0.01 floor keeps the division finite where the width reaches zero at t = 1.
        double d = std::abs(x - cx) / std::max(wdt, 0.01);
        return smoothstep(1.2, 0.2, d) * (1 - t * t);
    }, [&](double x, double y) {
        double t = (y - top) / length;
        // An exponential core around the axis, dimming along the length, blends the blue edges
        // toward near-white.
        double core = std::exp(-std::abs(x - cx) / (halfWidth * 0.35)) * (1 - t);
        return mix(hex(0x1848ff), hex(0xe8f4ff), clamp01(core * 1.4));
    });
    c.glow([&](double x, double y) {
        // A soft halo centred 30% of the way down the flame, stretched to 2.2 half-widths across
        // and 0.75 lengths along.
        double dx = (x - cx) / (halfWidth * 2.2), dy = (y - top - length * 0.3) / (length * 0.75);
        return 0.55 * std::exp(-(dx * dx + dy * dy) * 2);
    }, hex(0x3070ff));
}

}  // namespace

Picture makeShip() {
    const int w = 147, h = 228;
    const double cx = 73.5;
    Canvas c(w, h);
    // Fuselage, swept wings with engine pods, and tail fins, mirrored about the centre line.
    auto mirror = [&](std::vector<Vec2> half) {
        // Appends the half outline in reverse with x reflected about cx, which closes the shape.
        // For example, cx+13 at y 185 becomes cx−13 (60.5). The on-axis first vertex returns as
        // the last one.
        std::vector<Vec2> poly = half;
        for (auto it = half.rbegin(); it != half.rend(); ++it) poly.push_back({2 * cx - it->x, it->y});
        return poly;
    };
    const auto fuselage = mirror({{cx, 6}, {cx + 9, 40}, {cx + 15, 95}, {cx + 17, 150}, {cx + 13, 185}});
    const auto wings = mirror({{cx + 12, 92}, {cx + 66, 150}, {cx + 68, 168}, {cx + 40, 166}, {cx + 14, 160}});
    const auto fins = mirror({{cx + 14, 140}, {cx + 34, 176}, {cx + 32, 186}, {cx + 12, 180}});
    // The minimum of the parts' distances is their union, and it includes two rounded engine pods
    // 26 px either side of centre at y 170.
    auto hull = [&](Vec2 p) {
        double d = std::min(sdPolygon(p, fuselage), std::min(sdPolygon(p, wings), sdPolygon(p, fins)));
        d = std::min(d, sdBox(p, {cx - 26, 170}, {8, 20}, 5));
        d = std::min(d, sdBox(p, {cx + 26, 170}, {8, 20}, 5));
        return d;
    };
    // Engine flames first: the hull covers their roots.
    flame(c, cx - 26, 186, 7.5, 40);
    flame(c, cx + 26, 186, 7.5, 40);
    // The blurred coverage is the height field for metal, so the lighting rounds off near every
    // edge.
    Mask cover = shapeMask(w, h, hull);
    Mask height = blur(cover, 6);
    c.paint([&](double x, double y) { return cover.sample(x, y); }, [&](double x, double y) {
        Rgb base = hex(0x9aa2ac);
        // Panels: darker plates with seams, a blue stripe along each wing.
        double plate = 0.9 + 0.1 * hash2(static_cast<int>(x / 12), static_cast<int>(y / 16), 9);
        // Seams fall where y ≡ 1 (mod 22), such as y 1, 23 and 45, and are about 1.2 px thick. The
        // +1000 keeps fmod's argument positive. Seams are left off within 9 px of the centre line.
        double seam = std::abs(std::fmod(y + 1000, 22.0) - 11) < 0.6 && std::abs(x - cx) > 9 ? 0.75 : 1.0;
        base = base * (plate * seam);
        // Folding x onto the right half (|x − cx| + cx) lets one segment, and below one circle,
        // mark both wings.
        double stripe = sdSegment({std::abs(x - cx) + cx, y}, {cx + 22, 110}, {cx + 58, 152});
        base = mix(base, hex(0x2a5cc8), smoothstep(2.5, 1.5, stripe));
        double tip = sdCircle({std::abs(x - cx) + cx, y}, {cx + 64, 160}, 3);
        base = mix(base, hex(0x66a0ff), smoothstep(1, 0, tip));
        return metal(height, x, y, base, 14) + Rgb{0.02, 0.02, 0.03} * fbm(x / 5, y / 5, 3, 4);
    });
    // Cockpit canopy.
    auto canopy = [&](Vec2 p) { return sdEllipse(p, {cx, 62}, 6.5, 17); };
    // The glass darkens from top to bottom. t spans y 45 to 79, which is exactly the ellipse's
    // height (62 ± 17). The highlight is a small Gaussian just left of centre near the top.
    c.paint([&](double x, double y) { return coverage(canopy({x, y})); }, [&](double x, double y) {
        double t = clamp01((y - 45) / 34);
        Rgb glass = mix(hex(0x9ad0ff), hex(0x0a1a40), t);
        double hl = std::exp(-std::pow((x - (cx - 2.5)) / 1.6, 2) - std::pow((y - 54) / 5, 2));
        return glass + Rgb{1, 1, 1} * (0.7 * hl);
    });
    // Nose light and engine rims.
    dot(c, cx, 10, 1.5, hex(0xffffff), 0.6);
    c.grain(0.03, 12);
    return c.toPicture(true);
}

Picture makeEnemy() {
    const int w = 72, h = 90;
    const double cx = 36;
    Canvas c(w, h);
    auto mirror = [&](std::vector<Vec2> half) {
        std::vector<Vec2> poly = half;
        for (auto it = half.rbegin(); it != half.rend(); ++it) poly.push_back({2 * cx - it->x, it->y});
        return poly;
    };
    // Nose down: the point is at the bottom, forward-swept claws at the top.
    const auto body = mirror({{cx, 86}, {cx + 7, 64}, {cx + 9, 30}, {cx + 6, 8}});
    const auto wings = mirror({{cx + 6, 26}, {cx + 33, 6}, {cx + 34, 14}, {cx + 24, 44}, {cx + 8, 56}});
    // Union of the body and the forward-swept wings.
    auto hull = [&](Vec2 p) { return std::min(sdPolygon(p, body), sdPolygon(p, wings)); };
    // Exhaust glow at the top (the enemy flies downward).
    c.glow([&](double x, double y) {
        // A Gaussian plume on the axis at y 6, 6 px wide and 7 px tall. It is drawn before the
        // hull, so the hull overlaps it.
        double dx = (x - cx) / 6, dy = (y - 6) / 7;
        return 0.8 * std::exp(-(dx * dx + dy * dy));
    }, hex(0xff5030));
    Mask cover = shapeMask(w, h, hull);
    Mask height = blur(cover, 3.5);
    c.paint([&](double x, double y) { return cover.sample(x, y); }, [&](double x, double y) {
        Rgb base = hex(0x8c9096);
        double ax = std::abs(x - cx);
        // Red wing tips and a red spine.
        double tips = sdSegment({ax + cx, y}, {cx + 31, 10}, {cx + 22, 38});
        base = mix(base, hex(0xc01818), smoothstep(4, 2.5, tips));
        // The spine sits within about 1 px of the centre line, ramping in over y 20–26 and out
        // over y 70–80.
        base = mix(base, hex(0xa01010), smoothstep(1.8, 0.8, ax) * smoothstep(20, 26, y) * smoothstep(80, 70, y));
        return metal(height, x, y, base, 9) + Rgb{0.02, 0.0, 0.0} * fbm(x / 3, y / 3, 3, 8);
    });
    // Dark red canopy.
    c.paint([&](double x, double y) { return coverage(sdEllipse({x, y}, {cx, 52}, 3.2, 7)); },
            [&](double x, double y) {
                double hl = std::exp(-std::pow((x - cx + 1) / 1.0, 2) - std::pow((y - 48) / 2.5, 2));
                return hex(0x400808) + Rgb{1, 0.7, 0.7} * (0.6 * hl);
            });
    c.grain(0.03, 13);
    return c.toPicture(true);
}

Picture makePlayIcon() {
    const int w = 100, h = 99;
    const Vec2 centre{50, 49.5};
    const double r = 46;
    Canvas c(w, h);
    // Soft outer glow.
    c.glow([&](double x, double y) {
        // The glow exists only outside the disc and falls by a factor of e every 2.2 px past the
        // edge.
        double d = sdCircle({x, y}, centre, r);
        return d > 0 ? 0.6 * std::exp(-d / 2.2) : 0;
    }, hex(0x3080ff));
    c.paint([&](double x, double y) { return coverage(sdCircle({x, y}, centre, r)); }, [&](double x, double y) {
        // Shading comes from a point up-left of centre (42, 38), normalised by 1.5 r = 69 px, so
        // the lower-right edge is darkest.
        double d = length(Vec2{x, y} - Vec2{42, 38}) / (r * 1.5);
        Rgb col = mix(hex(0x59b0ff), hex(0x0a2a8a), clamp01(d));
        // White rim.
        double rim = std::abs(sdCircle({x, y}, centre, r - 3.5));
        col = mix(col, hex(0xeaf4ff), smoothstep(2.2, 1.0, rim));
        return col;
    });
    // Glossy highlight on the upper half.
    c.paint([&](double x, double y) {
        double d = sdEllipse({x, y}, {50, 30}, 32, 19);
        // The sheen is full above y 14 and gone by y 50.
        return coverage(d) * 0.35 * smoothstep(50, 14, y);
    }, [](double, double) { return Rgb{1, 1, 1}; });
    // The play triangle with a shadow.
    const std::vector<Vec2> tri{{38, 28}, {73, 49.5}, {38, 71}};
    // Subtracting 2.5 grows the triangle by 2.5 px and rounds its corners.
    auto rounded = [&](Vec2 p) { return sdPolygon(p, tri) - 2.5; };
    // The shadow is sampled 1.5 px right and 2 px down. The +1.5 shrinks the rounded triangle
    // back, leaving it 1 px wider than the bare polygon. It is drawn at 0.45 opacity before the
    // triangle.
    c.paint([&](double x, double y) { return 0.45 * coverage(rounded({x - 1.5, y - 2}) + 1.5); },
            [](double, double) { return hex(0x001040); });
    c.paint([&](double x, double y) { return coverage(rounded({x, y})); },
            [](double, double y) { return mix(hex(0xffffff), hex(0xc8dcff), clamp01((y - 30) / 40)); });
    return c.toPicture(true);
}

Picture makeArrowIcon() {
    const int w = 100, h = 50;
    const Vec2 centre{50, 25};
    Canvas c(w, h);
    // Dark ring frame with a bevelled edge.
    c.paint([&](double x, double y) { return coverage(sdCircle({x, y}, centre, 24)); }, [&](double x, double y) {
        // d is the depth inside the disc. The bevel covers the outer 4 px, where the rim colour
        // shows. Through top in [−1, 1], that rim is brightened to 1.6× at the top and dimmed to
        // 0.4× at the bottom.
        double d = -sdCircle({x, y}, centre, 24);
        double bevel = smoothstep(0, 4, d);
        double top = (centre.y - y) / 24;
        Rgb rim = hex(0x3a4250) * (1 + 0.6 * top);
        return mix(rim, hex(0x0c1018), bevel);
    });
    // A 1.2 px line at radius 20.5, drawn on the dark face.
    c.paint([&](double x, double y) { return coverage(std::abs(sdCircle({x, y}, centre, 20.5)) - 0.6); },
            [](double, double) { return hex(0x5a6a80); });
    // The blue triangle, pointing down.
    const std::vector<Vec2> tri{{35, 15}, {65, 15}, {50, 38}};
    auto sd = [&](Vec2 p) { return sdPolygon(p, tri) - 1.5; };
    c.glow([&](double x, double y) {
        double d = sd({x, y});
        return d > 0 ? 0.5 * std::exp(-d / 2) : 0;
    }, hex(0x2060ff));
    // The gradient runs from y 14 to 38, spanning the triangle's height.
    c.paint([&](double x, double y) { return coverage(sd({x, y})); },
            [](double, double y) { return mix(hex(0x7ab8ff), hex(0x1040d0), clamp01((y - 14) / 24)); });
    return c.toPicture(true);
}

}  // namespace quarnyx::assets
