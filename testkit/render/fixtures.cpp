/*
 * Builds in-memory SWF definitions and runtime characters for rendering tests, including outlines,
 * fill styles, shapes, morph shapes, JPEG and lossless bitmaps, fonts traced from system font
 * files, and static text. Pixel values become twips (20 per pixel) through tw. A Pen then turns
 * absolute twip points into SWF's relative edge records. polygon, circle and comb produce record
 * lists that shapeCharacter, the morph builders and the glyph builders wrap. placeShape and
 * placeClip add display objects to a Player's stage. staticText reads glyph codes and layout
 * advances from a font definition such as the one embeddedFont builds.
 */
#include "fixtures.hpp"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <turbojpeg.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>

#include "flash/display/stage.hpp"
#include "swf/swf.hpp"

namespace render_fixtures {

namespace {

// Rounds to the nearest twip, so 1.26 px gives 25.2 and then 25.
std::int32_t tw(double px) { return static_cast<std::int32_t>(std::lround(px * 20)); }

// Emits edges between absolute twip positions, tracking the pen.
struct Pen {
    // Records are appended to this referenced vector, so the Pen must not outlive it.
    std::vector<swf::ShapeRecord>& out;
    // Last absolute pen position; every edge is stored relative to it.
    std::int32_t x = 0, y = 0;
    // The move is absolute, unlike edges, and a style is only written when one is given, so later
    // contours can move without restating styles.
    void move(std::int32_t nx, std::int32_t ny, std::optional<std::uint16_t> fill1 = {},
              std::optional<std::uint16_t> line = {}) {
        auto& sc = std::get<swf::StyleChange>(out.emplace_back(std::in_place_type<swf::StyleChange>));
        sc.move_to = swf::StyleChange::Point{nx, ny};
        if (fill1) sc.fill1 = *fill1;
        if (line) sc.line = *line;
        x = nx;
        y = ny;
    }
    void line(std::int32_t nx, std::int32_t ny) {
        // A zero-length step adds no record, so closing a contour that already ends at its start
        // point emits nothing.
        if (nx == x && ny == y) return;
        out.push_back(swf::StraightEdge{nx - x, ny - y});
        x = nx;
        y = ny;
    }
    void curve(std::int32_t cx, std::int32_t cy, std::int32_t nx, std::int32_t ny) {
        // The control delta is taken from the pen and the anchor delta from the control, so pen
        // (0,0), control (10,5), anchor (20,0) gives {10,5,10,-5}.
        out.push_back(swf::CurvedEdge{cx - x, cy - y, nx - cx, ny - cy});
        x = nx;
        y = ny;
    }
};

}  // namespace

// Takes 0xRRGGBB and ignores bits above 24, so 0x336699 gives {0x33,0x66,0x99,a}.
swf::Rgba rgb(std::uint32_t c, std::uint8_t a) {
    return {std::uint8_t(c >> 16), std::uint8_t(c >> 8), std::uint8_t(c), a};
}

// The first vertex opens the contour with fill1 = 1 and the given line style, and the last step
// returns to it. px must not be empty.
std::vector<swf::ShapeRecord> polygon(const std::vector<std::pair<double, double>>& px, std::uint16_t line) {
    std::vector<swf::ShapeRecord> r;
    Pen p{r};
    p.move(tw(px[0].first), tw(px[0].second), 1, line);
    for (std::size_t i = 1; i < px.size(); ++i) p.line(tw(px[i].first), tw(px[i].second));
    p.line(tw(px[0].first), tw(px[0].second));
    return r;
}

// Gives a zigzag of teeth apexes at y = 0 over a band whose bottom edge runs from y = h to y = h +
// 10. For example, teeth 2, w 20, h 10 gives (0,10),(5,0),(10,10),(15,0),(20,10),(20,20),(0,20),
// and polygon then closes back to (0,10). With zero teeth only the last three points remain.
std::vector<std::pair<double, double>> comb(int teeth, double w, double h) {
    std::vector<std::pair<double, double>> px;
    for (int i = 0; i < teeth; ++i) {
        const double x = w * i / teeth;
        px.push_back({x, h});
        px.push_back({x + w / teeth / 2, 0});
    }
    px.push_back({w, h});
    px.push_back({w, h + 10});
    px.push_back({0, h + 10});
    return px;
}

// Builds eight quadratic arcs of 45° each, starting at angle 0. Each control sits at the
// mid-angle, pushed out by 1/cos(22.5°) ≈ 1.0824, which puts it where the tangents at the arc's
// two ends meet. It uses fill 1 and no line style.
std::vector<swf::ShapeRecord> circle(double cx, double cy, double r) {
    std::vector<swf::ShapeRecord> out;
    Pen p{out};
    p.move(tw(cx + r), tw(cy), 1);
    const double k = 1 / std::cos(std::numbers::pi / 8);
    for (int i = 0; i < 8; ++i) {
        const double a1 = (i + 1) * std::numbers::pi / 4, am = (i + 0.5) * std::numbers::pi / 4;
        p.curve(tw(cx + r * k * std::cos(am)), tw(cy + r * k * std::sin(am)), tw(cx + r * std::cos(a1)),
                tw(cy + r * std::sin(a1)));
    }
    // Rounding can leave the last anchor a twip off the start, and this line closes that gap. When
    // nothing is off, Pen::line skips it.
    p.line(tw(cx + r), tw(cy));
    return out;
}

// Only the colour is set. The fill type keeps FillStyle's default.
swf::FillStyle solid(std::uint32_t c, std::uint8_t a) {
    swf::FillStyle f;
    f.color = rgb(c, a);
    return f;
}

// The SWF gradient square spans ±16384 units. Scaling by radius × 20 / 16384 therefore puts the
// outer stop at radius pixels, so 63.4 px gives 16384 × 0.0774 ≈ 1268 twips.
swf::FillStyle radial(std::uint32_t inner, std::uint32_t outer, double radius, double cx, double cy) {
    swf::FillStyle f;
    f.type = swf::FillType::RadialGradient;
    f.matrix = swf::Matrix::scale(radius * 20 / 16384, radius * 20 / 16384, tw(cx), tw(cy));
    f.gradient.records = {{0, rgb(inner)}, {255, rgb(outer)}};
    return f;
}

// The 32768-unit gradient width is scaled to x1 − x0 pixels and centred on their midpoint, so the
// left colour lands at x0 and the right colour at x1. The gradient varies only along x.
swf::FillStyle linear(std::uint32_t left, std::uint32_t right, double x0, double x1) {
    swf::FillStyle f;
    f.type = swf::FillType::LinearGradient;
    f.matrix = swf::Matrix::scale((x1 - x0) * 20 / 32768, 1, tw((x0 + x1) / 2), 0);
    f.gradient.records = {{0, rgb(left)}, {255, rgb(right)}};
    return f;
}

// A scale of 20 × scale maps one bitmap pixel onto scale stage pixels, with the bitmap origin at
// (tx, ty).
swf::FillStyle bitmapFill(swf::FillType type, std::uint16_t id, double scale, double tx, double ty) {
    swf::FillStyle f;
    f.type = type;
    f.bitmap_id = id;
    f.matrix = swf::Matrix::scale(20 * scale, 20 * scale, tw(tx), tw(ty));
    return f;
}

// Wraps the records in a version-4 DefineShape and computes its bounds from them.
std::shared_ptr<const runtime::ShapeCharacter> shapeCharacter(swf::ShapeStyles styles,
                                                              std::vector<swf::ShapeRecord> records, int id) {
    auto def = std::make_shared<swf::DefineShape>();
    def->version = 4;
    def->id = static_cast<std::uint16_t>(id);
    def->styles = std::move(styles);
    def->records = std::move(records);
    // Bounds of every point the outline passes through, control points included.
    std::int32_t x = 0, y = 0, pad = 0;
    // Strokes reach half their width past the outline, so the widest line pads every point.
    for (const auto& l : def->styles.lines) pad = std::max<std::int32_t>(pad, l.width / 2);
    // Starts inverted so that any point taken narrows it. If no point is taken, x_min stays above
    // x_max.
    swf::Rect b{INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN};
    auto take = [&](std::int32_t px, std::int32_t py) {
        b.x_min = std::min(b.x_min, px - pad);
        b.x_max = std::max(b.x_max, px + pad);
        b.y_min = std::min(b.y_min, py - pad);
        b.y_max = std::max(b.y_max, py + pad);
    };
    for (const auto& r : def->records) {
        if (auto* sc = std::get_if<swf::StyleChange>(&r)) {
            // A style change without a move leaves the pen where it is.
            if (sc->move_to) x = sc->move_to->x, y = sc->move_to->y, take(x, y);
        } else if (auto* se = std::get_if<swf::StraightEdge>(&r)) {
            x += se->dx, y += se->dy, take(x, y);
        } else if (auto* ce = std::get_if<swf::CurvedEdge>(&r)) {
            x += ce->control_dx, y += ce->control_dy, take(x, y);
            x += ce->anchor_dx, y += ce->anchor_dy, take(x, y);
        }
    }
    // Bounds stay unset when the records hold no point.
    if (b.x_min <= b.x_max) def->bounds = b;
    return std::make_shared<runtime::ShapeCharacter>(id, def, nullptr);
}

// The rectangle spans about 110 × 63 px around the origin, with its left edge at −54.95. It has a
// 1 px white outline and a radial fill that fades from color to black over 63.4 px, under
// character id 10.
std::shared_ptr<const runtime::ShapeCharacter> panel(std::uint32_t color) {
    swf::ShapeStyles s;
    s.fills.push_back(radial(color, 0x000000, 63.4));
    swf::LineStyle l;
    l.width = 20;
    l.color = rgb(0xFFFFFF);
    s.lines.push_back(l);
    return shapeCharacter(s, polygon({{-54.95, -31.5}, {55, -31.5}, {55, 31.5}, {-54.95, 31.5}}, 1), 10);
}

// A circle of radius 14.75 px at the origin, filled with a green-to-black radial of the same
// radius and drawn without outline, under id 11.
std::shared_ptr<const runtime::ShapeCharacter> disc() {
    swf::ShapeStyles s;
    s.fills.push_back(radial(0x00FF00, 0x000000, 14.75));
    return shapeCharacter(s, circle(0, 0, 14.75), 11);
}

// The rectangle matches the bitmap's size times scale, so one fill repeat or clip covers it
// exactly. Its id is 12.
std::shared_ptr<const runtime::ShapeCharacter> pictureRect(swf::FillType type, std::uint16_t bitmapId, int w, int h,
                                                           double scale) {
    swf::ShapeStyles s;
    s.fills.push_back(bitmapFill(type, bitmapId, scale));
    return shapeCharacter(s, polygon({{0, 0}, {w * scale, 0}, {w * scale, h * scale}, {0, h * scale}}), 12);
}

// Each 0xRRGGBB value becomes three bytes, and the top byte is dropped. px must hold w × h values.
std::vector<std::uint8_t> encodeJpeg(int w, int h, const std::vector<std::uint32_t>& px, int quality) {
    std::vector<std::uint8_t> rgbBytes;
    for (std::uint32_t p : px) {
        rgbBytes.push_back(std::uint8_t(p >> 16));
        rgbBytes.push_back(std::uint8_t(p >> 8));
        rgbBytes.push_back(std::uint8_t(p));
    }
    tjhandle tj = tjInitCompress();
    unsigned char* buf = nullptr;
    unsigned long size = 0;
    // A pitch of 0 means tightly packed rows. 4:4:4 sampling keeps full chroma resolution, so
    // colour edges are not smeared across pixels.
    tjCompress2(tj, rgbBytes.data(), w, 0, h, TJPF_RGB, &buf, &size, TJSAMP_444, quality, 0);
    // The bytes are copied out before tjFree releases TurboJPEG's own buffer.
    std::vector<std::uint8_t> out(buf, buf + size);
    tjFree(buf);
    tjDestroy(tj);
    return out;
}

flash::Ref<flash::display::Shape> placeShape(runtime::Player& p, std::shared_ptr<const runtime::Character> ch, double x,
                                             double y, double scale) {
    // Position and uniform scale are set before the shape joins the stage. The returned reference
    // lets tests change it afterwards.
    auto s = flash::make<flash::display::Shape>(std::move(ch));
    s->setX(x);
    s->setY(y);
    s->setScaleX(scale);
    s->setScaleY(scale);
    p.stage().addChild(s);
    return s;
}

flash::Ref<flash::display::MovieClip> placeClip(runtime::Player& p, const std::string& name, double x, double y) {
    // Creates a named clip at (x, y) on the stage.
    auto c = flash::make<flash::display::MovieClip>(name);
    c->setX(x);
    c->setY(y);
    p.stage().addChild(c);
    return c;
}

std::shared_ptr<const runtime::BitmapCharacter> bitmapCharacter(int id, int w, int h,
                                                                runtime::BitmapCharacter::Source source) {
    auto b = std::make_shared<runtime::BitmapCharacter>();
    b->id = id;
    b->width = w;
    b->height = h;
    b->source = std::move(source);
    return b;
}

std::shared_ptr<const runtime::BitmapCharacter> jpegBitmap(int id, int w, int h, std::uint32_t color) {
    auto rec = std::make_shared<swf::DefineBitsJPEG2>();
    rec->id = static_cast<std::uint16_t>(id);
    // The pixel count is widened to size_t before multiplying, so w × h cannot overflow int.
    rec->jpeg = encodeJpeg(w, h, std::vector<std::uint32_t>(static_cast<std::size_t>(w) * h, color));
    return bitmapCharacter(id, w, h, std::shared_ptr<const swf::DefineBitsJPEG2>(rec));
}

std::shared_ptr<const runtime::BitmapCharacter> jpegAlphaBitmap(int id, int w, int h, std::uint32_t color,
                                                                const std::vector<std::uint8_t>& alpha) {
    auto rec = std::make_shared<swf::DefineBitsJPEG3>();
    rec->id = static_cast<std::uint16_t>(id);
    // The colour is stored premultiplied by the alpha.
    std::vector<std::uint32_t> px(static_cast<std::size_t>(w) * h);
    for (std::size_t i = 0; i < px.size(); ++i) {
        // Pixels past the end of alpha count as opaque for the colour.
        const std::uint32_t a = i < alpha.size() ? alpha[i] : 255;
        // Rounds to nearest: c = 255 with a = 128 gives (32640 + 127) / 255 = 128.
        auto pm = [a](std::uint32_t c) { return (c * a + 127) / 255; };
        px[i] = pm(color >> 16 & 0xFF) << 16 | pm(color >> 8 & 0xFF) << 8 | pm(color & 0xFF);
    }
    rec->jpeg = encodeJpeg(w, h, px);
    // The alpha plane is compressed as given, beside the colour JPEG.
    rec->alpha_zlib = swf::zlib_compress(alpha);
    return bitmapCharacter(id, w, h, std::shared_ptr<const swf::DefineBitsJPEG3>(rec));
}

std::shared_ptr<const runtime::BitmapCharacter> losslessBitmap(int id, int w, int h,
                                                               const std::vector<std::uint32_t>& argb) {
    auto rec = std::make_shared<swf::DefineBitsLossless>();
    // Version 2 with format 5 holds 32-bit pixels, written here as A, R, G, B bytes per pixel in
    // that order. argb must hold w × h values.
    rec->version = 2;
    rec->id = static_cast<std::uint16_t>(id);
    rec->format = 5;
    rec->width = static_cast<std::uint16_t>(w);
    rec->height = static_cast<std::uint16_t>(h);
    std::vector<std::uint8_t> raw;
    for (std::uint32_t p : argb)
        for (int s : {24, 16, 8, 0}) raw.push_back(std::uint8_t(p >> s));
    rec->data_zlib = swf::zlib_compress(raw);
    return bitmapCharacter(id, w, h, std::shared_ptr<const swf::DefineBitsLossless>(rec));
}

std::shared_ptr<const runtime::MorphShapeCharacter> squareMorph(double from, double to, std::uint32_t c0,
                                                                 std::uint32_t c1) {
    // Morphs from a from-sized square to a to-sized square at the origin, with the colour going
    // from c0 to c1, under id 20.
    auto def = std::make_shared<swf::DefineMorphShape>();
    def->id = 20;
    swf::MorphFillStyle f;
    f.start_color = rgb(c0);
    f.end_color = rgb(c1);
    def->fills.push_back(f);
    def->start_records = polygon({{0, 0}, {from, 0}, {from, from}, {0, from}});
    def->end_records = polygon({{0, 0}, {to, 0}, {to, to}, {0, to}});
    // The end outline carries no styles.
    auto& sc = std::get<swf::StyleChange>(def->end_records[0]);
    sc.fill1.reset();
    sc.line.reset();
    // Bounds are in twips, matching each square exactly because it has no stroke.
    def->start_bounds = {0, tw(from), 0, tw(from)};
    def->end_bounds = {0, tw(to), 0, tw(to)};
    return std::make_shared<runtime::MorphShapeCharacter>(20, def, nullptr);
}

std::shared_ptr<const runtime::MorphShapeCharacter> combMorph(int teeth, std::pair<double, double> from,
                                                               std::pair<double, double> to, swf::Rect bounds) {
    // Both outlines use the same number of teeth, so their points pair up one to one. The fill
    // goes from blue to magenta under id 7, and the caller's bounds serve both states.
    auto def = std::make_shared<swf::DefineMorphShape>();
    def->id = 7;
    swf::MorphFillStyle f;
    f.start_color = rgb(0x0000FF);
    f.end_color = rgb(0xFF00FF);
    def->fills.push_back(f);
    def->start_records = polygon(comb(teeth, from.first, from.second));
    def->end_records = polygon(comb(teeth, to.first, to.second));
    // The end outline carries no styles.
    auto& sc = std::get<swf::StyleChange>(def->end_records[0]);
    sc.fill1.reset();
    sc.line.reset();
    def->start_bounds = def->end_bounds = bounds;
    return std::make_shared<runtime::MorphShapeCharacter>(7, def, nullptr);
}

std::shared_ptr<const runtime::StaticTextCharacter> combGlyphText(render::Renderer& r, int teeth, double glyphW,
                                                                  double glyphH, int lineStep, int advance,
                                                                  swf::Rect bounds) {
    // Font 5 has a single glyph for 'A', a comb shape scaled to glyph units through tw. The font
    // is added to the renderer so that text 6 can resolve it.
    auto fontDef = std::make_shared<swf::DefineFont3>();
    fontDef->id = 5;
    swf::Glyph g;
    g.code = u'A';
    g.records = polygon(comb(teeth, glyphW, glyphH));
    fontDef->glyphs.push_back(g);
    auto font = std::make_shared<runtime::FontCharacter>();
    font->id = 5;
    font->def = fontDef;
    r.addFont(font);
    auto text = std::make_shared<swf::DefineText>();
    text->id = 6;
    // Four lines of 255 copies of glyph 0, each 400 twips high and advance twips apart. Baselines
    // start at 400 and step by lineStep.
    for (int line = 0; line < 4; ++line) {
        swf::TextRecord rec;
        rec.font_id = 5;
        rec.text_height = 400;
        rec.color = rgb(0x00FF00);
        rec.x_offset = 0;
        rec.y_offset = static_cast<std::int16_t>(400 + line * lineStep);
        rec.glyphs.assign(255, swf::GlyphEntry{0, advance});
        text->records.push_back(rec);
    }
    text->bounds = bounds;
    return std::make_shared<runtime::StaticTextCharacter>(6, text, nullptr);
}

namespace {

// Collects one glyph's outline as shape records.
struct Outline {
    std::vector<swf::ShapeRecord> records;
    Pen pen{records};
    double scale = 1;
    // Stays true until the first contour opens, so close does nothing before then.
    bool first = true;
    // Start of the current contour, where close returns to.
    std::int32_t sx = 0, sy = 0;
    // scale turns font units into the glyph's EM units.
    std::int32_t X(const FT_Vector* v) const { return static_cast<std::int32_t>(std::lround(v->x * scale)); }
    // Negated because FreeType's y axis points up and SWF's points down.
    std::int32_t Y(const FT_Vector* v) const { return static_cast<std::int32_t>(std::lround(-v->y * scale)); }
    void close() {
        if (!first) pen.line(sx, sy);
    }
};

// Closes the previous contour before starting the next. Only the first move sets fill 1, and the
// later contours inherit it. Returning 0 lets the decomposition go on.
int moveTo(const FT_Vector* to, void* u) {
    auto* o = static_cast<Outline*>(u);
    o->close();
    o->sx = o->X(to);
    o->sy = o->Y(to);
    if (o->first) o->pen.move(o->sx, o->sy, 1);
    else o->pen.move(o->sx, o->sy);
    o->first = false;
    return 0;
}
int lineTo(const FT_Vector* to, void* u) {
    auto* o = static_cast<Outline*>(u);
    o->pen.line(o->X(to), o->Y(to));
    return 0;
}
// FreeType conics are quadratic Béziers, so they map straight onto one curved edge.
int conicTo(const FT_Vector* c, const FT_Vector* to, void* u) {
    auto* o = static_cast<Outline*>(u);
    o->pen.curve(o->X(c), o->Y(c), o->X(to), o->Y(to));
    return 0;
}
int cubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* u) {
    // Halve the cubic, then stand one quadratic in for each half.
    auto* o = static_cast<Outline*>(u);
    struct P {
        double x, y;
    };
    auto mid = [](P a, P b) { return P{(a.x + b.x) / 2, (a.y + b.y) / 2}; };
    // p0 is the current pen point, which is the cubic's start.
    const P p0{double(o->pen.x), double(o->pen.y)}, p1{double(o->X(c1)), double(o->Y(c1))},
        p2{double(o->X(c2)), double(o->Y(c2))}, p3{double(o->X(to)), double(o->Y(to))};
    // Splits the cubic at t = 0.5 by repeated midpoints, and m is the point on the curve there.
    const P a = mid(p0, p1), b = mid(p1, p2), c = mid(p2, p3), ab = mid(a, b), bc = mid(b, c), m = mid(ab, bc);
    auto quad = [&](P q0, P q1, P q2, P q3) {
        // Each quadratic's control is (3(q1 + q2) − q0 − q3) / 4. On a straight half with x values
        // 0, 1, 2, 3 this gives (9 − 3) / 4 = 1.5, the segment's midpoint.
        const double cx = (3 * (q1.x + q2.x) - q0.x - q3.x) / 4, cy = (3 * (q1.y + q2.y) - q0.y - q3.y) / 4;
        o->pen.curve(static_cast<std::int32_t>(std::lround(cx)), static_cast<std::int32_t>(std::lround(cy)),
                     static_cast<std::int32_t>(std::lround(q3.x)), static_cast<std::int32_t>(std::lround(q3.y)));
    };
    quad(p0, a, ab, m);
    quad(m, bc, c, p3);
    return 0;
}

std::string fontFile(const std::string& family) {
    // Returns the path of fontconfig's best match for the family name after config and default
    // substitutions, or an empty string when none is found.
    FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>(family.c_str()));
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult res;
    FcPattern* m = FcFontMatch(nullptr, pat, &res);
    FcPatternDestroy(pat);
    std::string file;
    FcChar8* f = nullptr;
    // The path is copied before m is destroyed, because f points into m.
    if (m && FcPatternGetString(m, FC_FILE, 0, &f) == FcResultMatch) file = reinterpret_cast<const char*>(f);
    if (m) FcPatternDestroy(m);
    return file;
}

}  // namespace

