/*
 * Forwards an exit request to the running player, if there is one.
 */
#include "flash/system/system.hpp"

#include "runtime/player.hpp"

namespace flash::system {
void System::exit(unsigned code) {
    if (auto* p = runtime::Player::current()) p->requestExit(static_cast<int>(code));
}
}  // namespace flash::system
