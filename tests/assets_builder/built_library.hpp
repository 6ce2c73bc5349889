/*
 * Parses a built swf file once and indexes it so tests can fetch definitions by character id or
 * linkage name, typed by tag kind. The constructor fills byId from top-level tags that have an id
 * and copies the SymbolClass table, which as, is, idOf and clip then read. bounds and frameBounds
 * recurse through sprites, gathering twips extents in Box and carrying each child's box through
 * its placement matrix with transformed. frames splits a timeline at ShowFrame tags.
 */
#pragma once
// The built asset library, read once, with lookups by id and linkage name.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "swf/swf.hpp"

namespace quarnyx::test {

// Throws runtime_error when the file can't be opened; otherwise returns its whole contents, read
// in binary mode.
inline std::vector<std::uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// An axis-aligned box that starts empty: the first point sets both corners, later points only
// widen it.
struct Box {
    double xMin = 0, xMax = 0, yMin = 0, yMax = 0;
    bool empty = true;
    void add(double x, double y) {
        if (empty) {
            xMin = xMax = x;
            yMin = yMax = y;
            empty = false;
            return;
        }
        xMin = std::min(xMin, x);
        xMax = std::max(xMax, x);
        yMin = std::min(yMin, y);
        yMax = std::max(yMax, y);
    }
    void add(const Box& b) {
        if (b.empty) return;
        add(b.xMin, b.yMin);
        add(b.xMax, b.yMax);
    }
};

inline Box boxOf(const swf::Rect& r) {
    Box b;
    b.add(r.x_min, r.y_min);
    b.add(r.x_max, r.y_max);
    return b;
}

// Maps the four corners and boxes the results, so under rotation the box can exceed the true
// extent. Example: (0,0)-(20,20) scaled by 2 and moved by 100 gives (100,100)-(140,140).
inline Box transformed(const Box& b, const swf::Matrix& m) {
    Box out;
    if (b.empty) return out;
    const double a = m.scale_x.to_double(), d = m.scale_y.to_double();
    const double b0 = m.rotate_skew0.to_double(), c1 = m.rotate_skew1.to_double();
    for (double x : {b.xMin, b.xMax})
        for (double y : {b.yMin, b.yMax}) out.add(x * a + y * c1 + m.translate_x, x * b0 + y * d + m.translate_y);
    return out;
}

class BuiltLibrary {
public:
    // Built on the first call from the file named by QUARNYX_LIBRARY_FILE and shared by every
    // later call; a read or parse failure throws from that first call.
    static const BuiltLibrary& get() {
        static const BuiltLibrary library(QUARNYX_LIBRARY_FILE);
        return library;
    }

    // bytes is declared before movie, so it is filled before swf::read parses it. For a repeated
    // id the later tag wins, as does a later SymbolClass.
    explicit BuiltLibrary(const std::string& path) : bytes(readBytes(path)), movie(swf::read(bytes)) {
        for (const auto& tag : movie.tags) {
            std::visit(
                [&](const auto& t) {
                    using T = std::decay_t<decltype(t)>;
                    if constexpr (requires { t.id; }) {
                        // DoABC tags are kept out of byId even though they carry an id.
                        if constexpr (!std::is_same_v<T, swf::DoABC>) byId[t.id] = &tag;
                    }
                    if constexpr (std::is_same_v<T, swf::SymbolClass>) symbols = t.symbols;
                },
                static_cast<const swf::TagVariant&>(tag));
        }
    }

    // Throws out_of_range with one message for an unknown id and another for a tag of a different
    // kind.
    template <class T>
    const T& as(std::uint16_t id) const {
        auto it = byId.find(id);
        if (it == byId.end()) throw std::out_of_range("no character " + std::to_string(id));
        const T* t = std::get_if<T>(it->second);
        if (!t) throw std::out_of_range("character " + std::to_string(id) + " is another kind");
        return *t;
    }

    template <class T>
    bool is(std::uint16_t id) const {
        auto it = byId.find(id);
        return it != byId.end() && std::holds_alternative<T>(*it->second);
    }

    // Returns the id of the first entry with that name; throws out_of_range when none has it.
    std::uint16_t idOf(const std::string& linkage) const {
        for (const auto& s : symbols)
            if (s.name == linkage) return s.id;
        throw std::out_of_range("no symbol " + linkage);
    }

    const swf::DefineSprite& clip(const std::string& linkage) const { return as<swf::DefineSprite>(idOf(linkage)); }

    // Only top-level tags are seen, so definitions nested in sprites are left out.
    template <class T>
    std::vector<const T*> all() const {
        std::vector<const T*> out;
        for (const auto& tag : movie.tags)
            if (const T* t = std::get_if<T>(&tag)) out.push_back(t);
        return out;
    }

    // Bounds of a character as shown on the first frame (morph shapes at their start).
    Box bounds(std::uint16_t id) const {
        const swf::Tag& tag = *byId.at(id);
        if (auto* s = std::get_if<swf::DefineShape>(&tag)) return boxOf(s->bounds);
        if (auto* t = std::get_if<swf::DefineText>(&tag)) return boxOf(t->bounds);
        if (auto* m = std::get_if<swf::DefineMorphShape>(&tag)) return boxOf(m->start_bounds);
        // Sprites recurse: frameBounds calls back into bounds for each child.
        if (auto* sp = std::get_if<swf::DefineSprite>(&tag)) return frameBounds(sp->tags);
        return {};
    }

    // Bounds of the children placed on a timeline's first frame.
    Box frameBounds(const std::vector<swf::Tag>& tags) const {
        Box out;
        for (const auto& tag : tags) {
            // Only placements before the first ShowFrame count; a placement without a character id
            // is skipped and a missing matrix means identity.
            if (std::holds_alternative<swf::ShowFrame>(tag)) break;
            if (auto* p = std::get_if<swf::PlaceObject>(&tag); p && p->character_id)
                out.add(transformed(bounds(*p->character_id), p->matrix.value_or(swf::Matrix{})));
        }
        return out;
    }

    std::vector<std::uint8_t> bytes;
    swf::Movie movie;
    // Points at elements of movie.tags, so the pointers stay valid only while that vector is not
    // resized.
    std::map<std::uint16_t, const swf::Tag*> byId;
    std::vector<swf::SymbolName> symbols;
};

// The control tags of each frame of a timeline.
inline std::vector<std::vector<const swf::Tag*>> frames(const std::vector<swf::Tag>& tags) {
    // Starts with one open frame and opens another at each ShowFrame; the pop drops the group
    // after the last one. Example: Place, ShowFrame, Place, ShowFrame gives three groups, then two
    // frames. With no ShowFrame the result is empty and firstFrame's at(0) throws.
    std::vector<std::vector<const swf::Tag*>> out(1);
    for (const auto& tag : tags) {
        if (std::holds_alternative<swf::ShowFrame>(tag))
            out.emplace_back();
        else
            out.back().push_back(&tag);
    }
    out.pop_back();  // after the last ShowFrame
    return out;
}

// The control tags of a timeline's first frame.
inline std::vector<const swf::Tag*> firstFrame(const std::vector<swf::Tag>& tags) { return frames(tags).at(0); }

// lround rounds halves away from zero: twips(-77.85) is -1557 and fixed16(1.5) is 98304.
inline std::int32_t twips(double px) { return static_cast<std::int32_t>(std::lround(px * 20.0)); }
inline std::int32_t fixed16(double v) { return static_cast<std::int32_t>(std::lround(v * 65536.0)); }

}  // namespace quarnyx::test
