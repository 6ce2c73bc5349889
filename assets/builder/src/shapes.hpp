#pragma once
// Outlines in twips and their encoding as shape records.
#include <cstdint>
#include <optional>
#include <vector>

#include "swf/tags.hpp"
#include "swf/types.hpp"

namespace quarnyx::builder {

// Pixels to whole twips, rounded to the nearest.
std::int32_t tw(double px);

struct Pt {
    double x = 0;  // twips, rounded only when written
    double y = 0;
};

// A point given in pixels, snapped to whole twips.
inline Pt at(double xPx, double yPx) { return {double(tw(xPx)), double(tw(yPx))}; }

// One closed or open outline: straight edges and quadratic curves.
struct Outline {
    struct Edge {
        bool curve = false;
        Pt control;
        Pt to;
    };
    Pt start;
    std::vector<Edge> edges;

    Outline& lineTo(Pt p);
    Outline& curveTo(Pt control, Pt p);
};

// Edges of a polygon through the points in order, closed back to the first.
Outline polygon(const std::vector<Pt>& points);
// An axis-aligned rectangle drawn clockwise on screen (y down) from its top-left corner.
Outline rectangle(double x0, double y0, double x1, double y1);
// An ellipse of eight quadratic curves, clockwise on screen from its rightmost point.
// The anchors sit on the extreme points, so the curves never poke out of the box.
Outline ellipse(double cx, double cy, double rx, double ry);

// An outline with the styles it is drawn with (1-based indices, 0 for none).
// Filled outlines are drawn clockwise on screen, which puts the fill on the right (fill1).
struct Path {
    Outline outline;
    std::uint16_t fill0 = 0;
    std::uint16_t fill1 = 0;
    std::uint16_t line = 0;
};

struct Bounds {
    double xMin = 0, xMax = 0, yMin = 0, yMax = 0;
    bool empty = true;
    void add(double x, double y);
    void add(const Bounds& other);
    swf::Rect rect() const;  // whole twips, rounded outward
};

// Exact bounds of an outline's edges (curve extrema included).
Bounds outlineBounds(const Outline& outline);

// Records of the paths, switching styles only where they change and moving only where needed.
// Coordinates are rounded once each, so every closed outline closes exactly.
std::vector<swf::ShapeRecord> encodePaths(const std::vector<Path>& paths);

// Shape bounds: the edges of filled paths, strokes widened by half their width.
Bounds pathBounds(const std::vector<Path>& paths, const std::vector<swf::LineStyle>& lines);

// A DefineShape of the given version with its bounds worked out from the paths.
swf::DefineShape makeShape(std::uint16_t id, std::uint8_t version, swf::ShapeStyles styles,
                           const std::vector<Path>& paths);

// Fill styles.
swf::FillStyle solidFill(std::uint32_t rgb, std::uint8_t alpha = 255);
// Radial gradient from `inner` at (cx, cy) to `outer` at radii (rx, ry), all in twips.
swf::FillStyle radialFill(std::uint32_t inner, std::uint32_t outer, double cx, double cy, double rx, double ry);
// Horizontal linear gradient from `left` at x0 to `right` at x1, centred vertically on cy.
swf::FillStyle linearFill(std::uint32_t left, std::uint32_t right, double x0, double x1, double cy);
// A picture pasted with its top-left pixel at (x, y) twips, scaled by (sx, sy).
swf::FillStyle bitmapFill(std::uint16_t bitmapId, double x, double y, double sx, double sy, bool smooth = true);

swf::Rgba rgb(std::uint32_t value, std::uint8_t alpha = 255);
swf::LineStyle lineStyle(double widthTwips, std::uint32_t color);

}  // namespace quarnyx::builder
