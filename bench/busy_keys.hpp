// The keys of a player who never lets go: fire every seventh frame, sweep left and right, a bomb now and
// then. The long-play benchmarks drive their games with it.
#pragma once

#include "flash/ui/keyboard.hpp"
#include "runtime/player.hpp"

namespace bench {

inline void postBusyKeys(runtime::Player& p, long frame, double t) {
    using flash::ui::Keyboard;
    using runtime::InputEvent;
    if (frame % 7 == 0) {
        p.post(InputEvent::keyDown(t, Keyboard::SPACE));
        p.post(InputEvent::keyUp(t, Keyboard::SPACE));
    }
    if (frame % 60 == 0) p.post(InputEvent::keyDown(t, (frame / 60) % 2 ? Keyboard::LEFT : Keyboard::RIGHT));
    if (frame % 60 == 20) {
        p.post(InputEvent::keyUp(t, Keyboard::LEFT));
        p.post(InputEvent::keyUp(t, Keyboard::RIGHT));
    }
    if (frame % (24 * 40) == 500) p.post(InputEvent::keyDown(t, Keyboard::Z));
}

}  // namespace bench
