// An asset library read from a SWF file: the symbols, timelines, sounds and
// pictures the game shows, plus the table that binds linkage names to them.
//
//   auto lib = runtime::SwfLibrary::load("quarnyx.swf");  // throws runtime::LibraryError
//   player.setLibrary(lib);
//
// The library is also the dictionary its timelines instantiate from, and every
// clip it makes holds it alive, so characters may keep a plain pointer to it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/library.hpp"

namespace runtime {

class ClassRegistry;
class ShapeCharacter;
class MorphShapeCharacter;
class StaticTextCharacter;
class BitmapCharacter;
class FontCharacter;

// The most bytes all of a library's pictures take decoded (four a pixel): one picture of the largest size a picture may
// have (64 MiB) fits with room for the rest, and the renderer's pixel budget holds them besides what it draws with.
inline constexpr std::size_t kMaxPictureBytes = 96u << 20;

// A library file that cannot be used. what() reads
// "quarnyx.swf: DefineSprite (tag 39) at offset 1234: ...".
class LibraryError : public std::runtime_error {
public:
    // `tagCode` -1: outside any tag ("file" when the file cannot be read, "header",
    // "content" when it reads but lacks what the program needs).
    LibraryError(std::string file, std::string tag, std::size_t offset, std::string problem, int tagCode = -1);

    const std::string& file() const { return file_; }
    const std::string& tag() const { return tag_; }
    int tagCode() const { return tagCode_; }
    std::size_t offset() const { return offset_; }
    const std::string& problem() const { return problem_; }

private:
    std::string file_, tag_;
    int tagCode_;
    std::size_t offset_;
    std::string problem_;
};

// What a program needs of a library beyond a readable file, checked before it starts.
struct LibraryRequirements {
    // The class that must be bound to the main timeline (empty: any class).
    std::string documentClass;
    using Kind = SymbolKind;
    struct Class {
        std::string name;
        Kind kind;
        // The most instances the program keeps alive at once: each costs what its symbol makes.
        int atOnce = 1;
        // Made only by code that passes its arguments: no timeline may place its symbol.
        bool needsArguments = false;
        // The frames its clip must have at least: its code runs on the last of them.
        int frames = 1;
    };
    // Classes made by their linkage names, each with the kind of symbol it must find there.
    std::vector<Class> classes;
    struct Instance {
        std::string name;
        Kind kind;
    };
    // Named instances that the document's first frame must hold, of these kinds; "a.b" names
    // the instance b on the first frame of the clip placed as a.
    std::vector<Instance> instances;
};

class SwfLibrary final : public Library, public CharacterDictionary, public std::enable_shared_from_this<SwfLibrary> {
public:
    static std::shared_ptr<SwfLibrary> load(const std::string& path);
    // `name` stands for the file in error messages.
    static std::shared_ptr<SwfLibrary> loadFromBytes(std::span<const std::uint8_t> bytes,
                                                     const std::string& name = "<memory>");

    ~SwfLibrary() override;
    SwfLibrary(const SwfLibrary&) = delete;
    SwfLibrary& operator=(const SwfLibrary&) = delete;

    // Library
    std::optional<SymbolDefinition> findSymbol(const std::string& linkageName) const override;
    std::shared_ptr<const SoundAsset> findSound(const std::string& linkageName) const override;
    std::uint32_t backgroundColor() const override;
    double frameRate() const override;
    double stageWidth() const override;
    double stageHeight() const override;

    // CharacterDictionary: shapes, morphs and static texts become Shapes; sprites
    // become clips (through the class registry when a class is bound to them);
    // the label component becomes an fl.controls.Label. Unknown ids give null.
    flash::Ref<flash::display::DisplayObject> instantiate(int characterId) const override;

    // Characters by id; null when the id is not of that kind.
    const BitmapCharacter* bitmap(int id) const;
    const FontCharacter* font(int id) const;
    // A shape, morph shape or static text.
    std::shared_ptr<const Character> character(int id) const;
    // A sprite's timeline; id 0 is the main timeline.
    std::shared_ptr<const Timeline> timeline(int id) const;
    std::shared_ptr<const SoundAsset> sound(int id) const;

    // The symbol-class table in file order (id 0: the main timeline).
    const std::vector<std::pair<int, std::string>>& symbolClasses() const;
    std::optional<int> symbolId(const std::string& linkageName) const;
    // The first name bound to `id`, if any.
    const std::string* linkageName(int id) const;

    // Registers a plain class for every bound name that `registry` does not know
    // yet (a MovieClip of the symbol for sprites, a Label for the label
    // component, a Sound for sounds), so lookups by name find each one.
    // Returns how many it registered.
    int registerClasses(ClassRegistry& registry) const;

    // Throws LibraryError naming everything `needs` asks for that the library lacks, and every
    // name bound to more than one symbol. It asks what the runtime asks when it makes the
    // document and the classes: the symbol a name finds, and the children of what it makes.
    // It also refuses a clip with fewer frames than its class's code needs, a timeline that
    // places a class made with arguments, and a library from
    // which the document and the classes, as many of each as the program keeps at once, would
    // make more display objects than a player may hold (kMaxDisplayObjects).
    void require(const LibraryRequirements& needs) const;

    // Things the loader skipped (unknown ids, self-references, ...), one line each.
    const std::vector<std::string>& warnings() const;
    const std::string& fileName() const;

    struct Data;

private:
    explicit SwfLibrary(std::unique_ptr<Data> data);
    std::unique_ptr<Data> d_;
};

}  // namespace runtime
