// Small SWF files for the loader's tests, written with the swf writer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "swf/swf.hpp"

namespace libtest {

// Converts pixels to twips, 20 per pixel, rounding half away from zero by adding ±0.5 before the
// truncating cast. So tw(-5.7) gives -114, and tw(2.15) gives 43 even when 2.15 * 20 comes out
// just below 43.
inline constexpr std::int32_t tw(double px) {
    return static_cast<std::int32_t>(px * 20 + (px < 0 ? -0.5 : 0.5));
}

// A solid rectangle, bounds as given in pixels.
inline swf::DefineShape rect(int id, double x0, double y0, double x1, double y1) {
    swf::DefineShape s;
    s.version = 3;
    // Ids and depths above 65535 wrap in this cast.
    s.id = static_cast<std::uint16_t>(id);
    // The bounds go in the order x0, x1, y0, y1, each in twips.
    s.bounds = {tw(x0), tw(x1), tw(y0), tw(y1)};
    s.styles.fills.push_back(swf::FillStyle{swf::FillType::Solid, {255, 0, 0, 255}, {}, {}, 0});
    swf::StyleChange start;
    start.move_to = swf::StyleChange::Point{tw(x0), tw(y0)};
    // Style indices count from 1, so this picks the one red fill pushed above.
    start.fill1 = 1;
    const auto w = tw(x1) - tw(x0), h = tw(y1) - tw(y0);
    // The four edges go right, down, left and up by the width and height in twips, which closes
    // the outline back at (x0, y0).
    s.records = {start, swf::StraightEdge{w, 0}, swf::StraightEdge{0, h}, swf::StraightEdge{-w, 0},
                 swf::StraightEdge{0, -h}};
    return s;
}

inline swf::PlaceObject place(int depth, int id, double x = 0, double y = 0, std::string name = {}) {
    swf::PlaceObject p;
    p.version = 2;
    p.depth = static_cast<std::uint16_t>(depth);
    p.character_id = static_cast<std::uint16_t>(id);
    p.matrix = swf::Matrix::translate(tw(x), tw(y));
    // An empty name leaves the placement unnamed.
    if (!name.empty()) p.name = std::move(name);
    return p;
}

inline swf::PlaceObject move(int depth, double x, double y) {
    swf::PlaceObject p;
    p.version = 2;
    // A move carries no character id, so it changes only the matrix of whatever already stands at
    // that depth.
    p.move = true;
    p.depth = static_cast<std::uint16_t>(depth);
    p.matrix = swf::Matrix::translate(tw(x), tw(y));
    return p;
}

inline swf::DefineSprite sprite(int id, int frames, std::vector<swf::Tag> tags) {
    swf::DefineSprite s;
    s.id = static_cast<std::uint16_t>(id);
    s.frame_count = static_cast<std::uint16_t>(frames);
    s.tags = std::move(tags);
    return s;
}

inline swf::SymbolClass symbols(std::vector<swf::SymbolName> names) {
    return swf::SymbolClass{std::move(names)};
}

inline std::vector<std::uint8_t> file(std::vector<swf::Tag> tags, int frames = 1, bool compressed = false) {
    swf::Movie m;
    m.header.compressed = compressed;
    m.header.frame_count = static_cast<std::uint16_t>(frames);
    m.tags = std::move(tags);
    return swf::write(m);
}

}  // namespace libtest
