// Structure-aware mutations of an SWF movie: one change to one tag (its fields, its
// ids, its body bytes) or to the order of tags, after which the writer frames the
// file again. Keeps most mutants readable, so they reach the loader's own checks.
// Some of the changes grow what costs to draw, which byte mutations seldom do: a
// picture's size, a placement's scale, copies of a placement or of its filter.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include <zlib.h>

#include "swf/swf.hpp"

namespace fuzzlib {

class Rng {
public:
    explicit Rng(unsigned seed) : gen_(seed) {}
    std::size_t below(std::size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(gen_); }
    bool coin() { return below(2) == 0; }
    // Mostly small values, sometimes the edges of the field.
    std::uint16_t u16() {
        static constexpr std::uint16_t edges[] = {0, 1, 2, 3, 255, 256, 16383, 16384, 32767, 32768, 65534, 65535};
        return coin() ? static_cast<std::uint16_t>(below(64)) : edges[below(std::size(edges))];
    }

private:
    std::mt19937 gen_;
};

// Where a tag lives: the list holding it and its index there.
struct TagSlot {
    std::vector<swf::Tag>* list;
    std::size_t index;
    swf::Tag& tag() const { return (*list)[index]; }
};

inline void collectSlots(std::vector<swf::Tag>& tags, std::vector<TagSlot>& out) {
    for (std::size_t i = 0; i < tags.size(); ++i) {
        out.push_back({&tags, i});
        if (auto* sprite = std::get_if<swf::DefineSprite>(&tags[i])) collectSlots(sprite->tags, out);
    }
}

inline std::vector<std::uint16_t> definedIds(const std::vector<TagSlot>& slots) {
    std::vector<std::uint16_t> ids{0};
    for (const auto& s : slots)
        std::visit(
            [&](const auto& t) {
                if constexpr (requires { t.id; })
                    if constexpr (std::is_same_v<std::remove_cvref_t<decltype(t.id)>, std::uint16_t>) ids.push_back(t.id);
            },
            static_cast<const swf::TagVariant&>(s.tag()));
    return ids;
}

inline std::vector<std::string> knownNames(const std::vector<TagSlot>& slots) {
    std::vector<std::string> names{"", "fl.controls.Label", "btn_left", "txt_score", "exagon_1"};
    for (const auto& s : slots) {
        if (auto* p = std::get_if<swf::PlaceObject>(&s.tag()); p && p->name) names.push_back(*p->name);
        if (auto* c = std::get_if<swf::SymbolClass>(&s.tag()))
            for (const auto& n : c->symbols) names.push_back(n.name);
    }
    return names;
}

// A filter with settings at the edges of what the file can say: far, wide, many passes.
inline swf::Filter someFilter(Rng& rng) {
    auto fixed16 = [&] { return swf::Fixed16::from_raw(static_cast<std::int32_t>(rng.u16()) << (rng.coin() ? 16 : 8)); };
    auto passes = [&] { return static_cast<std::uint8_t>(rng.coin() ? 15 : rng.below(16)); };
    switch (rng.below(4)) {
        case 0: {
            swf::DropShadowFilter f;
            f.distance = fixed16();
            f.angle = swf::Fixed16::from_raw(static_cast<std::int32_t>(rng.below(7 << 16)));
            f.blur_x = fixed16(), f.blur_y = fixed16();
            f.inner_shadow = rng.coin();
            f.passes = passes();
            return f;
        }
        case 1: {
            swf::BlurFilter f;
            f.blur_x = fixed16(), f.blur_y = fixed16();
            f.passes = passes();
            return f;
        }
        case 2: {
            swf::GlowFilter f;
            f.blur_x = fixed16(), f.blur_y = fixed16();
            f.strength = swf::Fixed8::from_raw(static_cast<std::int16_t>(rng.u16() >> 1));
            f.inner_glow = rng.coin();
            f.passes = passes();
            return f;
        }
        default: {
            swf::BevelFilter f;
            f.distance = fixed16();
            f.blur_x = fixed16(), f.blur_y = fixed16();
            f.inner_shadow = rng.coin();
            f.passes = static_cast<std::uint8_t>(rng.below(16));
            return f;
        }
    }
}

// One change to `slot`'s fields. False when the tag has nothing this knows how to change.
inline bool mutateFields(const TagSlot& slot, Rng& rng, const std::vector<std::uint16_t>& ids,
                         const std::vector<std::string>& names) {
    auto someId = [&] { return rng.coin() ? ids[rng.below(ids.size())] : rng.u16(); };
    auto someName = [&] { return names[rng.below(names.size())]; };
    swf::Tag& tag = slot.tag();
    if (auto* p = std::get_if<swf::PlaceObject>(&tag)) {
        switch (rng.below(7)) {
            case 0: p->character_id = rng.below(4) == 0 ? std::nullopt : std::optional<std::uint16_t>(someId()); break;
            case 1: p->name = rng.below(4) == 0 ? std::nullopt : std::optional<std::string>(someName()); break;
            case 2: p->depth = rng.u16(); break;
            case 3: p->move = !p->move; break;
            case 4: p->clip_depth = rng.coin() ? std::nullopt : std::optional<std::uint16_t>(rng.u16()); break;
            case 5:
                p->version = 3;
                p->filters = rng.below(4) == 0 ? std::nullopt : std::optional<std::vector<swf::Filter>>({someFilter(rng)});
                break;
            default: p->ratio = rng.u16(); break;
        }
        return true;
    }
    if (auto* r = std::get_if<swf::RemoveObject2>(&tag)) {
        r->depth = rng.u16();
        return true;
    }
    if (auto* c = std::get_if<swf::SymbolClass>(&tag)) {
        if (c->symbols.empty() || rng.below(4) == 0) {
            c->symbols.push_back({someId(), someName()});
            return true;
        }
        const auto at = c->symbols.begin() + static_cast<std::ptrdiff_t>(rng.below(c->symbols.size()));
        switch (rng.below(5)) {
            case 0: at->id = someId(); break;
            case 1: at->name = someName(); break;
            case 2: {
                // The same name on a second symbol, ahead of its binding or after it.
                const swf::SymbolName twin{someId(), at->name};
                c->symbols.insert(rng.coin() ? at : at + 1, twin);
                break;
            }
            case 3: {
                // A class unbound: every binding of its name goes.
                const std::string name = at->name;
                std::erase_if(c->symbols, [&](const swf::SymbolName& s) { return s.name == name; });
                break;
            }
            default: c->symbols.erase(at); break;
        }
        return true;
    }
    if (auto* s = std::get_if<swf::DefineSprite>(&tag); s && rng.coin()) {
        s->frame_count = rng.u16();
        return true;
    }
    if (auto* b = std::get_if<swf::DefineBitsLossless>(&tag)) {
        switch (rng.below(4)) {
            case 0: b->width = rng.u16(); break;
            case 1: b->height = rng.u16(); break;
            case 2: b->format = static_cast<std::uint8_t>(rng.below(8)); break;
            default: b->color_table_size = static_cast<std::uint8_t>(rng.below(256)); break;
        }
        return true;
    }
    if (auto* d = std::get_if<swf::DefineSound>(&tag)) {
        switch (rng.below(4)) {
            case 0: d->sample_count = rng.coin() ? rng.u16() : 0xFFFFFFFFu; break;
            case 1: d->rate = static_cast<std::uint8_t>(rng.below(4)); break;
            case 2: d->format = static_cast<swf::SoundFormat>(rng.below(16)); break;
            default: d->data.resize(rng.below(d->data.size() + 1)); break;
        }
        return true;
    }
    if (auto* e = std::get_if<swf::DefineEditText>(&tag)) {
        e->font_id = rng.coin() ? std::nullopt : std::optional<std::uint16_t>(someId());
        return true;
    }
    if (auto* n = std::get_if<swf::DefineFontName>(&tag)) {
        n->font_id = someId();
        return true;
    }
    // Any other definition: give it another id.
    bool changed = false;
    std::visit(
        [&](auto& t) {
            if constexpr (requires { t.id; })
                if constexpr (std::is_same_v<std::remove_cvref_t<decltype(t.id)>, std::uint16_t>) {
                    t.id = someId();
                    changed = true;
                }
        },
        static_cast<swf::TagVariant&>(tag));
    return changed;
}

// The pixels of a `width` x `height` picture of 32-bit pixels, deflated a row at a time so that
// no buffer of the whole picture is made.
inline std::vector<std::uint8_t> deflatedPicture(int width, int height, Rng& rng) {
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 4);
    const std::uint32_t a = static_cast<std::uint32_t>(rng.below(1u << 24)), b = static_cast<std::uint32_t>(rng.below(1u << 24));
    for (int x = 0; x < width; ++x) {
        const std::uint32_t rgb = (x / 8) % 2 ? a : b;
        const std::size_t at = static_cast<std::size_t>(x) * 4;
        row[at] = 0xFF, row[at + 1] = rgb >> 16 & 0xFF, row[at + 2] = rgb >> 8 & 0xFF, row[at + 3] = rgb & 0xFF;
    }
    z_stream z{};
    if (deflateInit(&z, 1) != Z_OK) return {};
    std::vector<std::uint8_t> out;
    std::uint8_t chunk[16384];
    auto pump = [&](int flush) {
        do {
            z.next_out = chunk;
            z.avail_out = sizeof chunk;
            deflate(&z, flush);
            out.insert(out.end(), chunk, chunk + (sizeof chunk - z.avail_out));
        } while (z.avail_out == 0);
    };
    for (int y = 0; y < height; ++y) {
        z.next_in = row.data();
        z.avail_in = static_cast<uInt>(row.size());
        pump(Z_NO_FLUSH);
    }
    pump(Z_FINISH);
    deflateEnd(&z);
    return out;
}

