#pragma once
// A small float raster for drawing the pictures procedurally.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "assets/pictures.hpp"

namespace quarnyx::assets::draw {

struct Vec2 {
    double x = 0, y = 0;
};
inline Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
inline Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
inline Vec2 operator*(Vec2 a, double s) { return {a.x * s, a.y * s}; }
inline double dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
inline double length(Vec2 a) { return std::sqrt(dot(a, a)); }

struct Rgb {
    double r = 0, g = 0, b = 0;
};
inline Rgb operator+(Rgb a, Rgb b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
inline Rgb operator*(Rgb a, double s) { return {a.r * s, a.g * s, a.b * s}; }
inline Rgb operator*(Rgb a, Rgb b) { return {a.r * b.r, a.g * b.g, a.b * b.b}; }
inline Rgb hex(std::uint32_t v) {
    return {((v >> 16) & 255) / 255.0, ((v >> 8) & 255) / 255.0, (v & 255) / 255.0};
}

inline double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }
inline double mix(double a, double b, double t) { return a + (b - a) * t; }
inline Rgb mix(Rgb a, Rgb b, double t) { return a + (b + a * -1.0) * t; }
inline double smoothstep(double e0, double e1, double x) {
    double t = clamp01((x - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}
// Screen blend: brightens without clipping hard.
inline Rgb screen(Rgb a, Rgb b) {
    return {1 - (1 - a.r) * (1 - b.r), 1 - (1 - a.g) * (1 - b.g), 1 - (1 - a.b) * (1 - b.b)};
}

// Coverage of an edge at signed distance d (pixels, negative inside).
inline double coverage(double d) { return clamp01(0.5 - d); }

// Hash based noise: the same numbers on every machine and build.
double hash2(int x, int y, std::uint32_t seed);
double valueNoise(double x, double y, std::uint32_t seed);
double fbm(double x, double y, int octaves, std::uint32_t seed);

// Signed distances (negative inside).
double sdCircle(Vec2 p, Vec2 c, double r);
double sdEllipse(Vec2 p, Vec2 c, double rx, double ry);
double sdBox(Vec2 p, Vec2 c, Vec2 half, double round);
double sdPolygon(Vec2 p, const std::vector<Vec2>& poly);
double sdSegment(Vec2 p, Vec2 a, Vec2 b);

// A single channel float plane (coverage, heights, glow).
struct Mask {
    int w = 0, h = 0;
    std::vector<float> v;
    Mask() = default;
    Mask(int width, int height) : w(width), h(height), v(static_cast<std::size_t>(width) * height, 0.f) {}
    float at(int x, int y) const {
        x = std::clamp(x, 0, w - 1);
        y = std::clamp(y, 0, h - 1);
        return v[static_cast<std::size_t>(y) * w + x];
    }
    float& operator()(int x, int y) { return v[static_cast<std::size_t>(y) * w + x]; }
    double sample(double x, double y) const;  // bilinear, clamped
};

// Gaussian-like blur by three box passes; radius in pixels.
Mask blur(const Mask& m, double radius);

class Canvas {
public:
    Canvas(int width, int height);
    int width() const { return w_; }
    int height() const { return h_; }

    // Premultiplied colour and alpha of one pixel.
    struct Px {
        float r, g, b, a;
    };
    Px& at(int x, int y) { return px_[static_cast<std::size_t>(y) * w_ + x]; }
    const Px& at(int x, int y) const { return px_[static_cast<std::size_t>(y) * w_ + x]; }

    // Sets every pixel opaque to shader(x, y) at the pixel's centre.
    template <class F>
    void fill(F&& shader) {
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x) {
                Rgb c = shader(x + 0.5, y + 0.5);
                at(x, y) = {float(c.r), float(c.g), float(c.b), 1.f};
            }
    }
    // Composites colour(x, y) over the canvas with opacity alpha(x, y).
    template <class A, class F>
    void paint(A&& alpha, F&& colour) {
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x) {
                double a = alpha(x + 0.5, y + 0.5);
                if (a <= 0) continue;
                a = std::min(a, 1.0);
                Rgb c = colour(x + 0.5, y + 0.5);
                Px& p = at(x, y);
                float k = float(1 - a);
                p = {float(c.r * a) + p.r * k, float(c.g * a) + p.g * k, float(c.b * a) + p.b * k,
                     float(a) + p.a * k};
            }
    }
    // Adds light: colour * amount(x, y), keeping alpha at least amount.
    template <class A>
    void glow(A&& amount, Rgb colour) {
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x) {
                double a = amount(x + 0.5, y + 0.5);
                if (a <= 0) continue;
                Px& p = at(x, y);
                Rgb c = screen({p.r, p.g, p.b}, colour * std::min(a, 1.0));
                p = {float(c.r), float(c.g), float(c.b), std::max(p.a, float(std::min(a, 1.0)))};
            }
    }
    // Adds grain of the given strength to the colour (not to alpha).
    void grain(double strength, std::uint32_t seed);
    Mask alphaMask() const;

    Picture toPicture(bool hasAlpha) const;

private:
    int w_, h_;
    std::vector<Px> px_;
};

// Anti-aliased coverage of a text run drawn from an installed font's glyph bitmaps.
struct TextStyle {
    std::string family = "Nimbus Sans";
    bool bold = true;
    double pixelSize = 40;
    double tracking = 0;  // extra pixels between letters
};
double textWidth(const std::string& text, const TextStyle& style);
// Draws text with its left end at x and its baseline at y into a new mask of w x h.
Mask textMask(int w, int h, const std::string& text, const TextStyle& style, double x, double y);
// The pixel size at which text fills width.
double fitSize(const std::string& text, TextStyle style, double width);

// Shared pieces of the pictures.
Picture makeSplash(int w, int h);
void starrySky(Canvas& c, std::uint32_t seed, double density, double maxY = 1e9);

}  // namespace quarnyx::assets::draw
