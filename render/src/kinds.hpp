// Display kinds. Each kind reads an object into a look (every property its drawing needs) and draws from that look
// alone; the key of a cached picture is the hash of the same look, so the two cannot drift.
#pragma once

#include "canvas.hpp"
#include "hash.hpp"

namespace flash::display {
class DisplayObject;
}

namespace render::detail {

class Kind {
public:
    virtual ~Kind() = default;
    // Everything the object's own drawing reads (not its matrix, colour transform, filters or children).
    virtual void key(const flash::display::DisplayObject& o, Hasher& h) const = 0;
    // The object's own content; a container's children are drawn by the walk.
    virtual void draw(const flash::display::DisplayObject& o, Canvas& c, const cairo_matrix_t& m,
                      const ColorTransform& ct) const = 0;
};

const Kind& kindOf(const flash::display::DisplayObject& o);

}  // namespace render::detail
