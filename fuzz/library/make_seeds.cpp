// Writes the loader fuzzer's seed corpus into the given folder: the game's library as
// the builder makes it, and lighter variants that mutate and run faster. The whole
// library is above the 1 MiB that libFuzzer reads of an input by default, so the
// variant with short sounds is the one that brings the real pictures in.
//
// Besides, files that are cheap in bytes and dear to load, make or draw, so that the
// fuzzer starts next to what costs the most: a class the game makes many of bound to a
// deep fan-out of placements, a file of very many tags, placements with far-reaching
// filters.
//
// Each seed is marked, so the target plays and draws it in depth; its mutants lose the mark
// and are tried quickly.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "library.hpp"
#include "seed_mark.hpp"
#include "swf/swf.hpp"

namespace {

// A 2 x 2 picture in place of a large one, under the same id.
swf::Tag tinyBitmap(std::uint16_t id) {
    swf::DefineBitsLossless b;
    b.id = id;
    b.width = 2;
    b.height = 2;
    const std::vector<std::uint8_t> pixels(2 * 2 * 4, 0xFF);
    b.data_zlib = swf::zlib_compress(pixels);
    return b;
}

// Sounds cut to a few bytes: the pictures, symbols and timelines stay.
swf::Movie shortSounds(swf::Movie m) {
    for (auto& tag : m.tags)
        if (auto* s = std::get_if<swf::DefineSound>(&tag); s && s->data.size() > 64) s->data.resize(64);
    return m;
}

// Sounds cut and pictures made tiny: the symbols and timelines stay.
swf::Movie light(swf::Movie m) {
    m = shortSounds(std::move(m));
    for (auto& tag : m.tags) {
        if (auto* j2 = std::get_if<swf::DefineBitsJPEG2>(&tag)) {
            tag = tinyBitmap(j2->id);
        } else if (auto* j3 = std::get_if<swf::DefineBitsJPEG3>(&tag)) {
            tag = tinyBitmap(j3->id);
        } else if (auto* l = std::get_if<swf::DefineBitsLossless>(&tag); l && l->width * l->height > 4) {
            tag = tinyBitmap(l->id);
        }
    }
    return m;
}

// Only what the timelines and the class table need: no sounds, no fonts' glyphs.
swf::Movie symbolsOnly(swf::Movie m) {
    m = light(std::move(m));
    std::erase_if(m.tags, [](const swf::Tag& t) { return std::holds_alternative<swf::DefineSound>(t); });
    for (auto& tag : m.tags)
        if (auto* f = std::get_if<swf::DefineFont3>(&tag)) f->glyphs.clear(), f->layout.reset();
    return m;
}

std::uint16_t largestId(const swf::Movie& m) {
    std::uint16_t id = 0;
    for (const auto& tag : m.tags)
        std::visit(
            [&](const auto& t) {
                if constexpr (requires { t.id; })
                    if constexpr (std::is_same_v<std::remove_cvref_t<decltype(t.id)>, std::uint16_t>) id = std::max(id, t.id);
            },
            static_cast<const swf::TagVariant&>(tag));
    return id;
}

std::vector<swf::Tag>::iterator classTable(swf::Movie& m) {
    return std::find_if(m.tags.begin(), m.tags.end(), [](const swf::Tag& t) { return std::holds_alternative<swf::SymbolClass>(t); });
}

// A one-frame sprite placing `fanOut` copies of `child`.
swf::DefineSprite fan(std::uint16_t id, std::uint16_t child, int fanOut) {
    swf::DefineSprite sprite;
    sprite.id = id;
    for (int i = 0; i < fanOut; ++i) {
        swf::PlaceObject p;
        p.depth = static_cast<std::uint16_t>(i + 1);
        p.character_id = child;
        p.matrix = swf::Matrix{};
        p.matrix->translate_x = i * 20;
        sprite.tags.emplace_back(std::move(p));
    }
    sprite.tags.emplace_back(swf::ShowFrame{});
    return sprite;
}

// `name` bound to a tree of `levels` sprites, each placing `fanOut` of the next, over one of
// the library's shapes: fanOut^levels shapes for each object the game makes of that class.
swf::Movie fannedOut(swf::Movie m, const std::string& name, int levels, int fanOut) {
    const auto shape = std::find_if(m.tags.begin(), m.tags.end(),
                                    [](const swf::Tag& t) { return std::holds_alternative<swf::DefineShape>(t); });
    if (shape == m.tags.end()) return m;
    std::uint16_t child = std::get<swf::DefineShape>(*shape).id;
    std::uint16_t id = largestId(m);
    std::vector<swf::Tag> sprites;
    for (int level = 0; level < levels; ++level) {
        sprites.emplace_back(fan(++id, child, fanOut));
        child = id;
    }
    const auto table = classTable(m);
    if (table == m.tags.end()) return m;
    for (auto& symbol : std::get<swf::SymbolClass>(*table).symbols)
        if (symbol.name == name) symbol.id = child;
    m.tags.insert(table, std::make_move_iterator(sprites.begin()), std::make_move_iterator(sprites.end()));
    return m;
}

std::size_t countTags(const std::vector<swf::Tag>& tags) {
    std::size_t n = tags.size();
    for (const auto& tag : tags)
        if (const auto* sprite = std::get_if<swf::DefineSprite>(&tag)) n += countTags(sprite->tags);
    return n;
}

// Empty tags of a code no reader knows, ahead of the class table, up to as many as a file may
// hold with the seed's mark: a few bytes each once compressed, and the most a library may cost
// as tags alone.
swf::Movie manyTags(swf::Movie m) {
    m.header.compressed = true;
    const std::size_t count = swf::kMaxTags - 1 - std::min(swf::kMaxTags - 1, countTags(m.tags));
    m.tags.insert(classTable(m), count, swf::Tag(swf::UnknownTag{.code = 1000, .body = {}}));
    return m;
}

// Every placement on the main timeline given `filter`.
swf::Movie filtered(swf::Movie m, const swf::Filter& filter) {
    for (auto& tag : m.tags)
        if (auto* p = std::get_if<swf::PlaceObject>(&tag); p && p->character_id) {
            p->version = 3;
            p->filters = std::vector<swf::Filter>{filter};
        }
    return m;
}

bool save(const std::string& dir, const std::string& name, const swf::Movie& movie) {
    const auto bytes = swf::write(fuzzlib::markedAsSeed(movie));
    const std::string path = dir + "/" + name;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: library_make_seeds <dir>\n");
        return 2;
    }
    swf::Movie full = quarnyx::builder::buildLibrary();
    full.header.compressed = false;
    swf::Movie compressed = full;
    compressed.header.compressed = true;
    const bool ok = save(argv[1], "quarnyx.swf", full) && save(argv[1], "quarnyx-compressed.swf", compressed) &&
                    save(argv[1], "quarnyx-short-sounds.swf", shortSounds(full)) &&
                    save(argv[1], "quarnyx-light.swf", light(full)) &&
                    save(argv[1], "quarnyx-symbols.swf", symbolsOnly(full));

