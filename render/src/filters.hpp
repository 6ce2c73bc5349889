// Bitmap filters over premultiplied ARGB32 layers, as the SWF format defines them. Each kind is one step type whose
// parameters, worked out once in device pixels, give where it draws, what it reads, its key and its drawing.
#pragma once

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <variant>
#include <vector>

#include "hash.hpp"
#include "internal.hpp"
#include "render/renderer.hpp"

namespace flash::display {
class DisplayObject;
}

namespace render::detail {

// A box of layer pixels, [x0, x1) x [y0, y1), on whole pixels. Empty when either side is not positive; what grows or
// moves an empty box leaves it empty.
struct Area {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return !(x1 > x0 && y1 > y0); }
    double pixels() const { return empty() ? 0 : (x1 - x0) * (y1 - y0); }
    Area grown(double mx, double my) const { return empty() ? Area{} : Area{x0 - mx, y0 - my, x1 + mx, y1 + my}; }
    // Moved by (dx, dy) and widened out to whole pixels.
    Area moved(double dx, double dy) const {
        return empty() ? Area{}
                       : Area{std::floor(x0 + dx), std::floor(y0 + dy), std::ceil(x1 + dx), std::ceil(y1 + dy)};
    }
    // What both hold.
    Area operator&(const Area& o) const;
    // The box around both.
    Area operator|(const Area& o) const;
    bool operator==(const Area&) const = default;
};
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
    // Where the step may draw, from where its input may be other than clear.
    Area cover(const Area& in) const { return in.grown(x.spread(), y.spread()); }
    // What of its layer the step reads to get `out` right from input held in `in`: the blur's passes run on the layer
    // itself, so it holds their spread too.
    Area reads(const Area& out, const Area& in) const { return out.grown(x.spread(), y.spread()) & cover(in); }
    double work(const Area& layer, const Area&) const { return layer.pixels() * std::max(x.passes, y.passes); }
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
    Area cover(const Area& in) const;
    Area reads(const Area& out, const Area& in) const;
    double work(const Area& layer, const Area& in) const;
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
    Area cover(const Area& in) const;
    Area reads(const Area& out, const Area& in) const;
    double work(const Area& layer, const Area& in) const;
    void apply(cairo_surface_t* image) const;
};

using FilterStep = std::variant<BlurStep, ShadowStep, BevelStep>;

// An object's filters in drawing order, for a stage drawn `sx` x `sy` device pixels per stage pixel.
class FilterChain {
public:
    FilterChain(const flash::display::DisplayObject& o, double sx, double sy);
    bool empty() const { return steps_.empty(); }
    // Where the filters may draw, from the box of the object's content.
    Area cover(const Area& content) const;
    // The layer that gets the region `shown` of what the filters draw right, and the pixels its filters go over (see
    // kFilterBudgetPixels). A shift reads clear beyond the content, so the layer holds the content and the region shown,
    // with the blurs' spread, whatever the distance.
    struct Fit {
        Area layer;
        double work = 0;
    };
    Fit fit(const Area& content, const Area& shown) const;
    void key(Hasher& h) const;
    void apply(cairo_surface_t* image) const;

private:
    std::vector<FilterStep> steps_;
};

// Frees the filters' scratch planes of this thread (after a frame that could not be drawn, or to make room).
void releaseFilterScratch();
// Keeps, between filters, as much scratch as a filter over the whole of a width x height target takes, so that one
// drawn every frame finds its planes ready.
void keepFilterScratch(int width, int height);
// The bytes of this thread's scratch planes.
std::size_t filterScratchBytes();
// How many times this thread's scratch has grown so far.
int filterScratchGrown();

}  // namespace render::detail
