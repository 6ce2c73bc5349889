/*
 * Reads and writes the multitouch input mode held on the current Player; with no Player, reads
 * give GESTURE and writes are dropped.
 */
#include "flash/ui/multitouch.hpp"

#include "runtime/player.hpp"

namespace flash::ui {
std::string Multitouch::inputMode() {
    auto* p = runtime::Player::current();
    return p ? p->multitouchInputMode : MultitouchInputMode::GESTURE;
}
void Multitouch::setInputMode(const std::string& mode) {
    if (auto* p = runtime::Player::current()) p->multitouchInputMode = mode;
}
}  // namespace flash::ui
