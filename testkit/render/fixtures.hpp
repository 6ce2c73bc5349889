// Symbols built in code from swf records, shaped like the game's art: the
// button panel, a star picture, the explosion disc, a morph, glyph text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "flash/display/movie_clip.hpp"
#include "flash/display/shape.hpp"
#include "render/image.hpp"
#include "render/renderer.hpp"
#include "runtime/player.hpp"
#include "runtime/characters.hpp"
#include "runtime/library.hpp"
#include "swf/tags.hpp"

namespace render_fixtures {

constexpr std::uint32_t kBackground = 0x999999;

// A library with nothing in it but the stage's background colour.
class BackgroundLibrary : public runtime::Library {
public:
    std::optional<runtime::SymbolDefinition> findSymbol(const std::string&) const override { return std::nullopt; }
    std::shared_ptr<const runtime::SoundAsset> findSound(const std::string&) const override { return nullptr; }
    std::uint32_t backgroundColor() const override { return kBackground; }
};

swf::Rgba rgb(std::uint32_t c, std::uint8_t a = 255);

// Pixels in [x0, x1) x [y0, y1) of `img` for which `pred` holds.
template <class Pred>
int count(const render::Image& img, int x0, int y0, int x1, int y1, Pred pred) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) n += pred(img.pixel(x, y)) ? 1 : 0;
    return n;
}

// Records of a closed polygon (pixels), filled on the inside with fill style 1
// and outlined with line style `line` (0: none).
std::vector<swf::ShapeRecord> polygon(const std::vector<std::pair<double, double>>& px, std::uint16_t line = 0);
// Corners of a comb of `teeth` teeth across `w` x `h` px from the origin on a base 10 px tall: 2 x teeth + 3 edges.
std::vector<std::pair<double, double>> comb(int teeth, double w, double h);
// Records of a circle (pixels) from eight quadratic arcs, filled with style 1.
std::vector<swf::ShapeRecord> circle(double cx, double cy, double r);

swf::FillStyle solid(std::uint32_t c, std::uint8_t a = 255);
// A radial gradient from `inner` at the centre to `outer` at `radius` px.
swf::FillStyle radial(std::uint32_t inner, std::uint32_t outer, double radius, double cx = 0, double cy = 0);
// A horizontal linear gradient from `left` at x0 to `right` at x1 (px).
swf::FillStyle linear(std::uint32_t left, std::uint32_t right, double x0, double x1);
swf::FillStyle bitmapFill(swf::FillType type, std::uint16_t id, double scale, double tx = 0, double ty = 0);

std::shared_ptr<const runtime::ShapeCharacter> shapeCharacter(swf::ShapeStyles styles,
                                                              std::vector<swf::ShapeRecord> records, int id = 1);

// The button panel: (-54.95, -31.5) to (55, 31.5), radial gradient from `color`
// to black at 63.4 px, white outline 1 px.
std::shared_ptr<const runtime::ShapeCharacter> panel(std::uint32_t color);
// The explosion disc: radius 14.75 px, radial gradient #00FF00 to black.
std::shared_ptr<const runtime::ShapeCharacter> disc();
// A square of `w` x `h` px at the origin filled with a picture through a fill of `type`.
std::shared_ptr<const runtime::ShapeCharacter> pictureRect(swf::FillType type, std::uint16_t bitmapId, int w, int h,
                                                           double scale = 1);

// Places `ch` on the stage of `p` at (x, y) px, scaled by `scale`.
flash::Ref<flash::display::Shape> placeShape(runtime::Player& p, std::shared_ptr<const runtime::Character> ch, double x,
                                             double y, double scale = 1);
// Places a clip of the library's class `name` on the stage of `p` at (x, y) px.
flash::Ref<flash::display::MovieClip> placeClip(runtime::Player& p, const std::string& name, double x, double y);

// A picture character of `w` x `h` px stored as `source`.
std::shared_ptr<const runtime::BitmapCharacter> bitmapCharacter(int id, int w, int h,
                                                                runtime::BitmapCharacter::Source source);
// Pictures. `rgbPixels` row by row, 0xRRGGBB.
std::vector<std::uint8_t> encodeJpeg(int w, int h, const std::vector<std::uint32_t>& rgbPixels, int quality = 100);
std::shared_ptr<const runtime::BitmapCharacter> jpegBitmap(int id, int w, int h, std::uint32_t color);
// A JPEG3 picture of one colour with an alpha plane (row by row), stored premultiplied.
std::shared_ptr<const runtime::BitmapCharacter> jpegAlphaBitmap(int id, int w, int h, std::uint32_t color,
                                                                const std::vector<std::uint8_t>& alpha);
// A Lossless2 picture of premultiplied ARGB pixels.
std::shared_ptr<const runtime::BitmapCharacter> losslessBitmap(int id, int w, int h,
                                                               const std::vector<std::uint32_t>& argb);

// A morph from a `from` px square to a `to` px square at the origin, `c0` to `c1`.
std::shared_ptr<const runtime::MorphShapeCharacter> squareMorph(double from, double to, std::uint32_t c0,
                                                                 std::uint32_t c1);

// A morph from a comb of `teeth` teeth across `from` (w, h px) to one across `to`, blue to magenta, within `bounds`.
std::shared_ptr<const runtime::MorphShapeCharacter> combMorph(int teeth, std::pair<double, double> from,
                                                               std::pair<double, double> to, swf::Rect bounds);

// A static text of four lines of 255 entries of one glyph, a comb of `teeth` teeth across `glyphW` x `glyphH` px, in
// green at 20 px; the lines `lineStep` twips apart, the entries `advance` twips apart, within `bounds`. Its font is
// added to `r`.
std::shared_ptr<const runtime::StaticTextCharacter> combGlyphText(render::Renderer& r, int teeth, double glyphW,
                                                                  double glyphH, int lineStep, int advance,
                                                                  swf::Rect bounds);

// A font of the given characters with outlines taken by FreeType from the
// installed font that fontconfig gives for `family`; null when none is found.
std::shared_ptr<const runtime::FontCharacter> embeddedFont(int id, const std::string& family,
                                                           const std::u16string& chars);
// A static text of `text` at `heightPx`, its baseline `baselinePx` below the origin.
std::shared_ptr<const runtime::StaticTextCharacter> staticText(const runtime::FontCharacter& font,
                                                               const std::u16string& text, double heightPx,
                                                               std::uint32_t color, double baselinePx);

}  // namespace render_fixtures
