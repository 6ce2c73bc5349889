// The walk down the display list.
#include "walk.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "filters.hpp"
#include "flash/display/display_object_container.hpp"
#include "kinds.hpp"

namespace render::detail {

using flash::display::DisplayObject;
using flash::display::DisplayObjectContainer;

void Walk::drawStage(const DisplayObjectContainer& stage, const cairo_matrix_t& m) {
    stageM_ = m;
    filterSx_ = std::hypot(m.xx, m.yx);
    filterSy_ = std::hypot(m.xy, m.yy);
    drawChildren(stage, m, ColorTransform{});
}

void Walk::key(const DisplayObject& o, Hasher& h, bool root) const {
    h(o.visible());
    if (!root) {
        const auto m = o.matrix();
        h(std::tie(m.a, m.b, m.c, m.d, m.tx, m.ty));
        const ColorTransform& c = o.colorTransform();
        h(std::tie(c.redMultiplier, c.greenMultiplier, c.blueMultiplier, c.alphaMultiplier, c.redOffset, c.greenOffset,
                   c.blueOffset, c.alphaOffset));
        h(o.alpha());
        FilterChain(o, filterSx_, filterSy_).key(h);
        h(o.cacheAsBitmap());
    }
    h(o.isMask());
    h(o.clipDepth().value_or(-1));
    h(o.timelineDepth().value_or(-1));
    if (const auto& mask = o.mask()) {
        h(mask.get());
        key(*mask, h, false);
    }
    kindOf(o).key(o, h);
    if (auto* c = dynamic_cast<const DisplayObjectContainer*>(&o)) {
        h(c->numChildren());
        for (const auto& k : c->children()) key(*k, h, false);
    }
}

void Walk::drawContent(const DisplayObject& o, const cairo_matrix_t& m, const ColorTransform& ct) {
    kindOf(o).draw(o, c_, m, ct);
    if (auto* c = dynamic_cast<const DisplayObjectContainer*>(&o)) drawChildren(*c, m, ct);
}

void Walk::drawSelf(const DisplayObject& o, const cairo_matrix_t& m, const ColorTransform& ct) {
    if (!c_.masking && o.cacheAsBitmap()) return drawLayered(o, m, ct);
    drawContent(o, m, ct);
}

// Clips the target to what `mask` covers, so groups stay small.
void Walk::clipToBounds(const DisplayObject& o, const cairo_matrix_t& m) {
    auto b = o.boundsThrough(toFlash(m));
    cairo_identity_matrix(c_.cr);
    if (!b) b = flash::geom::Rectangle(0, 0, 0, 0);
    cairo_rectangle(c_.cr, std::floor(b->x) - 1, std::floor(b->y) - 1, std::ceil(b->width) + 3,
                    std::ceil(b->height) + 3);
    cairo_clip(c_.cr);
}

// Paints what `content` draws through the cover of `mask`.
template <class Content>
void Walk::drawThroughMask(const DisplayObject& mask, const cairo_matrix_t& maskParent, Content&& content) {
    ++c_.caches.stats.layers;
    cairo_save(c_.cr);
    clipToBounds(mask, then(toCairo(mask.matrix()), maskParent));
    cairo_push_group(c_.cr);
    content();
    PatternPtr pic(cairo_pop_group(c_.cr));
    cairo_push_group_with_content(c_.cr, CAIRO_CONTENT_ALPHA);
    ++c_.masking;
    drawObject(mask, maskParent, ColorTransform{}, true);
    --c_.masking;
    PatternPtr cover(cairo_pop_group(c_.cr));
    cairo_identity_matrix(c_.cr);
    cairo_set_source(c_.cr, pic.get());
    cairo_mask(c_.cr, cover.get());
    cairo_restore(c_.cr);
}

void Walk::drawChildren(const DisplayObjectContainer& c, const cairo_matrix_t& m, const ColorTransform& ct) {
    const auto& kids = c.children();
    for (std::size_t i = 0; i < kids.size(); ++i) {
        const DisplayObject* k = kids[i].get();
        if (k->clipDepth() && !c_.masking) {
            // A timeline mask: clips the siblings placed up to its clip depth.
            const int depth = *k->clipDepth();
            std::vector<const DisplayObject*> clipped;
            std::size_t j = i + 1;
            for (; j < kids.size() && kids[j]->timelineDepth() && *kids[j]->timelineDepth() <= depth; ++j)
                clipped.push_back(kids[j].get());
            if (!clipped.empty())
                drawThroughMask(*k, m, [&] {
                    for (auto* o : clipped) drawObject(*o, m, ct, false);
                });
            i = j - 1;
            continue;
        }
        drawObject(*k, m, ct, false);
    }
}

void Walk::drawObject(const DisplayObject& o, const cairo_matrix_t& parentM, const ColorTransform& parentCt,
                      bool asMask) {
    if (!asMask && (!o.visible() || o.isMask() || (o.clipDepth() && !c_.masking))) return;
    ++c_.caches.stats.objects;
    const cairo_matrix_t m = then(toCairo(o.matrix()), parentM);
    ColorTransform own = o.colorTransform();
    own.alphaMultiplier *= o.alpha();
    ColorTransform ct = parentCt;
    ct.concat(own);
    if (!c_.masking && ct.alphaMultiplier <= 0 && ct.alphaOffset <= 0) return;
    if (!asMask && !c_.masking && o.mask()) {
        const DisplayObject& mask = *o.mask();
        const cairo_matrix_t maskParent =
            mask.parent() ? then(toCairo(mask.parent()->concatenatedMatrix()), stageM_) : parentM;
        // The masked object is drawn by itself inside the group: its mask link must
        // not recurse.
        return drawThroughMask(mask, maskParent, [&] { drawSelf(o, m, ct); });
    }
    drawSelf(o, m, ct);
}

// Filters and cacheAsBitmap: the object's content goes through a layer in
// device pixels, filtered there and composited with its colour transform.
void Walk::drawLayered(const DisplayObject& o, const cairo_matrix_t& m, const ColorTransform& ct) {
    const auto bounds = o.boundsThrough(toFlash(m));
    if (!bounds || bounds->isEmpty()) return;
    const FilterChain filters(o, filterSx_, filterSy_);
    const double mx = filters.marginX(), my = filters.marginY();
    const double x0 = std::floor(bounds->x - mx - 1), y0 = std::floor(bounds->y - my - 1);
    const double x1 = std::ceil(bounds->right() + mx + 1), y1 = std::ceil(bounds->bottom() + my + 1);
    double cx0, cy0, cx1, cy1;
    cairo_identity_matrix(c_.cr);
    cairo_clip_extents(c_.cr, &cx0, &cy0, &cx1, &cy1);
    const double vx0 = std::max(x0, std::floor(cx0 - mx)), vy0 = std::max(y0, std::floor(cy0 - my));
    const double vx1 = std::min(x1, std::ceil(cx1 + mx)), vy1 = std::min(y1, std::ceil(cy1 + my));
    if (vx1 <= vx0 || vy1 <= vy0) return;
    const int w = static_cast<int>(vx1 - vx0), h = static_cast<int>(vy1 - vy0);
    if (w > 8192 || h > 8192) return drawContent(o, m, ct);
    ++c_.caches.stats.layers;
    // Only whole layers are kept: a clipped one would show its cut edge when it
    // moves.
    const bool whole = vx0 == x0 && vy0 == y0 && vx1 == x1 && vy1 == y1;

    Hasher hs;
    key(o, hs, true);
    filters.key(hs);
    hs(w), hs(h);
    LayerEntry* e = nullptr;
    if (whole) {
        e = &c_.caches.layer(o);
        if (e->surface && e->key == hs.h && e->xx == m.xx && e->yx == m.yx && e->xy == m.xy && e->yy == m.yy) {
            ++c_.caches.stats.layerCacheHits;
            c_.composite(e->surface.get(), std::round(m.x0 + e->dx), std::round(m.y0 + e->dy), ct);
            return;
        }
    }
    SurfacePtr s = newSurface(w, h);
    if (!s) return;
    cairo_matrix_t lm = m;
    lm.x0 -= vx0;
    lm.y0 -= vy0;
    c_.into(s.get(), [&] { drawContent(o, lm, ColorTransform{}); });
    filters.apply(s.get());
    c_.composite(s.get(), vx0, vy0, ct);
    if (e) {
        e->key = hs.h;
        e->xx = m.xx, e->yx = m.yx, e->xy = m.xy, e->yy = m.yy;
        e->dx = vx0 - m.x0, e->dy = vy0 - m.y0;
        e->surface = std::move(s);
    }
}

}  // namespace render::detail
