#include "flash/display/content_version.hpp"

namespace flash::display {

std::uint64_t freshContentVersion() {
    // One thread runs the game, so a plain counter serves.
    static std::uint64_t next = 0;
    return ++next;
}

}  // namespace flash::display
