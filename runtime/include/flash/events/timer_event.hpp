/*
 * A timer tick or completion as an Event. Unlike the input events it does not bubble by default,
 * and updateAfterEvent requests a redraw.
 */
#pragma once

#include "flash/events/event.hpp"

namespace flash::events {

class TimerEvent : public Event {
public:
    static inline const std::string TIMER = "timer";
    static inline const std::string TIMER_COMPLETE = "timerComplete";

    explicit TimerEvent(std::string type, bool bubbles = false, bool cancelable = false)
        : Event(std::move(type), bubbles, cancelable) {}
    std::string className() const override { return "TimerEvent"; }
    void updateAfterEvent() { requestRedraw(); }
};

}  // namespace flash::events
