// The three star clips. They are open classes: the field hangs its per-star
// `speedModifier` on each instance as a named value.
#pragma once

#include "flash/display/movie_clip.hpp"
#include "runtime/class_registry.hpp"

namespace starfield {

class StarSmall : public flash::display::MovieClip {
public:
    StarSmall() : MovieClip("StarSmall") {}
    bool isDynamic() const override { return true; }
};

class StarNormal : public flash::display::MovieClip {
public:
    StarNormal() : MovieClip("StarNormal") {}
    bool isDynamic() const override { return true; }
};

class StarLarge : public flash::display::MovieClip {
public:
    StarLarge() : MovieClip("StarLarge") {}
    bool isDynamic() const override { return true; }
};

// Binds the three star classes to their linkage names.
void registerClasses(runtime::ClassRegistry& registry);

}  // namespace starfield