// Returns null if no font file is found, FreeType cannot start, or the face fails to open. In each
// of those cases the resources opened so far are released.
std::shared_ptr<const runtime::FontCharacter> embeddedFont(int id, const std::string& family,
                                                           const std::u16string& chars) {
    const std::string file = fontFile(family);
    if (file.empty()) return nullptr;
    FT_Library ft;
    if (FT_Init_FreeType(&ft)) return nullptr;
    FT_Face face;
    if (FT_New_Face(ft, file.c_str(), 0, &face)) {
        FT_Done_FreeType(ft);
        return nullptr;
    }
    auto def = std::make_shared<swf::DefineFont3>();
    def->id = static_cast<std::uint16_t>(id);
    def->name = family;
    swf::FontLayout layout;
    // Glyph coordinates become 20480 units per EM, so a 2048-unit font gives a scale of 10.
    const double scale = 20480.0 / face->units_per_EM;
    for (char16_t c : chars) {
        swf::Glyph g;
        g.code = c;
        // NO_SCALE keeps coordinates in raw font units for scale to convert. A character that
        // fails to load keeps an empty outline and a zero advance.
        if (FT_Load_Char(face, c, FT_LOAD_NO_SCALE) == 0) {
            Outline o;
            o.scale = scale;
            // Zero shift and delta pass the points through unchanged.
            FT_Outline_Funcs funcs{&moveTo, &lineTo, &conicTo, &cubicTo, 0, 0};
            FT_Outline_Decompose(&face->glyph->outline, &funcs, &o);
            // Decomposition only closes a contour when the next one starts, so the last contour is
            // closed here.
            o.close();
            g.records = std::move(o.records);
            // Dividing by 20 gives advances in 1/1024 EM. For example, 1229 units at scale 10
            // gives 12290 / 20 = 614.5, which rounds to 615.
            layout.advances.push_back(static_cast<std::int16_t>(std::lround(face->glyph->advance.x * scale / 20)));
        } else {
            layout.advances.push_back(0);
        }
        def->glyphs.push_back(std::move(g));
    }
    def->layout = layout;
    FT_Done_Face(face);
    FT_Done_FreeType(ft);
    auto f = std::make_shared<runtime::FontCharacter>();
    f->id = id;
    f->def = def;
    f->name = family;
    return f;
}

