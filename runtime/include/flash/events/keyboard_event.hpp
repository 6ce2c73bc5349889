/*
 * Carries one key press or release as an Event. The constructor stores the character code, key
 * code, key location and three modifier flags, and the getters only read them back. KEY_DOWN and
 * KEY_UP bubble unless the caller says otherwise, and updateAfterEvent asks for a redraw through
 * the base Event.
 */
#pragma once

#include <cstdint>

#include "flash/events/event.hpp"

namespace flash::events {

class KeyboardEvent : public Event {
public:
    static inline const std::string KEY_DOWN = "keyDown";
    static inline const std::string KEY_UP = "keyUp";

    explicit KeyboardEvent(std::string type, bool bubbles = true, bool cancelable = false,
                           std::uint32_t charCode = 0, std::uint32_t keyCode = 0, std::uint32_t keyLocation = 0,
                           bool ctrlKey = false, bool altKey = false, bool shiftKey = false)
        : Event(std::move(type), bubbles, cancelable),
          charCode_(charCode),
          keyCode_(keyCode),
          keyLocation_(keyLocation),
          ctrl_(ctrlKey),
          alt_(altKey),
          shift_(shiftKey) {}
    std::string className() const override { return "KeyboardEvent"; }

    std::uint32_t charCode() const { return charCode_; }
    std::uint32_t keyCode() const { return keyCode_; }
    std::uint32_t keyLocation() const { return keyLocation_; }
    bool ctrlKey() const { return ctrl_; }
    bool altKey() const { return alt_; }
    bool shiftKey() const { return shift_; }

    void updateAfterEvent() { requestRedraw(); }

private:
    // An event built from its type alone reads 0 for every code and false for every modifier.
    std::uint32_t charCode_, keyCode_, keyLocation_;
    bool ctrl_, alt_, shift_;
};

}  // namespace flash::events
