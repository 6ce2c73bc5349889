// Display objects: position in twips, scale, rotation, bounds, transforms.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "flash/events/event_dispatcher.hpp"
#include "flash/filters/bitmap_filter.hpp"
#include "flash/geom/color_transform.hpp"
#include "flash/geom/matrix.hpp"
#include "flash/geom/point.hpp"
#include "flash/geom/rectangle.hpp"

namespace flash::display {

class DisplayObjectContainer;
class MovieClip;
class Stage;

struct BlendMode {
    static inline const std::string NORMAL = "normal";
    static inline const std::string LAYER = "layer";
    static inline const std::string MULTIPLY = "multiply";
    static inline const std::string SCREEN = "screen";
    static inline const std::string ADD = "add";
};

class DisplayObject : public events::EventDispatcher {
public:
    using FilterList = std::vector<Ref<filters::BitmapFilter>>;

    DisplayObject();
    ~DisplayObject() override;
    std::string className() const override { return "DisplayObject"; }

    // Positions are kept in whole twips, cut toward zero.
    double x() const { return xTwips_ / 20.0; }
    double y() const { return yTwips_ / 20.0; }
    void setX(double v);
    void setY(double v);
    int xTwips() const { return xTwips_; }
    int yTwips() const { return yTwips_; }

    double scaleX() const { return scaleX_; }
    double scaleY() const { return scaleY_; }
    double rotation() const { return rotation_; }  // degrees
    void setScaleX(double v);
    void setScaleY(double v);
    void setRotation(double degrees);

    // Extents of the bounds in the parent's space. Setting one on an object
    // without content leaves the scale as it is.
    virtual double width() const;
    virtual double height() const;
    virtual void setWidth(double v);
    virtual void setHeight(double v);

    double alpha() const { return alpha_; }
    void setAlpha(double v) { alpha_ = v; }
    bool visible() const { return visible_; }
    void setVisible(bool v) { visible_ = v; }
    bool cacheAsBitmap() const { return cacheAsBitmap_ || !filtersView().empty(); }
    void setCacheAsBitmap(bool v) { cacheAsBitmap_ = v; }
    const std::string& name() const { return name_; }
    void setName(const std::string& n) { name_ = n; }
    const std::string& blendMode() const { return blendMode_; }
    void setBlendMode(const std::string& m) { blendMode_ = m; }

    DisplayObjectContainer* parent() const { return parent_; }
    Stage* stage() const;
    // The top display object below the stage on this object's branch; null off stage.
    DisplayObject* root() const;

    const Ref<DisplayObject>& mask() const { return mask_; }
    void setMask(Ref<DisplayObject> m);
    bool isMask() const { return maskOf_ != nullptr; }
    // Timeline masks: this object clips the siblings up to this depth.
    std::optional<int> clipDepth() const { return clipDepth_; }
    void setClipDepth(std::optional<int> d) { clipDepth_ = d; }

    // Copies, as the platform hands them out.
    FilterList filters() const;
    void setFilters(const FilterList& f);
    // Takes a list that no one changes as it is, without copies: the instances of one placement share it.
    void shareFilters(std::shared_ptr<const FilterList> f);
    // The list itself, for the renderer.
    const FilterList& filtersView() const;

    // The local transform (scale, rotation, position).
    geom::Matrix matrix() const;
    void setMatrix(const geom::Matrix& m);
    const geom::ColorTransform& colorTransform() const { return colorTransform_; }
    void setColorTransform(const geom::ColorTransform& c) { colorTransform_ = c; }
    // Local to stage (through all parents).
    geom::Matrix concatenatedMatrix() const;

    geom::Rectangle getBounds(const DisplayObject* targetSpace) const;
    geom::Rectangle getRect(const DisplayObject* targetSpace) const { return getBounds(targetSpace); }
    geom::Point localToGlobal(const geom::Point& p) const;
    geom::Point globalToLocal(const geom::Point& p) const;
    bool hitTestObject(const DisplayObject& other) const;
    // The box hitTestObject compares: the bounds on the stage, none without content.
    std::optional<geom::Rectangle> stageBounds() const { return boundsThrough(concatenatedMatrix()); }
    // hitTestObject's rule for two stage boxes, for callers that test one box against many.
    static bool boxesOverlap(const std::optional<geom::Rectangle>& a, const std::optional<geom::Rectangle>& b);
    bool hitTestPoint(double x, double y, bool shapeFlag = false) const;

    // The object's own content in its own space, without children; none when empty.
    virtual std::optional<geom::Rectangle> localBounds() const { return std::nullopt; }
    // Content and children, mapped through `m`; none when empty.
    virtual std::optional<geom::Rectangle> boundsThrough(const geom::Matrix& m) const;

    // Set by timelines: the depth the object was placed at.
    std::optional<int> timelineDepth() const { return timelineDepth_; }
    void setTimelineDepth(std::optional<int> d) { timelineDepth_ = d; }
    double ratio() const { return ratio_; }
    virtual void setRatio(double r) { ratio_ = r; }

    std::vector<Ref<events::EventDispatcher>> propagationParents() const override;
    void breakCycles() override;

    // True for objects that can be the target of touches and mouse presses.
    virtual bool isInteractive() const { return false; }
    // Kind tests for the frame loop's walk over the display list, cheaper than dynamic_cast.
    virtual DisplayObjectContainer* asContainer() { return nullptr; }
    virtual MovieClip* asMovieClip() { return nullptr; }

protected:
    void listenerAdded(const std::string& type) override;

private:
    friend class DisplayObjectContainer;
    void updateMatrix();

    int xTwips_ = 0, yTwips_ = 0;
    double scaleX_ = 1, scaleY_ = 1, rotation_ = 0;
    double ma_ = 1, mb_ = 0, mc_ = 0, md_ = 1;
    double alpha_ = 1;
    bool visible_ = true;
    bool cacheAsBitmap_ = false;
    std::string name_;
    std::string blendMode_ = "normal";
    DisplayObjectContainer* parent_ = nullptr;
    Ref<DisplayObject> mask_;
    DisplayObject* maskOf_ = nullptr;
    std::optional<int> clipDepth_;
    std::shared_ptr<const FilterList> filters_;  // null when there are none
    geom::ColorTransform colorTransform_;
    std::optional<int> timelineDepth_;
    double ratio_ = 0;
};

// Twips from pixels: value x 20, cut toward zero (a product a hair below a whole
// number from binary rounding counts as that number).
int toTwips(double pixels) noexcept;

class InteractiveObject : public DisplayObject {
public:
    std::string className() const override { return "InteractiveObject"; }
    bool mouseEnabled() const { return mouseEnabled_; }
    void setMouseEnabled(bool v) { mouseEnabled_ = v; }
    bool isInteractive() const override { return mouseEnabled_; }

private:
    bool mouseEnabled_ = true;
};

}  // namespace flash::display
