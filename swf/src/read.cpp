// Reading SWF files. Every count and length is checked against the bytes
// left before anything is allocated for it.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include <zlib.h>

#include "bits.hpp"
#include "swf/swf.hpp"

namespace swf {

using detail::BodyError;
using detail::Context;
using detail::Reader;

// The base class is built before the members, so tag_name and problem are still intact when the
// message is joined and are moved only afterwards. A negative tag_code drops the "(tag N)" part,
// so ParseError("header", -1, 4, "x") reads "header at offset 4: x".
ParseError::ParseError(std::string tag_name, int tag_code, std::size_t offset, std::string problem)
    : std::runtime_error(tag_name + (tag_code >= 0 ? " (tag " + std::to_string(tag_code) + ")" : std::string()) +
                         " at offset " + std::to_string(offset) + ": " + problem),
      tag_name_(std::move(tag_name)),
      tag_code_(tag_code),
      offset_(offset),
      problem_(std::move(problem)) {}

namespace {

// Formats only the low byte, as two upper-case hex digits after "0x", so 0x13 gives "0x13". Every
// caller passes a uint8_t, so no digits are dropped.
std::string hex(unsigned v) {
    static const char* digits = "0123456789ABCDEF";
    std::string s = "0x";
    s += digits[(v >> 4) & 15];
    s += digits[v & 15];
    return s;
}

// Reads three bytes in red, green, blue order. The alpha field is not written here.
Rgba read_rgb(Reader& r) {
    r.need(3);
    Rgba c;
    c.r = r.u8();
    c.g = r.u8();
    c.b = r.u8();
    return c;
}

// Same as read_rgb with a fourth alpha byte. These byte counts, 3 and 4, are what the per-record
// minimums passed to check_count below are built from.
Rgba read_rgba(Reader& r) {
    r.need(4);
    Rgba c;
    c.r = r.u8();
    c.g = r.u8();
    c.b = r.u8();
    c.a = r.u8();
    return c;
}

// Aligns, reads a 5-bit width n (0 to 31), then four signed n-bit fields in x_min, x_max, y_min,
// y_max order, and aligns again so the next read starts on a whole byte. With n = 15 that is 5 +
// 60 = 65 bits, which is nine bytes.
Rect read_rect(Reader& r) {
    Context ctx(r, "rectangle");
    r.align();
    const int n = static_cast<int>(r.ub(5));
    Rect rc;
    rc.x_min = r.sb(n);
    rc.x_max = r.sb(n);
    rc.y_min = r.sb(n);
    rc.y_max = r.sb(n);
    r.align();
    return rc;
}

// Reads an optional scale pair and an optional rotate/skew pair, each with its own 5-bit width,
// then the translate pair, which is always present. With both flags clear and a zero translate
// width the matrix is 1 + 1 + 5 = 7 bits, one byte after the final align.
Matrix read_matrix(Reader& r) {
    Context ctx(r, "matrix");
    r.align();
    Matrix m;
    m.has_scale = r.ub(1) != 0;
    if (m.has_scale) {
        const int n = static_cast<int>(r.ub(5));
        m.scale_x.raw = r.sb(n);
        m.scale_y.raw = r.sb(n);
    }
    m.has_rotate = r.ub(1) != 0;
    if (m.has_rotate) {
        const int n = static_cast<int>(r.ub(5));
        m.rotate_skew0.raw = r.sb(n);
        m.rotate_skew1.raw = r.sb(n);
    }
    const int n = static_cast<int>(r.ub(5));
    m.translate_x = r.sb(n);
    m.translate_y = r.sb(n);
    r.align();
    return m;
}

// The add flag comes before the mult flag in the bits, but the mult values are read first. alpha
// selects the four-channel form used by PlaceObject; otherwise only r, g and b are read for each
// group.
ColorTransform read_cxform(Reader& r, bool alpha) {
    Context ctx(r, "colour transform");
    r.align();
    ColorTransform c;
    c.has_add = r.ub(1) != 0;
    c.has_mult = r.ub(1) != 0;
    // The 4-bit width caps each field at 15 signed bits, so the int16_t cast in field keeps every
    // value.
    const int n = static_cast<int>(r.ub(4));
    auto field = [&] { return static_cast<std::int16_t>(r.sb(n)); };
    if (c.has_mult) {
        c.mult_r = field();
        c.mult_g = field();
        c.mult_b = field();
        if (alpha) c.mult_a = field();
    }
    if (c.has_add) {
        c.add_r = field();
        c.add_g = field();
        c.add_b = field();
        if (alpha) c.add_a = field();
    }
    r.align();
    return c;
}

// Reads a one-byte count, where 0xFF means the real count follows as a u16, but only when
// extended_allowed. Without that permission 0xFF is simply 255, and a byte of 0x05 is 5 either
// way.
std::size_t read_count(Reader& r, bool extended_allowed) {
    std::size_t n = r.u8();
    if (n == 0xFF && extended_allowed) n = r.u16();
    return n;
}

// ------------------------------------------------------------------ shapes

Gradient read_gradient(Reader& r, int version, bool focal) {
    Context ctx(r, "gradient");
    Gradient g;
    // The head byte holds spread in the top two bits, interpolation in the next two and the record
    // count in the low four. For example, 0x52 gives spread 1, interpolation 1 and 2 records; the
    // count is never above 15.
    const std::uint8_t head = r.u8();
    g.spread = static_cast<SpreadMode>(head >> 6);
    g.interpolation = static_cast<InterpolationMode>((head >> 4) & 3);
    const std::size_t n = head & 15;
    // A record is a ratio byte plus an RGB or RGBA colour, so 4 or 5 bytes each. Three records
    // therefore need 12 or 15 bytes.
    r.check_count(n, version >= 3 ? 5 : 4, "gradient record");
    r.charge(n, sizeof(GradientRecord), "gradient records");
    g.records.resize(n);
    for (auto& rec : g.records) {
        rec.ratio = r.u8();
        rec.color = version >= 3 ? read_rgba(r) : read_rgb(r);
    }
    // The focal point follows the records and is present only for fill type 0x13.
    if (focal) g.focal_point.raw = r.s16();
    return g;
}

FillStyle read_fill(Reader& r, int version) {
    Context ctx(r, "fill style");
    FillStyle f;
    // The raw byte is stored as a FillType before it is validated. An unknown value never leaves
    // this function because the default case throws.
    const std::uint8_t type = r.u8();
    f.type = static_cast<FillType>(type);
    // 0x00 is a solid colour, RGBA from shape version 3. 0x10, 0x12 and 0x13 carry a matrix then a
    // gradient, and 0x13 also a focal point. 0x40 to 0x43 carry a bitmap id then a matrix.
    switch (type) {
        case 0x00:
            f.color = version >= 3 ? read_rgba(r) : read_rgb(r);
            break;
        case 0x10:
        case 0x12:
        case 0x13:
            f.matrix = read_matrix(r);
            f.gradient = read_gradient(r, version, type == 0x13);
            break;
        case 0x40:
        case 0x41:
        case 0x42:
        case 0x43:
            f.bitmap_id = r.u16();
            f.matrix = read_matrix(r);
            break;
        default:
            throw BodyError("unknown fill style type " + hex(type));
    }
    return f;
}

// Reads the 16 flag bits that follow a line width: 2 start cap, 2 join, 1 has-fill, 1 no-hscale, 1
// no-vscale, 1 hinting, 5 skipped, 1 no-close, 2 end cap. The miter limit s16 follows only when
// join is Miter. Plain and morph line styles share this layout.
void read_stroke_flags(Reader& r, CapStyle& start_cap, JoinStyle& join, bool& has_fill, bool& no_h, bool& no_v,
                       bool& hint, bool& no_close, CapStyle& end_cap, Fixed8& miter) {
    start_cap = static_cast<CapStyle>(r.ub(2));
    join = static_cast<JoinStyle>(r.ub(2));
    has_fill = r.ub(1) != 0;
    no_h = r.ub(1) != 0;
    no_v = r.ub(1) != 0;
    hint = r.ub(1) != 0;
    // These five bits carry no field. They are still consumed so that no-close and the end cap are
    // read from their proper positions.
    r.ub(5);
    no_close = r.ub(1) != 0;
    end_cap = static_cast<CapStyle>(r.ub(2));
    if (join == JoinStyle::Miter) miter.raw = r.s16();
}

// Shapes before version 4 store only a width and a colour: RGB for versions 1 and 2, RGBA for 3.
// Version 4 adds the stroke flags, then either a full fill style or an RGBA colour, chosen by the
// has-fill flag.
LineStyle read_line(Reader& r, int version) {
    Context ctx(r, "line style");
    LineStyle l;
    l.width = r.u16();
    if (version < 4) {
        l.color = version >= 3 ? read_rgba(r) : read_rgb(r);
        return l;
    }
    bool has_fill = false;
    read_stroke_flags(r, l.start_cap, l.join, has_fill, l.no_hscale, l.no_vscale, l.pixel_hinting, l.no_close,
                      l.end_cap, l.miter_limit);
    if (has_fill) {
        l.fill = read_fill(r, version);
    } else {
        l.color = read_rgba(r);
    }
    return l;
}

// Reads fills first, then lines. In both arrays the count goes through check_count and charge
// before reserve, so it is vetted before anything is allocated for it.
ShapeStyles read_styles(Reader& r, int version) {
    ShapeStyles s;
    {
        Context ctx(r, "fill style array");
        // The 0xFF escape applies to fill counts only from shape version 2; the line count below
        // always allows it.
        const std::size_t n = read_count(r, version >= 2);
        // 3 is the smallest fill style, a gradient: type byte, a one-byte empty matrix, and a head
        // byte with zero records.
        r.check_count(n, 3, "fill style");
        r.charge(n, sizeof(FillStyle), "fill styles");
        s.fills.reserve(n);
        for (std::size_t i = 0; i < n; ++i) s.fills.push_back(read_fill(r, version));
    }
    {
        Context ctx(r, "line style array");
        const std::size_t n = read_count(r, true);
        // These are the smallest line style per version. 5 is a 2-byte width plus RGB, 6 is width
        // plus RGBA, and 7 is width plus 2 flag bytes plus a fill of at least 3.
        r.check_count(n, version >= 4 ? 7 : (version >= 3 ? 6 : 5), "line style");
        r.charge(n, sizeof(LineStyle), "line styles");
        s.lines.reserve(n);
        for (std::size_t i = 0; i < n; ++i) s.lines.push_back(read_line(r, version));
    }
    return s;
}

// Shape records up to and including the end record. `fills`/`lines` are the
// current style counts used to check indices; negative means "not checked"
// (glyphs, whose fill index refers to no array).
std::vector<ShapeRecord> read_records(Reader& r, int version, bool styles_allowed, long fills, long lines) {
    Context ctx(r, "shape record");
    r.align();
    // The index widths come from the record stream itself. A new-styles record replaces them for
    // every record after it.
    int fill_bits = static_cast<int>(r.ub(4));
    int line_bits = static_cast<int>(r.ub(4));
    // A record can be ten bits long; read, it takes a ShapeRecord in a vector that grows as it must.
    std::vector<ShapeRecord> out;
    for (;;) {
        // Type bit 0 is a style change, or the end record when all five flag bits are zero. The
        // end record stops the loop and is not stored.
        if (r.ub(1) == 0) {
            const std::uint32_t flags = r.ub(5);
            if (flags == 0) break;
            StyleChange sc;
            // The flag bits are: 1 move-to (with its own 5-bit width), 2 fill0, 4 fill1, 8 line,
            // 16 new style arrays. Indices are read with the fill_bits and line_bits currently in
            // force.
            if (flags & 1) {
                const int n = static_cast<int>(r.ub(5));
                StyleChange::Point p;
                p.x = r.sb(n);
                p.y = r.sb(n);
                sc.move_to = p;
            }
            if (flags & 2) sc.fill0 = static_cast<std::uint16_t>(r.ub(fill_bits));
            if (flags & 4) sc.fill1 = static_cast<std::uint16_t>(r.ub(fill_bits));
            if (flags & 8) sc.line = static_cast<std::uint16_t>(r.ub(line_bits));
            // New style arrays are read inline, followed by fresh 4-bit index widths. The counts
            // used for the index checks below switch to the new arrays.
            if (flags & 16) {
                if (!styles_allowed) throw BodyError("new styles in a shape that has no style arrays");
                sc.new_styles = read_styles(r, version);
                fill_bits = static_cast<int>(r.ub(4));
                line_bits = static_cast<int>(r.ub(4));
                fills = static_cast<long>(sc.new_styles->fills.size());
                lines = static_cast<long>(sc.new_styles->lines.size());
            }
            // Index 0 means no style, so an index equal to the count passes. With 2 fill styles,
            // indices 0, 1 and 2 are accepted and 3 throws.
            if (fills >= 0) {
                for (const auto& idx : {sc.fill0, sc.fill1}) {
                    if (idx && *idx > fills) {
                        throw BodyError("fill style index " + std::to_string(*idx) + " exceeds the " +
                                        std::to_string(fills) + " fill styles");
                    }
                }
            }
            if (lines >= 0 && sc.line && *sc.line > lines) {
                throw BodyError("line style index " + std::to_string(*sc.line) + " exceeds the " +
                                std::to_string(lines) + " line styles");
            }
            r.make_room(out, "shape records");
            out.emplace_back(std::move(sc));
        } else if (r.ub(1) == 1) {
            const int n = static_cast<int>(r.ub(4)) + 2;
            StraightEdge e;
            // A general line has both deltas. Otherwise another bit picks a vertical line (dy
            // only) or a horizontal one (dx only), and the other delta is not set here.
            if (r.ub(1) == 1) {
                e.dx = r.sb(n);
                e.dy = r.sb(n);
            } else if (r.ub(1) == 1) {
                e.dy = r.sb(n);
            } else {
                e.dx = r.sb(n);
            }
            r.make_room(out, "shape records");
            out.emplace_back(e);
        } else {
            // A curved edge stores the control point then the anchor point, all four deltas at the
            // same width.
            const int n = static_cast<int>(r.ub(4)) + 2;
            CurvedEdge e;
            e.control_dx = r.sb(n);
            e.control_dy = r.sb(n);
            e.anchor_dx = r.sb(n);
            e.anchor_dy = r.sb(n);
            r.make_room(out, "shape records");
            out.emplace_back(e);
        }
    }
    // Ends on a byte boundary so whatever follows the shape records starts on a whole byte.
    r.align();
    return out;
}

// read_body passes the version, 1 to 4, from the tag code. Version 4 inserts edge bounds and a
// flags byte: winding rule 4, non-scaling strokes 2, scaling strokes 1. The initial style counts
// bound the record indices until a new-styles record replaces them.
DefineShape read_shape(Reader& r, int version) {
    DefineShape s;
    s.version = static_cast<std::uint8_t>(version);
    s.id = r.u16();
    s.bounds = read_rect(r);
    if (version >= 4) {
        s.edge_bounds = read_rect(r);
        const std::uint8_t flags = r.u8();
        s.uses_fill_winding_rule = (flags & 4) != 0;
        s.uses_non_scaling_strokes = (flags & 2) != 0;
        s.uses_scaling_strokes = (flags & 1) != 0;
    }
    s.styles = read_styles(r, version);
    s.records = read_records(r, version, true, static_cast<long>(s.styles.fills.size()),
                             static_cast<long>(s.styles.lines.size()));
    return s;
}

// ------------------------------------------------------------------ morph shapes

MorphFillStyle read_morph_fill(Reader& r) {
    // Uses the same type codes as read_fill, but every colour is RGBA and every matrix and colour
    // comes as a start/end pair. The gradient is read inline here rather than through
    // read_gradient.
    Context ctx(r, "morph fill style");
    MorphFillStyle f;
    const std::uint8_t type = r.u8();
    f.type = static_cast<FillType>(type);
    switch (type) {
        case 0x00:
            f.start_color = read_rgba(r);
            f.end_color = read_rgba(r);
            break;
        case 0x10:
        case 0x12:
        case 0x13: {
            f.start_matrix = read_matrix(r);
            f.end_matrix = read_matrix(r);
            const std::uint8_t head = r.u8();
            f.gradient.spread = static_cast<SpreadMode>(head >> 6);
            f.gradient.interpolation = static_cast<InterpolationMode>((head >> 4) & 3);
            const std::size_t n = head & 15;
            // Each morph gradient record is 10 bytes: start ratio, start RGBA, end ratio, end
            // RGBA.
            r.check_count(n, 10, "morph gradient record");
            r.charge(n, sizeof(MorphGradientRecord), "morph gradient records");
            f.gradient.records.resize(n);
            for (auto& rec : f.gradient.records) {
                rec.start_ratio = r.u8();
                rec.start_color = read_rgba(r);
                rec.end_ratio = r.u8();
                rec.end_color = read_rgba(r);
            }
            // Type 0x13 stores one focal point for each end of the morph.
            if (type == 0x13) {
                f.gradient.start_focal_point.raw = r.s16();
                f.gradient.end_focal_point.raw = r.s16();
            }
            break;
        }
        case 0x40:
        case 0x41:
        case 0x42:
        case 0x43:
            f.bitmap_id = r.u16();
            f.start_matrix = read_matrix(r);
            f.end_matrix = read_matrix(r);
            break;
        default:
            throw BodyError("unknown morph fill style type " + hex(type));
    }
    return f;
}

// Version 1 holds two widths and two RGBA colours. Version 2 uses the same stroke flags as plain
// line styles, then either a morph fill or a start/end colour pair.
MorphLineStyle read_morph_line(Reader& r, int version) {
    Context ctx(r, "morph line style");
    MorphLineStyle l;
    l.start_width = r.u16();
    l.end_width = r.u16();
    if (version < 2) {
        l.start_color = read_rgba(r);
        l.end_color = read_rgba(r);
        return l;
    }
    bool has_fill = false;
    read_stroke_flags(r, l.start_cap, l.join, has_fill, l.no_hscale, l.no_vscale, l.pixel_hinting, l.no_close,
                      l.end_cap, l.miter_limit);
    if (has_fill) {
        l.fill = read_morph_fill(r);
    } else {
        l.start_color = read_rgba(r);
        l.end_color = read_rgba(r);
    }
    return l;
}

DefineMorphShape read_morph(Reader& r, int version) {
    DefineMorphShape m;
    m.version = static_cast<std::uint8_t>(version);
    m.id = r.u16();
    m.start_bounds = read_rect(r);
    m.end_bounds = read_rect(r);
    // Version 2 adds a pair of edge bounds and a flags byte with non-scaling strokes 2 and scaling
    // strokes 1.
    if (version >= 2) {
        m.start_edge_bounds = read_rect(r);
        m.end_edge_bounds = read_rect(r);
        const std::uint8_t flags = r.u8();
        m.uses_non_scaling_strokes = (flags & 2) != 0;
        m.uses_scaling_strokes = (flags & 1) != 0;
    }
    // The u32 is the distance from just after itself to the end-edge records, and base marks where
    // that distance starts. Checking it against remaining before the styles keeps base + offset
    // inside the body for the seek below.
    const std::uint32_t offset = r.u32();
    const std::size_t base = r.pos();
    if (offset > r.remaining()) {
        throw BodyError("end edges offset " + std::to_string(offset) + " exceeds the " +
                        std::to_string(r.remaining()) + " bytes left");
    }
    {
        Context ctx(r, "morph fill style array");
        // Morph style counts always accept the 0xFF escape, whatever the version.
        const std::size_t n = read_count(r, true);
        r.check_count(n, 3, "morph fill style");
        r.charge(n, sizeof(MorphFillStyle), "morph fill styles");
        m.fills.reserve(n);
        for (std::size_t i = 0; i < n; ++i) m.fills.push_back(read_morph_fill(r));
    }
    {
        Context ctx(r, "morph line style array");
        const std::size_t n = read_count(r, true);
        r.check_count(n, version >= 2 ? 9 : 12, "morph line style");
        r.charge(n, sizeof(MorphLineStyle), "morph line styles");
        m.lines.reserve(n);
        for (std::size_t i = 0; i < n; ++i) m.lines.push_back(read_morph_line(r, version));
    }
    const long fills = static_cast<long>(m.fills.size());
    const long lines = static_cast<long>(m.lines.size());
    // Both edge lists are checked against the same style counts and refuse new style arrays.
    // Because of that, the version passed here never reaches read_styles.
    m.start_records = read_records(r, 3, false, fills, lines);
    // The end edges must start at or after the point where the start edges stopped. With base 20
    // and offset 40 they sit at 60: start edges ending at 64 throw, while ending at 56 skips four
    // bytes.
    if (base + offset < r.pos()) {
        throw BodyError("end edges offset " + std::to_string(offset) + " points inside the start edges");
    }
    r.seek(base + offset);
    m.end_records = read_records(r, 3, false, fills, lines);
    return m;
}

// ------------------------------------------------------------------ display list

Filter read_filter(Reader& r) {
    Context ctx(r, "filter");
    const std::uint8_t id = r.u8();
    // Decodes the flag byte shared by drop shadow and glow: bits 0x80, 0x40 and 0x20 are the three
    // booleans, and the low five bits are the pass count.
    auto flags_passes = [](std::uint8_t b, bool& a, bool& k, bool& c, std::uint8_t& passes) {
        a = (b & 0x80) != 0;
        k = (b & 0x40) != 0;
        c = (b & 0x20) != 0;
        passes = b & 0x1F;
    };
    // Ids 0 to 3 are decoded into fields. Ids 4 to 7 are kept as a raw byte block, with the id
    // stored beside the bytes.
    switch (id) {
        case 0: {
            DropShadowFilter f;
            f.color = read_rgba(r);
            f.blur_x.raw = r.s32();
            f.blur_y.raw = r.s32();
            f.angle.raw = r.s32();
            f.distance.raw = r.s32();
            f.strength.raw = r.s16();
            flags_passes(r.u8(), f.inner_shadow, f.knockout, f.composite_source, f.passes);
            return f;
        }
        case 1: {
            BlurFilter f;
            f.blur_x.raw = r.s32();
            f.blur_y.raw = r.s32();
            // Here the passes are the top five bits of the byte; the low three are dropped.
            f.passes = static_cast<std::uint8_t>(r.u8() >> 3);
            return f;
        }
        case 2: {
            GlowFilter f;
            f.color = read_rgba(r);
            f.blur_x.raw = r.s32();
            f.blur_y.raw = r.s32();
            f.strength.raw = r.s16();
            flags_passes(r.u8(), f.inner_glow, f.knockout, f.composite_source, f.passes);
            return f;
        }
        case 3: {
            BevelFilter f;
            f.highlight_color = read_rgba(r);
            f.shadow_color = read_rgba(r);
            f.blur_x.raw = r.s32();
            f.blur_y.raw = r.s32();
            f.angle.raw = r.s32();
            f.distance.raw = r.s32();
            f.strength.raw = r.s16();
            const std::uint8_t b = r.u8();
            f.inner_shadow = (b & 0x80) != 0;
            f.knockout = (b & 0x40) != 0;
            f.composite_source = (b & 0x20) != 0;
            f.on_top = (b & 0x10) != 0;
            // Bevel has a fourth flag, 0x10, so only four bits remain for the pass count.
            f.passes = b & 0x0F;
            return f;
        }
        case 4:
        case 7: {
            // The count byte is peeked, not consumed, so r.bytes takes it along with the rest;
            // need(1) keeps the peek inside the body. With n = 3 the block is 1 + 15 + 19 = 35
            // bytes.
            r.need(1);
            const std::size_t n = r.data()[r.pos()];
            return RawFilter{id, r.bytes(1 + 5 * n + 19)};
        }
        case 5: {
            r.need(2);
            // The two peeked size bytes set the block length. A 3 by 3 matrix makes 2 + 8 + 36 + 5
            // = 51 bytes.
            const std::size_t mx = r.data()[r.pos()];
            const std::size_t my = r.data()[r.pos() + 1];
            return RawFilter{id, r.bytes(2 + 8 + 4 * mx * my + 5)};
        }
        case 6:
            return RawFilter{id, r.bytes(80)};
        default:
            throw BodyError("unknown filter id " + std::to_string(id));
    }
}

// Version 2 has one flag byte and version 3 two. f2 stays 0 for version 2, so none of the
// second-byte fields are read. Optional fields follow in the order their flags are tested below.
PlaceObject read_place(Reader& r, int version) {
    PlaceObject p;
    p.version = static_cast<std::uint8_t>(version);
    const std::uint8_t f1 = r.u8();
    const std::uint8_t f2 = version >= 3 ? r.u8() : 0;
    p.move = (f1 & 0x01) != 0;
    p.has_image = (f2 & 0x10) != 0;
    p.depth = r.u16();
    // A class name comes first when f2 has 0x08, or when the image flag is set together with f1's
    // character flag.
    if ((f2 & 0x08) || (p.has_image && (f1 & 0x02))) p.class_name = r.str();
    if (f1 & 0x02) p.character_id = r.u16();
    if (f1 & 0x04) p.matrix = read_matrix(r);
    if (f1 & 0x08) p.color_transform = read_cxform(r, true);
    if (f1 & 0x10) p.ratio = r.u16();
    if (f1 & 0x20) p.name = r.str();
    if (f1 & 0x40) p.clip_depth = r.u16();
    if (f2 & 0x01) {
        Context ctx(r, "filter list");
        // The filter count is one byte, so at most 255. 10 bytes is the smallest filter: the id
        // plus a blur filter's 9.
        const std::size_t n = r.u8();
        r.check_count(n, 10, "filter");
        r.charge(n, sizeof(Filter), "filters");
        // filters is set even for a count of 0, so an empty list stays distinct from no list.
        p.filters.emplace();
        p.filters->reserve(n);
        for (std::size_t i = 0; i < n; ++i) p.filters->push_back(read_filter(r));
    }
    if (f2 & 0x02) p.blend_mode = r.u8();
    if (f2 & 0x04) p.bitmap_cache = r.u8();
    if (f2 & 0x20) p.visible = r.u8();
    if (f2 & 0x40) p.background_color = read_rgba(r);
    // Clip actions, when flagged, take every byte left in the tag as raw data.
    if (f1 & 0x80) p.clip_actions = r.rest();
    return p;
}

// ------------------------------------------------------------------ fonts and text

DefineFont3 read_font3(Reader& r) {
    // The body is laid out as: id, flags, language, length-prefixed name, glyph count, offset
    // table, glyph shapes, code table, then the optional layout block.
    DefineFont3 f;
    f.id = r.u16();
    const std::uint8_t flags = r.u8();
    const bool has_layout = (flags & 0x80) != 0;
    f.shift_jis = (flags & 0x40) != 0;
    f.small_text = (flags & 0x20) != 0;
    f.ansi = (flags & 0x10) != 0;
    // Bit 0x08 selects 4-byte offsets and 0x04 selects 2-byte character codes; both widths are
    // used again further down.
    const bool wide_offsets = (flags & 0x08) != 0;
    const bool wide_codes = (flags & 0x04) != 0;
    f.italic = (flags & 0x02) != 0;
    f.bold = (flags & 0x01) != 0;
    f.language = r.u8();
    {
        Context ctx(r, "font name");
        const std::size_t len = r.u8();
        const auto name = r.bytes(len);
        f.name.assign(name.begin(), name.end());
    }
    // Table offsets are counted from the table's own first byte, and there is one more offset than
    // there are glyphs. offsets[n] marks where the code table starts.
    const std::size_t n = r.u16();
    const std::size_t table = r.pos();
    const std::size_t osize = wide_offsets ? 4 : 2;
    std::vector<std::size_t> offsets(n + 1);
    {
        Context ctx(r, "glyph offset table");
        r.check_count(n + 1, osize, "glyph offset");
        r.charge(n, sizeof(Glyph), "glyphs");
        for (std::size_t i = 0; i <= n; ++i) offsets[i] = wide_offsets ? r.u32() : r.u16();
    }
    // Every offset must fall within this span, from the table's start to the end of the body.
    const std::size_t body_left = r.size() - table;
    // Offsets must never decrease, and the first must lie past the table itself. With n = 2 and
    // 16-bit offsets the table is 6 bytes, so 6 ≤ o0 ≤ o1 ≤ o2 ≤ body_left is required.
    for (std::size_t i = 0; i <= n; ++i) {
        const std::size_t lo = i == 0 ? (n + 1) * osize : offsets[i - 1];
        if (offsets[i] < lo || offsets[i] > body_left) {
            throw BodyError("glyph offset " + std::to_string(offsets[i]) + " of glyph " + std::to_string(i) +
                            " lies outside " + std::to_string(lo) + " to " + std::to_string(body_left));
        }
    }
    f.glyphs.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Each glyph gets its own Reader over exactly its bytes, sharing spent, so its records
        // cannot run into the next glyph. Passing -1 turns off index checks because glyph fill
        // indices refer to no array.
        Reader g(r.data().subspan(table + offsets[i], offsets[i + 1] - offsets[i]), r.spent());
        g.context = "glyph shape";
        f.glyphs[i].records = read_records(g, 3, false, -1, -1);
    }
    // Jumps to the code table by offset, whatever the main reader had consumed before.
    r.seek(table + offsets[n]);
    {
        Context ctx(r, "code table");
        r.check_count(n, wide_codes ? 2 : 1, "character code");
        for (auto& g : f.glyphs) g.code = wide_codes ? r.u16() : r.u8();
    }
    if (has_layout) {
        Context ctx(r, "font layout");
        FontLayout l;
        l.ascent = r.s16();
        l.descent = r.s16();
        l.leading = r.s16();
        // 3 bytes per glyph is a 2-byte advance plus a rectangle of at least one byte.
        r.check_count(n, 3, "glyph advance and bounds");
        r.charge(n, sizeof(std::int16_t) + sizeof(Rect), "glyph advances and bounds");
        l.advances.resize(n);
        for (auto& a : l.advances) a = r.s16();
        l.bounds.resize(n);
        for (auto& b : l.bounds) b = read_rect(r);
        const std::size_t k = r.u16();
        // A kerning record is two codes of 1 or 2 bytes plus a 2-byte adjustment, so 4 or 6 bytes.
        r.check_count(k, wide_codes ? 6 : 4, "kerning record");
        r.charge(k, sizeof(KerningRecord), "kerning records");
        l.kerning.resize(k);
        for (auto& kr : l.kerning) {
            kr.code1 = wide_codes ? r.u16() : r.u8();
            kr.code2 = wide_codes ? r.u16() : r.u8();
            kr.adjustment = r.s16();
        }
        f.layout = std::move(l);
    }
    return f;
}

DefineText read_text(Reader& r, int version) {
    DefineText t;
    t.version = static_cast<std::uint8_t>(version);
    t.id = r.u16();
    t.bounds = read_rect(r);
    t.matrix = read_matrix(r);
    // The bit widths for glyph index and advance are read once per tag and apply to every record.
    // Each is capped at 32.
    const int glyph_bits = r.u8();
    const int advance_bits = r.u8();
    if (glyph_bits > 32) throw BodyError("glyph bits " + std::to_string(glyph_bits) + " exceed 32");
    if (advance_bits > 32) throw BodyError("advance bits " + std::to_string(advance_bits) + " exceed 32");
    Context ctx(r, "text record");
    for (;;) {
        // A zero byte ends the record list. Any other byte must have its top type bit set.
        const std::uint8_t flags = r.u8();
        if (flags == 0) break;
        if (!(flags & 0x80)) throw BodyError("text record type bit is clear (byte " + hex(flags) + ")");
        r.make_room(t.records, "text records");
        TextRecord rec;
        // 0x08 brings both the font id here and the text height after the offsets. 0x04 brings a
        // colour, RGBA in version 2; 0x01 and 0x02 bring the x and y offsets.
        if (flags & 0x08) rec.font_id = r.u16();
        if (flags & 0x04) rec.color = version >= 2 ? read_rgba(r) : read_rgb(r);
        if (flags & 0x01) rec.x_offset = r.s16();
        if (flags & 0x02) rec.y_offset = r.s16();
        if (flags & 0x08) rec.text_height = r.u16();
        // The glyph count is one byte, so a record holds up to 255 glyphs.
        const std::size_t n = r.u8();
        // Glyph fields may be zero bits wide: the file bounds none of this.
        r.charge(n, sizeof(GlyphEntry), "text glyphs");
        rec.glyphs.resize(n);
        for (auto& g : rec.glyphs) {
            g.index = r.ub(glyph_bits);
            g.advance = r.sb(advance_bits);
        }
        // Each record's glyph bits end on a byte boundary, so the next flag byte starts whole.
        r.align();
        t.records.push_back(std::move(rec));
    }
    return t;
}

DefineEditText read_edit_text(Reader& r) {
    DefineEditText e;
    e.id = r.u16();
    e.bounds = read_rect(r);
    // Two flag bytes, a and b, decide which optional fields follow, in the order they are read
    // below.
    const std::uint8_t a = r.u8();
    const std::uint8_t b = r.u8();
    e.word_wrap = (a & 0x40) != 0;
    e.multiline = (a & 0x20) != 0;
    e.password = (a & 0x10) != 0;
    e.read_only = (a & 0x08) != 0;
    e.auto_size = (b & 0x40) != 0;
    e.no_select = (b & 0x10) != 0;
    e.border = (b & 0x08) != 0;
    e.was_static = (b & 0x04) != 0;
    e.html = (b & 0x02) != 0;
    e.use_outlines = (b & 0x01) != 0;
    if (a & 0x01) e.font_id = r.u16();
    if (b & 0x80) e.font_class = r.str();
    // A height follows if either a font id or a font class was given.
    if ((a & 0x01) || (b & 0x80)) e.font_height = r.u16();
    if (a & 0x04) e.text_color = read_rgba(r);
    if (a & 0x02) e.max_length = r.u16();
    if (b & 0x20) {
        DefineEditText::Layout l;
        l.align = r.u8();
        l.left_margin = r.u16();
        l.right_margin = r.u16();
        l.indent = r.u16();
        l.leading = r.s16();
        e.layout = l;
    }
    // The variable name is always present; the initial text follows only when a has its 0x80 bit.
    e.variable_name = r.str();
    if (a & 0x80) e.initial_text = r.str();
    return e;
}

std::vector<SymbolName> read_names(Reader& r, const char* what) {
    Context ctx(r, what);
    // A u16 count of (u16 id, string) pairs follows. what serves as both the context and the label
    // for the count check, and 3 is the id's two bytes plus one.
    const std::size_t n = r.u16();
    r.check_count(n, 3, what);
    r.charge(n, sizeof(SymbolName), "names");
    std::vector<SymbolName> out(n);
    for (auto& s : out) {
        s.id = r.u16();
        s.name = r.str();
    }
    return out;
}

// read_body and read_tags call each other for sprites, so read_tags is declared ahead.
std::vector<Tag> read_tags(std::span<const std::uint8_t> data, std::size_t base, int depth, detail::Spent& spent);

// The tag past kMaxTags: read() counts them all and names the count.
struct TooManyTags {
    // The code of the tag whose header pushed spent.tags past kMaxTags.
    std::uint16_t code;
    // The file offset of that tag's header.
    std::size_t offset;
};

// Counts the tags in `data`, sprites' tags included, as far as their headers can be followed.
std::size_t count_tags(std::span<const std::uint8_t> data, int depth) {
    std::size_t n = 0;
    std::size_t pos = 0;
    while (data.size() - pos >= 2) {
        // The header word is little-endian: code in the top 10 bits, length in the low 6. Bytes
        // 0x3F 0x03 give word 0x033F, code 12, length 63, and 63 means a 32-bit length follows.
        const unsigned word = data[pos] | (data[pos + 1] << 8);
        const unsigned code = word >> 6;
        std::size_t len = word & 0x3F;
        pos += 2;
        if (len == 0x3F) {
            if (data.size() - pos < 4) break;
            len = static_cast<std::size_t>(data[pos]) | (static_cast<std::size_t>(data[pos + 1]) << 8) |
                  (static_cast<std::size_t>(data[pos + 2]) << 16) | (static_cast<std::size_t>(data[pos + 3]) << 24);
            pos += 4;
        }
        if (code == 0 || len > data.size() - pos) break;
        ++n;
        if (code == 39 && len >= 4 && depth < kMaxSpriteDepth)
            n += count_tags(data.subspan(pos + 4, len - 4), depth + 1);
        pos += len;
    }
    return n;
}

ParseError too_many_tags(const TooManyTags& at, std::span<const std::uint8_t> tags) {
    // Recounts every tag in the given area, so the message states the full total rather than only
    // where the limit was crossed.
    return ParseError(tag_name(at.code), at.code, at.offset,
                      std::to_string(count_tags(tags, 0)) + " tags, more than the " + std::to_string(kMaxTags) +
                          " one file may hold");
}

Tag read_body(std::uint16_t code, Reader& r, std::size_t body_offset, int depth) {
    // Dispatches on the tag code. Each reader sees only the tag's body, and codes not listed keep
    // their body raw as UnknownTag.
    switch (code) {
        case 1:
            return ShowFrame{};
        case 2:
            return read_shape(r, 1);
        case 22:
            return read_shape(r, 2);
        case 32:
            return read_shape(r, 3);
        case 83:
            return read_shape(r, 4);
        case 46:
            return read_morph(r, 1);
        case 84:
            return read_morph(r, 2);
        case 26:
            return read_place(r, 2);
        case 70:
            return read_place(r, 3);
        case 28:
            return RemoveObject2{r.u16()};
        case 39: {
            // Depth is checked before anything is read. The nested tags start after the id and
            // frame count and share spent, so the tag limit covers every level; body_offset +
            // start keeps error offsets relative to the file.
            if (depth >= kMaxSpriteDepth) {
                throw BodyError("sprites nested deeper than " + std::to_string(kMaxSpriteDepth));
            }
            DefineSprite s;
            s.id = r.u16();
            s.frame_count = r.u16();
            const std::size_t start = r.pos();
            s.tags = read_tags(r.data().subspan(start), body_offset + start, depth + 1, r.spent());
            return s;
        }
        case 21: {
            DefineBitsJPEG2 b;
            b.id = r.u16();
            b.jpeg = r.rest();
            return b;
        }
        case 35: {
            DefineBitsJPEG3 b;
            b.id = r.u16();
            // The JPEG part has an explicit u32 size, and whatever follows it is the alpha data.
            const std::uint32_t n = r.u32();
            if (n > r.remaining()) {
                throw BodyError("JPEG size " + std::to_string(n) + " exceeds the " + std::to_string(r.remaining()) +
                                " bytes left");
            }
            b.jpeg = r.bytes(n);
            b.alpha_zlib = r.rest();
            return b;
        }
        case 20:
        case 36: {
            DefineBitsLossless b;
            b.version = code == 20 ? 1 : 2;
            b.id = r.u16();
            b.format = r.u8();
            b.width = r.u16();
            b.height = r.u16();
            // Format 3 adds a colour table size byte before the zlib data.
            if (b.format == 3) b.color_table_size = r.u8();
            b.data_zlib = r.rest();
            return b;
        }
        case 75:
            return read_font3(r);
        case 88: {
            DefineFontName f;
            f.font_id = r.u16();
            f.name = r.str();
            f.copyright = r.str();
            return f;
        }
        case 73: {
            DefineFontAlignZones z;
            z.font_id = r.u16();
            z.data = r.rest();
            return z;
        }
        case 11:
            return read_text(r, 1);
        case 33:
            return read_text(r, 2);
        case 74: {
            CSMTextSettings c;
            c.text_id = r.u16();
            // 2 + 3 + 3 bits fill one byte before the two floats. The trailing u8 is read and
            // discarded.
            c.use_flash_type = static_cast<std::uint8_t>(r.ub(2));
            c.grid_fit = static_cast<std::uint8_t>(r.ub(3));
            r.ub(3);
            c.thickness = r.f32();
            c.sharpness = r.f32();
            r.u8();
            return c;
        }
        case 37:
            return read_edit_text(r);
        case 14: {
            DefineSound s;
            s.id = r.u16();
            // Reads 4 + 2 + 1 + 1 bits of format, rate, sample size and channels. Only MP3 has the
            // s16 seek field before the data.
            s.format = static_cast<SoundFormat>(r.ub(4));
            s.rate = static_cast<std::uint8_t>(r.ub(2));
            s.is_16bit = r.ub(1) != 0;
            s.stereo = r.ub(1) != 0;
            s.sample_count = r.u32();
            if (s.format == SoundFormat::Mp3) {
                Context ctx(r, "MP3 seek samples");
                s.seek_samples = r.s16();
            }
            s.data = r.rest();
            return s;
        }
        case 45: {
            SoundStreamHead2 h;
            // The first four bits are skipped. The latency field is read only for MP3 and only
            // when two bytes remain, so a header without it is accepted.
            r.ub(4);
            h.playback_rate = static_cast<std::uint8_t>(r.ub(2));
            h.playback_16bit = r.ub(1) != 0;
            h.playback_stereo = r.ub(1) != 0;
            h.compression = static_cast<SoundFormat>(r.ub(4));
            h.stream_rate = static_cast<std::uint8_t>(r.ub(2));
            h.stream_16bit = r.ub(1) != 0;
            h.stream_stereo = r.ub(1) != 0;
            h.sample_count = r.u16();
            if (h.compression == SoundFormat::Mp3 && r.remaining() >= 2) h.latency_seek = r.s16();
            return h;
        }
        case 9:
            return SetBackgroundColor{read_rgb(r)};
        case 69:
            return FileAttributes{r.u32()};
        case 77:
            return Metadata{r.str()};
        case 86: {
            DefineSceneAndFrameLabelData d;
            // Scenes come first, then frame labels. Each list is an eu32 count followed by that
            // many number and string pairs, checked and charged before the resize.
            const std::uint32_t scenes = r.eu32();
            r.check_count(scenes, 2, "scene");
            r.charge(scenes, sizeof(DefineSceneAndFrameLabelData::Scene), "scenes");
            d.scenes.resize(scenes);
            for (auto& s : d.scenes) {
                s.offset = r.eu32();
                s.name = r.str();
            }
            const std::uint32_t labels = r.eu32();
            r.check_count(labels, 2, "frame label");
            r.charge(labels, sizeof(DefineSceneAndFrameLabelData::FrameLabel), "frame labels");
            d.frame_labels.resize(labels);
            for (auto& l : d.frame_labels) {
                l.frame = r.eu32();
                l.label = r.str();
            }
            return d;
        }
        case 76:
            return SymbolClass{read_names(r, "symbol")};
        case 56:
            return ExportAssets{read_names(r, "exported asset")};
        case 82: {
            DoABC d;
            d.flags = r.u32();
            d.name = r.str();
            d.abc = r.rest();
            return d;
        }
        default:
            return UnknownTag{code, r.rest()};
    }
}

// Reads tags until an End tag or the end of `data`. `base` is data's offset in the file.
std::vector<Tag> read_tags(std::span<const std::uint8_t> data, std::size_t base, int depth, detail::Spent& spent) {
    // Reads tags until an End tag or until the data runs out; a missing End tag is not an error.
    std::vector<Tag> tags;
    std::size_t pos = 0;
    while (pos < data.size()) {
        // at is the header's file offset, and every error for this tag is reported there.
        const std::size_t at = base + pos;
        if (data.size() - pos < 2) throw ParseError("tag header", -1, at, "only 1 byte left for a tag header");
        const unsigned word = data[pos] | (data[pos + 1] << 8);
        const std::uint16_t code = static_cast<std::uint16_t>(word >> 6);
        std::size_t len = word & 0x3F;
        pos += 2;
        if (len == 0x3F) {
            if (data.size() - pos < 4) {
                throw ParseError(tag_name(code), code, at,
                                 "long tag header needs 4 length bytes, " + std::to_string(data.size() - pos) +
                                     " left");
            }
            len = static_cast<std::size_t>(data[pos]) | (static_cast<std::size_t>(data[pos + 1]) << 8) |
                  (static_cast<std::size_t>(data[pos + 2]) << 16) | (static_cast<std::size_t>(data[pos + 3]) << 24);
            pos += 4;
        }
        // The length is checked before the End test, so even an End tag with a bad length fails.
        if (len > data.size() - pos) {
            throw ParseError(tag_name(code), code, at,
                             "length " + std::to_string(len) + " runs past the end of the data (" +
                                 std::to_string(data.size() - pos) + " bytes left)");
        }
        // Code 0 ends the list, and anything after it in data is ignored.
        if (code == 0) break;
        // Tags are counted before the body is read, across sprite levels through spent.
        // TooManyTags is thrown rather than ParseError so the top caller can count the whole file.
        if (++spent.tags > kMaxTags) throw TooManyTags{code, at};
        // The body Reader sees exactly len bytes, and pos then moves by len, so bytes a body
        // reader leaves unread are skipped.
        Reader r(data.subspan(pos, len), spent);
        try {
            tags.push_back(read_body(code, r, base + pos, depth));
        } catch (const BodyError& e) {
            // A BodyError becomes a ParseError naming the tag and its header offset. ParseErrors
            // from nested sprites pass through unchanged.
            throw ParseError(tag_name(code), code, at, e.what());
        }
        pos += len;
    }
    return tags;
}

}  // namespace

