// Stage boxes for the collision passes. A pass tests every shot against many
// objects while nothing moves, so each shot's box is worked out once per pass;
// the overlap rule is hitTestObject's own.
#pragma once

#include <optional>

#include "flash/display/display_object.hpp"

namespace game {

using StageBox = std::optional<flash::geom::Rectangle>;

inline StageBox stageBox(const flash::display::DisplayObject& o) { return o.stageBounds(); }

inline bool boxesOverlap(const StageBox& a, const StageBox& b) { return flash::display::DisplayObject::boxesOverlap(a, b); }

}  // namespace game
