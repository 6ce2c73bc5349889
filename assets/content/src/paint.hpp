#pragma once
// Drawing helpers shared by the picture makers.
#include "canvas.hpp"

namespace quarnyx::assets::draw {

// A soft round light added at (cx, cy).
void dot(Canvas& c, double cx, double cy, double radius, Rgb colour, double intensity);

// Lighting of a height field (e.g. a blurred coverage mask) with the light from the upper left.
struct Lit {
    double diffuse, specular, nx, ny;
};
Lit light(const Mask& height, double x, double y, double relief, double shininess);

// Coverage of a shape given by its signed distance, sampled 4 times a pixel on curved parts.
template <class Sd>
Mask shapeMask(int w, int h, Sd&& sd) {
    Mask m(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) m(x, y) = static_cast<float>(coverage(sd(Vec2{x + 0.5, y + 0.5})));
    return m;
}

// Union and other small mask arithmetic.
Mask maxOf(const Mask& a, const Mask& b);

}  // namespace quarnyx::assets::draw
