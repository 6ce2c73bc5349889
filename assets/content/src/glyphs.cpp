/*
 * Turns a font family into metrics and glyph outlines. Fontconfig resolves the family and weight
 * to a file, a Face opens it, and FreeType's outline decomposition drives a Builder through four
 * callbacks. The result is contours of lines and quadratics in kEmSquare units per em, with y
 * pointing down. Each public call opens its own face, and only the fontconfig lookup is
 * serialised.
 */
#include "assets/glyphs.hpp"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_OUTLINE_H
#include FT_SFNT_NAMES_H

#include <cmath>
#include <mutex>
#include <stdexcept>

#include "freetype_face.hpp"

namespace quarnyx::assets {

namespace detail {

// The library is released here on a failed open because a throwing constructor never runs the
// destructor.
Face::Face(const std::string& file, int index) {
    if (FT_Init_FreeType(&lib_)) throw std::runtime_error("FreeType does not start");
    if (FT_New_Face(lib_, file.c_str(), index, &face_)) {
        FT_Done_FreeType(lib_);
        throw std::runtime_error("cannot open font file " + file);
    }
}

Face::~Face() {
    FT_Done_Face(face_);
    FT_Done_FreeType(lib_);
}

// Builds and destroys a fresh fontconfig configuration on every call, holding a mutex throughout.
// The pattern asks for the family, a bold or regular weight, roman slant and a scalable font, and
// substitution fills in the rest before matching.
ResolvedFile resolveFontFile(const std::string& family, bool bold) {
    static std::mutex lock;
    std::lock_guard guard(lock);
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config) throw std::runtime_error("fontconfig does not start");
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    ResolvedFile out;
    if (match) {
        FcChar8* file = nullptr;
        int index = 0;
        if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) out.file = reinterpret_cast<const char*>(file);
        if (FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch) out.index = index;
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    FcConfigDestroy(config);
    // Both no match and a match without a file path end here.
    if (out.file.empty()) throw std::runtime_error("no font found for family \"" + family + "\"");
    return out;
}

}  // namespace detail

namespace {

// Accumulates contours from the decomposition callbacks. pen keeps the last end point because the
// cubic callback is not given its start.
struct Builder {
    double scale = 1;
    std::vector<Contour> contours;
    Point pen;
    double tolerance = 0.25;  // EM-1024 units

    // Flips y so that font coordinates, which grow upward, grow downward like raster rows.
    Point map(const FT_Vector* v) const { return {v->x * scale, -v->y * scale}; }

