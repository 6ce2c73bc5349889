// Shape records to cairo paths.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <unordered_map>

#include "internal.hpp"

namespace render::detail {

namespace {

// A quadratic segment from (x0,y0) through control (cx,cy) to (x1,y1); straight edges carry their
// midpoint as control, and `curve` decides how they are emitted. reversed() keeps the same control
// and swaps the ends.
struct Edge {
    double x0, y0, cx, cy, x1, y1;
    bool curve;
    Edge reversed() const { return {x1, y1, cx, cy, x0, y0, curve}; }
};

// A context that only builds paths, at identity, so copied paths keep shape units.
cairo_t* scratch() {
    // One 1×1 A8 surface and context per thread, destroyed at thread exit. Each call clears the
    // path, so a caller must copy its path out before it, or anything on the same thread, calls
    // scratch() again.
    thread_local struct Holder {
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
        cairo_t* cr = cairo_create(s);
        ~Holder() {
            cairo_destroy(cr);
            cairo_surface_destroy(s);
        }
    } h;
    cairo_new_path(h.cr);
    return h.cr;
}

// Assumes the current point is already at (x0,y0). For example, a quadratic from (0,0) via (30,60)
// to (90,0) becomes a cubic with controls (20,40) and (50,40).
void emitEdge(cairo_t* cr, const Edge& e) {
    if (!e.curve) {
        cairo_line_to(cr, e.x1, e.y1);
        return;
    }
    // Quadratic to cubic: control points two thirds of the way to the quadratic one.
    cairo_curve_to(cr, e.x0 + 2.0 / 3 * (e.cx - e.x0), e.y0 + 2.0 / 3 * (e.cy - e.y0),
                   e.x1 + 2.0 / 3 * (e.cx - e.x1), e.y1 + 2.0 / 3 * (e.cy - e.y1), e.x1, e.y1);
}

// Points are snapped to quarter units before comparing, so 10.1 and 10.05 both give lround(40.x) =
// 40 and match. Each coordinate is kept as its 32-bit two's complement bits, x in the high half
// and y in the low, so negative values key correctly.
std::uint64_t pointKey(double x, double y) {
    auto q = [](double v) { return static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(v * 4))); };
    return std::uint64_t(q(x)) << 32 | q(y);
}

// Joins directed edges end to start into outlines; an outline that does not
// come back to its start is closed by the fill anyway.
cairo_path_t* chainFill(std::vector<Edge>& edges) {
    // Start points index every edge, duplicates included. Each edge is emitted once, in the first
    // outline that reaches it. An outline ends when it gets back to its first point or when no
    // unused edge starts where it stopped.
    cairo_t* cr = scratch();
    std::unordered_multimap<std::uint64_t, std::size_t> starts;
    starts.reserve(edges.size());
    for (std::size_t i = 0; i < edges.size(); ++i) starts.emplace(pointKey(edges[i].x0, edges[i].y0), i);
    std::vector<bool> used(edges.size(), false);
    for (std::size_t first = 0; first < edges.size(); ++first) {
        if (used[first]) continue;
        const std::uint64_t home = pointKey(edges[first].x0, edges[first].y0);
        cairo_move_to(cr, edges[first].x0, edges[first].y0);
        std::size_t cur = first;
        for (;;) {
            used[cur] = true;
            emitEdge(cr, edges[cur]);
            const std::uint64_t end = pointKey(edges[cur].x1, edges[cur].y1);
            if (end == home) break;
            // Prefer the edge recorded next, which keeps outlines in their drawn order.
            std::size_t next = edges.size();
            // The next edge in the list is taken when it continues the outline; otherwise the
            // first unused edge found at that point is taken.
            if (cur + 1 < edges.size() && !used[cur + 1] && pointKey(edges[cur + 1].x0, edges[cur + 1].y0) == end)
                next = cur + 1;
            else {
                auto [lo, hi] = starts.equal_range(end);
                for (auto it = lo; it != hi; ++it)
                    if (!used[it->second]) {
                        next = it->second;
                        break;
                    }
            }
            if (next == edges.size()) break;
            cur = next;
        }
        cairo_close_path(cr);
    }
    // The caller owns the copied path.
    return cairo_copy_path(cr);
}