// One change that makes the movie dearer to draw: a picture 2 to 16 times larger each way (up to
// 4096, whose square is one past the most pixels a picture may have), a placement scaled up 2 to 64
// times, a placement repeated at the depths above it, or a placement's filter repeated. False when
// the movie has nothing of the kind chosen.
inline bool grow(const std::vector<TagSlot>& slots, Rng& rng) {
    std::vector<TagSlot> pictures, placements, filtered;
    for (const TagSlot& s : slots) {
        if (std::holds_alternative<swf::DefineBitsLossless>(s.tag())) pictures.push_back(s);
        if (const auto* p = std::get_if<swf::PlaceObject>(&s.tag())) {
            if (p->character_id) placements.push_back(s);
            if (p->filters && !p->filters->empty()) filtered.push_back(s);
        }
    }
    auto pick = [&](const std::vector<TagSlot>& from) { return from[rng.below(from.size())]; };
    switch (rng.below(4)) {
        case 0: {
            if (pictures.empty()) return false;
            auto& b = std::get<swf::DefineBitsLossless>(pick(pictures).tag());
            const int factor = 2 << rng.below(4);
            const int width = std::clamp(b.width * factor, 2, 4096), height = std::clamp(b.height * factor, 2, 4096);
            b.format = 5;
            b.width = static_cast<std::uint16_t>(width);
            b.height = static_cast<std::uint16_t>(height);
            b.data_zlib = deflatedPicture(width, height, rng);
            return true;
        }
        case 1: {
            if (placements.empty()) return false;
            auto& p = std::get<swf::PlaceObject>(pick(placements).tag());
            swf::Matrix m = p.matrix.value_or(swf::Matrix{});
            const double factor = static_cast<double>(2 << rng.below(6));
            m.has_scale = true;
            m.scale_x = swf::Fixed16::from_double(std::clamp(m.scale_x.to_double() * factor, -32000.0, 32000.0));
            m.scale_y = swf::Fixed16::from_double(std::clamp(m.scale_y.to_double() * factor, -32000.0, 32000.0));
            p.matrix = m;
            return true;
        }
        case 2: {
            if (placements.empty()) return false;
            const TagSlot at = pick(placements);
            const swf::PlaceObject original = std::get<swf::PlaceObject>(at.tag());
            const std::size_t copies = 1 + rng.below(rng.coin() ? 8 : 256);
            std::vector<swf::Tag> more;
            for (std::size_t i = 1; i <= copies && original.depth + i <= 65535; ++i) {
                swf::PlaceObject p = original;
                p.move = false;
                p.name.reset();
                p.depth = static_cast<std::uint16_t>(original.depth + i);
                more.emplace_back(std::move(p));
            }
            at.list->insert(at.list->begin() + static_cast<std::ptrdiff_t>(at.index + 1), more.begin(), more.end());
            return !more.empty();
        }
        default: {
            if (filtered.empty()) return false;
            auto& filters = *std::get<swf::PlaceObject>(pick(filtered).tag()).filters;
            const swf::Filter f = filters[rng.below(filters.size())];
            const std::size_t copies = std::min<std::size_t>(1 + rng.below(15), 255 - std::min<std::size_t>(filters.size(), 255));
            filters.insert(filters.end(), copies, f);
            return copies > 0;
        }
    }
}