    // Drops a contour that has no segments. Otherwise it appends a straight segment back to the
    // start when the last point differs, so every kept contour is closed.
    void close() {
        if (contours.empty()) return;
        Contour& c = contours.back();
        if (c.segments.empty()) {
            contours.pop_back();
            return;
        }
        Point end = c.segments.back().to;
        if (end.x != c.start.x || end.y != c.start.y) c.segments.push_back({false, {}, c.start});
    }
    // FreeType signals no contour end, so the previous contour is closed when the next one starts.
    void moveTo(Point p) {
        close();
        contours.push_back({p, {}});
        pen = p;
    }
    void lineTo(Point p) {
        contours.back().segments.push_back({false, {}, p});
        pen = p;
    }
    void quadTo(Point c, Point p) {
        contours.back().segments.push_back({true, c, p});
        pen = p;
    }
    // Splits a cubic until one quadratic per piece stays within the tolerance.
    void cubicTo(Point p0, Point c1, Point c2, Point p3, int depth) {
        // e = p3 - 3c2 + 3c1 - p0. For evenly spaced collinear points 0, 1, 2, 3 it is 3 - 6 + 3 -
        // 0 = 0, so a single quadratic is used.
        double ex = p3.x - 3 * c2.x + 3 * c1.x - p0.x, ey = p3.y - 3 * c2.y + 3 * c1.y - p0.y;
        double err = std::sqrt(3.0) / 36.0 * std::sqrt(ex * ex + ey * ey);
        // The depth cap bounds one cubic at 2^10 = 1024 quadratics.
        if (err <= tolerance || depth >= 10) {
            // The control point is the average of (3c1 - p0)/2 and (3c2 - p3)/2, the two points
            // the end tangents aim at.
            Point q{(3 * (c1.x + c2.x) - p0.x - p3.x) / 4, (3 * (c1.y + c2.y) - p0.y - p3.y) / 4};
            quadTo(q, p3);
            return;
        }
        // Splits at t = 0.5 by repeated midpoints, so m lies on the curve and each half gets its
        // own controls.
        auto mid = [](Point a, Point b) { return Point{(a.x + b.x) / 2, (a.y + b.y) / 2}; };
        Point a = mid(p0, c1), b = mid(c1, c2), c = mid(c2, p3);
        Point d = mid(a, b), e = mid(b, c), m = mid(d, e);
        cubicTo(p0, a, d, m, depth + 1);
        cubicTo(m, e, c, p3, depth + 1);
    }
};

// Each callback returns 0 so that decomposition continues. user is the Builder passed in.
int onMove(const FT_Vector* to, void* user) {
    auto* b = static_cast<Builder*>(user);
    b->moveTo(b->map(to));
    return 0;
}
int onLine(const FT_Vector* to, void* user) {
    auto* b = static_cast<Builder*>(user);
    b->lineTo(b->map(to));
    return 0;
}
int onConic(const FT_Vector* control, const FT_Vector* to, void* user) {
    auto* b = static_cast<Builder*>(user);
    b->quadTo(b->map(control), b->map(to));
    return 0;
}
int onCubic(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    auto* b = static_cast<Builder*>(user);
    b->cubicTo(b->pen, b->map(c1), b->map(c2), b->map(to), 0);
    return 0;
}

// Scales vertical metrics to kEmSquare units and negates the descender into a positive depth. With
// scale 1, ascender 1900, descender -500 and height 2300 give a leading of 0 rather than -100.
FontInfo describe(const std::string& requested, bool bold, const detail::ResolvedFile& file, FT_Face f) {
    FontInfo info;
    info.requestedFamily = requested;
    info.family = f->family_name ? f->family_name : "";
    info.file = file.file;
    info.bold = bold;
    double scale = kEmSquare / f->units_per_EM;
    info.ascent = f->ascender * scale;
    info.descent = -f->descender * scale;
    info.leading = std::max(0.0, f->height * scale - info.ascent - info.descent);
    return info;
}

}  // namespace

FontInfo resolveFont(const std::string& family, bool bold) {
    auto file = detail::resolveFontFile(family, bold);
    detail::Face face(file.file, file.index);
    return describe(family, bold, file, face.get());
}

std::vector<GlyphOutline> outlines(const std::string& family, bool bold, const std::u16string& chars) {
    auto file = detail::resolveFontFile(family, bold);
    detail::Face face(file.file, file.index);
    FT_Face f = face.get();
    // Bitmap-only fonts are rejected because outlines are required.
    if (!FT_IS_SCALABLE(f)) throw std::runtime_error("font has no outlines: " + file.file);
    const double scale = kEmSquare / f->units_per_EM;

    std::vector<GlyphOutline> out;
    // Yields one outline per distinct code unit, in first-seen order. Repeats are found by a
    // linear search.
    for (char16_t ch : chars) {
        bool seen = false;
        for (const auto& g : out) seen = seen || g.code == ch;
        if (seen) continue;

        FT_UInt index = FT_Get_Char_Index(f, ch);
        // Only a missing no-break space falls back to the space glyph; any other missing glyph
        // throws.
        if (index == 0 && ch == u'\u00A0') index = FT_Get_Char_Index(f, u' ');
        if (index == 0)
            throw std::runtime_error("font " + file.file + " has no glyph for U+" + std::to_string(unsigned(ch)));
        // Loads the glyph unscaled and unhinted, so outline and advance arrive in raw font units,
        // and scale maps both uniformly.
        if (FT_Load_Glyph(f, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP))
            throw std::runtime_error("cannot load a glyph of " + file.file);
        if (f->glyph->format != FT_GLYPH_FORMAT_OUTLINE) throw std::runtime_error("glyph is not an outline");

        Builder b;
        b.scale = scale;
        FT_Outline_Funcs funcs{};
        funcs.move_to = onMove;
        funcs.line_to = onLine;
        funcs.conic_to = onConic;
        funcs.cubic_to = onCubic;
        if (FT_Outline_Decompose(&f->glyph->outline, &funcs, &b)) throw std::runtime_error("broken glyph outline");
        // The final contour is followed by no move callback, so it is closed here.
        b.close();

        GlyphOutline g;
        g.code = ch;
        g.contours = std::move(b.contours);
        g.advance = f->glyph->metrics.horiAdvance * scale;
        out.push_back(std::move(g));
    }
    return out;
}

}  // namespace quarnyx::assets
