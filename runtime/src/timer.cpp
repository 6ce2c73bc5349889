/*
 * Runs a repeating timer driven by the current player. start and stop register and unregister the
 * timer with the player. The player then calls tick, which counts the tick, dispatches TIMER, and
 * stops and dispatches TIMER_COMPLETE once the repeat count is reached. A repeat count of 0 or
 * less never completes.
 */
#include "flash/utils/timer.hpp"

#include <cmath>

#include "runtime/player.hpp"

namespace flash::utils {

namespace {
double checkedDelay(double d) {
    // Rejects negative values, NaN (which fails `d >= 0`) and infinity.
    if (!(d >= 0) || !std::isfinite(d)) throw RangeError(2066, "The Timer delay specified is out of range.");
    return d;
}
}  // namespace

Timer::Timer(double delay, int repeatCount) : delay_(checkedDelay(delay)), repeatCount_(repeatCount) {}

Timer::~Timer() = default;

void Timer::setDelay(double d) {
    delay_ = checkedDelay(d);
    if (running_) {
        // A new delay counts from now.
        auto* p = runtime::Player::current();
        startTime_ = p ? p->now() : 0;
        ticksSinceStart_ = 0;
    }
}

void Timer::start() {
    if (running_) return;
    auto* p = runtime::Player::current();
    // Without a player the timer stays stopped, and start can be called again later.
    if (!p) return;
    running_ = true;
    startTime_ = p->now();
    ticksSinceStart_ = 0;
    // Each start takes a fresh serial from the player.
    startSerial_ = p->nextTimerSerial();
    p->timerStarted(this);
}

void Timer::stop() {
    if (!running_) return;
    running_ = false;
    if (auto* p = runtime::Player::current()) p->timerStopped(this);
}

void Timer::reset() {
    stop();
    currentCount_ = 0;
}

void Timer::tick() {
    // Keeps the timer alive even if a listener drops the last other reference during dispatch.
    Ref<Timer> keep(this);
    ++ticksSinceStart_;
    ++currentCount_;
    events::TimerEvent ev(events::TimerEvent::TIMER);
    dispatchEvent(ev);
    // The running check means a TIMER listener that calls stop also suppresses TIMER_COMPLETE.
    if (running_ && repeatCount_ > 0 && currentCount_ >= repeatCount_) {
        stop();
        events::TimerEvent done(events::TimerEvent::TIMER_COMPLETE);
        dispatchEvent(done);
    }
}

}  // namespace flash::utils