// Reads one tag body from its code alone, with its own spent and offsets counted from the body's
// start. Only a sprite reaches read_tags, so the over-limit count covers the sprite's tags after
// its 4-byte id and frame count.
Tag read_tag(std::uint16_t code, std::span<const std::uint8_t> body) {
    detail::Spent spent;
    Reader r(body, spent);
    try {
        return read_body(code, r, 0, 0);
    } catch (const BodyError& e) {
        throw ParseError(tag_name(code), code, 0, e.what());
    } catch (const TooManyTags& e) {
        throw too_many_tags(e, code == 39 && body.size() >= 4 ? body.subspan(4) : body.subspan(0, 0));
    }
}

namespace {

// Inflates at most `limit` bytes; stops there without looking further. Throws
// std::runtime_error when the stream is corrupt or ends before `limit` bytes
// and before its proper end.
std::vector<std::uint8_t> inflate_prefix(std::span<const std::uint8_t> data, std::size_t limit) {
    // Zero-initialising leaves zalloc, zfree and opaque null, so inflateInit uses zlib's own
    // allocators.
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) throw std::runtime_error("zlib: cannot initialise");
    std::vector<std::uint8_t> out;
    // Up to a file's size, room for all of it up front: only address space until written,
    // so a small input that claims a huge size still costs little, and a large one is never
    // copied to grow (which took half as much again as the file).
    const bool reserved = limit <= kMaxFileSize + 1;
    if (reserved) out.reserve(limit);
    zs.next_in = const_cast<Bytef*>(data.data());
    // avail_in is a 32-bit uInt, so at most 0xFFFFFFFF input bytes are offered.
    zs.avail_in = static_cast<uInt>(std::min<std::size_t>(data.size(), 0xFFFFFFFFu));
    int rc = Z_OK;
    // Stops at the stream's end or once limit bytes exist; input past that point is never
    // examined.
    while (rc != Z_STREAM_END && out.size() < limit) {
        // Otherwise grow geometrically, for the same reason.
        const std::size_t chunk = std::min(limit - out.size(), reserved ? std::size_t{1} << 20
                                                                        : std::max<std::size_t>(out.size(), 65536));
        const std::size_t old = out.size();
        out.resize(old + chunk);
        zs.next_out = out.data() + old;
        zs.avail_out = static_cast<uInt>(chunk);
        rc = inflate(&zs, Z_NO_FLUSH);
        // Shrinks the vector back to what inflate actually wrote into this chunk.
        out.resize(old + chunk - zs.avail_out);
        // Any zlib error fails here. Z_OK with output room left but no input left means the stream
        // stopped early. Z_DATA_ERROR is reported as corrupt and every other failure as truncated.
        if ((rc != Z_OK && rc != Z_STREAM_END) || (rc == Z_OK && zs.avail_out != 0 && zs.avail_in == 0)) {
            inflateEnd(&zs);
            throw std::runtime_error(rc == Z_DATA_ERROR ? "zlib data is corrupt" : "zlib data is truncated");
        }
    }
    inflateEnd(&zs);
    return out;
}

}  // namespace

