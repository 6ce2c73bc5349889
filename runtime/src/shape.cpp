/*
 * Computes a Shape's local bounds as the union of its drawn graphics and its character's bounds at
 * the current ratio; when only one exists, it is returned alone.
 */
#include "flash/display/shape.hpp"

#include <algorithm>

namespace flash::display {

std::optional<geom::Rectangle> Shape::localBounds() const {
    auto g = graphics_.bounds();
    if (!character_) return g;
    auto c = character_->bounds(ratio());
    if (!g) return c;
    double l = std::min(c.x, g->x), t = std::min(c.y, g->y);
    double r = std::max(c.right(), g->right()), b = std::max(c.bottom(), g->bottom());
    return geom::Rectangle(l, t, r - l, b - t);
}

}  // namespace flash::display
