/*
 * Manages a display container's ordered child list, where each child's parent_ points back at the
 * container. The public add, remove and reorder methods check their arguments and then go through
 * attach and detach. Those two dispatch bubbling ADDED/REMOVED events, and also
 * ADDED_TO_STAGE/REMOVED_FROM_STAGE when the container is on a stage and the child listens for
 * them. Timeline placement takes a separate depth-based path through timelineDepth_. breakCycles
 * and the destructor clear the children's back-pointers.
 */
#include <algorithm>

#include "flash/display/display_object_container.hpp"
#include "flash/display/stage.hpp"
#include "runtime/player.hpp"

namespace flash::display {

namespace {
[[noreturn]] void notAChild() { throw ArgumentError(2025, "The supplied DisplayObject must be a child of the caller."); }
[[noreturn]] void outOfRange() { throw RangeError(2006, "The supplied index is out of bounds."); }
}  // namespace

DisplayObjectContainer::DisplayObjectContainer() = default;

DisplayObjectContainer::~DisplayObjectContainer() {
    // Children can outlive the container through other references, so their raw parent_ pointer is
    // cleared.
    for (auto& c : children_) c->parent_ = nullptr;
}

// Expects index within 0..numChildren() and a child with no other parent. The child is inserted
// and parented before any event fires, so listeners already see it in place.
void DisplayObjectContainer::attach(const Ref<DisplayObject>& child, int index) {
    children_.insert(children_.begin() + index, child);
    child->parent_ = this;
    events::Event added(events::Event::ADDED, true);
    child->dispatchEvent(added);
    // Stage events are built only when the child itself listens for them, and they are sent to the
    // child alone, not to its descendants.
    if (stage() && child->hasEventListener(events::Event::ADDED_TO_STAGE)) {
        events::Event onStage(events::Event::ADDED_TO_STAGE);
        child->dispatchEvent(onStage);
    }
}

void DisplayObjectContainer::detach(int index) {
    // The local reference keeps the child alive through the events and the erase.
    Ref<DisplayObject> child = children_[index];
    events::Event removed(events::Event::REMOVED, true);
    child->dispatchEvent(removed);
    if (stage() && child->hasEventListener(events::Event::REMOVED_FROM_STAGE)) {
        events::Event offStage(events::Event::REMOVED_FROM_STAGE);
        child->dispatchEvent(offStage);
    }
    // A listener may have moved it meanwhile.
    auto it = std::find(children_.begin(), children_.end(), child);
    if (it != children_.end()) children_.erase(it);
    // parent_ is cleared only if no listener has re-parented the child elsewhere.
    if (child->parent_ == this) child->parent_ = nullptr;
}

Ref<DisplayObject> DisplayObjectContainer::addChild(Ref<DisplayObject> child) {
    if (!child) throwNullReference();
    int n = numChildren();
    // Re-adding an existing child moves it to the end, and that index is one lower because the
    // child is counted already; with 3 children including this one, n becomes 2.
    if (child->parent_ == this) --n;
    return addChildAt(std::move(child), n);
}

Ref<DisplayObject> DisplayObjectContainer::addChildAt(Ref<DisplayObject> child, int index) {
    if (!child) throwNullReference();
    if (child.get() == this) throw ArgumentError(2024, "An object cannot be added as a child of itself.");
    // Adding an ancestor of this container beneath it would make the tree loop, so that is
    // rejected.
    if (auto* c = child->asContainer(); c && c->contains(this))
        throw ArgumentError(2150, "An object cannot be added as a child to one of it's children (or children's children, etc.).");
    // For an existing child the valid range shrinks by one, since the child is already counted in
    // numChildren().
    int limit = numChildren() - (child->parent_ == this ? 1 : 0);
    if (index < 0 || index > limit) outOfRange();
    if (child->parent_ == this) {
        setChildIndex(child, index);
        return child;
    }
    // The old parent's REMOVED events fire before this container's ADDED events.
    if (auto* old = child->parent_) old->detach(old->getChildIndex(child.get()));
    // Clamped again because listeners in the old parent's detach may have changed this container's
    // child count.
    index = std::min(index, numChildren());
    // A child added this way loses any timeline depth, so childAtDepth no longer finds it.
    child->timelineDepth_.reset();
    attach(child, index);
    return child;
}

Ref<DisplayObject> DisplayObjectContainer::removeChild(Ref<DisplayObject> child) {
    if (!child) throwNullReference();
    int i = getChildIndex(child.get());
    if (i < 0) notAChild();
    detach(i);
    return child;
}

Ref<DisplayObject> DisplayObjectContainer::removeChildAt(int index) {
    if (index < 0 || index >= numChildren()) outOfRange();
    Ref<DisplayObject> c = children_[index];
    detach(index);
    return c;
}

void DisplayObjectContainer::removeChildren(int beginIndex, int endIndex) {
    if (numChildren() == 0) return;
    // endIndex is clamped to the last child, so with 5 children (1, 100) removes indices 4 down to
    // 1, while a beginIndex past the clamped end throws.
    endIndex = std::min(endIndex, numChildren() - 1);
    if (beginIndex < 0 || beginIndex > endIndex) outOfRange();
    // Walks from the end so that lower indices stay valid, and skips indices that listeners have
    // already emptied.
    for (int i = endIndex; i >= beginIndex; --i)
        if (i < numChildren()) detach(i);
}

Ref<DisplayObject> DisplayObjectContainer::getChildAt(int index) const {
    if (index < 0 || index >= numChildren()) outOfRange();
    return children_[index];
}

Ref<DisplayObject> DisplayObjectContainer::getChildByName(const std::string& name) const {
    for (auto& c : children_)
        if (c->name() == name) return c;
    return nullptr;
}

int DisplayObjectContainer::getChildIndex(const DisplayObject* child) const {
    for (int i = 0; i < numChildren(); ++i)
        if (children_[i].get() == child) return i;
    return -1;
}

void DisplayObjectContainer::setChildIndex(const Ref<DisplayObject>& child, int index) {
    if (!child) throwNullReference();
    int i = getChildIndex(child.get());
    if (i < 0) notAChild();
    if (index < 0 || index >= numChildren()) outOfRange();
    // The copy keeps the child alive while it is briefly out of the vector. The insert lands at
    // index in the shortened list, so the last valid index puts the child at the end.
    Ref<DisplayObject> keep = child;
    children_.erase(children_.begin() + i);
    children_.insert(children_.begin() + index, keep);
}

void DisplayObjectContainer::swapChildren(const Ref<DisplayObject>& a, const Ref<DisplayObject>& b) {
    if (!a || !b) throwNullReference();
    int i = getChildIndex(a.get()), j = getChildIndex(b.get());
    if (i < 0 || j < 0) notAChild();
    std::swap(children_[i], children_[j]);
}

void DisplayObjectContainer::swapChildrenAt(int a, int b) {
    if (a < 0 || b < 0 || a >= numChildren() || b >= numChildren()) outOfRange();
    std::swap(children_[a], children_[b]);
}

bool DisplayObjectContainer::contains(const DisplayObject* o) const {
    // Walks up the parent chain from o, so a container contains itself and all of its descendants.
    for (; o; o = o->parent_)
        if (o == this) return true;
    return false;
}

// Unions the container's own bounds with each child's bounds, mapping each child through its own
// matrix and then m. Children without bounds are skipped, and nullopt means nothing had bounds.
std::optional<geom::Rectangle> DisplayObjectContainer::boundsThrough(const geom::Matrix& m) const {
    std::optional<geom::Rectangle> out = DisplayObject::boundsThrough(m);
    for (auto& c : children_) {
        auto b = c->boundsThrough(geom::concatenated(c->matrix(), m));
        if (!b) continue;
        if (!out) {
            out = *b;
            continue;
        }
        double l = std::min(out->x, b->x), t = std::min(out->y, b->y);
        double r = std::max(out->right(), b->right()), btm = std::max(out->bottom(), b->bottom());
        out = geom::Rectangle(l, t, r - l, btm - t);
    }
    return out;
}

// Inserts after every child whose timeline depth is lower; children without a depth don't move the
// insertion point. For depths 1, none, 5, inserting at depth 3 gives index 1.
void DisplayObjectContainer::insertAtDepth(Ref<DisplayObject> child, int depth) {
    // The old parent fires its REMOVED events before this container's ADDED events.
    if (child->parent_) child->parent_->removeChild(child);
    int index = 0;
    for (int i = 0; i < numChildren(); ++i) {
        auto d = children_[i]->timelineDepth_;
        if (d && *d < depth) index = i + 1;
    }
    attach(child, index);
    // The depth is set only after attach's events have fired.
    child->timelineDepth_ = depth;
}

Ref<DisplayObject> DisplayObjectContainer::childAtDepth(int depth) const {
    for (auto& c : children_)
        if (c->timelineDepth_ == depth) return c;
    return nullptr;
}

// Appends and parents the child with no events and no checks.
void DisplayObjectContainer::attachUnderConstruction(DisplayObject* child) {
    children_.emplace_back(child);
    child->parent_ = this;
}

// Removes the entry for child without any events, leaving the child's parent_ untouched.
void DisplayObjectContainer::forgetUnderConstruction(DisplayObject* child) {
    for (auto it = children_.begin(); it != children_.end(); ++it)
        if (it->get() == child) {
            it->detach();
            children_.erase(it);
            return;
        }
}

void DisplayObjectContainer::breakCycles() {
    // The list is moved out first, so the member is already empty before any child is released.
    auto old = std::move(children_);
    children_.clear();
    for (auto& c : old)
        if (c->parent_ == this) c->parent_ = nullptr;
    old.clear();
    InteractiveObject::breakCycles();
}

}  // namespace flash::display