// Mutates `bytes`, which must be a readable movie; nullopt when it is not, or when the
// change cannot be written. `mutateBytes` changes a byte vector in place (size may change).
inline std::optional<std::vector<std::uint8_t>> mutateMovie(std::span<const std::uint8_t> bytes, Rng& rng,
                                                            const std::function<void(std::vector<std::uint8_t>&)>& mutateBytes) {
    swf::Movie movie;
    try {
        movie = swf::read(bytes);
    } catch (const swf::ParseError&) {
        return std::nullopt;
    }
    std::vector<TagSlot> slots;
    collectSlots(movie.tags, slots);
    const auto ids = definedIds(slots);
    const auto names = knownNames(slots);

    const std::size_t op = rng.below(12);
    if (op >= 10) {
        if (!grow(slots, rng)) return std::nullopt;
    } else if (slots.empty() || op == 0) {
        switch (rng.below(3)) {
            case 0: movie.header.frame_count = rng.u16(); break;
            case 1: movie.header.frame_rate = rng.u16(); break;
            default: movie.header.frame_size.x_max = static_cast<std::int32_t>(rng.u16()) * (rng.coin() ? 1 : -1); break;
        }
    } else {
        const TagSlot slot = slots[rng.below(slots.size())];
        if (op <= 4) {
            if (!mutateFields(slot, rng, ids, names)) return std::nullopt;
        } else if (op <= 7) {
            // The tag's body bytes, read back as the same kind of tag.
            const std::uint16_t code = slot.tag().code();
            try {
                auto body = swf::write_tag_body(slot.tag());
                mutateBytes(body);
                slot.tag() = swf::read_tag(code, body);
            } catch (const std::exception&) {
                return std::nullopt;
            }
        } else if (op == 8) {
            if (rng.coin()) {
                slot.list->erase(slot.list->begin() + static_cast<std::ptrdiff_t>(slot.index));
            } else {
                swf::Tag copy = slot.tag();
                slot.list->insert(slot.list->begin() + static_cast<std::ptrdiff_t>(slot.index), std::move(copy));
            }
        } else {
            // Moves a tag along its timeline, or a main-timeline tag into a sprite.
            std::vector<swf::Tag>& list = *slot.list;
            swf::Tag moved = std::move(slot.tag());
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(slot.index));
            std::vector<swf::Tag>* to = &list;
            if (&list == &movie.tags && !std::holds_alternative<swf::DefineSprite>(moved) && rng.coin()) {
                std::vector<swf::Tag>* sprites[8] = {};
                std::size_t found = 0;
                for (auto& t : movie.tags)
                    if (auto* s = std::get_if<swf::DefineSprite>(&t); s && found < std::size(sprites)) sprites[found++] = &s->tags;
                if (found) to = sprites[rng.below(found)];
            }
            to->insert(to->begin() + static_cast<std::ptrdiff_t>(rng.below(to->size() + 1)), std::move(moved));
        }
    }
    try {
        return swf::write(movie);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace fuzzlib