// Edges are kept in recorded order, not reordered as fills are; a new subpath starts wherever an
// edge does not begin at the previous end.
cairo_path_t* chainStroke(const std::vector<Edge>& edges, bool allowClose) {
    cairo_t* cr = scratch();
    double sx = 0, sy = 0, px = 0, py = 0;
    bool open = false;
    auto finish = [&] {
        // A run is closed only when allowed and when its end snaps to its start, so the joins
        // there are drawn rather than caps.
        if (open && allowClose && pointKey(px, py) == pointKey(sx, sy)) cairo_close_path(cr);
        open = false;
    };
    for (const Edge& e : edges) {
        if (!open || pointKey(e.x0, e.y0) != pointKey(px, py)) {
            finish();
            cairo_move_to(cr, e.x0, e.y0);
            sx = e.x0;
            sy = e.y0;
            open = true;
        }
        emitEdge(cr, e);
        px = e.x1;
        py = e.y1;
    }
    finish();
    return cairo_copy_path(cr);
}

// One edge list per style; record indices are 1-based and map to slot index − 1.
struct Group {
    swf::ShapeStyles styles;
    std::vector<std::vector<Edge>> fills, lines;
    explicit Group(swf::ShapeStyles s)
        : styles(std::move(s)), fills(styles.fills.size()), lines(styles.lines.size()) {}
};

// Fills go out before lines, so within a group every stroke lies above every fill; styles no edge
// used give no layer.
void flushGroup(Group& g, bool nonZero, BuiltShape& out) {
    for (std::size_t i = 0; i < g.fills.size(); ++i) {
        if (g.fills[i].empty()) continue;
        Layer l;
        l.kind = Layer::Kind::Fill;
        l.fill = g.styles.fills[i];
        l.evenOdd = !nonZero;
        l.path.reset(chainFill(g.fills[i]));
        out.layers.push_back(std::move(l));
    }
    for (std::size_t i = 0; i < g.lines.size(); ++i) {
        if (g.lines[i].empty()) continue;
        Layer l;
        l.kind = Layer::Kind::Stroke;
        l.line = g.styles.lines[i];
        if (l.line.fill) {
            l.fill = *l.line.fill;
            l.lineHasFill = true;
        }
        l.path.reset(chainStroke(g.lines[i], !l.line.no_close));
        out.layers.push_back(std::move(l));
    }
}

}  // namespace

// Records move the pen by relative steps, and these are turned into absolute edges. An edge bounds
// fill1 on one side and fill0 on the other, so fill0 takes it reversed, giving both fills outlines
// that run the same way. Index 0 means no style, and an index past the group's styles is ignored.
std::unique_ptr<BuiltShape> buildShape(const swf::ShapeStyles& styles, std::span<const swf::ShapeRecord> records,
                                       bool nonZero) {
    auto out = std::make_unique<BuiltShape>();
    Group g(styles);
    double x = 0, y = 0;
    std::size_t fill0 = 0, fill1 = 0, line = 0;
    auto add = [&](const Edge& e) {
        if (fill0 && fill0 <= g.fills.size()) g.fills[fill0 - 1].push_back(e.reversed());
        if (fill1 && fill1 <= g.fills.size()) g.fills[fill1 - 1].push_back(e);
        if (line && line <= g.lines.size()) g.lines[line - 1].push_back(e);
    };
    for (const auto& rec : records) {
        if (auto* sc = std::get_if<swf::StyleChange>(&rec)) {
            if (sc->new_styles) {
                // New styles close the group so far, whose layers stay below the new group's, and
                // deselect every style.
                flushGroup(g, nonZero, *out);
                g = Group(*sc->new_styles);
                fill0 = fill1 = line = 0;
            }
            if (sc->move_to) {
                x = sc->move_to->x;
                y = sc->move_to->y;
            }
            if (sc->fill0) fill0 = *sc->fill0;
            if (sc->fill1) fill1 = *sc->fill1;
            if (sc->line) line = *sc->line;
        } else if (auto* se = std::get_if<swf::StraightEdge>(&rec)) {
            const double nx = x + se->dx, ny = y + se->dy;
            add({x, y, (x + nx) / 2, (y + ny) / 2, nx, ny, false});
            x = nx;
            y = ny;
        } else if (auto* ce = std::get_if<swf::CurvedEdge>(&rec)) {
            // A curve's anchor is relative to its control point: from (0,0), control (10,0) and
            // anchor (0,10) end at (10,10).
            const double cx = x + ce->control_dx, cy = y + ce->control_dy;
            const double nx = cx + ce->anchor_dx, ny = cy + ce->anchor_dy;
            add({x, y, cx, cy, nx, ny, true});
            x = nx;
            y = ny;
        }
    }
    flushGroup(g, nonZero, *out);
    return out;
}

