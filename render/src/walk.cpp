// The walk down the display list.
#include "walk.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "filters.hpp"
#include "flash/display/display_object_container.hpp"
#include "flash/display/movie_clip.hpp"
#include "flash/display/shape.hpp"
#include "flash/display/sprite.hpp"
#include "kinds.hpp"
#include "runtime/swf_library.hpp"

namespace render::detail {

using flash::display::DisplayObject;
using flash::display::DisplayObjectContainer;

void Walk::drawStage(const DisplayObjectContainer& stage, const cairo_matrix_t& m) {
    filterSx_ = std::hypot(m.xx, m.yx);
    filterSy_ = std::hypot(m.xy, m.yy);
    // A frame given up halfway may have left these set.
    describing_ = nullptr;
    c_.masking = 0;
    frameFilterWork_ = 0;
    frames_.assign(1, Frame{&stage, m});
    drawChildren(stage, m, ColorTransform{});
}

namespace {

// A picture fill that leaves no pixel of its path translucent.
bool opaquePicture(Canvas& c, const swf::FillStyle& f, const runtime::SwfLibrary* lib) {
    using FT = swf::FillType;
    if (f.type != FT::ClippedBitmap && f.type != FT::RepeatingBitmap && f.type != FT::NonSmoothedClippedBitmap &&
        f.type != FT::NonSmoothedRepeatingBitmap)
        return false;
    cairo_surface_t* s = c.caches.picture(lib, f.bitmap_id);
    return s && cairo_image_surface_get_format(s) == CAIRO_FORMAT_RGB24;
}

// Whether a path, through `m`, is an upright rectangle holding [0, w] x [0, h].
bool pathHolds(const cairo_path_t* path, const cairo_matrix_t& m, int w, int h) {
    if (std::fabs(m.xy) > 1e-12 || std::fabs(m.yx) > 1e-12) return false;
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    int points = 0;
    for (int i = 0; i < path->num_data; i += path->data[i].header.length) {
        const cairo_path_data_t& head = path->data[i];
        if (head.header.type == CAIRO_PATH_CURVE_TO) return false;
        if (head.header.type == CAIRO_PATH_CLOSE_PATH) continue;
        double x = path->data[i + 1].point.x, y = path->data[i + 1].point.y;
        cairo_matrix_transform_point(&m, &x, &y);
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
        ++points;
    }
    if (points < 4 || points > 6) return false;
    // Every point on the box's edges: the path is the box itself.
    for (int i = 0; i < path->num_data; i += path->data[i].header.length) {
        if (path->data[i].header.type == CAIRO_PATH_CLOSE_PATH) continue;
        double x = path->data[i + 1].point.x, y = path->data[i + 1].point.y;
        cairo_matrix_transform_point(&m, &x, &y);
        const bool onX = std::fabs(x - x0) < 1e-6 || std::fabs(x - x1) < 1e-6;
        const bool onY = std::fabs(y - y0) < 1e-6 || std::fabs(y - y1) < 1e-6;
        if (!onX || !onY) return false;
    }
    constexpr double kSlack = 1e-3;
    return x0 <= kSlack && y0 <= kSlack && x1 >= w - kSlack && y1 >= h - kSlack;
}

}  // namespace

bool Walk::bottomCovers(const DisplayObjectContainer& stage, const cairo_matrix_t& m, int w, int h) {
    const DisplayObjectContainer* parent = &stage;
    cairo_matrix_t at = m;
    while (parent->numChildren() > 0) {
        const DisplayObject& o = *parent->children().front();
        const ColorTransform& ct = o.colorTransform();
        if (!o.visible() || o.isMask() || o.mask() || o.clipDepth() || o.cacheAsBitmap() ||
            ct.alphaMultiplier * o.alpha() < 1 || ct.alphaOffset < 0)
            return false;
        at = then(toCairo(o.matrix()), at);
        if (auto* shape = dynamic_cast<const flash::display::Shape*>(&o)) {
            auto* sc = dynamic_cast<const runtime::ShapeCharacter*>(shape->character().get());
            if (!sc || !shape->graphics().commands().empty()) return false;
            const BuiltShape& built = c_.caches.shape(*sc);
            if (built.layers.empty()) return false;
            const Layer& bottom = built.layers.front();
            cairo_matrix_t units;
            cairo_matrix_init_scale(&units, 1 / built.unitsPerPixel, 1 / built.unitsPerPixel);
            return bottom.kind == Layer::Kind::Fill && bottom.path && opaquePicture(c_, bottom.fill, sc->library) &&
                   pathHolds(bottom.path.get(), then(units, at), w, h);
        }
        auto* sprite = dynamic_cast<const flash::display::Sprite*>(&o);
        if (sprite && !sprite->graphics().commands().empty()) return false;
        parent = dynamic_cast<const DisplayObjectContainer*>(&o);
        if (!parent) return false;
    }
    return false;
}

void Walk::drawContent(const DisplayObject& o, const cairo_matrix_t& m, const ColorTransform& ct) {
    const Kind& kind = kindOf(o);
    if (describing_) {
        Hasher& h = *describing_;
        h(&kind), h(m), h(ct), h(c_.masking);
        kind.key(o, h);
    } else {
        kind.draw(o, c_, m, ct);
    }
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
    const auto drawCover = [&] {
        ++c_.masking;
        drawObject(mask, maskParent, ColorTransform{}, true);
        --c_.masking;
    };
    if (describing_) {
        (*describing_)('m');
        content();
        (*describing_)('c');
        drawCover();
        (*describing_)('e');
        return;
    }
    cairo_save(c_.cr);
    clipToBounds(mask, then(toCairo(mask.matrix()), maskParent));
    // The group and the cover are each painted over the region the mask bounds.
    double x0, y0, x1, y1;
    cairo_clip_extents(c_.cr, &x0, &y0, &x1, &y1);
    if (!c_.caches.work.afford(2 * std::max(0.0, x1 - x0) * std::max(0.0, y1 - y0) * kWorkPerPixel)) {
        cairo_restore(c_.cr);
        return;
    }
    ++c_.caches.stats.layers;
    cairo_push_group(c_.cr);
    content();
    PatternPtr pic(cairo_pop_group(c_.cr));
    cairo_push_group_with_content(c_.cr, CAIRO_CONTENT_ALPHA);
    drawCover();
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
    if (!describing_) {
        // Once the frame's work is spent, what is left of it costs no more than this.
        if (c_.caches.work.exhausted()) return c_.caches.work.skip();
        ++c_.caches.stats.objects;
    }
    const cairo_matrix_t m = then(toCairo(o.matrix()), parentM);
    ColorTransform own = o.colorTransform();
    own.alphaMultiplier *= o.alpha();
    ColorTransform ct = parentCt;
    ct.concat(own);
    if (!c_.masking && ct.alphaMultiplier <= 0 && ct.alphaOffset <= 0) return;
    if (!asMask && !c_.masking && o.mask()) {
        const DisplayObject& mask = *o.mask();
        const cairo_matrix_t maskParent = mask.parent() ? placeOf(*mask.parent()) : parentM;
        // The masked object is drawn by itself inside the group: its mask link must not recurse.
        return drawThroughMask(mask, maskParent, [&] { drawSelf(o, m, ct); });
    }
    drawSelf(o, m, ct);
}

cairo_matrix_t Walk::placeOf(const DisplayObject& parent) const {
    const Frame& here = frames_.back();
    // From f's pixels back to the device's, then into here's.
    const auto from = [&](const Frame& f, const cairo_matrix_t& rel) {
        const double k = here.scale / f.scale;
        cairo_matrix_t to;
        cairo_matrix_init(&to, k, 0, 0, k, here.dx - f.dx * k, here.dy - f.dy * k);
        return then(then(rel, f.m), to);
    };
    cairo_matrix_t rel;
    cairo_matrix_init_identity(&rel);
    for (const DisplayObject* a = &parent; a; a = a->parent()) {
        for (auto f = frames_.rbegin(); f != frames_.rend(); ++f)
            if (f->root == a) return from(*f, rel);
        rel = then(rel, toCairo(a->matrix()));
    }
    // Off the display list: as if on the stage.
    return from(frames_.front(), rel);
}

std::optional<Walk::LayerPlan> Walk::planLayer(const DisplayObject& o, const cairo_matrix_t& m, int reduction) const {
    cairo_matrix_t at = m;
    if (reduction > 1) {
        const double k = 1.0 / reduction;
        cairo_matrix_t down;
        cairo_matrix_init_scale(&down, k, k);
        at = then(m, down);
    }
    const double scale = frames_.back().scale / reduction;
    LayerPlan p{FilterChain(o, filterSx_ * scale, filterSy_ * scale), std::floor(at.x0), std::floor(at.y0), at, {},
                0, 0, 0, 0, reduction};
    p.m.x0 = subpixel(at.x0 - p.ox);
    p.m.y0 = subpixel(at.y0 - p.oy);
    const auto bounds = o.boundsThrough(toFlash(p.m));
    if (!bounds || bounds->isEmpty()) return std::nullopt;
    p.content = {std::floor(bounds->x - 1), std::floor(bounds->y - 1), std::ceil(bounds->right() + 1),
                 std::ceil(bounds->bottom() + 1)};
    const Area cover = p.filters.cover(p.content);
    p.x0 = cover.x0, p.y0 = cover.y0, p.x1 = cover.x1, p.y1 = cover.y1;
    return p;
}

void Walk::drawLayerContent(const DisplayObject& o, const LayerPlan& p, double x0, double y0) {
    cairo_matrix_t lm = p.m;
    lm.x0 -= x0;
    lm.y0 -= y0;
    const Frame& here = frames_.back();
    const double k = 1.0 / p.reduction;
    const double dx = here.dx * k - p.ox - x0, dy = here.dy * k - p.oy - y0;
    frames_.push_back(Frame{&o, lm, dx, dy, here.scale * k});
    drawContent(o, lm, ColorTransform{});
    frames_.pop_back();
}

namespace {

// Past a sixteenth of its resolution a layer would show little of the object: its filters are left out instead.
constexpr int kMostReduction = 16;
// The widest image cairo makes.
constexpr double kMostSide = 32767;

// A shape's symbol, named by its id.
std::optional<std::string> shapeSymbol(const DisplayObject& o) {
    auto* shape = dynamic_cast<const flash::display::Shape*>(&o);
    const runtime::Character* c = shape ? shape->character().get() : nullptr;
    if (auto* s = dynamic_cast<const runtime::ShapeCharacter*>(c)) return "symbol " + std::to_string(s->id);
    if (auto* s = dynamic_cast<const runtime::MorphShapeCharacter*>(c)) return "symbol " + std::to_string(s->id);
    if (auto* s = dynamic_cast<const runtime::StaticTextCharacter*>(c)) return "symbol " + std::to_string(s->id);
    return std::nullopt;
}

// How a report names an object: by its symbol's id when a library made it, else by its class.
std::string symbolOf(const DisplayObject& o) {
    if (auto shape = shapeSymbol(o)) return *shape;
    auto* clip = dynamic_cast<const flash::display::MovieClip*>(&o);
    if (clip && clip->timeline() && clip->timeline()->id) return "symbol " + std::to_string(clip->timeline()->id);
    return "a " + o.className();
}

}  // namespace

void Walk::reportReduced(const DisplayObject& o, double work, double budget, int reduction) {
    // Said once per symbol, or per class for what code made.
    const std::string symbol = symbolOf(o);
    const std::string key = "filters of " + symbol;
    if (c_.caches.reports.silent(key)) return;
    std::string what = "the filters of " + symbol + " would go over " + std::to_string(static_cast<long long>(work)) +
                       " pixels a frame, more than the ";
    if (budget < kFilterBudgetPixels)
        what += std::to_string(static_cast<long long>(std::max(0.0, budget))) + " left of the " +
                std::to_string(static_cast<long long>(kFrameFilterBudgetPixels)) + " all filters may in a frame; ";
    else
        what += std::to_string(static_cast<long long>(kFilterBudgetPixels)) + " one object's filters may; ";
    what += reduction ? "drawn at 1/" + std::to_string(reduction) + " of their resolution" : "drawn without them";
    c_.caches.reports.once(key, what);
}

// Filters and cacheAsBitmap: the object's content goes through a layer in device pixels, filtered there and composited
// with its colour transform. A layer keeps its content's sub-pixel phase, so one moved by whole pixels is drawn from
// the kept one, and one moved by part of a pixel is drawn again.
void Walk::drawLayered(const DisplayObject& o, const cairo_matrix_t& m, const ColorTransform& ct) {
    auto plan = planLayer(o, m, 1);
    if (!plan) return;
    if (describing_) {
        // A layer inside the one described, taken whole: what of it the clip shows follows from what is
        // described of the outer layer.
        Hasher& h = *describing_;
        h('l'), h(plan->ox), h(plan->oy), h(plan->x0), h(plan->y0), h(plan->x1), h(plan->y1), h(ct);
        plan->filters.key(h);
        drawLayerContent(o, *plan, plan->x0, plan->y0);
        h('e');
        return;
    }
    double cx0, cy0, cx1, cy1;
    cairo_identity_matrix(c_.cr);
    cairo_clip_extents(c_.cr, &cx0, &cy0, &cx1, &cy1);
    // The region of the target that shows, in a plan's layer pixels.
    const auto shown = [&](const LayerPlan& p) {
        const double r = p.reduction;
        return Area{std::floor(cx0 / r) - p.ox, std::floor(cy0 / r) - p.oy, std::ceil(cx1 / r) - p.ox,
                    std::ceil(cy1 / r) - p.oy};
    };
    // What this object's filters may spend: their own budget, and no more than the frame has left.
    const double budget = std::min(kFilterBudgetPixels, kFrameFilterBudgetPixels - frameFilterWork_);
    const auto within = [&](const FilterChain::Fit& f) {
        return f.work <= budget && f.layer.x1 - f.layer.x0 <= kMostSide &&
               f.layer.y1 - f.layer.y0 <= kMostSide;
    };
    FilterChain::Fit fit = plan->filters.fit(plan->content, shown(*plan));
    if (fit.layer.empty()) return;
    if (!within(fit)) {
        // A cached bitmap alone loses nothing drawn straight.
        if (plan->filters.empty()) return drawContent(o, m, ct);
        // Each halving of the resolution quarters the work.
        const double work = fit.work;
        int r = 1;
        do {
            const double want = budget > 0 ? std::ceil(r * std::sqrt(fit.work / budget)) : kMostReduction + 1;
            r = std::max(r + 1, static_cast<int>(std::min<double>(want, kMostReduction + 1)));
            if (r > kMostReduction) {
                reportReduced(o, work, budget, 0);
                return drawContent(o, m, ct);
            }
            plan = planLayer(o, m, r);
            if (!plan) return;
            fit = plan->filters.fit(plan->content, shown(*plan));
            if (fit.layer.empty()) return;
        } while (!within(fit));
        reportReduced(o, work, budget, r);
    }
    const double vx0 = fit.layer.x0, vy0 = fit.layer.y0, vx1 = fit.layer.x1, vy1 = fit.layer.y1;
    const int w = static_cast<int>(vx1 - vx0), h = static_cast<int>(vy1 - vy0);
    // The layer is painted over as many device pixels as it stands for.
    if (!c_.caches.work.afford(double(w) * h * plan->reduction * plan->reduction * kWorkPerPixel)) return;
    if (!plan->filters.empty()) {
        c_.caches.stats.filterPixels = std::max(c_.caches.stats.filterPixels, fit.work);
        frameFilterWork_ += fit.work;
        c_.caches.stats.frameFilterPixels = frameFilterWork_;
        c_.caches.work.charge(fit.work * kWorkPerFilterPixel);
    }
    ++c_.caches.stats.layers;
    const auto content = [&] { drawLayerContent(o, *plan, vx0, vy0); };
    // Only whole layers are kept: a clipped one would show its cut edge when it moves.
    const bool whole =
        plan->reduction == 1 && vx0 == plan->x0 && vy0 == plan->y0 && vx1 == plan->x1 && vy1 == plan->y1;
    LayerKey lk;
    if (whole) {
        Hasher hs;
        describing_ = &hs;
        content();
        describing_ = nullptr;
        plan->filters.key(hs);
        hs(w), hs(h);
        lk = LayerKey{hs.h, m.xx, m.yx, m.xy, m.yy};
        if (const LayerEntry* e = c_.caches.layer(lk)) {
            ++c_.caches.stats.layerCacheHits;
            c_.composite(e->surface.get(), plan->ox + e->dx, plan->oy + e->dy, ct);
            return;
        }
    }
    SurfacePtr s = c_.caches.layerSurface(w, h);
    if (!s) return;
    const int leftOut = c_.caches.work.leftOut();
    c_.into(s.get(), content);
    plan->filters.apply(s.get());
    c_.composite(s.get(), plan->ox + vx0, plan->oy + vy0, ct, plan->reduction);
    // A layer missing what the frame's work left out is not kept.
    if (whole && c_.caches.work.leftOut() == leftOut) c_.caches.keepLayer(lk, std::move(s), vx0, vy0);
}

}  // namespace render::detail
