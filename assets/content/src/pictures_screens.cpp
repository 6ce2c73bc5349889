/*
 * Composes the splash, title and message pictures on a Canvas in layers: fill for the backdrop,
 * glow for halos, paint with a coverage function and a colour function, grain, then toPicture.
 * Lettering goes through letters or centred, which build a text Mask and fit it to a width, and
 * drawLetters, which stacks a halo, a drop shadow, an outline and a chrome face shaded by light on
 * a blurred copy of the mask. pictureMakers lists every picture with its name, size and a flag
 * matching the toPicture argument of the makers here that call it.
 */
#include <array>
#include <stdexcept>

#include "paint.hpp"

namespace quarnyx::assets {

using namespace draw;

namespace {

// Chrome-like vertical ramp: dark at the top, a bright horizon line, deep again below.
Rgb chrome(double t, Rgb dark, Rgb mid, Rgb light) {
    // t = 0 at the letter top, 1 at the baseline: dark brightens to light by t = 0.48, falls
    // sharply to half of mid by 0.52, then rises to mid.
    if (t < 0.48) return mix(dark, light, smoothstep(0.0, 0.48, t));
    if (t < 0.52) return mix(light, mid * 0.5, smoothstep(0.48, 0.52, t));
    return mix(mid * 0.5, mid, smoothstep(0.52, 1.0, t));
}

// Lettering with an outline, a drop shadow, a bevel and an outer glow.
struct Letters {
    Mask cover;
    // top estimates the cap height as 0.72 of the pixel size above the baseline; drawLetters maps
    // y between top and bottom onto the chrome ramp.
    double top, bottom;
};
Letters letters(int w, int h, const std::string& text, TextStyle style, double x, double baseline) {
    Letters l{textMask(w, h, text, style, x, baseline), baseline - style.pixelSize * 0.72, baseline};
    return l;
}

void drawLetters(Canvas& c, const Letters& l, Rgb dark, Rgb mid, Rgb bright, Rgb glowCol, double outline,
                 double glowAmount) {
    // Blurring then thresholding between 0.04 and 0.3 grows the letters by roughly outline pixels
    // with a soft edge, giving the outline band.
    Mask grown = blur(l.cover, outline);
    for (auto& v : grown.v) v = static_cast<float>(smoothstep(0.04, 0.3, v));
    Mask halo = blur(l.cover, outline * 3.5);
    // A glowAmount of zero skips the halo; the game over lettering passes zero.
    if (glowAmount > 0)
        c.glow([&](double x, double y) { return glowAmount * halo.sample(x, y); }, glowCol);
    // Sampling at (x - 2, y - 3) shifts the shadow 2 px right and 3 px down.
    c.paint([&](double x, double y) { return 0.6 * grown.sample(x - 2, y - 3); },
            [](double, double) { return Rgb{0, 0, 0}; });
    c.paint([&](double x, double y) { return grown.sample(x, y); }, [&](double, double) { return dark * 0.35; });
    // A slightly blurred copy of the coverage acts as the height field for the bevel.
    Mask height = blur(l.cover, 1.6);
    c.paint([&](double x, double y) { return l.cover.sample(x, y); }, [&](double x, double y) {
        double t = (y - l.top) / (l.bottom - l.top);
        Rgb base = chrome(t, dark, mid, bright);
        Lit lit = light(height, x, y, 9, 24);
        return base * (0.55 + 0.6 * lit.diffuse) + Rgb{1, 1, 1} * (0.5 * lit.specular);
    });
}

TextStyle style(const char* family, bool bold, double size, double tracking = 0) {
    TextStyle s;
    s.family = family;
    s.bold = bold;
    s.pixelSize = size;
    s.tracking = tracking;
    return s;
}

// Places text centred on cx, fitted to at most maxWidth.
Letters centred(int w, int h, const std::string& text, TextStyle s, double cx, double baseline, double maxWidth) {
    double width = textWidth(text, s);
    if (width > maxWidth) {
        // Shrinks size and tracking by the same ratio, then measures again; 700 px against a 640
        // px limit scales both by about 0.914.
        s.pixelSize *= maxWidth / width;
        s.tracking *= maxWidth / width;
        width = textWidth(text, s);
    }
    Letters l = letters(w, h, text, s, cx - width / 2, baseline);
    l.top = baseline - s.pixelSize * 0.72;
    return l;
}

}  // namespace

namespace draw {

Picture makeSplash(int w, int h) {
    Canvas c(w, h);
    // Layout scales with height: 480 gives k = 1, 600 gives k = 1.25.
    const double k = h / 480.0;  // lay out by height, centre across
    const double cx = w / 2.0;
    const Vec2 globe{cx, h * 0.92};
    // The globe centre sits at 0.92 of the height, so only its upper cap shows: at h = 480 its top
    // is at 441.6 - 250 = 191.6.
    const double r = 250 * k;
    c.fill([&](double x, double y) {
        double d = length(Vec2{x, y} - globe) / (h * 1.1);
        return mix(hex(0x0a1430), hex(0x01030a), clamp01(d)) + hex(0x10204a) * (0.2 * fbm(x / 200, y / 200, 3, 2));
    });
    starrySky(c, 505, 0.12);
    // The globe: lit oceans and continents, a bright atmosphere rim, a halo above.
    c.glow([&](double x, double y) {
        double d = sdCircle({x, y}, globe, r);
        // Glow only outside the disc, falling off over 26 k pixels.
        return d > 0 ? 0.85 * std::exp(-d / (26 * k)) : 0;
    }, hex(0x4aa0ff));
    c.paint([&](double x, double y) { return coverage(sdCircle({x, y}, globe, r)); }, [&](double x, double y) {
        double nx = (x - globe.x) / r, ny = (y - globe.y) / r;
        double nz = std::sqrt(std::max(0.0, 1 - nx * nx - ny * ny));
        // Dividing by nz + 0.6 stretches the noise toward the limb so the surface seems to curve
        // away.
        double u = nx / (nz + 0.6), v = ny / (nz + 0.6);
        double land = fbm(u * 2.4 + 7, v * 2.4 + 3, 6, 17);
        Rgb col = land > 0.55 ? mix(hex(0x2a5a2a), hex(0x8a7a50), smoothstep(0.55, 0.75, land))
                              : mix(hex(0x06204a), hex(0x1850a0), smoothstep(0.2, 0.55, land));
        double cloud = smoothstep(0.55, 0.8, fbm(u * 4 + 1, v * 6, 5, 23));
        col = mix(col, hex(0xe8f0ff), cloud * 0.8);
        double lit = std::max(0.0, 0.1 * nx - 0.8 * ny + 0.6 * nz);
        // (1 - nz) cubed is zero at the centre of the disc and 1 at its edge, brightening only a
        // thin rim.
        double rim = std::pow(1 - nz, 3);
        return col * (0.2 + 0.9 * lit) + hex(0x60b0ff) * (0.9 * rim);
    });
    // A sunrise flare on the rim.
    dot(c, cx, globe.y - r, 40 * k, hex(0xcfe6ff), 0.55);
    dot(c, cx, globe.y - r, 8 * k, hex(0xffffff), 0.9);
    c.glow([&](double x, double y) {
        // A flat streak 300 k wide and 3 k tall laid along the top of the globe.
        double dy = (y - (globe.y - r)) / (3 * k), dx = (x - cx) / (300 * k);
        return 0.7 * std::exp(-dx * dx - dy * dy);
    }, hex(0xdff0ff));

    // The logo: a ring emblem and the name.
    const Vec2 emblem{cx, 118 * k};
    c.glow([&](double x, double y) {
        return 0.5 * std::exp(-std::abs(sdCircle({x, y}, emblem, 34 * k)) / (5 * k));
    }, hex(0x3a8cff));
    // Subtracting 4 k from the distance to the circle leaves a ring 8 k thick.
    c.paint([&](double x, double y) { return coverage(std::abs(sdCircle({x, y}, emblem, 34 * k)) - 4 * k); },
            [&](double, double y) { return mix(hex(0xe8f4ff), hex(0x3a7ad8), clamp01((y - emblem.y + 34 * k) / (68 * k))); });
    c.paint([&](double x, double y) {
        std::vector<Vec2> tri{emblem + Vec2{-14 * k, 18 * k}, emblem + Vec2{0, -22 * k}, emblem + Vec2{14 * k, 18 * k}};
        return coverage(sdPolygon({x, y}, tri));
    }, [](double, double) { return hex(0xffffff); });

    // The name is fitted to 80 % of the width, so wider canvases keep it centred without overflow.
    Letters name = centred(w, h, "BRENNIK", style("URW Gothic", true, 84 * k, 10 * k), cx, 250 * k, w * 0.8);
    drawLetters(c, name, hex(0x0a2a6a), hex(0x4a8ae0), hex(0xf4f8ff), hex(0x3a8cff), 2.2 * k, 0.55);
    Letters studio = centred(w, h, "INTERACTIVE", style("URW Gothic", false, 22 * k, 9 * k), cx, 288 * k, w * 0.6);
    // Plain fill with no outline or glow, unlike the name above.
    c.paint([&](double x, double y) { return studio.cover.sample(x, y); }, [](double, double) { return hex(0xa8c8f0); });
    Letters credit1 = centred(w, h, "presents a game made entirely by code", style("Nimbus Sans", false, 15 * k), cx, 330 * k, w * 0.8);
    Letters credit2 = centred(w, h, "programming, art and sound: the Brennik team", style("Nimbus Sans", false, 13 * k), cx, 354 * k, w * 0.8);
    c.paint([&](double x, double y) { return 0.9 * credit1.cover.sample(x, y); }, [](double, double) { return hex(0xdde8f8); });
    c.paint([&](double x, double y) { return 0.75 * credit2.cover.sample(x, y); }, [](double, double) { return hex(0x9ab0d0); });
    c.grain(0.02, 14);
    return c.toPicture(false);
}

}  // namespace draw

Picture makeBrennik() { return makeSplash(800, 480); }
Picture makeBrennik2() { return makeSplash(1024, 600); }

Picture makeTheGame() {
    const int w = 800, h = 480;
    Canvas c(w, h);
    // Centre at y = 880 with radius 560, so only the arc above y = 320 falls on the canvas.
    const Vec2 planet{520, 880};
    const double r = 560;
    c.fill([&](double x, double y) {
        double n = fbm(x / 300 + 4, y / 300, 4, 61);
        return Rgb{0.01, 0.015, 0.04} + hex(0x202a60) * (0.35 * smoothstep(0.4, 0.9, n));
    });
    starrySky(c, 606, 0.18);
    c.glow([&](double x, double y) {
        double d = sdCircle({x, y}, planet, r);
        return d > 0 ? 0.9 * std::exp(-d / 30) : 0;
    }, hex(0x3c8cff));
    c.paint([&](double x, double y) { return coverage(sdCircle({x, y}, planet, r)); }, [&](double x, double y) {
        double nx = (x - planet.x) / r, ny = (y - planet.y) / r;
        double nz = std::sqrt(std::max(0.0, 1 - nx * nx - ny * ny));
        double u = nx / (nz + 0.5), v = ny / (nz + 0.5);
        Rgb ocean = mix(hex(0x041a50), hex(0x1a5ac0), smoothstep(0.3, 0.7, fbm(u * 3, v * 3, 5, 71)));
        double cloud = smoothstep(0.5, 0.78, fbm(u * 5 + 2, v * 9, 6, 73));
        Rgb col = mix(ocean, hex(0xf0f6ff), 0.85 * cloud);
        double lit = std::max(0.0, -0.35 * nx - 0.7 * ny + 0.6 * nz);
        double rim = std::pow(1 - nz, 2.5);
        return col * (0.15 + 0.95 * lit) + hex(0x70b8ff) * (0.8 * rim);
    });

    // The spacecraft: a long arrow hull banking over the planet, engines glowing.
    const Vec2 at{560, 215};
    const double ang = -0.42;  // nose to the upper right
    // Rotates into the ship's frame, with x running from tail to nose at the 150 tip of hullPoly.
    auto local = [&](Vec2 p) {
        Vec2 d = p - at;
        return Vec2{d.x * std::cos(ang) + d.y * std::sin(ang), -d.x * std::sin(ang) + d.y * std::cos(ang)};
    };
    const std::vector<Vec2> hullPoly{{150, 0}, {40, -14}, {-20, -20}, {-90, -62}, {-110, -58}, {-80, -18},
                                     {-100, -12}, {-100, 12}, {-80, 18}, {-110, 58}, {-90, 62}, {-20, 20}, {40, 14}};
    auto hull = [&](Vec2 p) { return sdPolygon(local(p), hullPoly); };
    for (int e : {-1, 1}) {
        Vec2 nozzle{-100, e * 8.0};
        c.glow([&](double x, double y) {
            Vec2 q = local({x, y}) - nozzle;
            // Plumes exist only behind the nozzle; they widen by 20 units per unit along and fade
            // as exp(-2.2 along), so a 140-unit trail halves in about 0.3 units.
            if (q.x > 4) return 0.0;
            double along = -q.x / 140, across = q.y / (7 + 20 * along);
            return 1.0 * std::exp(-across * across - along * 2.2);
        }, hex(0x5aa0ff));
    }
    Mask cover = shapeMask(w, h, hull);
    // Blurred coverage becomes the height field that light bevels.
    Mask height = blur(cover, 7);
    c.paint([&](double x, double y) { return cover.sample(x, y); }, [&](double x, double y) {
        Vec2 q = local({x, y});
        Rgb base = hex(0xa0a8b4);
        // A blue stripe along the centre line from x = -60 to 120.
        if (std::abs(q.y) < 2.5 && q.x > -60 && q.x < 120) base = hex(0x2a5ad0);
        // Adding 1000 keeps the fmod argument positive across the hull, so seams fall every 26
        // units on both sides of the origin.
        double seam = std::abs(std::fmod(q.x + 1000, 26.0) - 13) < 0.7 ? 0.8 : 1.0;
        Lit l = light(height, x, y, 16, 30);
        return base * seam * (0.2 + 0.9 * l.diffuse) + Rgb{1, 1, 1} * (0.6 * l.specular) + hex(0x3060c0) * 0.08;
    });
    c.paint([&](double x, double y) {
        Vec2 q = local({x, y});
        // Canopy ellipse centred 70 units ahead of the reference point.
        return coverage(sdEllipse(q, {70, 0}, 22, 6));
    }, [&](double x, double y) {
        Vec2 q = local({x, y});
        return mix(hex(0xbfe4ff), hex(0x0a1a40), clamp01((q.y + 6) / 12));
    });

    Letters title = letters(w, h, "QUARNYX", style("URW Gothic", true, 92, 6), 28, 104);
    drawLetters(c, title, hex(0x06205a), hex(0x3a7ae0), hex(0xffffff), hex(0x4a9cff), 2.6, 0.75);
    c.grain(0.02, 15);
    return c.toPicture(false);
}

Picture makePlayAgain() {
    const int w = 291, h = 79;
    Canvas c(w, h);
    Letters l = centred(w, h, "PLAY AGAIN", style("Nimbus Sans", true, 56, 2), w / 2.0, 60, w - 16);
    drawLetters(c, l, hex(0x062070), hex(0x3a86ff), hex(0xffffff), hex(0x2a70ff), 2.2, 0.8);
    return c.toPicture(true);
}

Picture makeGameOver() {
    const int w = 313, h = 193;
    Canvas c(w, h);
    const Vec2 centre{w / 2.0, h / 2.0};
    // Inset 8 px so the surrounding glow fits inside the canvas; corners rounded by 22.
    auto plate = [&](Vec2 p) { return sdBox(p, centre, {w / 2.0 - 8, h / 2.0 - 8}, 22); };
    // A soft red glow around a bevelled red plate with bolts in the corners.
    c.glow([&](double x, double y) {
        double d = plate({x, y});
        return d > 0 ? 0.7 * std::exp(-d / 3) : 0;
    }, hex(0xff2010));
    Mask cover = shapeMask(w, h, plate);
    Mask height = blur(cover, 8);
    c.paint([&](double x, double y) { return cover.sample(x, y); }, [&](double x, double y) {
        Lit l = light(height, x, y, 22, 18);
        // Depth inside the plate: positive inside, growing toward the middle.
        double inner = -plate({x, y});
        Rgb base = mix(hex(0xe02418), hex(0x7a0a08), clamp01(y / h));
        base = base * (0.92 + 0.08 * fbm(x / 6, y / 6, 3, 33));
        double border = std::abs(inner - 11);
        // A light line about 1 px wide drawn 11 px in from the edge.
        base = mix(base, hex(0xffd8c8), 0.8 * smoothstep(1.6, 0.6, border));
        return base * (0.45 + 0.75 * l.diffuse) + Rgb{1, 0.9, 0.85} * (0.35 * l.specular);
    });
    for (Vec2 b : {Vec2{26, 26}, Vec2{w - 26.0, 26}, Vec2{26, h - 26.0}, Vec2{w - 26.0, h - 26.0}}) {
        c.paint([&](double x, double y) { return coverage(sdCircle({x, y}, b, 4.5)); }, [&](double x, double y) {
            // Diagonal ramp over 12 px makes each bolt light at its upper left and dark at its
            // lower right.
            double t = clamp01((x - b.x + y - b.y + 6) / 12);
            return mix(hex(0xf0e0d8), hex(0x5a2a20), t);
        });
    }
    // Both words fit within w - 70 = 243 px, keeping them inside the border line.
    Letters top = centred(w, h, "GAME", style("Nimbus Sans", true, 66), w / 2.0, 88, w - 70);
    Letters bottom = centred(w, h, "OVER", style("Nimbus Sans", true, 66), w / 2.0, 154, w - 70);
    drawLetters(c, top, hex(0x6a5a50), hex(0xd8d0c8), hex(0xffffff), hex(0xffffff), 1.8, 0.0);
    drawLetters(c, bottom, hex(0x6a5a50), hex(0xd8d0c8), hex(0xffffff), hex(0xffffff), 1.8, 0.0);
    c.grain(0.02, 16);
    return c.toPicture(true);
}

Picture makeYouWon() {
    const int w = 284, h = 148;
    Canvas c(w, h);
    const Vec2 centre{w / 2.0, h / 2.0};
    auto panel = [&](Vec2 p) { return sdBox(p, centre, {w / 2.0 - 2, h / 2.0 - 2}, 16); };
    c.paint([&](double x, double y) { return coverage(panel({x, y})); }, [&](double x, double y) {
        double edge = std::abs(panel({x, y}) + 3);
        return Rgb{0.01, 0.01, 0.02} + hex(0x2a4a8a) * (0.7 * smoothstep(1.5, 0.3, edge));
    });
    Letters top = centred(w, h, "YOU", style("Nimbus Sans", true, 60, 4), w / 2.0, 66, w - 40);
    Letters bottom = centred(w, h, "WON", style("Nimbus Sans", true, 60, 4), w / 2.0, 128, w - 40);
    drawLetters(c, top, hex(0x041850), hex(0x2a70e0), hex(0xe8f4ff), hex(0x2a70ff), 1.8, 0.6);
    drawLetters(c, bottom, hex(0x041850), hex(0x2a70e0), hex(0xe8f4ff), hex(0x2a70ff), 1.8, 0.6);
    c.grain(0.015, 17);
    return c.toPicture(true);
}

Picture makeStar(int size) {
    // Only 1, 2 and 3 pixel stars exist.
    if (size < 1 || size > 3) throw std::out_of_range("star sizes are 1 to 3");
    Picture p;
    p.width = p.height = size;
    // Four bytes per pixel, all 255: an opaque white square.
    p.rgba.assign(static_cast<std::size_t>(size) * size * 4, 255);
    return p;
}

namespace {
// Argument-free wrappers so each table entry can name its maker directly.
Picture background1() { return makeBackground(1); }
Picture background2() { return makeBackground(2); }
Picture background3() { return makeBackground(3); }
Picture background4() { return makeBackground(4); }
Picture star1() { return makeStar(1); }
Picture star2() { return makeStar(2); }
Picture star3() { return makeStar(3); }
}  // namespace

std::span<const PictureMaker> pictureMakers() {
    // Built once on first call; sizes must match what each maker produces, for example Brennik_2
    // at 1024 by 600 from makeSplash(1024, 600).
    static const std::array<PictureMaker, 17> makers{{
        {"Brennik", 800, 480, false, makeBrennik},
        {"Brennik_2", 1024, 600, false, makeBrennik2},
        {"TheGame", 800, 480, false, makeTheGame},
        {"Backgroung_Space_1", 800, 480, false, background1},
        {"Backgroung_Space_2", 800, 480, false, background2},
        {"Backgroung_Space_3", 800, 480, false, background3},
        {"Backgroung_Space_4", 800, 480, false, background4},
        {"PlayIcon", 100, 99, true, makePlayIcon},
        {"PlayAgain", 291, 79, true, makePlayAgain},
        {"GameOver", 313, 193, true, makeGameOver},
        {"YouWon", 284, 148, true, makeYouWon},
        {"Spaceship", 147, 228, true, makeShip},
        {"Enemy", 72, 90, true, makeEnemy},
        {"ArrowIcon", 100, 50, true, makeArrowIcon},
        {"StarSmall", 1, 1, false, star1},
        {"StarNormal", 2, 2, false, star2},
        {"StarLarge", 3, 3, false, star3},
    }};
    // The span refers to static storage, so it stays valid for the whole program.
    return makers;
}

}  // namespace quarnyx::assets
