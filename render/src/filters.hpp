// Bitmap filters over premultiplied ARGB32 layers, as the SWF format defines them. Each kind is one step type whose
// parameters, worked out once in device pixels, give its margin, its key and its drawing.
#pragma once

#include <cairo.h>

#include <tuple>
#include <variant>
#include <vector>

#include "hash.hpp"
#include "internal.hpp"

namespace flash::display {
class DisplayObject;
}

namespace render::detail {

// A box blur of `width` device pixels (fractional widths weigh the two end pixels), `passes` times.
struct Box {
    double width = 0;
    int passes = 1;
    // How far the blur spreads beyond the source on each side, whole pixels.
    int spread() const;
    auto tie() const { return std::tie(width, passes); }
};

// Blurs all four channels.
struct BlurStep {
    Box x, y;
    auto tie() const { return std::tuple_cat(x.tie(), y.tie()); }
    double marginX() const { return x.spread(); }
    double marginY() const { return y.spread(); }
    void apply(cairo_surface_t* image) const;
};

// Glow (no offset) and drop shadow: the blurred alpha, offset, in one colour.
struct ShadowStep {
    Box x, y;
    double dx = 0, dy = 0;  // offset along the angle, device pixels
    Color color;
    double strength = 1;
    bool inner = false, knockout = false, hideObject = false;
    auto tie() const {
        return std::tuple_cat(
            x.tie(), y.tie(),
            std::tie(dx, dy, color.r, color.g, color.b, color.a, strength, inner, knockout, hideObject));
    }
    double marginX() const;
    double marginY() const;
    void apply(cairo_surface_t* image) const;
};

// Bevel: the blurred alpha compared with itself shifted along the angle and against it. Where the copy shifted along
// the angle is the denser, the highlight shows; where the other is, the shadow.
struct BevelStep {
    enum class Type { Inner, Outer, Full };
    Box x, y;
    double dx = 0, dy = 0;  // the shift, device pixels
    Color highlight, shadow;
    double strength = 1;
    Type type = Type::Inner;
    bool knockout = false;
    auto tie() const {
        return std::tuple_cat(x.tie(), y.tie(),
                              std::tie(dx, dy, highlight.r, highlight.g, highlight.b, highlight.a, shadow.r, shadow.g,
                                       shadow.b, shadow.a, strength, type, knockout));
    }
    double marginX() const;
    double marginY() const;
    void apply(cairo_surface_t* image) const;
};

using FilterStep = std::variant<BlurStep, ShadowStep, BevelStep>;

// An object's filters in drawing order, for a stage drawn `sx` x `sy` device pixels per stage pixel.
class FilterChain {
public:
    FilterChain(const flash::display::DisplayObject& o, double sx, double sy);
    bool empty() const { return steps_.empty(); }
    // Room around the object's bounds that the filters draw into.
    double marginX() const;
    double marginY() const;
    void key(Hasher& h) const;
    void apply(cairo_surface_t* image) const;

private:
    std::vector<FilterStep> steps_;
};

}  // namespace render::detail
