// Writes the loader fuzzer's seed corpus into the given folder: the game's library as
// the builder makes it, and lighter variants that mutate and run faster. The whole
// library is above the 1 MiB that libFuzzer reads of an input by default, so the
// variant with short sounds is the one that brings the real pictures in.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "library.hpp"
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

bool save(const std::string& dir, const std::string& name, const swf::Movie& movie) {
    const auto bytes = swf::write(movie);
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
    return ok ? 0 : 1;
}
