// Pieces shared by the renderer's sources.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "flash/display/graphics.hpp"
#include "flash/geom/color_transform.hpp"
#include "flash/text/text_format.hpp"
#include "runtime/characters.hpp"
#include "swf/tags.hpp"

namespace render::detail {

// ------------------------------------------------------------ shapes

// One drawing step of a built shape: a fill or a stroke of one path.
struct Layer {
    enum class Kind { Fill, Stroke } kind = Kind::Fill;
    cairo_path_t* path = nullptr;  // in the shape's own units
    swf::FillStyle fill;            // fills, and strokes that carry a fill
    swf::LineStyle line;            // strokes
    bool lineHasFill = false;
    bool evenOdd = true;
};

struct BuiltShape {
    std::vector<Layer> layers;
    double unitsPerPixel = 20;  // twips for library shapes, pixels for code-drawn ones
    BuiltShape() = default;
    BuiltShape(const BuiltShape&) = delete;
    BuiltShape& operator=(const BuiltShape&) = delete;
    ~BuiltShape();
};

// Paths per fill style (fill0 left, fill1 right, chained into closed outlines)
// and per line style, in drawing order: each style group's fills, then its lines.
std::unique_ptr<BuiltShape> buildShape(const swf::ShapeStyles& styles, std::span<const swf::ShapeRecord> records,
                                       bool nonZero);
// A glyph outline as one fill path (units of the font's EM square).
cairo_path_t* buildGlyph(std::span<const swf::ShapeRecord> records);
// A morph shape at ratio t (0..1) as a plain shape.
std::unique_ptr<BuiltShape> buildMorph(const swf::DefineMorphShape& def, double t);
// Code-drawn content, in pixels.
std::unique_ptr<BuiltShape> buildGraphics(const flash::display::Graphics& g);

// ------------------------------------------------------------ colour

// Colour through a colour transform, as cairo's 0..1 components.
struct Color {
    double r = 0, g = 0, b = 0, a = 1;
};
Color transformColor(const swf::Rgba& c, const flash::geom::ColorTransform& ct);
Color transformColor(std::uint32_t rgb, double alpha, const flash::geom::ColorTransform& ct);
bool alphaOnly(const flash::geom::ColorTransform& ct);
// Applies a colour transform to premultiplied ARGB32 pixels in place.
void transformPixels(cairo_surface_t* image, const flash::geom::ColorTransform& ct);

// ------------------------------------------------------------ bitmaps

// The picture as a premultiplied ARGB32 surface, or null when it cannot be decoded.
cairo_surface_t* decodeBitmap(const runtime::BitmapCharacter& bitmap);

// ------------------------------------------------------------ filters

// Blurs all four channels of an ARGB32 image (box blur, `passes` times).
void blurImage(cairo_surface_t* image, double blurX, double blurY, int passes);
struct BevelParams {
    double distance = 4, angleDeg = 45;
    Color highlight{1, 1, 1, 1}, shadow{0, 0, 0, 1};
    double blurX = 4, blurY = 4, strength = 1;
    int passes = 1;
    enum class Type { Inner, Outer, Full } type = Type::Inner;
    bool knockout = false;
};
void bevelImage(cairo_surface_t* image, const BevelParams& p);
struct ShadowParams {
    double distance = 0, angleDeg = 45;
    Color color{0, 0, 0, 1};
    double blurX = 4, blurY = 4, strength = 1;
    int passes = 1;
    bool inner = false, knockout = false, hideObject = false;
};
// Glow (distance 0) and drop shadow.
void shadowImage(cairo_surface_t* image, const ShadowParams& p);

// ------------------------------------------------------------ text

struct TextLine {
    std::string text;
    double width = 0;
};
struct TextLayout {
    std::vector<TextLine> lines;
    double ascent = 0, descent = 0, lineHeight = 0;
    double width = 0, height = 0;  // of the text, without gutters
};
// The font face for a format (fontconfig match; cached, owned by the cache).
cairo_font_face_t* fontFace(const flash::text::TextFormatFields& f);
TextLayout layoutText(const std::string& text, const flash::text::TextFormatFields& f, double wrapWidth);

}  // namespace render::detail
