// Event objects of the platform's event model.
#pragma once

#include <string>

#include "flash/object.hpp"

namespace flash::events {

struct EventPhase {
    static constexpr int CAPTURING_PHASE = 1;
    static constexpr int AT_TARGET = 2;
    static constexpr int BUBBLING_PHASE = 3;
};

class EventDispatcher;

// Events are usually made on the stack and dispatched by reference, so the
// construction reference keeps them from ever being freed by a Ref.
class Event : public Object {
public:
    static inline const std::string ENTER_FRAME = "enterFrame";
    static inline const std::string ACTIVATE = "activate";
    static inline const std::string DEACTIVATE = "deactivate";
    static inline const std::string EXITING = "exiting";
    static inline const std::string RESIZE = "resize";
    static inline const std::string ADDED = "added";
    static inline const std::string ADDED_TO_STAGE = "addedToStage";
    static inline const std::string REMOVED = "removed";
    static inline const std::string REMOVED_FROM_STAGE = "removedFromStage";
    static inline const std::string COMPLETE = "complete";
    static inline const std::string SOUND_COMPLETE = "soundComplete";

    explicit Event(std::string type, bool bubbles = false, bool cancelable = false)
        : type_(std::move(type)), bubbles_(bubbles), cancelable_(cancelable) {}

    std::string className() const override { return "Event"; }

    const std::string& type() const { return type_; }
    bool bubbles() const { return bubbles_; }
    bool cancelable() const { return cancelable_; }
    const Ref<Object>& target() const { return target_; }
    const Ref<Object>& currentTarget() const { return currentTarget_; }
    int eventPhase() const { return phase_; }

    void stopPropagation() { stopPropagation_ = true; }
    void stopImmediatePropagation() {
        stopPropagation_ = true;
        stopImmediate_ = true;
    }
    void preventDefault() {
        if (cancelable_) defaultPrevented_ = true;
    }
    bool isDefaultPrevented() const { return defaultPrevented_; }

    void breakCycles() override;

protected:
    // Asks the Player for a redraw once the current event is handled.
    static void requestRedraw();

private:
    friend class EventDispatcher;
    std::string type_;
    bool bubbles_;
    bool cancelable_;
    Ref<Object> target_;
    Ref<Object> currentTarget_;
    int phase_ = 0;
    bool stopPropagation_ = false;
    bool stopImmediate_ = false;
    bool defaultPrevented_ = false;
};

}  // namespace flash::events
