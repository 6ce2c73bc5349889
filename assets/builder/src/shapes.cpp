/*
 * Builds outlines in twips (polygons, rectangles and eight-curve ellipses), measures their exact
 * bounds, and turns lists of styled paths into shape records and a DefineShape. makeShape ties the
 * steps together. pathBounds rounds every point to whole twips just as encodePaths does, so the
 * stored bounds match the written edges, and it widens stroked paths by half their line width.
 * encodePaths carries one pen position and the current styles across all paths, so it writes a
 * style change only for what differs. The gradient helpers size their matrices against a
 * 32768-twip gradient square.
 */
#include "shapes.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quarnyx::builder {

// Twenty twips per pixel: 1.26 px gives 25.2, which rounds to 25.
std::int32_t tw(double px) { return static_cast<std::int32_t>(std::lround(px * 20.0)); }

Outline& Outline::lineTo(Pt p) {
    // A straight edge keeps a default control point, which the encoder never reads because `curve`
    // is false.
    edges.push_back({false, {}, p});
    return *this;
}

Outline& Outline::curveTo(Pt control, Pt p) {
    edges.push_back({true, control, p});
    return *this;
}

Outline polygon(const std::vector<Pt>& points) {
    Outline o;
    // No points give an outline starting at (0, 0) with no edges.
    if (points.empty()) return o;
    o.start = points.front();
    for (std::size_t i = 1; i < points.size(); ++i) o.lineTo(points[i]);
    // The closing edge is added even when the last point already equals the first; encodePaths
    // drops such a zero-length straight edge after rounding.
    o.lineTo(points.front());
    return o;
}

