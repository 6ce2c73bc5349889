// Versions of drawable content (code-drawn graphics, bitmap pixels).
#pragma once

#include <cstdint>

namespace flash::display {

// A stamp no other content has had in this process: caches keyed by an object's address stay right
// when a freed object's address is reused by a new one.
std::uint64_t freshContentVersion();

}  // namespace flash::display
