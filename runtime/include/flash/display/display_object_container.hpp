#pragma once

#include <vector>

#include "flash/display/display_object.hpp"

namespace flash::display {

class DisplayObjectContainer : public InteractiveObject {
public:
    DisplayObjectContainer();
    ~DisplayObjectContainer() override;
    std::string className() const override { return "DisplayObjectContainer"; }
    DisplayObjectContainer* asContainer() override { return this; }

    // Appends on top; a child of another container is taken from there first.
    Ref<DisplayObject> addChild(Ref<DisplayObject> child);
    Ref<DisplayObject> addChildAt(Ref<DisplayObject> child, int index);
    // ArgumentError #2025 for an object that is not a child.
    Ref<DisplayObject> removeChild(Ref<DisplayObject> child);
    // RangeError #2006 out of range.
    Ref<DisplayObject> removeChildAt(int index);
    void removeChildren(int beginIndex = 0, int endIndex = 0x7fffffff);
    Ref<DisplayObject> getChildAt(int index) const;
    Ref<DisplayObject> getChildByName(const std::string& name) const;
    int getChildIndex(const DisplayObject* child) const;
    void setChildIndex(const Ref<DisplayObject>& child, int index);
    void swapChildren(const Ref<DisplayObject>& a, const Ref<DisplayObject>& b);
    void swapChildrenAt(int a, int b);
    int numChildren() const { return static_cast<int>(children_.size()); }
    bool contains(const DisplayObject* o) const;
    const std::vector<Ref<DisplayObject>>& children() const { return children_; }

    bool mouseChildren() const { return mouseChildren_; }
    void setMouseChildren(bool v) { mouseChildren_ = v; }

    std::optional<geom::Rectangle> boundsThrough(const geom::Matrix& m) const override;
    void breakCycles() override;

    // Timeline placement: puts `child` among the depth-placed children by depth,
    // below the ones added by code.
    void insertAtDepth(Ref<DisplayObject> child, int depth);
    Ref<DisplayObject> childAtDepth(int depth) const;

    // Runtime internal: puts the document clip on the stage while its constructor
    // is still running (it may use its stage there); no events. The undo form
    // gives the slot up without releasing it, for a constructor that threw.
    void attachUnderConstruction(DisplayObject* child);
    void forgetUnderConstruction(DisplayObject* child);

private:
    void attach(const Ref<DisplayObject>& child, int index);
    void detach(int index);
    std::vector<Ref<DisplayObject>> children_;
    bool mouseChildren_ = true;
};

}  // namespace flash::display
