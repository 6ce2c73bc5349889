/*
 * Carries one touch point as an Event. The out-of-line constructor is given the point's id,
 * whether it is the primary point, its local position, contact size, pressure, a related object
 * and five modifier flags. Local and stage coordinates can be set again after construction, and
 * NaN marks any measurement nobody supplied. The related object is the one reference the event
 * holds to another object, and the class overrides breakCycles next to it.
 */
#pragma once

#include <limits>

#include "flash/events/event.hpp"

namespace flash::display {
// A forward declaration is enough here, because this header only holds a Ref to an
// InteractiveObject and never calls into it.
class InteractiveObject;
}

namespace flash::events {

class TouchEvent : public Event {
public:
    static inline const std::string TOUCH_BEGIN = "touchBegin";
    static inline const std::string TOUCH_END = "touchEnd";
    static inline const std::string TOUCH_MOVE = "touchMove";
    static inline const std::string TOUCH_TAP = "touchTap";
    static inline const std::string TOUCH_OVER = "touchOver";
    static inline const std::string TOUCH_OUT = "touchOut";
    static inline const std::string TOUCH_ROLL_OVER = "touchRollOver";
    static inline const std::string TOUCH_ROLL_OUT = "touchRollOut";

    static constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

    // Every size, pressure and local coordinate defaults to NaN, so an event made from its type
    // alone reports no measurements. touchPointID defaults to 0 and isPrimaryTouchPoint to false.
    explicit TouchEvent(std::string type, bool bubbles = true, bool cancelable = false, int touchPointID = 0,
                        bool isPrimaryTouchPoint = false, double localX = NaN, double localY = NaN,
                        double sizeX = NaN, double sizeY = NaN, double pressure = NaN,
                        Ref<display::InteractiveObject> relatedObject = nullptr, bool ctrlKey = false,
                        bool altKey = false, bool shiftKey = false, bool commandKey = false,
                        bool controlKey = false);
    ~TouchEvent() override;
    std::string className() const override { return "TouchEvent"; }

    int touchPointID() const { return touchPointID_; }
    bool isPrimaryTouchPoint() const { return isPrimary_; }
    double localX() const { return localX_; }
    double localY() const { return localY_; }
    void setLocalX(double v) { localX_ = v; }
    void setLocalY(double v) { localY_ = v; }
    double sizeX() const { return sizeX_; }
    double sizeY() const { return sizeY_; }
    double pressure() const { return pressure_; }
    const Ref<display::InteractiveObject>& relatedObject() const { return related_; }
    bool ctrlKey() const { return ctrl_; }
    bool altKey() const { return alt_; }
    bool shiftKey() const { return shift_; }
    bool commandKey() const { return command_; }
    bool controlKey() const { return control_; }
    // Stage coordinates; NaN for a made-up event that no runtime input filled in.
    double stageX() const { return stageX_; }
    double stageY() const { return stageY_; }
    void setStagePoint(double x, double y) {
        stageX_ = x;
        stageY_ = y;
    }

    void updateAfterEvent() { requestRedraw(); }
    void breakCycles() override;

private:
    int touchPointID_;
    bool isPrimary_;
    double localX_, localY_, sizeX_, sizeY_, pressure_;
    Ref<display::InteractiveObject> related_;
    // commandKey and controlKey are flags separate from ctrlKey, and each is filled only from its
    // own constructor argument.
    bool ctrl_, alt_, shift_, command_, control_;
    double stageX_ = NaN, stageY_ = NaN;
};

}  // namespace flash::events
