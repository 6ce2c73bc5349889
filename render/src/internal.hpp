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
#include "owners.hpp"
#include "runtime/characters.hpp"
#include "swf/tags.hpp"

namespace render::detail {

// ------------------------------------------------------------ shapes

// What drawing a path costs (see kFrameWorkBudget), worked out once when it is built: its edges (a curve as 4), the
// sums of their widths and heights, and its box, in the path's units.
struct PathCost {
    double edges = 0, spanX = 0, spanY = 0;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    static PathCost of(const cairo_path_t* path);
    // The work of filling it through `m` (its units to device pixels) within the device box `clip` (x0, y0, x1, y1);
    // a stroke `strokePx` device pixels wide when that is above 0.
    double work(const cairo_matrix_t& m, const double clip[4], double strokePx = 0) const;
};

// One drawing step of a built shape: a fill or a stroke of one path.
struct Layer {
    enum class Kind { Fill, Stroke } kind = Kind::Fill;
    PathPtr path;                   // in the shape's own units
    swf::FillStyle fill;            // fills, and strokes that carry a fill
    swf::LineStyle line;            // strokes
    bool lineHasFill = false;
    bool evenOdd = true;
    PathCost cost;
};

struct BuiltShape {
    std::vector<Layer> layers;
    double unitsPerPixel = 20;  // twips for library shapes, pixels for code-drawn ones
    double edges = 0;           // of all its layers' paths, set by measure()
};
// Works out the cost of each layer's path (and the shape's edges) once it is built.
void measure(BuiltShape& s);

// Paths per fill style (fill0 left, fill1 right, chained into closed outlines)
// and per line style, in drawing order: each style group's fills, then its lines.
std::unique_ptr<BuiltShape> buildShape(const swf::ShapeStyles& styles, std::span<const swf::ShapeRecord> records,
                                       bool nonZero);
// A glyph outline as one fill path (units of the font's EM square).
PathPtr buildGlyph(std::span<const swf::ShapeRecord> records);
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

// ------------------------------------------------------------ pictures

// The picture as a premultiplied image (RGB24 when it has no alpha), or null when it cannot be decoded.
SurfacePtr decodeBitmap(const runtime::BitmapCharacter& bitmap);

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
