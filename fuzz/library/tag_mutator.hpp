// Structure-aware mutations of an SWF movie: one change to one tag (its fields, its
// ids, its body bytes) or to the order of tags, after which the writer frames the
// file again. Keeps most mutants readable, so they reach the loader's own checks.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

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

    const std::size_t op = rng.below(10);
    if (slots.empty() || op == 0) {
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