// The glyph is built as a shape with one default fill and even-odd filling, and the first fill
// layer's path is taken.
PathPtr buildGlyph(std::span<const swf::ShapeRecord> records) {
    swf::ShapeStyles one;
    one.fills.push_back(swf::FillStyle{});
    auto shape = buildShape(one, records, false);
    for (auto& l : shape->layers)
        if (l.kind == Layer::Kind::Fill && l.path) return std::move(l.path);
    // An empty glyph (a space): an empty path.
    return PathPtr(cairo_copy_path(scratch()));
}

// ------------------------------------------------------------ morph shapes

namespace {

// Linear blend: t = 0 gives a, t = 1 gives b, and mix(10, 30, 0.25) = 15.
double mix(double a, double b, double t) { return a + (b - a) * t; }

// Channels are rounded: halfway from 0 to 255 gives lround(127.5) = 128.
swf::Rgba mixColor(const swf::Rgba& a, const swf::Rgba& b, double t) {
    auto c = [t](std::uint8_t u, std::uint8_t v) { return static_cast<std::uint8_t>(std::lround(mix(u, v, t))); };
    return {c(a.r, b.r), c(a.g, b.g), c(a.b, b.b), c(a.a, b.a)};
}

// Both flags are set whatever the ends had, and the blended translation is rounded to whole units.
swf::Matrix mixMatrix(const swf::Matrix& a, const swf::Matrix& b, double t) {
    swf::Matrix m;
    m.has_scale = true;
    m.has_rotate = true;
    m.scale_x = swf::Fixed16::from_double(mix(a.scale_x.to_double(), b.scale_x.to_double(), t));
    m.scale_y = swf::Fixed16::from_double(mix(a.scale_y.to_double(), b.scale_y.to_double(), t));
    m.rotate_skew0 = swf::Fixed16::from_double(mix(a.rotate_skew0.to_double(), b.rotate_skew0.to_double(), t));
    m.rotate_skew1 = swf::Fixed16::from_double(mix(a.rotate_skew1.to_double(), b.rotate_skew1.to_double(), t));
    m.translate_x = static_cast<std::int32_t>(std::lround(mix(a.translate_x, b.translate_x, t)));
    m.translate_y = static_cast<std::int32_t>(std::lround(mix(a.translate_y, b.translate_y, t)));
    return m;
}

// Type and bitmap come from the morph style unblended; gradient stops are blended pairwise, their
// ratios rounded back to bytes.
swf::FillStyle mixFill(const swf::MorphFillStyle& f, double t) {
    swf::FillStyle s;
    s.type = f.type;
    s.color = mixColor(f.start_color, f.end_color, t);
    s.matrix = mixMatrix(f.start_matrix, f.end_matrix, t);
    s.bitmap_id = f.bitmap_id;
    s.gradient.spread = f.gradient.spread;
    s.gradient.interpolation = f.gradient.interpolation;
    s.gradient.focal_point = swf::Fixed8::from_double(
        mix(f.gradient.start_focal_point.to_double(), f.gradient.end_focal_point.to_double(), t));
    for (const auto& r : f.gradient.records)
        s.gradient.records.push_back(
            {static_cast<std::uint8_t>(std::lround(mix(r.start_ratio, r.end_ratio, t))),
             mixColor(r.start_color, r.end_color, t)});
    return s;
}

// The width is blended and rounded; caps, join, miter limit and the no-close flag are taken as
// they are.
swf::LineStyle mixLine(const swf::MorphLineStyle& l, double t) {
    swf::LineStyle s;
    s.width = static_cast<std::uint16_t>(std::lround(mix(l.start_width, l.end_width, t)));
    s.color = mixColor(l.start_color, l.end_color, t);
    s.start_cap = l.start_cap;
    s.end_cap = l.end_cap;
    s.join = l.join;
    s.miter_limit = l.miter_limit;
    s.no_close = l.no_close;
    if (l.fill) s.fill = mixFill(*l.fill, t);
    return s;
}

// Both ends of an edge as absolute points (a straight edge as a curve with its
// control point halfway), so straight and curved edges can be blended.
struct AbsEdge {
    double cx, cy, ax, ay;
};

// A straight edge's control sits halfway, e.g. dx = 10 from x gives cx = x + 5. Any record that is
// not straight is read as a curve, so only edge records may be passed.
AbsEdge absolute(const swf::ShapeRecord& r, double x, double y) {
    if (auto* se = std::get_if<swf::StraightEdge>(&r))
        return {x + se->dx / 2.0, y + se->dy / 2.0, x + se->dx, y + se->dy};
    const auto& ce = std::get<swf::CurvedEdge>(r);
    return {x + ce.control_dx, y + ce.control_dy, x + ce.control_dx + ce.anchor_dx,
            y + ce.control_dy + ce.anchor_dy};
}

}  // namespace