std::shared_ptr<const runtime::StaticTextCharacter> staticText(const runtime::FontCharacter& font,
                                                               const std::u16string& text, double heightPx,
                                                               std::uint32_t color, double baselinePx) {
    auto def = std::make_shared<swf::DefineText>();
    // The text record depends on font having a layout, as embeddedFont sets. Each character takes
    // the index of the first glyph with its code.
    def->id = 30;
    swf::TextRecord r;
    r.font_id = static_cast<std::uint16_t>(font.id);
    r.text_height = static_cast<std::uint16_t>(tw(heightPx));
    r.color = rgb(color);
    r.x_offset = 0;
    r.y_offset = static_cast<std::int16_t>(tw(baselinePx));
    double width = 0;
    for (char16_t c : text) {
        std::uint32_t index = 0;
        while (index < font.def->glyphs.size() && font.def->glyphs[index].code != c) ++index;
        // Layout advances are in 1/1024 of the EM; the text's advances are twips.
        const double adv = font.def->layout->advances[index] * 20.0 / 1024 * heightPx;
        // For example, 615 at 20 px gives 615 × 20 / 1024 × 20 ≈ 240.2 twips. The glyph stores
        // 240, while width keeps the unrounded sum.
        r.glyphs.push_back({index, static_cast<std::int32_t>(std::lround(adv))});
        width += adv;
    }
    def->records.push_back(r);
    // The bounds run from 0 to the summed width and reach a quarter of the text height below the
    // baseline, all in twips.
    def->bounds = {0, static_cast<std::int32_t>(width), 0, tw(baselinePx + heightPx / 4)};
    return std::make_shared<runtime::StaticTextCharacter>(30, def, nullptr);
}

}  // namespace render_fixtures