    const swf::Movie base = light(full);
    swf::DropShadowFilter farShadow;
    farShadow.distance = swf::Fixed16::from_double(5200);
    farShadow.angle = swf::Fixed16::from_double(0.5);
    swf::GlowFilter topGlow;
    topGlow.blur_x = topGlow.blur_y = swf::Fixed16::from_double(255);
    topGlow.strength = swf::Fixed8::from_double(127);
    topGlow.passes = 15;
    swf::DropShadowFilter farInner;
    farInner.inner_shadow = true;
    farInner.distance = swf::Fixed16::from_double(32767);
    const bool costly = save(argv[1], "quarnyx-star-fan-out.swf", fannedOut(base, "StarSmall", 3, 16)) &&
                        save(argv[1], "quarnyx-shot-fan-out.swf", fannedOut(base, "Shot", 2, 64)) &&
                        save(argv[1], "quarnyx-many-tags.swf", manyTags(base)) &&
                        save(argv[1], "quarnyx-far-shadow.swf", filtered(base, farShadow)) &&
                        save(argv[1], "quarnyx-top-glow.swf", filtered(base, topGlow)) &&
                        save(argv[1], "quarnyx-far-inner-shadow.swf", filtered(base, farInner));
    return ok && costly ? 0 : 1;
}
