#pragma once

#include "runtime/class_registry.hpp"

namespace game {

// Binds every class of the game (and the star field's) to its linkage name,
// the document class as "Quarnyx".
void registerClasses(runtime::ClassRegistry& registry);

}  // namespace game
