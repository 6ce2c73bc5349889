/*
 * Carries a pointer event. Local coordinates are given at construction, while the stage point and
 * button state are set afterwards through setters, so whoever dispatches the event fills in what
 * the constructor could not. NaN marks any coordinate nobody has set, and updateAfterEvent asks
 * the base Event for a redraw.
 */
#pragma once

#include <limits>

#include "flash/events/event.hpp"

namespace flash::events {

class MouseEvent : public Event {
public:
    static inline const std::string MOUSE_DOWN = "mouseDown";
    static inline const std::string MOUSE_UP = "mouseUp";
    static inline const std::string CLICK = "click";
    static inline const std::string MOUSE_MOVE = "mouseMove";

    // Quiet NaN is the default for every coordinate. Any comparison with NaN is false, so test for
    // an unset coordinate with std::isnan, never with ==.
    static constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

    explicit MouseEvent(std::string type, bool bubbles = true, bool cancelable = false, double localX = NaN,
                        double localY = NaN)
        : Event(std::move(type), bubbles, cancelable), localX_(localX), localY_(localY) {}
    std::string className() const override { return "MouseEvent"; }

    double localX() const { return localX_; }
    double localY() const { return localY_; }
    void setLocalX(double v) { localX_ = v; }
    void setLocalY(double v) { localY_ = v; }
    double stageX() const { return stageX_; }
    double stageY() const { return stageY_; }
    void setStagePoint(double x, double y) {
        stageX_ = x;
        stageY_ = y;
    }
    bool buttonDown() const { return buttonDown_; }
    void setButtonDown(bool v) { buttonDown_ = v; }

    void updateAfterEvent() { requestRedraw(); }

private:
    double localX_, localY_;
    double stageX_ = NaN, stageY_ = NaN;
    bool buttonDown_ = false;
};

}  // namespace flash::events
