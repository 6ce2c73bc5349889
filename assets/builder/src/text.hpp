#pragma once
// Embedded fonts and static texts drawn from them.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "assets/glyphs.hpp"
#include "swf/tags.hpp"

#include "shapes.hpp"

namespace quarnyx::builder {

// A font that embeds exactly the glyphs its texts need, sorted by character code.
struct EmbeddedFont {
    std::uint16_t id = 0;
    std::vector<assets::GlyphOutline> glyphs;

    std::uint32_t index(char16_t code) const;  // throws std::out_of_range for a glyph not embedded
};

// Takes the outlines of every distinct character of `chars` from the installed family.
EmbeddedFont loadFont(std::uint16_t id, const std::string& family, bool bold, const std::u16string& chars);

swf::DefineFont3 fontRecord(const EmbeddedFont& font, const std::string& name, bool bold);

// One line of a static text: its first glyph's left edge and baseline, relative to the text origin.
struct TextLine {
    std::u16string text;
    double x = 0;  // pixels
    double y = 0;
};

struct StaticText {
    double sizePx = 12;
    std::uint32_t color = 0;
    double originX = 0;  // pixels, in the clip that shows the text
    double originY = 0;
    std::vector<TextLine> lines;
    double letterSpacing = 0;  // pixels added between neighbouring glyphs
    // The box the text is laid out in (pixels of the clip); when given, it is the stored bounds.
    std::optional<Bounds> box = std::nullopt;
};

// Whole-twip pen positions of a line's glyphs relative to the text origin, and the pen after the last.
std::vector<double> penPositions(const EmbeddedFont& font, const StaticText& text, const TextLine& line);

// The ink box of the text's glyphs, in twips of the clip that shows it.
Bounds inkBounds(const EmbeddedFont& font, const StaticText& text);

// A DefineText whose matrix moves it to its origin; its bounds are the text box, else the glyphs' ink.
swf::DefineText textRecord(std::uint16_t id, const EmbeddedFont& font, const StaticText& text);

}  // namespace quarnyx::builder
