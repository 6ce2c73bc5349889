// Basic value types of the SWF format: fixed-point numbers, colours,
// rectangles, matrices and colour transforms. All coordinates are twips
// (1/20 pixel) stored as int32.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace swf {

// Signed 16.16 fixed point, kept as its raw bits so a file round-trips exactly.
struct Fixed16 {
    std::int32_t raw = 0;

    static constexpr Fixed16 from_raw(std::int32_t r) { return Fixed16{r}; }
    static Fixed16 from_double(double v) { return Fixed16{static_cast<std::int32_t>(std::lround(v * 65536.0))}; }
    double to_double() const { return raw / 65536.0; }
    bool operator==(const Fixed16&) const = default;
};

// Signed 8.8 fixed point (filter strengths, focal points, colour transform terms).
struct Fixed8 {
    std::int16_t raw = 0;

    static constexpr Fixed8 from_raw(std::int16_t r) { return Fixed8{r}; }
    static Fixed8 from_double(double v) { return Fixed8{static_cast<std::int16_t>(std::lround(v * 256.0))}; }
    double to_double() const { return raw / 256.0; }
    bool operator==(const Fixed8&) const = default;
};

// A colour. Records that store RGB only ignore `a` when written and read it back as 255.
struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
    bool operator==(const Rgba&) const = default;
};

// RECT: a box in twips.
struct Rect {
    std::int32_t x_min = 0, x_max = 0, y_min = 0, y_max = 0;
    bool operator==(const Rect&) const = default;
};

// MATRIX: [scale_x rotate_skew1; rotate_skew0 scale_y] plus translation.
// A point maps to x' = x*scale_x + y*rotate_skew1 + translate_x,
//                 y' = x*rotate_skew0 + y*scale_y + translate_y.
struct Matrix {
    bool has_scale = false;
    Fixed16 scale_x{65536}, scale_y{65536};
    bool has_rotate = false;
    Fixed16 rotate_skew0{}, rotate_skew1{};
    std::int32_t translate_x = 0, translate_y = 0;

    bool operator==(const Matrix&) const = default;

    static Matrix translate(std::int32_t tx, std::int32_t ty) { return Matrix{false, {65536}, {65536}, false, {}, {}, tx, ty}; }
    static Matrix scale(double sx, double sy, std::int32_t tx = 0, std::int32_t ty = 0) {
        return Matrix{true, Fixed16::from_double(sx), Fixed16::from_double(sy), false, {}, {}, tx, ty};
    }
};

// CXFORM / CXFORMWITHALPHA: colour' = colour * mult/256 + add.
// Records without alpha ignore mult_a / add_a when written and read them back as 256 / 0.
struct ColorTransform {
    bool has_mult = false;
    std::int16_t mult_r = 256, mult_g = 256, mult_b = 256, mult_a = 256;
    bool has_add = false;
    std::int16_t add_r = 0, add_g = 0, add_b = 0, add_a = 0;

    bool operator==(const ColorTransform&) const = default;
};

}  // namespace swf