Outline rectangle(double x0, double y0, double x1, double y1) {
    // The corners go top-left, top-right, bottom-right, bottom-left, which with y pointing down is
    // clockwise.
    return polygon({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
}

Outline ellipse(double cx, double cy, double rx, double ry) {
    Outline o;
    o.start = {cx + rx, cy};
    const double step = std::numbers::pi / 4.0;
    // The control point sits where the tangents at two anchors 45 degrees apart meet, at
    // 1/cos(22.5°) ≈ 1.0824 radii. For a circle of radius 100, each control lies about 108.24 out
    // at the mid angle.
    const double reach = 1.0 / std::cos(step / 2.0);
    for (int k = 1; k <= 8; ++k) {
        const double mid = (k - 0.5) * step;
        const double end = k * step;
        Pt control{cx + rx * reach * std::cos(mid), cy + ry * reach * std::sin(mid)};
        // The eighth curve reuses `start` exactly, so rounding drift in cos and sin cannot leave
        // the ellipse open.
        Pt to = k == 8 ? o.start : Pt{cx + rx * std::cos(end), cy + ry * std::sin(end)};
        o.curveTo(control, to);
    }
    return o;
}

void Bounds::add(double x, double y) {
    // The first point sets both extremes; otherwise the default zeros would count as a point.
    if (empty) {
        xMin = xMax = x;
        yMin = yMax = y;
        empty = false;
        return;
    }
    xMin = std::min(xMin, x);
    xMax = std::max(xMax, x);
    yMin = std::min(yMin, y);
    yMax = std::max(yMax, y);
}

void Bounds::add(const Bounds& other) {
    // Adding an empty box changes nothing; for any other box its two opposite corners are enough.
    if (other.empty) return;
    add(other.xMin, other.yMin);
    add(other.xMax, other.yMax);
}

swf::Rect Bounds::rect() const {
    if (empty) return {};
    // Values within a hair of a whole twip are that twip; only real fractions round outward.
    auto lo = [](double v) { return static_cast<std::int32_t>(std::floor(v + 1e-6)); };
    auto hi = [](double v) { return static_cast<std::int32_t>(std::ceil(v - 1e-6)); };
    // With the tolerance, 10.0000004 stays 10 on both sides, while 10.3 becomes 10 as a minimum
    // and 11 as a maximum.
    return {lo(xMin), hi(xMax), lo(yMin), hi(yMax)};
}

namespace {

// Extremum of a quadratic on one axis, if it lies inside the segment.
std::optional<double> quadExtremum(double p0, double p1, double p2) {
    // The curve's derivative on this axis is zero at t = (p0 - p1) / (p0 - 2·p1 + p2). A zero
    // denominator means the axis moves linearly, so its extremes are the endpoints.
    const double denom = p0 - 2 * p1 + p2;
    if (std::abs(denom) < 1e-12) return std::nullopt;
    const double t = (p0 - p1) / denom;
    // The endpoints are added separately. For p0 = 0, p1 = 10, p2 = 0: denom = -20, t = 0.5, and
    // the value is 5.
    if (t <= 0 || t >= 1) return std::nullopt;
    return (1 - t) * (1 - t) * p0 + 2 * t * (1 - t) * p1 + t * t * p2;
}

Pt rounded(Pt p) { return {std::round(p.x), std::round(p.y)}; }

}  // namespace

Bounds outlineBounds(const Outline& outline) {
    Bounds b;
    Pt pen = outline.start;
    b.add(pen.x, pen.y);
    for (const auto& e : outline.edges) {
        if (e.curve) {
            // The extremum is paired with the pen's other coordinate, which is already inside the
            // box, so it can only widen the one axis.
            if (auto x = quadExtremum(pen.x, e.control.x, e.to.x)) b.add(*x, pen.y);
            if (auto y = quadExtremum(pen.y, e.control.y, e.to.y)) b.add(pen.x, *y);
        }
        b.add(e.to.x, e.to.y);
        pen = e.to;
    }
    return b;
}

std::vector<swf::ShapeRecord> encodePaths(const std::vector<Path>& paths) {
    std::vector<swf::ShapeRecord> out;
    // Styles start at 0 and the pen starts at the origin, so a first path with no styles that
    // starts at (0, 0) needs no style-change record.
    std::uint16_t fill0 = 0, fill1 = 0, line = 0;
    std::int32_t penX = 0, penY = 0;
    for (const auto& path : paths) {
        swf::StyleChange change;
        const Pt start = rounded(path.outline.start);
        const auto sx = static_cast<std::int32_t>(start.x), sy = static_cast<std::int32_t>(start.y);
        if (sx != penX || sy != penY) change.move_to = swf::StyleChange::Point{sx, sy};
        if (path.fill0 != fill0) change.fill0 = path.fill0;
        if (path.fill1 != fill1) change.fill1 = path.fill1;
        if (path.line != line) change.line = path.line;
        // A path that changes neither position nor styles adds no record.
        if (change.move_to || change.fill0 || change.fill1 || change.line) out.emplace_back(change);
        fill0 = path.fill0;
        fill1 = path.fill1;
        line = path.line;
        penX = sx;
        penY = sy;
        // Each delta is taken from the previous rounded point, so the deltas of a closed outline
        // add up to exactly zero.
        for (const auto& e : path.outline.edges) {
            const Pt to = rounded(e.to);
            const auto tx = static_cast<std::int32_t>(to.x), ty = static_cast<std::int32_t>(to.y);
            if (e.curve) {
                const Pt c = rounded(e.control);
                const auto cx = static_cast<std::int32_t>(c.x), cy = static_cast<std::int32_t>(c.y);
                // A curve is stored as control minus pen, then anchor minus control. Curves are
                // written even when they have zero length.
                out.emplace_back(swf::CurvedEdge{cx - penX, cy - penY, tx - cx, ty - cy});
            } else if (tx != penX || ty != penY) {
                out.emplace_back(swf::StraightEdge{tx - penX, ty - penY});
            }
            penX = tx;
            penY = ty;
        }
    }
    return out;
}

Bounds pathBounds(const std::vector<Path>& paths, const std::vector<swf::LineStyle>& lines) {
    Bounds all;
    for (const auto& path : paths) {
        // This rounds a copy exactly as encodePaths does, so the bounds describe the edges that
        // are actually written.
        Outline snapped = path.outline;
        snapped.start = rounded(snapped.start);
        for (auto& e : snapped.edges) {
            e.control = rounded(e.control);
            e.to = rounded(e.to);
        }
        Bounds b = outlineBounds(snapped);
        // Line indices are 1-based; 0, or an index past the list, adds no widening. A 40-twip line
        // widens each side by 20.
        if (path.line != 0 && path.line <= lines.size()) {
            const double half = lines[path.line - 1].width / 2.0;
            b.xMin -= half;
            b.yMin -= half;
            b.xMax += half;
            b.yMax += half;
        }
        all.add(b);
    }
    return all;
}

swf::DefineShape makeShape(std::uint16_t id, std::uint8_t version, swf::ShapeStyles styles,
                           const std::vector<Path>& paths) {
    swf::DefineShape shape;
    shape.version = version;
    shape.id = id;
    // Bounds are taken before `styles` is moved into the shape, because pathBounds reads its line
    // list.
    shape.bounds = pathBounds(paths, styles.lines).rect();
    shape.records = encodePaths(paths);
    shape.styles = std::move(styles);
    return shape;
}

swf::Rgba rgb(std::uint32_t value, std::uint8_t alpha) {
    // The value is read as 0xRRGGBB, and bits above 24 are ignored: 0x102030 gives red 16, green
    // 32, blue 48.
    return {static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(value), alpha};
}

swf::FillStyle solidFill(std::uint32_t value, std::uint8_t alpha) {
    swf::FillStyle f;
    f.type = swf::FillType::Solid;
    f.color = rgb(value, alpha);
    return f;
}

namespace {

// Gradients live in a square of 32768 twips around the origin.
constexpr double kGradientSquare = 32768.0;

swf::Gradient twoStops(std::uint32_t a, std::uint32_t b) {
    swf::Gradient g;
    // Ratios 0 and 255 place the two colours at the two ends of the gradient.
    g.records = {{0, rgb(a)}, {255, rgb(b)}};
    return g;
}

std::int32_t round32(double v) { return static_cast<std::int32_t>(std::lround(v)); }

}  // namespace

swf::FillStyle radialFill(std::uint32_t inner, std::uint32_t outer, double cx, double cy, double rx, double ry) {
    swf::FillStyle f;
    f.type = swf::FillType::RadialGradient;
    f.gradient = twoStops(inner, outer);
    // Scaling the 32768-twip square by 2r/32768 makes it span one diameter: rx = 1000 gives
    // 2000/32768 ≈ 0.061. The matrix then moves the square onto the centre.
    f.matrix = swf::Matrix::scale(2 * rx / kGradientSquare, 2 * ry / kGradientSquare, round32(cx), round32(cy));
    return f;
}

swf::FillStyle linearFill(std::uint32_t left, std::uint32_t right, double x0, double x1, double cy) {
    swf::FillStyle f;
    f.type = swf::FillType::LinearGradient;
    f.gradient = twoStops(left, right);
    // The same scale on both axes keeps the gradient square. x0 = 0 and x1 = 3276.8 give s = 0.1,
    // and the matrix moves the square's centre to x = 1638.
    const double s = (x1 - x0) / kGradientSquare;
    f.matrix = swf::Matrix::scale(s, s, round32((x0 + x1) / 2), round32(cy));
    return f;
}

swf::FillStyle bitmapFill(std::uint16_t bitmapId, double x, double y, double sx, double sy, bool smooth) {
    swf::FillStyle f;
    f.type = smooth ? swf::FillType::ClippedBitmap : swf::FillType::NonSmoothedClippedBitmap;
    f.bitmap_id = bitmapId;
    // The 20 makes one bitmap pixel cover 20 twips, one screen pixel, at sx = sy = 1.
    f.matrix = swf::Matrix::scale(20.0 * sx, 20.0 * sy, round32(x), round32(y));
    return f;
}

swf::LineStyle lineStyle(double widthTwips, std::uint32_t color) {
    swf::LineStyle l;
    // The width is rounded to whole twips before it is narrowed to 16 bits.
    l.width = static_cast<std::uint16_t>(std::lround(widthTwips));
    l.color = rgb(color);
    return l;
}

}  // namespace quarnyx::builder
