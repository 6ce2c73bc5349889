/*
 * Input-mode names and static touch queries; the mode lives on the current Player, while touch
 * support always answers true.
 */
#pragma once

#include <string>

namespace flash::ui {

struct MultitouchInputMode {
    static inline const std::string NONE = "none";
    static inline const std::string GESTURE = "gesture";
    static inline const std::string TOUCH_POINT = "touchPoint";
};

// Kept on the current Player.
struct Multitouch {
    static std::string inputMode();
    static void setInputMode(const std::string& mode);
    static bool supportsTouchEvents() { return true; }
    // A fixed answer of 10, not asked of the device.
    static int maxTouchPoints() { return 10; }
};

}  // namespace flash::ui
