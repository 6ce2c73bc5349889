// The walk down the display list: masks, timeline masks, layers for filters and cacheAsBitmap.
#pragma once

#include "canvas.hpp"
#include "hash.hpp"

namespace flash::display {
class DisplayObject;
class DisplayObjectContainer;
}  // namespace flash::display

namespace render::detail {

class Walk {
public:
    explicit Walk(Canvas& c) : c_(c) {}

    // The stage's children through `stage` (stage pixels to device), filters scaled by the stage's scale.
    void drawStage(const flash::display::DisplayObjectContainer& stage, const cairo_matrix_t& m);

    // Whether the stage's bottom object paints every pixel of the w x h target opaquely (a full-stage picture), so that
    // nothing under it needs drawing.
    bool bottomCovers(const flash::display::DisplayObjectContainer& stage, const cairo_matrix_t& m, int w, int h);

private:
    void drawChildren(const flash::display::DisplayObjectContainer& c, const cairo_matrix_t& m,
                      const ColorTransform& ct);
    void drawObject(const flash::display::DisplayObject& o, const cairo_matrix_t& parentM,
                    const ColorTransform& parentCt, bool asMask);
    void drawSelf(const flash::display::DisplayObject& o, const cairo_matrix_t& m, const ColorTransform& ct);
    void drawContent(const flash::display::DisplayObject& o, const cairo_matrix_t& m, const ColorTransform& ct);
    void drawLayered(const flash::display::DisplayObject& o, const cairo_matrix_t& m, const ColorTransform& ct);
    template <class Content>
    void drawThroughMask(const flash::display::DisplayObject& mask, const cairo_matrix_t& maskParent,
                         Content&& content);
    void clipToBounds(const flash::display::DisplayObject& o, const cairo_matrix_t& m);
    // Everything that decides how an object and its subtree look; the root's own placement is left out.
    void key(const flash::display::DisplayObject& o, Hasher& h, bool root) const;

    Canvas& c_;
    cairo_matrix_t stageM_{1, 0, 0, 1, 0, 0};
    double filterSx_ = 1, filterSy_ = 1;
};

}  // namespace render::detail
