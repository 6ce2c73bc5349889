#pragma once

#include <string>

#include "flash/events/event_dispatcher.hpp"

namespace flash::desktop {

struct SystemIdleMode {
    static inline const std::string NORMAL = "normal";
    static inline const std::string KEEP_AWAKE = "keepAwake";
};

// The application object; one per Player.
class NativeApplication : public events::EventDispatcher {
public:
    static Ref<NativeApplication> nativeApplication();

    std::string className() const override { return "NativeApplication"; }
    // Hands the request to the Player's exit hook; returns.
    void exit(int errorCode = 0);
    const std::string& systemIdleMode() const { return idleMode_; }
    void setSystemIdleMode(const std::string& m) { idleMode_ = m; }

private:
    std::string idleMode_ = SystemIdleMode::NORMAL;
};

}  // namespace flash::desktop
