/*
 * Handles a display object's transform and geometry. Position is kept in integer twips, and scale
 * and rotation sit beside the a/b/c/d matrix terms, which updateMatrix rebuilds from them and
 * setMatrix breaks back down. Bounds come from localBounds mapped through a matrix, and
 * concatenatedMatrix composes the object's matrix with each ancestor's; the width and height
 * setters change scale to reach a target size. Stage and root are found by following parent_
 * links. The rest covers masks, copied or shared filter lists, box-based hit tests, event
 * propagation parents and registration with the current player.
 */
#include "flash/display/display_object.hpp"

#include <cmath>

#include "flash/display/display_object_container.hpp"
#include "flash/display/stage.hpp"
#include "runtime/player.hpp"

namespace flash::display {

// Converts pixels to twentieths and truncates toward zero, so -1.26 becomes -25.2 and then -25.
// Non-finite results and results outside the int range give 0.
int toTwips(double pixels) noexcept {
    double t = pixels * 20;
    if (!std::isfinite(t)) return 0;
    // 10.65 * 20 comes out a hair below 213; that is still 213 twips.
    double r = std::round(t);
    // Snaps only when within a relative 1e-7 of the nearest integer, so real fractions still
    // truncate.
    if (std::fabs(t - r) < 1e-7 * std::max(1.0, std::fabs(r))) t = r;
    t = std::trunc(t);
    if (t > 2147483647.0 || t < -2147483648.0) return 0;
    return static_cast<int>(t);
}

DisplayObject::DisplayObject() {
    // Registers with the player running at construction time, if there is one.
    if (auto* p = runtime::Player::current()) p->displayObjectCreated(this);
}

DisplayObject::~DisplayObject() {
    // Counted by the player it was made under, while that player lives.
    if (auto* p = owner()) p->displayObjectDestroyed();
}

void DisplayObject::setX(double v) { xTwips_ = toTwips(v); }
void DisplayObject::setY(double v) { yTwips_ = toTwips(v); }

void DisplayObject::updateMatrix() {
    // The a/b and c/d pairs are the rotated x and y axes scaled by scaleX_ and scaleY_; rotation
    // 90 with scales 2 and 1 gives a≈0, b=2, c=-1, d≈0.
    double r = rotation_ * M_PI / 180.0;
    double co = std::cos(r), si = std::sin(r);
    if (rotation_ == 0) co = 1, si = 0;
    ma_ = scaleX_ * co;
    mb_ = scaleX_ * si;
    mc_ = -scaleY_ * si;
    md_ = scaleY_ * co;
}

void DisplayObject::setScaleX(double v) {
    scaleX_ = v;
    updateMatrix();
}
void DisplayObject::setScaleY(double v) {
    scaleY_ = v;
    updateMatrix();
}
void DisplayObject::setRotation(double deg) {
    if (!std::isfinite(deg)) return;
    // Brings the angle into -180..180, so 270 becomes -90 and -450 also becomes -90; non-finite
    // angles are ignored.
    deg = std::fmod(deg, 360.0);
    if (deg > 180) deg -= 360;
    if (deg < -180) deg += 360;
    rotation_ = deg;
    updateMatrix();
}

geom::Matrix DisplayObject::matrix() const { return {ma_, mb_, mc_, md_, x(), y()}; }

void DisplayObject::setMatrix(const geom::Matrix& m) {
    ma_ = m.a;
    mb_ = m.b;
    mc_ = m.c;
    md_ = m.d;
    // Translation is rounded to twips the same way as setX and setY.
    xTwips_ = toTwips(m.tx);
    yTwips_ = toTwips(m.ty);
    // Scale is recovered as the lengths of the two axes, and a negative determinant (a mirror) is
    // put on scaleY_. So a=0, b=1, c=-1, d=0 gives scales 1 and 1 with rotation 90.
    scaleX_ = std::sqrt(m.a * m.a + m.b * m.b);
    scaleY_ = std::sqrt(m.c * m.c + m.d * m.d);
    if (m.a * m.d - m.b * m.c < 0) scaleY_ = -scaleY_;
    // A zero x axis has no direction, so rotation falls back to 0.
    rotation_ = (m.a == 0 && m.b == 0) ? 0 : std::atan2(m.b, m.a) * 180.0 / M_PI;
}

geom::Matrix DisplayObject::concatenatedMatrix() const {
    geom::Matrix m = matrix();
    // Each ancestor's matrix is appended in turn, nearest parent first, ending in the top
    // ancestor's space.
    for (auto* p = static_cast<const DisplayObject*>(parent_); p; p = p->parent_) m.concat(p->matrix());
    return m;
}

std::optional<geom::Rectangle> DisplayObject::boundsThrough(const geom::Matrix& m) const {
    auto b = localBounds();
    if (!b) return std::nullopt;
    return m.transformRect(*b);
}

geom::Rectangle DisplayObject::getBounds(const DisplayObject* targetSpace) const {
    geom::Matrix m = concatenatedMatrix();
    // Composing with the inverse of the target's matrix re-expresses the top-ancestor coordinates
    // in targetSpace; with no target, the bounds stay in the top ancestor's space.
    if (targetSpace) {
        geom::Matrix inv = targetSpace->concatenatedMatrix();
        inv.invert();
        m.concat(inv);
    }
    auto b = boundsThrough(m);
    // An object with no content gets a zero-size rectangle at its transformed origin.
    if (!b) {
        auto o = m.transformPoint({0, 0});
        return {o.x, o.y, 0, 0};
    }
    return *b;
}

double DisplayObject::width() const {
    // Width and height include this object's own transform but not its ancestors'.
    auto b = boundsThrough(matrix());
    return b ? b->width : 0;
}
double DisplayObject::height() const {
    auto b = boundsThrough(matrix());
    return b ? b->height : 0;
}

// Measures the content's width at x scale 1 with the current rotation and y axis, then sets
// scaleX_ to the ratio. A 50-pixel-wide unrotated shape set to 100 gets scaleX 2; content with no
// bounds or zero width leaves the scale unchanged.
void DisplayObject::setWidth(double v) {
    if (!std::isfinite(v)) return;
    geom::Matrix unscaled = matrix();
    unscaled.a = 1 * std::cos(rotation_ * M_PI / 180.0);
    unscaled.b = std::sin(rotation_ * M_PI / 180.0);
    auto b = boundsThrough(geom::Matrix(unscaled.a, unscaled.b, mc_, md_, 0, 0));
    if (!b || b->width == 0) return;
    setScaleX(v / b->width);
}

void DisplayObject::setHeight(double v) {
    if (!std::isfinite(v)) return;
    double r = rotation_ * M_PI / 180.0;
    // Does the same for height: the y axis is rebuilt at scale 1 for the current rotation, while
    // the x axis is kept.
    auto b = boundsThrough(geom::Matrix(ma_, mb_, -std::sin(r), std::cos(r), 0, 0));
    if (!b || b->height == 0) return;
    setScaleY(v / b->height);
}

// Climbs to the top ancestor and returns it only if that object is a Stage, otherwise nullptr.
Stage* DisplayObject::stage() const {
    const DisplayObject* o = this;
    while (o->parent_) o = o->parent_;
    return dynamic_cast<Stage*>(const_cast<DisplayObject*>(o));
}

// A stage is its own root; otherwise the root is the ancestor directly below the stage, and an
// object not under a stage has no root.
DisplayObject* DisplayObject::root() const {
    if (dynamic_cast<const Stage*>(this)) return const_cast<DisplayObject*>(this);
    const DisplayObject* o = this;
    while (o->parent_ && !dynamic_cast<Stage*>(o->parent_)) o = o->parent_;
    if (!o->parent_) return nullptr;
    return const_cast<DisplayObject*>(o);
}

void DisplayObject::setMask(Ref<DisplayObject> m) {
    // Clears the old mask's back-link before linking the new one, so passing null simply removes
    // the mask.
    if (mask_) mask_->maskOf_ = nullptr;
    mask_ = std::move(m);
    if (mask_) mask_->maskOf_ = this;
}

DisplayObject::FilterList DisplayObject::filters() const {
    FilterList out;
    // Returns clones, so callers cannot change the stored list.
    for (auto& f : filtersView()) out.push_back(f->clone());
    return out;
}

void DisplayObject::setFilters(const FilterList& f) {
    FilterList own;
    // Null entries are dropped and the rest are cloned.
    for (auto& x : f)
        if (x) own.push_back(x->clone());
    // An empty list is stored as null, and filtersView then returns the static empty list.
    filters_ = own.empty() ? nullptr : std::make_shared<const FilterList>(std::move(own));
}

void DisplayObject::shareFilters(std::shared_ptr<const FilterList> f) {
    // Adopts the shared immutable list without cloning, still storing an empty one as null.
    filters_ = f && !f->empty() ? std::move(f) : nullptr;
}

const DisplayObject::FilterList& DisplayObject::filtersView() const {
    static const FilterList none;
    return filters_ ? *filters_ : none;
}

geom::Point DisplayObject::localToGlobal(const geom::Point& p) const { return concatenatedMatrix().transformPoint(p); }

geom::Point DisplayObject::globalToLocal(const geom::Point& p) const {
    auto m = concatenatedMatrix();
    m.invert();
    return m.transformPoint(p);
}

bool DisplayObject::hitTestObject(const DisplayObject& other) const {
    // Compares the two stage-space bounding boxes, not the actual shapes.
    return boxesOverlap(stageBounds(), other.stageBounds());
}

bool DisplayObject::boxesOverlap(const std::optional<geom::Rectangle>& a, const std::optional<geom::Rectangle>& b) {
    if (!a || !b) return false;
    // Boxes that only touch along an edge do not overlap.
    return a->x < b->right() && b->x < a->right() && a->y < b->bottom() && b->y < a->bottom();
}

// Tests only against the transformed bounding box and ignores the third flag; points on an edge
// count as hits, unlike in boxesOverlap.
bool DisplayObject::hitTestPoint(double px, double py, bool) const {
    auto a = boundsThrough(concatenatedMatrix());
    return a && px >= a->x && px <= a->right() && py >= a->y && py <= a->bottom();
}

std::vector<Ref<events::EventDispatcher>> DisplayObject::propagationParents() const {
    std::vector<Ref<events::EventDispatcher>> out;
    // Collects ancestors nearest first, and dispatchEvent walks this list backwards for the
    // capture phase.
    for (auto* p = parent_; p; p = static_cast<DisplayObject*>(p)->parent_) out.emplace_back(p);
    return out;
}

void DisplayObject::listenerAdded(const std::string& type) {
    // addBound calls this only for a type's first live listener, so the player hears of an
    // ENTER_FRAME interest once until those listeners are gone.
    if (type == events::Event::ENTER_FRAME)
        if (auto* p = runtime::Player::current()) p->frameListenerAdded(this);
}

void DisplayObject::breakCycles() {
    // Drops the mask with its back-link and releases the filters before the dispatcher's
    // listeners.
    if (mask_) mask_->maskOf_ = nullptr;
    mask_.reset();
    filters_.reset();
    events::EventDispatcher::breakCycles();
}

}  // namespace flash::display
