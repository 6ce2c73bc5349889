// What a loaded asset library offers the runtime: symbols, timelines, sounds.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "flash/geom/color_transform.hpp"
#include "flash/geom/matrix.hpp"
#include "flash/geom/rectangle.hpp"
#include "flash/object.hpp"

namespace flash::display {
class DisplayObject;
}
namespace flash::filters {
class BitmapFilter;
}

namespace runtime {

// Place or move the object at a depth of a timeline.
struct PlaceCommand {
    int depth = 0;
    bool move = false;  // modify (or replace) what stands at the depth
    std::optional<int> characterId;
    std::optional<flash::geom::Matrix> matrix;
    std::optional<flash::geom::ColorTransform> colorTransform;
    std::optional<double> ratio;  // 0..1
    std::optional<std::string> name;
    std::optional<int> clipDepth;
    // Shared, unchanged, by every instance the placement makes; null when the placement sets none.
    std::shared_ptr<const std::vector<flash::Ref<flash::filters::BitmapFilter>>> filters;
    std::optional<bool> cacheAsBitmap;
    std::optional<std::string> blendMode;
    std::optional<bool> visible;
};

struct RemoveCommand {
    int depth = 0;
};

using TimelineCommand = std::variant<PlaceCommand, RemoveCommand>;

struct Frame {
    std::vector<TimelineCommand> commands;
    std::optional<std::string> label;
};

struct Timeline {
    std::vector<Frame> frames;
    int id = 0;  // the sprite's character id; 0 for the main timeline and timelines made in code
};

// Makes display objects for the characters a timeline refers to.
class CharacterDictionary {
public:
    virtual ~CharacterDictionary() = default;
    virtual flash::Ref<flash::display::DisplayObject> instantiate(int characterId) const = 0;
};

// Library content shown by a Shape: shapes, morph shapes, static texts.
class Character {
public:
    virtual ~Character() = default;
    // Bounds in pixels, strokes included; `ratio` matters for morph shapes.
    virtual flash::geom::Rectangle bounds(double ratio) const = 0;
};

// A sound as stored in the library.
struct SoundAsset {
    int format = 2;  // 0 raw native, 1 ADPCM, 2 MP3, 3 raw little-endian, ...
    int rateHz = 44100;
    bool stereo = true;
    bool is16Bit = true;
    std::uint32_t sampleCount = 0;
    int seekSamples = 0;  // latency seek of MP3 data
    std::vector<std::uint8_t> data;

    double lengthMs() const { return rateHz > 0 ? sampleCount * 1000.0 / rateHz : 0; }
};

// What a library symbol is made into: a class made by its linkage name, or an instance a
// timeline places, needs one of these.
enum class SymbolKind { Clip, Label, Sound };

struct SymbolDefinition {
    std::shared_ptr<const Timeline> timeline;
    std::shared_ptr<const CharacterDictionary> dictionary;
};

class Library {
public:
    virtual ~Library() = default;
    virtual std::optional<SymbolDefinition> findSymbol(const std::string& linkageName) const = 0;
    virtual std::shared_ptr<const SoundAsset> findSound(const std::string& linkageName) const = 0;
    virtual std::uint32_t backgroundColor() const { return 0xFFFFFF; }
    virtual double frameRate() const { return 24; }
    virtual double stageWidth() const { return 800; }
    virtual double stageHeight() const { return 480; }
};

}  // namespace runtime