std::vector<std::uint8_t> zlib_decompress(std::span<const std::uint8_t> data, std::size_t max_size) {
    // Asks for one byte more than max_size so that overrun can be seen: max_size 100 allows 101
    // bytes, and getting 101 throws. SIZE_MAX is passed unchanged because adding one would wrap to
    // 0.
    auto out = inflate_prefix(data, max_size == SIZE_MAX ? max_size : max_size + 1);
    if (out.size() > max_size) throw std::runtime_error("zlib data inflates beyond " + std::to_string(max_size) + " bytes");
    return out;
}

Movie read(std::span<const std::uint8_t> file) {
    // The header is 8 bytes: three signature bytes, the version byte, then a little-endian u32
    // giving the whole file's length including the header.
    if (file.size() < 8) {
        throw ParseError("header", -1, 0, "file has " + std::to_string(file.size()) + " bytes, a header needs 8");
    }
    Movie m;
    const bool fws = file[0] == 'F' && file[1] == 'W' && file[2] == 'S';
    const bool cws = file[0] == 'C' && file[1] == 'W' && file[2] == 'S';
    if (!fws && !cws) {
        if (file[0] == 'Z' && file[1] == 'W' && file[2] == 'S') {
            throw ParseError("header", -1, 0, "LZMA-compressed files (ZWS) are not supported");
        }
        throw ParseError("header", -1, 0, "signature is not FWS or CWS");
    }
    m.header.compressed = cws;
    m.header.version = file[3];
    const std::size_t length = static_cast<std::size_t>(file[4]) | (static_cast<std::size_t>(file[5]) << 8) |
                               (static_cast<std::size_t>(file[6]) << 16) | (static_cast<std::size_t>(file[7]) << 24);
    // A length below 8 would make length - 8 wrap around in the unsigned arithmetic below.
    if (length < 8) throw ParseError("header", -1, 4, "file length " + std::to_string(length) + " is below 8");
    // This is checked before inflating, so the inflate limit, and its reservation, never exceed
    // kMaxFileSize - 8.
    if (length > kMaxFileSize) {
        throw ParseError("header", -1, 4,
                         "file length " + std::to_string(length) + " exceeds the limit of " +
                             std::to_string(kMaxFileSize));
    }
    std::vector<std::uint8_t> inflated;
    std::span<const std::uint8_t> body;  // the file after its first 8 bytes
    if (cws) {
        try {
            // Inflates at most length - 8 bytes, and compressed data beyond that point is never
            // read. A stream that ends short is caught just below.
            inflated = inflate_prefix(file.subspan(8), length - 8);
        } catch (const std::runtime_error& e) {
            throw ParseError("header", -1, 8, std::string("compressed body: ") + e.what());
        }
        // If the header says 1000 and the stream yields 900 bytes, the message reports 908 against
        // 1000.
        if (inflated.size() < length - 8) {
            throw ParseError("header", -1, 8,
                             "compressed body inflates to " + std::to_string(inflated.size() + 8) +
                                 " bytes, the header says " + std::to_string(length));
        }
        body = inflated;
    } else {
        // For uncompressed files the body is cut to length - 8 bytes, and any bytes past length
        // are ignored.
        if (length > file.size()) {
            throw ParseError("header", -1, 4,
                             "file length " + std::to_string(length) + " exceeds the " + std::to_string(file.size()) +
                                 " bytes present");
        }
        body = file.subspan(8, length - 8);
    }
    detail::Spent spent;
    Reader r(body, spent);
    try {
        m.header.frame_size = read_rect(r);
        // Context is set after the rectangle, so failures in the next two fields are labelled as
        // frame rate and count.
        r.context = "frame rate and count";
        m.header.frame_rate = r.u16();
        m.header.frame_count = r.u16();
    } catch (const BodyError& e) {
        // Header field errors are reported at offset 8, the body's first byte.
        throw ParseError("header", -1, 8, e.what());
    }
    const std::size_t start = r.pos();
    try {
        // Tag offsets add 8 for the header plus start for the rectangle and the two u16 fields, so
        // offsets in errors are positions in the file.
        m.tags = read_tags(body.subspan(start), 8 + start, 0, spent);
    } catch (const TooManyTags& e) {
        // The count for the message covers every tag after the header, sprites included.
        throw too_many_tags(e, body.subspan(start));
    }
    return m;
}

}  // namespace swf
