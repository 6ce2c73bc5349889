// The library's drawable characters, as the renderer reads them. The records
// stay as the file has them (twips, fixed point); pixels are the renderer's.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "flash/geom/rectangle.hpp"
#include "runtime/library.hpp"
#include "runtime/swf_library.hpp"
#include "swf/tags.hpp"

namespace runtime {

// A box in twips as pixels.
flash::geom::Rectangle pixelRect(const swf::Rect& r);

// DefineShape 1-4. `library` resolves bitmap fills (bitmap(id)).
class ShapeCharacter final : public Character {
public:
    ShapeCharacter(int id_, std::shared_ptr<const swf::DefineShape> def_, const SwfLibrary* library_)
        : id(id_), def(std::move(def_)), library(library_) {}
    flash::geom::Rectangle bounds(double ratio) const override;

    int id;
    std::shared_ptr<const swf::DefineShape> def;
    const SwfLibrary* library;
};

// DefineMorphShape 1-2; the ratio (0..1) comes from the placement.
class MorphShapeCharacter final : public Character {
public:
    MorphShapeCharacter(int id_, std::shared_ptr<const swf::DefineMorphShape> def_, const SwfLibrary* library_)
        : id(id_), def(std::move(def_)), library(library_) {}
    // Start and end bounds interpolated by ratio.
    flash::geom::Rectangle bounds(double ratio) const override;

    int id;
    std::shared_ptr<const swf::DefineMorphShape> def;
    const SwfLibrary* library;
};

// DefineText 1-2. `library` resolves the fonts of its records (font(id)).
class StaticTextCharacter final : public Character {
public:
    StaticTextCharacter(int id_, std::shared_ptr<const swf::DefineText> def_, const SwfLibrary* library_)
        : id(id_), def(std::move(def_)), library(library_) {}
    flash::geom::Rectangle bounds(double ratio) const override;

    int id;
    std::shared_ptr<const swf::DefineText> def;
    const SwfLibrary* library;
};

// A picture as stored; decoding is the renderer's.
class BitmapCharacter {
public:
    using Source =
        std::variant<std::shared_ptr<const swf::DefineBitsJPEG2>, std::shared_ptr<const swf::DefineBitsJPEG3>,
                     std::shared_ptr<const swf::DefineBitsLossless>>;

    int id = 0;
    int width = 0, height = 0;  // pixels
    Source source;
};

// An embedded font (glyph outlines and layout).
class FontCharacter {
public:
    int id = 0;
    std::shared_ptr<const swf::DefineFont3> def;
    std::string name;  // from DefineFontName when present, else the font record's name
};

// Size of a JPEG stream from its start-of-frame marker; nullopt when none is found.
// Tolerates the extra SOI/EOI pair that older writers put in front.
struct JpegSize {
    int width = 0, height = 0;
};
std::optional<JpegSize> jpegSize(std::span<const std::uint8_t> jpeg);

}  // namespace runtime