// t is clamped to 0..1, and the styles are blended once for the whole morph. Start records are
// walked in step with end records through j, and each start edge pairs with the next end edge.
std::unique_ptr<BuiltShape> buildMorph(const swf::DefineMorphShape& def, double t) {
    t = std::clamp(t, 0.0, 1.0);
    swf::ShapeStyles styles;
    for (const auto& f : def.fills) styles.fills.push_back(mixFill(f, t));
    for (const auto& l : def.lines) styles.lines.push_back(mixLine(l, t));

    // Blended records with absolute positions kept as doubles, then rounded to twips.
    std::vector<swf::ShapeRecord> out;
    double sx = 0, sy = 0, ex = 0, ey = 0;  // pen on the start and end outlines
    double ox = 0, oy = 0;                  // pen of the blended outline, as written
    std::size_t j = 0;
    const auto& end = def.end_records;
    for (const auto& rec : def.start_records) {
        if (auto* sc = std::get_if<swf::StyleChange>(&rec)) {
            swf::StyleChange o = *sc;
            // Style lists inside the records are dropped, so every edge keeps the blended styles.
            o.new_styles.reset();
            if (sc->move_to) {
                sx = sc->move_to->x;
                sy = sc->move_to->y;
                // The end outline moves with its own style change record, when it has one.
                if (j < end.size())
                    if (auto* esc = std::get_if<swf::StyleChange>(&end[j])) {
                        if (esc->move_to) {
                            ex = esc->move_to->x;
                            ey = esc->move_to->y;
                        }
                        ++j;
                    }
                // The blended move is rounded, and the written pen (ox, oy) follows that rounded
                // point, so later relative steps start from where buildShape's pen will really be.
                const double mx = mix(sx, ex, t), my = mix(sy, ey, t);
                o.move_to = swf::StyleChange::Point{static_cast<std::int32_t>(std::lround(mx)),
                                                    static_cast<std::int32_t>(std::lround(my))};
                ox = o.move_to->x;
                oy = o.move_to->y;
            }
            out.push_back(o);
            continue;
        }
        // End style changes with no start counterpart are skipped, though their moves still set
        // the end pen.
        while (j < end.size() && std::holds_alternative<swf::StyleChange>(end[j])) {
            if (auto& mt = std::get<swf::StyleChange>(end[j]).move_to) {
                ex = mt->x;
                ey = mt->y;
            }
            ++j;
        }
        if (j >= end.size()) break;  // a malformed morph: the end outline ran out
        const AbsEdge a = absolute(rec, sx, sy), b = absolute(end[j], ex, ey);
        ++j;
        // With t = 0.5, a straight start edge (0,0)→(100,0) and a curved end edge from (0,0) via
        // (50,40) to (100,0) blend to control (50,20) and anchor (100,0), written as
        // CurvedEdge{50,20,50,−20}.
        const double cx = mix(a.cx, b.cx, t), cy = mix(a.cy, b.cy, t);
        const double ax = mix(a.ax, b.ax, t), ay = mix(a.ay, b.ay, t);
        const auto icx = static_cast<std::int32_t>(std::lround(cx)), icy = static_cast<std::int32_t>(std::lround(cy));
        const auto iax = static_cast<std::int32_t>(std::lround(ax)), iay = static_cast<std::int32_t>(std::lround(ay));
        // The result is straight only when both ends are; otherwise the halfway control of a
        // straight end blends like any control point.
        const bool straight = std::holds_alternative<swf::StraightEdge>(rec) &&
                              std::holds_alternative<swf::StraightEdge>(end[j - 1]);
        if (straight)
            out.push_back(swf::StraightEdge{iax - static_cast<std::int32_t>(ox), iay - static_cast<std::int32_t>(oy)});
        else
            out.push_back(swf::CurvedEdge{icx - static_cast<std::int32_t>(ox), icy - static_cast<std::int32_t>(oy),
                                          iax - icx, iay - icy});
        // The written pen follows the rounded anchor, while the start and end pens keep their
        // exact positions so rounding never builds up along an outline.
        ox = iax;
        oy = iay;
        sx = a.ax;
        sy = a.ay;
        ex = b.ax;
        ey = b.ay;
    }
    // Even-odd filling, as for plain shapes built here.
    return buildShape(styles, out, false);
}

