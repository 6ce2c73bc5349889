// The walk down the display list: masks, timeline masks, layers for filters and cacheAsBitmap.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "canvas.hpp"
#include "filters.hpp"
#include "hash.hpp"

namespace flash::display {
class DisplayObject;
class DisplayObjectContainer;
}  // namespace flash::display

namespace render::detail {

// One walk both draws and describes: a layer's key is the walk of its content in describing mode, which hashes every
// draw the drawing mode would make (kind, look, matrix, colour transform), and where masks and inner layers begin and
// end. What the key leaves out, the draw cannot read.
class Walk {
public:
    explicit Walk(Canvas& c) : c_(c) {}

    // The stage's children through `stage` (stage pixels to device), filters scaled by the stage's scale.
    void drawStage(const flash::display::DisplayObjectContainer& stage, const cairo_matrix_t& m);

    // Whether the stage's bottom object paints every pixel of the w x h target opaquely (a full-stage picture), so that
    // nothing under it needs drawing.
    bool bottomCovers(const flash::display::DisplayObjectContainer& stage, const cairo_matrix_t& m, int w, int h);

private:
    // A target the walk draws into: the device, or a layer. Its pixels are device pixels times `scale` (below 1 in a
    // layer drawn at a fraction of its resolution), moved by (dx, dy); `root` stands in it at `m`.
    struct Frame {
        const flash::display::DisplayObject* root;
        cairo_matrix_t m;
        double dx = 0, dy = 0;
        double scale = 1;
    };
    // Where a layer's pixels lie: `ox, oy` is the whole-pixel part of the object's origin, `m` draws its content from
    // there at the origin's sub-pixel phase, `content` is the box of the content and [x0, x1) x [y0, y1) holds it and
    // what its filters add. A layer drawn at 1 / `reduction` of its resolution has pixels that many times larger.
    struct LayerPlan {
        FilterChain filters;
        double ox, oy;
        cairo_matrix_t m;
        Area content;
        double x0, y0, x1, y1;
        int reduction = 1;
    };

    void drawChildren(const flash::display::DisplayObjectContainer& c, const cairo_matrix_t& m,
                      const ColorTransform& ct);
    void drawObject(const flash::display::DisplayObject& o, const cairo_matrix_t& parentM,
                    const ColorTransform& parentCt, bool asMask);
    void drawSelf(const flash::display::DisplayObject& o, const cairo_matrix_t& m, const ColorTransform& ct);
    void drawContent(const flash::display::DisplayObject& o, const cairo_matrix_t& m, const ColorTransform& ct);
    void drawLayered(const flash::display::DisplayObject& o, const cairo_matrix_t& m, const ColorTransform& ct);
    std::optional<LayerPlan> planLayer(const flash::display::DisplayObject& o, const cairo_matrix_t& m,
                                       int reduction) const;
    // The content of `o` into a layer planned by `p` whose pixels start at (x0, y0) of the plan.
    void drawLayerContent(const flash::display::DisplayObject& o, const LayerPlan& p, double x0, double y0);
    template <class Content>
    void drawThroughMask(const flash::display::DisplayObject& mask, const cairo_matrix_t& maskParent,
                         Content&& content);
    void clipToBounds(const flash::display::DisplayObject& o, const cairo_matrix_t& m);
    // Where a mask's parent stands in the current target: from the innermost layer that holds it, or from the stage.
    cairo_matrix_t placeOf(const flash::display::DisplayObject& parent) const;
    // Says once per symbol that its filters are drawn at a fraction of their resolution (or not at all, at 0).
    // `budget` is what it was held to: its own budget, or less when the frame had less left.
    void reportReduced(const flash::display::DisplayObject& o, double work, double budget, int reduction);

    Canvas& c_;
    Hasher* describing_ = nullptr;  // set while the walk describes instead of drawing
    std::vector<Frame> frames_;
    double filterSx_ = 1, filterSy_ = 1;
    double frameFilterWork_ = 0;  // pixels the filters went over so far in this frame
};

}  // namespace render::detail
