// Pieces of the SWF library loader shared between its sources.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "runtime/characters.hpp"
#include "runtime/swf_library.hpp"
#include "swf/swf.hpp"

namespace runtime::library_detail {

// Where each tag of a file starts, sprites' inner tags included, in the order
// swf::read hands them out (End tags left out).
struct TagPos {
    std::size_t offset = 0;
    std::uint16_t code = 0;
    std::vector<TagPos> inner;  // DefineSprite only
};
// Best effort: stops quietly at the first tag it cannot follow.
std::vector<TagPos> scanTags(std::span<const std::uint8_t> file);

// Converters from file records to the runtime's values.
std::uint32_t rgb(const swf::Rgba& c);  // 0xRRGGBB, alpha left out
flash::geom::Matrix toMatrix(const swf::Matrix& m);
flash::geom::ColorTransform toColorTransform(const swf::ColorTransform& c);
// Null for filters the runtime does not model.
flash::Ref<flash::filters::BitmapFilter> toFilter(const swf::Filter& f);
std::string blendModeName(std::uint8_t mode);
int soundRateHz(std::uint8_t rateCode);

}  // namespace runtime::library_detail

namespace runtime {

enum class CharacterKind { Shape, Morph, Text, EditText, Sprite, Bitmap, Font, Sound, Other };

struct SwfLibrary::Data {
    std::string file;
    swf::Header header;
    std::uint32_t background = 0xFFFFFF;

    struct Entry {
        CharacterKind kind = CharacterKind::Other;
        std::size_t order = 0;  // position of the defining tag in the file
    };
    std::map<int, Entry> entries;
    std::map<int, std::shared_ptr<const Character>> drawables;
    std::map<int, std::unique_ptr<BitmapCharacter>> bitmaps;
    std::map<int, std::unique_ptr<FontCharacter>> fonts;
    std::map<int, std::shared_ptr<const Timeline>> timelines;  // 0: main timeline
    std::map<int, std::shared_ptr<const SoundAsset>> sounds;
    std::map<int, std::shared_ptr<const swf::DefineEditText>> editTexts;

    // A label component placed with a scale stands for a box of that size;
    // such placements refer to these made-up ids.
    struct LabelBox {
        double width, height;
    };
    std::map<int, LabelBox> labelBoxes;
    static constexpr int kFirstLabelBoxId = 0x10000;

    std::vector<std::pair<int, std::string>> symbols;
    std::map<std::string, int> idOfName;
    std::map<int, std::string> nameOfId;
    std::optional<int> labelComponentId;

    std::vector<std::string> warnings;
};

}  // namespace runtime
