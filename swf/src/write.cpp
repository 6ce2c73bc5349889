// Writing SWF files with the smallest encoding of every bit field.
#include <algorithm>
#include <string>
#include <tuple>
#include <utility>

#include "bits.hpp"
#include "swf/swf.hpp"

namespace swf {

using detail::Overload;
using detail::sbits;
using detail::ubits;
using detail::Writer;

namespace {

// Returns n unchanged so callers can use it inline. Throws WriteError when a value needs more bits
// than its count field can describe: max is 31 for five-bit counts and 15 for four-bit ones. For
// example, a rectangle coordinate needing 32 bits gives "rectangle needs 32 bits, the field holds
// at most 31".
int check_bits(int n, int max, const char* what) {
    if (n > max) {
        throw WriteError(std::string(what) + " needs " + std::to_string(n) + " bits, the field holds at most " +
                         std::to_string(max));
    }
    return n;
}

// Writes the red, green and blue bytes in that order and drops alpha; used where the layout has no
// alpha, such as shape colours before version 3.
void write_rgb(Writer& w, const Rgba& c) {
    w.u8(c.r);
    w.u8(c.g);
    w.u8(c.b);
}

void write_rgba(Writer& w, const Rgba& c) {
    write_rgb(w, c);
    w.u8(c.a);
}

// All four coordinates share one bit width, the widest of the four, stored in a five-bit count. If
// that width is 15, the record takes 5 + 4 × 15 = 65 bits and, after padding, nine bytes.
void write_rect(Writer& w, const Rect& r) {
    const int n = check_bits(std::max({sbits(r.x_min), sbits(r.x_max), sbits(r.y_min), sbits(r.y_max)}), 31, "rectangle");
    // A rectangle starts and ends on a byte boundary, so both aligns are needed; without the
    // second one, the next byte-sized field would start mid-byte.
    w.align();
    w.ub(5, static_cast<std::uint32_t>(n));
    w.sb(n, r.x_min);
    w.sb(n, r.x_max);
    w.sb(n, r.y_min);
    w.sb(n, r.y_max);
    w.align();
}

// Scale and rotation are optional sections, each with its own flag bit and five-bit width. The
// translation part has no flag and is always written, even when both of its values are zero.
void write_matrix(Writer& w, const Matrix& m) {
    w.align();
    w.ub(1, m.has_scale);
    if (m.has_scale) {
        const int n = check_bits(std::max(sbits(m.scale_x.raw), sbits(m.scale_y.raw)), 31, "matrix scale");
        w.ub(5, static_cast<std::uint32_t>(n));
        w.sb(n, m.scale_x.raw);
        w.sb(n, m.scale_y.raw);
    }
    w.ub(1, m.has_rotate);
    if (m.has_rotate) {
        const int n = check_bits(std::max(sbits(m.rotate_skew0.raw), sbits(m.rotate_skew1.raw)), 31, "matrix rotation");
        w.ub(5, static_cast<std::uint32_t>(n));
        w.sb(n, m.rotate_skew0.raw);
        w.sb(n, m.rotate_skew1.raw);
    }
    // This width is computed from the translation values alone, independent of the scale and
    // rotation widths above.
    const int n = check_bits(std::max(sbits(m.translate_x), sbits(m.translate_y)), 31, "matrix translation");
    w.ub(5, static_cast<std::uint32_t>(n));
    w.sb(n, m.translate_x);
    w.sb(n, m.translate_y);
    w.align();
}

// Multiply and add terms share one four-bit width, so every term must fit in 15 bits. Alpha terms
// count toward the width only when alpha is true, which lets the same routine serve both the RGB
// and RGBA forms. With neither part present, n stays 0 and only the padded flag byte is written.
void write_cxform(Writer& w, const ColorTransform& c, bool alpha) {
    int n = 0;
    if (c.has_mult) {
        n = std::max({n, sbits(c.mult_r), sbits(c.mult_g), sbits(c.mult_b), alpha ? sbits(c.mult_a) : 0});
    }
    if (c.has_add) n = std::max({n, sbits(c.add_r), sbits(c.add_g), sbits(c.add_b), alpha ? sbits(c.add_a) : 0});
    // The returned value is not needed here; the call only throws when n exceeds 15.
    check_bits(n, 15, "colour transform");
    w.align();
    // The add flag precedes the multiply flag, but the multiply terms are written first below.
    // Both orders have to stay as they are.
    w.ub(1, c.has_add);
    w.ub(1, c.has_mult);
    w.ub(4, static_cast<std::uint32_t>(n));
    if (c.has_mult) {
        w.sb(n, c.mult_r);
        w.sb(n, c.mult_g);
        w.sb(n, c.mult_b);
        if (alpha) w.sb(n, c.mult_a);
    }
    if (c.has_add) {
        w.sb(n, c.add_r);
        w.sb(n, c.add_g);
        w.sb(n, c.add_b);
        if (alpha) w.sb(n, c.add_a);
    }
    w.align();
}

// A count below 255 takes one byte. With the extended form allowed, 0xFF is an escape and the real
// count follows as a u16, so 255 itself becomes 0xFF then 255. Without the extended form, 255 fits
// in the byte. For example, 300 fill styles give 0xFF then 300. The same 300 without the extended
// form, or any count over 65535, throws.
void write_count(Writer& w, std::size_t n, bool extended_allowed, const char* what) {
    if (n < 0xFF || (n == 0xFF && !extended_allowed)) {
        w.u8(static_cast<std::uint8_t>(n));
    } else if (extended_allowed && n <= 0xFFFF) {
        w.u8(0xFF);
        w.u16(static_cast<std::uint16_t>(n));
    } else {
        throw WriteError(std::string("too many ") + what + ": " + std::to_string(n));
    }
}

// Packs spread into bits 7–6, interpolation into bits 5–4 and the record count into the low four
// bits. Spread 1, interpolation 0 and three records give 0x43. More than 15 records cannot be
// counted in four bits, so they are rejected.
std::uint8_t gradient_head(SpreadMode s, InterpolationMode i, std::size_t n) {
    if (n > 15) throw WriteError("a gradient holds at most 15 records, not " + std::to_string(n));
    return static_cast<std::uint8_t>((static_cast<unsigned>(s) & 3) << 6 | (static_cast<unsigned>(i) & 3) << 4 | n);
}

bool is_gradient(FillType t) {
    return t == FillType::LinearGradient || t == FillType::RadialGradient || t == FillType::FocalRadialGradient;
}
// Bitmap fill types are the four consecutive values 0x40 to 0x43.
bool is_bitmap(FillType t) {
    const auto v = static_cast<unsigned>(t);
    return v >= 0x40 && v <= 0x43;
}

// The type byte comes first, then a body chosen by type. Colours are RGB before version 3 and RGBA
// from version 3 on. Gradients write the matrix before their records, while bitmaps write the
// bitmap id before the matrix. Only focal radial gradients append the focal point.
void write_fill(Writer& w, const FillStyle& f, int version) {
    w.u8(static_cast<std::uint8_t>(f.type));
    if (f.type == FillType::Solid) {
        version >= 3 ? write_rgba(w, f.color) : write_rgb(w, f.color);
    } else if (is_gradient(f.type)) {
        write_matrix(w, f.matrix);
        w.u8(gradient_head(f.gradient.spread, f.gradient.interpolation, f.gradient.records.size()));
        for (const auto& r : f.gradient.records) {
            w.u8(r.ratio);
            version >= 3 ? write_rgba(w, r.color) : write_rgb(w, r.color);
        }
        if (f.type == FillType::FocalRadialGradient) w.s16(f.gradient.focal_point.raw);
    } else if (is_bitmap(f.type)) {
        w.u16(f.bitmap_id);
        write_matrix(w, f.matrix);
    } else {
        throw WriteError("unknown fill style type " + std::to_string(static_cast<unsigned>(f.type)));
    }
}

// The flag fields add up to exactly 16 bits: 2 + 2 + 1 + 1 + 1 + 1 + 5 reserved + 1 + 2. The miter
// limit follows only for a miter join, so a reader must see the join before it knows whether the
// extra s16 is there.
void write_stroke_flags(Writer& w, CapStyle start, JoinStyle join, bool has_fill, bool no_h, bool no_v, bool hint,
                        bool no_close, CapStyle end, Fixed8 miter) {
    w.ub(2, static_cast<std::uint32_t>(start));
    w.ub(2, static_cast<std::uint32_t>(join));
    w.ub(1, has_fill);
    w.ub(1, no_h);
    w.ub(1, no_v);
    w.ub(1, hint);
    w.ub(5, 0);
    w.ub(1, no_close);
    w.ub(2, static_cast<std::uint32_t>(end));
    if (join == JoinStyle::Miter) w.s16(miter.raw);
}

// Before version 4 a line style is just a width and a colour: RGB for versions 1 and 2, RGBA for
// version 3. From version 4 the stroke flags follow, then either a full fill style or an RGBA
// colour; when a fill is present, the colour field is not written at all.
void write_line(Writer& w, const LineStyle& l, int version) {
    w.u16(l.width);
    if (version < 4) {
        version >= 3 ? write_rgba(w, l.color) : write_rgb(w, l.color);
        return;
    }
    write_stroke_flags(w, l.start_cap, l.join, l.fill.has_value(), l.no_hscale, l.no_vscale, l.pixel_hinting,
                       l.no_close, l.end_cap, l.miter_limit);
    if (l.fill) {
        write_fill(w, *l.fill, version);
    } else {
        write_rgba(w, l.color);
    }
}

// The extended fill count is allowed only from version 2, whereas the line count may always use
// it.
void write_styles(Writer& w, const ShapeStyles& s, int version) {
    write_count(w, s.fills.size(), version >= 2, "fill styles");
    for (const auto& f : s.fills) write_fill(w, f, version);
    write_count(w, s.lines.size(), true, "line styles");
    for (const auto& l : s.lines) write_line(w, l, version);
}

// Index bits for the records from `i` up to and including the next one that brings new styles.
std::pair<int, int> index_bits(const std::vector<ShapeRecord>& recs, std::size_t i, std::size_t fills, std::size_t lines) {
    // The maxima start at the array sizes because the largest valid index equals the number of
    // styles. So a shape with three fills needs at least the width ubits gives for 3, even if no
    // record uses index 3.
    std::uint32_t max_fill = static_cast<std::uint32_t>(fills), max_line = static_cast<std::uint32_t>(lines);
    for (; i < recs.size(); ++i) {
        const auto* sc = std::get_if<StyleChange>(&recs[i]);
        if (!sc) continue;
        if (sc->fill0) max_fill = std::max<std::uint32_t>(max_fill, *sc->fill0);
        if (sc->fill1) max_fill = std::max<std::uint32_t>(max_fill, *sc->fill1);
        if (sc->line) max_line = std::max<std::uint32_t>(max_line, *sc->line);
        // The record that brings new styles writes its own indices before its new arrays, using
        // the widths in force, so its indices are counted before the scan stops.
        if (sc->new_styles) break;
    }
    // Both widths go into four-bit fields, so 15 is the limit.
    return {check_bits(ubits(max_fill), 15, "fill style index"), check_bits(ubits(max_line), 15, "line style index")};
}

// Starts at 2 because edge records store the width minus 2 in four bits, so every width lies
// between 2 and 17. Deltas needing 10 bits are stored as 8.
int edge_bits(std::initializer_list<std::int32_t> values) {
    int n = 2;
    for (auto v : values) n = std::max(n, sbits(v));
    return check_bits(n, 17, "edge delta");
}

// Writes the initial index widths, then each record, then the end record. fills and lines give the
// sizes of the style arrays already written; the glyph and morph-end callers pass 0, so their
// widths depend only on the indices used. styles_allowed is false for records that cannot carry
// their own style arrays.
void write_records(Writer& w, const std::vector<ShapeRecord>& recs, int version, bool styles_allowed,
                   std::size_t fills, std::size_t lines) {
    int fill_bits = 0, line_bits = 0;
    std::tie(fill_bits, line_bits) = index_bits(recs, 0, fills, lines);
    w.align();
    w.ub(4, static_cast<std::uint32_t>(fill_bits));
    w.ub(4, static_cast<std::uint32_t>(line_bits));
    for (std::size_t i = 0; i < recs.size(); ++i) {
        std::visit(
            Overload{
                [&](const StyleChange& sc) {
                    // Flag bits, from high to low, are: new styles, line, fill1, fill0, move-to.
                    const unsigned flags = (sc.new_styles ? 16u : 0u) | (sc.line ? 8u : 0u) | (sc.fill1 ? 4u : 0u) |
                                           (sc.fill0 ? 2u : 0u) | (sc.move_to ? 1u : 0u);
                    // With the leading type bit 0, five zero flag bits are exactly the
                    // end-of-shape record written after the loop, so such a record would cut the
                    // shape short.
                    if (flags == 0) throw WriteError("a style change record with nothing set would end the shape");
                    if (sc.new_styles && !styles_allowed) throw WriteError("new styles in a shape without style arrays");
                    w.ub(1, 0);
                    w.ub(5, flags);
                    if (sc.move_to) {
                        const int n = check_bits(std::max(sbits(sc.move_to->x), sbits(sc.move_to->y)), 31, "move-to");
                        w.ub(5, static_cast<std::uint32_t>(n));
                        w.sb(n, sc.move_to->x);
                        w.sb(n, sc.move_to->y);
                    }
                    if (sc.fill0) w.ub(fill_bits, *sc.fill0);
                    if (sc.fill1) w.ub(fill_bits, *sc.fill1);
                    if (sc.line) w.ub(line_bits, *sc.line);
                    // New style arrays must start on a byte boundary. After them come fresh index
                    // widths, which apply from the next record until the next record that brings
                    // new styles.
                    if (sc.new_styles) {
                        w.align();
                        write_styles(w, *sc.new_styles, version);
                        // The scan starts from i + 1 with the sizes of the new arrays, so this
                        // record's indices, already written above, do not widen the new fields.
                        std::tie(fill_bits, line_bits) =
                            index_bits(recs, i + 1, sc.new_styles->fills.size(), sc.new_styles->lines.size());
                        w.ub(4, static_cast<std::uint32_t>(fill_bits));
                        w.ub(4, static_cast<std::uint32_t>(line_bits));
                    }
                },
                [&](const StraightEdge& e) {
                    // Edge records start with type bit 1 and straight bit 1, then the width minus
                    // 2. A diagonal line sets the general flag and writes both deltas; otherwise a
                    // vertical flag picks which single delta follows. For dx 0 and dy −40, the
                    // record writes general 0, vertical 1, then only dy. When dx and dy are both
                    // 0, the record also takes the vertical branch and writes a zero dy.
                    const int n = edge_bits({e.dx, e.dy});
                    w.ub(1, 1);
                    w.ub(1, 1);
                    w.ub(4, static_cast<std::uint32_t>(n - 2));
                    if (e.dx != 0 && e.dy != 0) {
                        w.ub(1, 1);
                        w.sb(n, e.dx);
                        w.sb(n, e.dy);
                    } else if (e.dx == 0) {
                        w.ub(1, 0);
                        w.ub(1, 1);
                        w.sb(n, e.dy);
                    } else {
                        w.ub(1, 0);
                        w.ub(1, 0);
                        w.sb(n, e.dx);
                    }
                },
                [&](const CurvedEdge& e) {
                    // Curves set the straight bit to 0 and write all four deltas with one shared
                    // width, taken from the largest of them.
                    const int n = edge_bits({e.control_dx, e.control_dy, e.anchor_dx, e.anchor_dy});
                    w.ub(1, 1);
                    w.ub(1, 0);
                    w.ub(4, static_cast<std::uint32_t>(n - 2));
                    w.sb(n, e.control_dx);
                    w.sb(n, e.control_dy);
                    w.sb(n, e.anchor_dx);
                    w.sb(n, e.anchor_dy);
                },
            },
            recs[i]);
    }
    // Type bit 0 with all five flags clear marks the end of the records, and the final align pads
    // the last byte.
    w.ub(1, 0);
    w.ub(5, 0);
    w.align();
}

void write_shape(Writer& w, const DefineShape& s) {
    // Versions outside 1 to 4 are rejected before anything is written. Version 4 adds edge bounds
    // and a flag byte with the winding rule at 4, non-scaling strokes at 2 and scaling strokes at
    // 1. The top-level array sizes set the first index widths.
    if (s.version < 1 || s.version > 4) throw WriteError("DefineShape version must be 1 to 4");
    w.u16(s.id);
    write_rect(w, s.bounds);
    if (s.version >= 4) {
        write_rect(w, s.edge_bounds);
        w.u8(static_cast<std::uint8_t>((s.uses_fill_winding_rule ? 4 : 0) | (s.uses_non_scaling_strokes ? 2 : 0) |
                                       (s.uses_scaling_strokes ? 1 : 0)));
    }
    write_styles(w, s.styles, s.version);
    write_records(w, s.records, s.version, true, s.styles.fills.size(), s.styles.lines.size());
}

// Unlike write_fill, colours here are always RGBA, and every part comes as a start and end pair.
// Gradient records interleave start ratio, start colour, end ratio and end colour, one record at a
// time.
void write_morph_fill(Writer& w, const MorphFillStyle& f) {
    w.u8(static_cast<std::uint8_t>(f.type));
    if (f.type == FillType::Solid) {
        write_rgba(w, f.start_color);
        write_rgba(w, f.end_color);
    } else if (is_gradient(f.type)) {
        write_matrix(w, f.start_matrix);
        write_matrix(w, f.end_matrix);
        w.u8(gradient_head(f.gradient.spread, f.gradient.interpolation, f.gradient.records.size()));
        for (const auto& r : f.gradient.records) {
            w.u8(r.start_ratio);
            write_rgba(w, r.start_color);
            w.u8(r.end_ratio);
            write_rgba(w, r.end_color);
        }
        if (f.type == FillType::FocalRadialGradient) {
            w.s16(f.gradient.start_focal_point.raw);
            w.s16(f.gradient.end_focal_point.raw);
        }
    } else if (is_bitmap(f.type)) {
        w.u16(f.bitmap_id);
        write_matrix(w, f.start_matrix);
        write_matrix(w, f.end_matrix);
    } else {
        throw WriteError("unknown morph fill style type " + std::to_string(static_cast<unsigned>(f.type)));
    }
}

// Style arrays and start edges are written into a separate Writer so their byte length is known.
// That length goes out as a u32 just before them, telling a reader where the end edges begin,
// counted from just after the u32.
void write_morph(Writer& w, const DefineMorphShape& m) {
    w.u16(m.id);
    write_rect(w, m.start_bounds);
    write_rect(w, m.end_bounds);
    if (m.version >= 2) {
        write_rect(w, m.start_edge_bounds);
        write_rect(w, m.end_edge_bounds);
        w.u8(static_cast<std::uint8_t>((m.uses_non_scaling_strokes ? 2 : 0) | (m.uses_scaling_strokes ? 1 : 0)));
    }
    Writer head;
    write_count(head, m.fills.size(), true, "morph fill styles");
    for (const auto& f : m.fills) write_morph_fill(head, f);
    write_count(head, m.lines.size(), true, "morph line styles");
    for (const auto& l : m.lines) {
        head.u16(l.start_width);
        head.u16(l.end_width);
        // Version 1 morph lines carry only the two widths and the RGBA start and end colours.
        // Version 2 adds the stroke flags, then either a morph fill or the two colours.
        if (m.version < 2) {
            write_rgba(head, l.start_color);
            write_rgba(head, l.end_color);
            continue;
        }
        write_stroke_flags(head, l.start_cap, l.join, l.fill.has_value(), l.no_hscale, l.no_vscale, l.pixel_hinting,
                           l.no_close, l.end_cap, l.miter_limit);
        if (l.fill) {
            write_morph_fill(head, *l.fill);
        } else {
            write_rgba(head, l.start_color);
            write_rgba(head, l.end_color);
        }
    }
    // Style changes with new arrays are refused here, so the version argument has no effect. The
    // start edges use the morph's own array sizes.
    write_records(head, m.start_records, 3, false, m.fills.size(), m.lines.size());
    w.u32(static_cast<std::uint32_t>(head.out.size()));
    w.bytes(head.out);
    // End edges are written with zero sizes, so their index widths come only from the indices they
    // use.
    write_records(w, m.end_records, 3, false, 0, 0);
}

// Each filter starts with its id byte: 0 to 3 for the known kinds, or the stored id for a raw
// filter. The flags helper puts three booleans at 0x80, 0x40 and 0x20 and the passes in the low
// five bits. A glow with inner, composite and one pass gives 0xA1.
void write_filter(Writer& w, const Filter& filter) {
    auto flags = [](bool a, bool k, bool c, unsigned passes) {
        return static_cast<std::uint8_t>((a ? 0x80 : 0) | (k ? 0x40 : 0) | (c ? 0x20 : 0) | (passes & 0x1F));
    };
    std::visit(Overload{
                   [&](const DropShadowFilter& f) {
                       w.u8(0);
                       write_rgba(w, f.color);
                       w.s32(f.blur_x.raw);
                       w.s32(f.blur_y.raw);
                       w.s32(f.angle.raw);
                       w.s32(f.distance.raw);
                       w.s16(f.strength.raw);
                       w.u8(flags(f.inner_shadow, f.knockout, f.composite_source, f.passes));
                   },
                   [&](const BlurFilter& f) {
                       w.u8(1);
                       w.s32(f.blur_x.raw);
                       w.s32(f.blur_y.raw);
                       // The blur filter keeps passes in the top five bits and leaves the low
                       // three clear.
                       w.u8(static_cast<std::uint8_t>((f.passes & 0x1F) << 3));
                   },
                   [&](const GlowFilter& f) {
                       w.u8(2);
                       write_rgba(w, f.color);
                       w.s32(f.blur_x.raw);
                       w.s32(f.blur_y.raw);
                       w.s16(f.strength.raw);
                       w.u8(flags(f.inner_glow, f.knockout, f.composite_source, f.passes));
                   },
                   [&](const BevelFilter& f) {
                       w.u8(3);
                       write_rgba(w, f.highlight_color);
                       write_rgba(w, f.shadow_color);
                       w.s32(f.blur_x.raw);
                       w.s32(f.blur_y.raw);
                       w.s32(f.angle.raw);
                       w.s32(f.distance.raw);
                       w.s16(f.strength.raw);
                       // The bevel flag byte reuses the helper with zero passes, then adds on_top
                       // at 0x10 and the passes narrowed to the low four bits.
                       w.u8(static_cast<std::uint8_t>(flags(f.inner_shadow, f.knockout, f.composite_source, 0) |
                                                      (f.on_top ? 0x10 : 0) | (f.passes & 0x0F)));
                   },
                   [&](const RawFilter& f) {
                       w.u8(f.id);
                       // Raw filters are written back byte for byte after their id, with no length
                       // of their own.
                       w.bytes(f.body);
                   },
               },
               filter);
}

void write_place(Writer& w, const PlaceObject& p) {
    // A version below 3 produces the PlaceObject2 layout with one flag byte, so any field that
    // layout cannot hold throws before output. The fields follow in a fixed order that matches
    // their flags: depth, class name, character, matrix, colour transform, ratio, name, clip
    // depth, then the version 3 extras, and clip actions last as raw bytes.
    const bool v3 = p.version >= 3;
    if (!v3 && (p.has_image || p.class_name || p.filters || p.blend_mode || p.bitmap_cache || p.visible ||
                p.background_color)) {
        throw WriteError("PlaceObject2 cannot carry class name, filters, blend mode, bitmap cache or visibility");
    }
    if (p.has_image && p.character_id && !p.class_name) {
        throw WriteError("PlaceObject3 with an image flag and a character needs a class name");
    }
    // First flag byte, highest bit first: clip actions, clip depth, name, ratio, colour transform,
    // matrix, character, move.
    w.u8(static_cast<std::uint8_t>((p.clip_actions ? 0x80 : 0) | (p.clip_depth ? 0x40 : 0) | (p.name ? 0x20 : 0) |
                                   (p.ratio ? 0x10 : 0) | (p.color_transform ? 0x08 : 0) | (p.matrix ? 0x04 : 0) |
                                   (p.character_id ? 0x02 : 0) | (p.move ? 0x01 : 0)));
    // The second flag byte exists only in version 3, and its top bit stays 0.
    if (v3) {
        w.u8(static_cast<std::uint8_t>((p.background_color ? 0x40 : 0) | (p.visible ? 0x20 : 0) |
                                       (p.has_image ? 0x10 : 0) | (p.class_name ? 0x08 : 0) |
                                       (p.bitmap_cache ? 0x04 : 0) | (p.blend_mode ? 0x02 : 0) |
                                       (p.filters ? 0x01 : 0)));
    }
    w.u16(p.depth);
    if (p.class_name) w.str(*p.class_name);
    if (p.character_id) w.u16(*p.character_id);
    if (p.matrix) write_matrix(w, *p.matrix);
    // The colour transform here always includes the alpha terms.
    if (p.color_transform) write_cxform(w, *p.color_transform, true);
    if (p.ratio) w.u16(*p.ratio);
    if (p.name) w.str(*p.name);
    if (p.clip_depth) w.u16(*p.clip_depth);
    if (p.filters) {
        // The filter count is a single byte, hence the limit of 255.
        if (p.filters->size() > 255) throw WriteError("a filter list holds at most 255 filters");
        w.u8(static_cast<std::uint8_t>(p.filters->size()));
        for (const auto& f : *p.filters) write_filter(w, f);
    }
    if (p.blend_mode) w.u8(*p.blend_mode);
    if (p.bitmap_cache) w.u8(*p.bitmap_cache);
    if (p.visible) w.u8(*p.visible);
    if (p.background_color) write_rgba(w, *p.background_color);
    if (p.clip_actions) w.bytes(*p.clip_actions);
}

// Glyph shapes are encoded first into scratch Writers so their total size is known before the
// offset table is written. The table has n + 1 entries, one per glyph plus one marking where the
// code table starts, each measured from the table's start. Two glyphs of 10 and 20 bytes give
// 16-bit offsets 6, 16 and 36.
void write_font3(Writer& w, const DefineFont3& f) {
    const std::size_t n = f.glyphs.size();
    if (n > 0xFFFF) throw WriteError("a font holds at most 65535 glyphs");
    if (f.name.size() > 255) throw WriteError("font name longer than 255 bytes");
    std::vector<std::vector<std::uint8_t>> shapes;
    shapes.reserve(n);
    std::size_t total = 0;
    for (const auto& g : f.glyphs) {
        Writer gw;
        write_records(gw, g.records, 3, false, 0, 0);
        total += gw.out.size();
        shapes.push_back(std::move(gw.out));
    }
    // If the 16-bit table plus all the shapes would pass 0xFFFF, every offset switches to four
    // bytes, and the 0x08 flag below records that choice.
    const bool wide = (n + 1) * 2 + total > 0xFFFF;
    const std::size_t osize = wide ? 4 : 2;
    w.u16(f.id);
    // Bit 0x04 is always set, and the code table below always uses u16 codes.
    w.u8(static_cast<std::uint8_t>((f.layout ? 0x80 : 0) | (f.shift_jis ? 0x40 : 0) | (f.small_text ? 0x20 : 0) |
                                   (f.ansi ? 0x10 : 0) | (wide ? 0x08 : 0) | 0x04 | (f.italic ? 0x02 : 0) |
                                   (f.bold ? 0x01 : 0)));
    w.u8(f.language);
    w.u8(static_cast<std::uint8_t>(f.name.size()));
    w.bytes({reinterpret_cast<const std::uint8_t*>(f.name.data()), f.name.size()});
    w.u16(static_cast<std::uint16_t>(n));
    // The first shape starts just past the table, whose size depends on osize.
    std::size_t offset = (n + 1) * osize;
    auto put = [&](std::size_t v) { wide ? w.u32(static_cast<std::uint32_t>(v)) : w.u16(static_cast<std::uint16_t>(v)); };
    for (const auto& s : shapes) {
        put(offset);
        offset += s.size();
    }
    put(offset);
    for (const auto& s : shapes) w.bytes(s);
    for (const auto& g : f.glyphs) w.u16(g.code);
    if (f.layout) {
        const auto& l = *f.layout;
        // Advances and bounds are matched to glyphs by position, so their counts must equal the
        // glyph count.
        if (l.advances.size() != n || l.bounds.size() != n) {
            throw WriteError("font layout needs one advance and one bounds box per glyph");
        }
        w.s16(l.ascent);
        w.s16(l.descent);
        w.s16(l.leading);
        for (auto a : l.advances) w.s16(a);
        for (const auto& b : l.bounds) write_rect(w, b);
        if (l.kerning.size() > 0xFFFF) throw WriteError("too many kerning records");
        w.u16(static_cast<std::uint16_t>(l.kerning.size()));
        for (const auto& k : l.kerning) {
            w.u16(k.code1);
            w.u16(k.code2);
            w.s16(k.adjustment);
        }
    }
}

// Glyph index and advance widths are stored once for the whole tag. They are taken as the maximum
// over every glyph of every record before writing; with no glyphs at all, both are 0. Bit 0x80 is
// always set in a record's first byte, which keeps it distinct from the zero byte that ends the
// list.
void write_text(Writer& w, const DefineText& t) {
    int glyph_bits = 0, advance_bits = 0;
    for (const auto& r : t.records) {
        for (const auto& g : r.glyphs) {
            glyph_bits = std::max(glyph_bits, ubits(g.index));
            advance_bits = std::max(advance_bits, sbits(g.advance));
        }
    }
    w.u16(t.id);
    write_rect(w, t.bounds);
    write_matrix(w, t.matrix);
    w.u8(static_cast<std::uint8_t>(glyph_bits));
    w.u8(static_cast<std::uint8_t>(advance_bits));
    for (const auto& r : t.records) {
        if (r.glyphs.size() > 255) throw WriteError("a text record holds at most 255 glyphs");
        w.u8(static_cast<std::uint8_t>(0x80 | (r.font_id ? 0x08 : 0) | (r.color ? 0x04 : 0) | (r.y_offset ? 0x02 : 0) |
                                       (r.x_offset ? 0x01 : 0)));
        if (r.font_id) w.u16(*r.font_id);
        if (r.color) t.version >= 2 ? write_rgba(w, *r.color) : write_rgb(w, *r.color);
        if (r.x_offset) w.s16(*r.x_offset);
        if (r.y_offset) w.s16(*r.y_offset);
        // The text height is written only with a font id, and only after the offsets.
        if (r.font_id) w.u16(r.text_height);
        w.u8(static_cast<std::uint8_t>(r.glyphs.size()));
        for (const auto& g : r.glyphs) {
            w.ub(glyph_bits, g.index);
            w.sb(advance_bits, g.advance);
        }
        // Each record's glyph bits are padded so the next record starts on a byte boundary.
        w.align();
    }
    w.u8(0);
}

void write_edit_text(Writer& w, const DefineEditText& e) {
    // Both flag bytes come before any field, and each optional field appears only when its flag is
    // set, in flag order. The font height follows when either a font id or a font class is
    // present. The variable name is always written, and the initial text comes last.
    w.u16(e.id);
    write_rect(w, e.bounds);
    w.u8(static_cast<std::uint8_t>((e.initial_text ? 0x80 : 0) | (e.word_wrap ? 0x40 : 0) | (e.multiline ? 0x20 : 0) |
                                   (e.password ? 0x10 : 0) | (e.read_only ? 0x08 : 0) | (e.text_color ? 0x04 : 0) |
                                   (e.max_length ? 0x02 : 0) | (e.font_id ? 0x01 : 0)));
    w.u8(static_cast<std::uint8_t>((e.font_class ? 0x80 : 0) | (e.auto_size ? 0x40 : 0) | (e.layout ? 0x20 : 0) |
                                   (e.no_select ? 0x10 : 0) | (e.border ? 0x08 : 0) | (e.was_static ? 0x04 : 0) |
                                   (e.html ? 0x02 : 0) | (e.use_outlines ? 0x01 : 0)));
    if (e.font_id) w.u16(*e.font_id);
    if (e.font_class) w.str(*e.font_class);
    if (e.font_id || e.font_class) w.u16(e.font_height);
    if (e.text_color) write_rgba(w, *e.text_color);
    if (e.max_length) w.u16(*e.max_length);
    if (e.layout) {
        w.u8(e.layout->align);
        w.u16(e.layout->left_margin);
        w.u16(e.layout->right_margin);
        w.u16(e.layout->indent);
        w.s16(e.layout->leading);
    }
    w.str(e.variable_name);
    if (e.initial_text) w.str(*e.initial_text);
}

void write_names(Writer& w, const std::vector<SymbolName>& names) {
    // Writes a u16 count followed by id and name pairs; SymbolClass and ExportAssets share this
    // layout.
    if (names.size() > 0xFFFF) throw WriteError("too many symbol names");
    w.u16(static_cast<std::uint16_t>(names.size()));
    for (const auto& s : names) {
        w.u16(s.id);
        w.str(s.name);
    }
}

// Declared ahead because sprite bodies contain tag lists, so write_body and write_tags call each
// other.
void write_tags(Writer& w, const std::vector<Tag>& tags);

void write_body(Writer& w, const Tag& tag) {
    // Writes a tag's body only, without its header, in the layout chosen by the record type. The
    // closing align pads any trailing bit fields, so the body's byte length is complete before
    // write_tags measures it.
    std::visit(Overload{
                   [&](const ShowFrame&) {},
                   [&](const PlaceObject& p) { write_place(w, p); },
                   [&](const RemoveObject2& r) { w.u16(r.depth); },
                   [&](const DefineShape& s) { write_shape(w, s); },
                   [&](const DefineMorphShape& m) { write_morph(w, m); },
                   [&](const DefineSprite& s) {
                       w.u16(s.id);
                       w.u16(s.frame_count);
                       // A sprite's nested list gets its own End tag through write_tags.
                       write_tags(w, s.tags);
                   },
                   [&](const DefineBitsJPEG2& b) {
                       w.u16(b.id);
                       w.bytes(b.jpeg);
                   },
                   [&](const DefineBitsJPEG3& b) {
                       w.u16(b.id);
                       // The JPEG length tells a reader where the zlib alpha data begins.
                       w.u32(static_cast<std::uint32_t>(b.jpeg.size()));
                       w.bytes(b.jpeg);
                       w.bytes(b.alpha_zlib);
                   },
                   [&](const DefineBitsLossless& b) {
                       w.u16(b.id);
                       w.u8(b.format);
                       w.u16(b.width);
                       w.u16(b.height);
                       // Only format 3 carries a colour table size byte.
                       if (b.format == 3) w.u8(b.color_table_size);
                       w.bytes(b.data_zlib);
                   },
                   [&](const DefineFont3& f) { write_font3(w, f); },
                   [&](const DefineFontName& f) {
                       w.u16(f.font_id);
                       w.str(f.name);
                       w.str(f.copyright);
                   },
                   [&](const DefineFontAlignZones& z) {
                       w.u16(z.font_id);
                       w.bytes(z.data);
                   },
                   [&](const DefineText& t) { write_text(w, t); },
                   [&](const CSMTextSettings& c) {
                       w.u16(c.text_id);
                       // Two bits, three bits and three reserved bits make exactly one byte before
                       // the floats.
                       w.ub(2, c.use_flash_type);
                       w.ub(3, c.grid_fit);
                       w.ub(3, 0);
                       w.f32(c.thickness);
                       w.f32(c.sharpness);
                       w.u8(0);
                   },
                   [&](const DefineEditText& e) { write_edit_text(w, e); },
                   [&](const DefineSound& s) {
                       w.u16(s.id);
                       // The format, rate, size and channel bits fill one byte; the seek count
                       // follows only for MP3.
                       w.ub(4, static_cast<std::uint32_t>(s.format));
                       w.ub(2, s.rate);
                       w.ub(1, s.is_16bit);
                       w.ub(1, s.stereo);
                       w.u32(s.sample_count);
                       if (s.format == SoundFormat::Mp3) w.s16(s.seek_samples);
                       w.bytes(s.data);
                   },
                   [&](const SoundStreamHead2& h) {
                       // Four reserved bits lead the playback byte, and the stream settings fill
                       // the second byte.
                       w.ub(4, 0);
                       w.ub(2, h.playback_rate);
                       w.ub(1, h.playback_16bit);
                       w.ub(1, h.playback_stereo);
                       w.ub(4, static_cast<std::uint32_t>(h.compression));
                       w.ub(2, h.stream_rate);
                       w.ub(1, h.stream_16bit);
                       w.ub(1, h.stream_stereo);
                       w.u16(h.sample_count);
                       if (h.latency_seek) {
                           // A latency seek is accepted only for MP3 compression.
                           if (h.compression != SoundFormat::Mp3) throw WriteError("latency seek is for MP3 streams only");
                           w.s16(*h.latency_seek);
                       }
                   },
                   [&](const SetBackgroundColor& b) { write_rgb(w, b.color); },
                   [&](const FileAttributes& f) { w.u32(f.flags); },
                   [&](const Metadata& m) { w.str(m.xml); },
                   [&](const DefineSceneAndFrameLabelData& d) {
                       // Counts, scene offsets and frame numbers all go through eu32, and each
                       // scene or label is followed by its string.
                       w.eu32(static_cast<std::uint32_t>(d.scenes.size()));
                       for (const auto& s : d.scenes) {
                           w.eu32(s.offset);
                           w.str(s.name);
                       }
                       w.eu32(static_cast<std::uint32_t>(d.frame_labels.size()));
                       for (const auto& l : d.frame_labels) {
                           w.eu32(l.frame);
                           w.str(l.label);
                       }
                   },
                   [&](const SymbolClass& s) { write_names(w, s.symbols); },
                   [&](const ExportAssets& e) { write_names(w, e.assets); },
                   [&](const DoABC& d) {
                       w.u32(d.flags);
                       w.str(d.name);
                       w.bytes(d.abc);
                   },
                   [&](const UnknownTag& u) { w.bytes(u.body); },
               },
               static_cast<const TagVariant&>(tag));
    w.align();
}

// Bitmap and stream-block tags always get the long header, as players expect.
bool always_long(std::uint16_t code) {
    // Any code not listed here gets the short header whenever its body is small enough.
    switch (static_cast<TagCode>(code)) {
        case TagCode::DefineBits:
        case TagCode::DefineBitsJPEG2:
        case TagCode::DefineBitsJPEG3:
        case TagCode::DefineBitsJPEG4:
        case TagCode::DefineBitsLossless:
        case TagCode::DefineBitsLossless2:
        case TagCode::SoundStreamBlock:
            return true;
        default:
            return false;
    }
}

void write_header(Writer& w, std::uint16_t code, std::size_t len) {
    // The short header packs the code into the top 10 bits and the length into the low 6, so codes
    // above 1023 cannot be written. Length 0x3F is the marker for the long form, which adds a u32
    // length. A code 26 tag with a 10-byte body becomes the single u16 0x068A, while one with 63
    // bytes takes the long form.
    if (code > 0x3FF) throw WriteError("tag code " + std::to_string(code) + " exceeds 1023");
    if (len > 0xFFFFFFFFu) throw WriteError("tag body too long");
    if (len < 0x3F && !always_long(code)) {
        w.u16(static_cast<std::uint16_t>(code << 6 | len));
    } else {
        w.u16(static_cast<std::uint16_t>(code << 6 | 0x3F));
        w.u32(static_cast<std::uint32_t>(len));
    }
}

void write_tags(Writer& w, const std::vector<Tag>& tags) {
    // Each body is written into its own Writer first, because the header needs the body's length
    // before the body itself. This serves both the movie's tag list and every sprite's.
    for (const auto& tag : tags) {
        Writer body;
        write_body(body, tag);
        write_header(w, tag.code(), body.out.size());
        w.bytes(body.out);
    }
    // The zero u16 is a header with code 0 and length 0.
    w.u16(0);  // End
}

}  // namespace

std::vector<std::uint8_t> write_tag_body(const Tag& tag) {
    // Returns a single tag's body bytes without a header, in the same layout that full-file
    // writing uses.
    Writer w;
    write_body(w, tag);
    return std::move(w.out);
}

std::vector<std::uint8_t> write(const Movie& movie) {
    // Frame size, rate, count and all tags are written first into a separate body, so the total
    // length is known. That length includes the 8-byte prefix of signature, version and length
    // field, and is always the uncompressed size. With compression, only the part after those 8
    // bytes goes through zlib.
    Writer body;
    write_rect(body, movie.header.frame_size);
    body.u16(movie.header.frame_rate);
    body.u16(movie.header.frame_count);
    write_tags(body, movie.tags);
    const std::size_t length = body.out.size() + 8;
    if (length > 0xFFFFFFFFu) throw WriteError("file too long");
    Writer out;
    // The first signature byte records whether the rest is compressed; the fourth byte is the
    // version.
    out.bytes(std::vector<std::uint8_t>{static_cast<std::uint8_t>(movie.header.compressed ? 'C' : 'F'), 'W', 'S',
                                        movie.header.version});
    out.u32(static_cast<std::uint32_t>(length));
    if (movie.header.compressed) {
        out.bytes(zlib_compress(body.out));
    } else {
        out.bytes(body.out);
    }
    return std::move(out.out);
}

}  // namespace swf
