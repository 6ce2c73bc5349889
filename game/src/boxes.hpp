// Stage boxes for the collision passes. A pass tests every shot against many
// objects while nothing moves, so each shot's box is worked out once per pass;
// the overlap rule is the display list's own (hitTestObject).
#pragma once

#include <optional>

#include "flash/display/display_object.hpp"

namespace game {

using StageBox = std::optional<flash::geom::Rectangle>;

inline StageBox stageBox(const flash::display::DisplayObject& o) { return o.boundsThrough(o.concatenatedMatrix()); }

inline bool boxesOverlap(const StageBox& a, const StageBox& b) {
    if (!a || !b) return false;
    return a->x < b->right() && b->x < a->right() && a->y < b->bottom() && b->y < a->bottom();
}

}  // namespace game
