#pragma once

#include "runtime/class_registry.hpp"
#include "runtime/swf_library.hpp"

namespace game {

// Binds every class of the game (and the star field's) to its linkage name,
// the document class as "Quarnyx".
void registerClasses(runtime::ClassRegistry& registry);

// What the game looks up in its library: the document class on the main timeline, every
// class that registerClasses binds to a symbol (with the kind it needs, the most the game
// keeps at once, whether it is made with arguments and the frames its code needs), the label
// component, and the named buttons and labels that Quarnyx's constructor takes from its
// first frame (with the bomb button's count label).
runtime::LibraryRequirements libraryRequirements();

}  // namespace game
