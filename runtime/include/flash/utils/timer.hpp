#pragma once

#include <cstdint>

#include "flash/events/event_dispatcher.hpp"
#include "flash/events/timer_event.hpp"

namespace flash::utils {

// Ticks at start + delay, start + 2 delay, ... on the Player's clock while running.
// A running timer is kept alive by the Player.
class Timer : public events::EventDispatcher {
public:
    // RangeError for a negative or non-finite delay.
    explicit Timer(double delay, int repeatCount = 0);
    ~Timer() override;
    std::string className() const override { return "Timer"; }

    double delay() const { return delay_; }
    void setDelay(double d);
    int repeatCount() const { return repeatCount_; }
    void setRepeatCount(int n) { repeatCount_ = n; }
    std::int64_t currentCount() const { return currentCount_; }
    bool running() const { return running_; }

    // Does nothing on a running timer.
    void start();
    void stop();
    // Stops and sets the count back to 0.
    void reset();

    // Player side.
    double nextDue() const { return startTime_ + (ticksSinceStart_ + 1) * effectiveDelay(); }
    std::uint64_t startSerial() const { return startSerial_; }
    void tick();

private:
    double effectiveDelay() const { return delay_ < 1 ? 1 : delay_; }
    double delay_;
    int repeatCount_;
    std::int64_t currentCount_ = 0;
    bool running_ = false;
    double startTime_ = 0;
    std::int64_t ticksSinceStart_ = 0;
    std::uint64_t startSerial_ = 0;
};

}  // namespace flash::utils