// ------------------------------------------------------------ code-drawn content

std::unique_ptr<BuiltShape> buildGraphics(const flash::display::Graphics& g) {
    using K = flash::display::GraphicsCommand::Kind;
    // Coordinates are used as given, one unit a pixel, while line widths are still stored in
    // twentieths as in shape styles.
    auto out = std::make_unique<BuiltShape>();
    out->unitsPerPixel = 1;

    // For a curve, (a,b) is the control point and (c,d) the anchor; moves and lines use only
    // (a,b).
    struct Op {
        enum { Move, Line, Curve, Close } kind;
        double a, b, c, d;
    };
    std::vector<Op> fillOps, lineOps;
    std::optional<swf::Rgba> fill;
    std::optional<swf::LineStyle> line;
    double px = 0, py = 0;
    bool fillOpen = false;

    auto rgba = [](std::uint32_t rgb, double alpha) {
        return swf::Rgba{std::uint8_t(rgb >> 16), std::uint8_t(rgb >> 8), std::uint8_t(rgb),
                         static_cast<std::uint8_t>(std::lround(std::clamp(alpha, 0.0, 1.0) * 255))};
    };
    // A curve takes its start from the current point, so each op list must open with a move:
    // toFill and the line restarts make sure of that.
    auto replay = [](const std::vector<Op>& ops) {
        cairo_t* cr = scratch();
        for (const Op& o : ops) switch (o.kind) {
                case Op::Move: cairo_move_to(cr, o.a, o.b); break;
                case Op::Line: cairo_line_to(cr, o.a, o.b); break;
                case Op::Curve: {
                    double x0, y0;
                    cairo_get_current_point(cr, &x0, &y0);
                    emitEdge(cr, {x0, y0, o.a, o.b, o.c, o.d, true});
                    break;
                }
                case Op::Close: cairo_close_path(cr); break;
            }
        return cairo_copy_path(cr);
    };
    // Emits the stroke drawn so far, then restarts the line's ops at the pen so the next segments
    // go on from there.
    auto flushLine = [&] {
        if (line && !lineOps.empty()) {
            Layer l;
            l.kind = Layer::Kind::Stroke;
            l.line = *line;
            l.path.reset(replay(lineOps));
            out->layers.push_back(std::move(l));
        }
        lineOps.clear();
        if (line) lineOps.push_back({Op::Move, px, py, 0, 0});
    };
    // Strokes are flushed only when a fill layer was emitted; with no fill they keep gathering.
    auto flushFill = [&] {
        if (fill && !fillOps.empty()) {
            Layer l;
            l.kind = Layer::Kind::Fill;
            l.fill.color = *fill;
            l.path.reset(replay(fillOps));
            out->layers.push_back(std::move(l));
            // Outlines drawn with the fill stand above it.
            flushLine();
        }
        fillOps.clear();
        fillOpen = false;
    };
    // The first op of a fill that is not a move gets a move to the pen put before it, so the fill
    // starts where the pen is.
    auto toFill = [&](Op o) {
        if (!fill) return;
        if (!fillOpen && o.kind != Op::Move) fillOps.push_back({Op::Move, px, py, 0, 0});
        fillOpen = true;
        fillOps.push_back(o);
    };
    auto toLine = [&](Op o) {
        if (line) lineOps.push_back(o);
    };
    // Adding a move back to the pen makes a following lineTo continue from the pen, not from the
    // figure's last point.
    auto closedFigure = [&](auto&& emit) {
        // A figure is its own subpath; the pen stays where it was.
        std::vector<Op> ops;
        emit(ops);
        for (const Op& o : ops) {
            if (fill) fillOps.push_back(o);
            toLine(o);
        }
        if (fill) fillOps.push_back({Op::Move, px, py, 0, 0});
        toLine({Op::Move, px, py, 0, 0});
    };
    // Each 45° arc puts its control at the middle angle, 1/cos(22.5°) ≈ 1.0824 radii out, where
    // the two end tangents meet. For a circle of radius 100 at the origin, the first arc runs from
    // (100,0) via (100, 41.42) to (70.71, 70.71).
    auto ellipse = [](std::vector<Op>& ops, double cx, double cy, double rx, double ry) {
        // Eight quadratic arcs, as the platform draws circles.
        ops.push_back({Op::Move, cx + rx, cy, 0, 0});
        for (int i = 0; i < 8; ++i) {
            const double a0 = i * std::numbers::pi / 4, a1 = (i + 1) * std::numbers::pi / 4;
            const double am = (a0 + a1) / 2, r = 1 / std::cos(std::numbers::pi / 8);
            ops.push_back({Op::Curve, cx + rx * r * std::cos(am), cy + ry * r * std::sin(am),
                           cx + rx * std::cos(a1), cy + ry * std::sin(a1)});
        }
        ops.push_back({Op::Close, 0, 0, 0, 0});
    };

    for (const auto& c : g.commands()) {
        switch (c.kind) {
            case K::BeginFill:
                flushFill();
                fill = rgba(c.color, c.alpha);
                break;
            case K::EndFill:
                flushFill();
                fill.reset();
                break;
            case K::LineStyle:
                // Without a fill the current stroke goes out now. With a fill and strokes pending,
                // flushing the fill also flushes those strokes, keeping them above it.
                if (!fill) flushLine();
                else if (line && !lineOps.empty()) {
                    // Keep strokes above the fill they outline: close the fill first.
                    flushFill();
                }
                if (std::isnan(c.a)) line.reset();
                else {
                    swf::LineStyle s;
                    // The width is clamped to 0..255 pixels and then cut to twentieths; 2.5 gives
                    // 50. A NaN width stops stroking.
                    s.width = static_cast<std::uint16_t>(std::clamp(c.a, 0.0, 255.0) * 20);
                    s.color = rgba(c.color, c.alpha);
                    line = s;
                }
                lineOps.clear();
                if (line) lineOps.push_back({Op::Move, px, py, 0, 0});
                break;
            case K::MoveTo:
                px = c.a;
                py = c.b;
                // A move inside a fill opens a new subpath of the same fill.
                if (fill) {
                    fillOps.push_back({Op::Move, px, py, 0, 0});
                    fillOpen = true;
                }
                toLine({Op::Move, px, py, 0, 0});
                break;
            case K::LineTo:
                toFill({Op::Line, c.a, c.b, 0, 0});
                toLine({Op::Line, c.a, c.b, 0, 0});
                px = c.a;
                py = c.b;
                break;
            case K::CurveTo:
                toFill({Op::Curve, c.a, c.b, c.c, c.d});
                toLine({Op::Curve, c.a, c.b, c.c, c.d});
                px = c.c;
                py = c.d;
                break;
            case K::DrawRect:
                closedFigure([&](std::vector<Op>& ops) {
                    ops.push_back({Op::Move, c.a, c.b, 0, 0});
                    ops.push_back({Op::Line, c.a + c.c, c.b, 0, 0});
                    ops.push_back({Op::Line, c.a + c.c, c.b + c.d, 0, 0});
                    ops.push_back({Op::Line, c.a, c.b + c.d, 0, 0});
                    ops.push_back({Op::Close, 0, 0, 0, 0});
                });
                break;
            case K::DrawCircle:
                closedFigure([&](std::vector<Op>& ops) { ellipse(ops, c.a, c.b, c.c, c.c); });
                break;
            case K::DrawEllipse:
                closedFigure(
                    [&](std::vector<Op>& ops) { ellipse(ops, c.a + c.c / 2, c.b + c.d / 2, c.c / 2, c.d / 2); });
                break;
        }
    }
    // The fill goes first, so strokes still pending land above it.
    flushFill();
    flushLine();
    return out;
}

}  // namespace render::detail
