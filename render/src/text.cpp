// Device fonts: fontconfig picks the face, cairo's FreeType backend draws it.
#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <tuple>

#include "canvas.hpp"
#include "render/text.hpp"

namespace render::detail {

namespace {

// Process-wide cache of font faces, keyed by family, bold and italic. The map owns one reference
// to each face and releases them all at destruction. Callers of fontFace borrow the pointer and
// must not destroy it. The mutex guards every lookup and insertion.
struct FaceCache {
    std::mutex m;
    std::map<std::tuple<std::string, bool, bool>, cairo_font_face_t*> faces;
    ~FaceCache() {
        for (auto& [k, f] : faces) cairo_font_face_destroy(f);
    }
};

FaceCache& faceCache() {
    // A function-local static is built on first use and destroyed at program exit, which releases
    // every cached face.
    static FaceCache c;
    return c;
}

// Returns a new face reference that the caller owns. Fontconfig picks the installed face closest
// to the request. If nothing matches, or cairo cannot build a face from the match, cairo's toy
// face with the same family, slant and weight is used instead, so a face is always returned.
cairo_font_face_t* matchFace(const std::string& family, bool bold, bool italic) {
    FcPattern* pat = FcPatternCreate();
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pat, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    // The config and default substitutions fill in the pattern's unset properties before matching,
    // as fontconfig requires.
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pat, &result);
    FcPatternDestroy(pat);
    cairo_font_face_t* face = nullptr;
    if (match) {
        face = cairo_ft_font_face_create_for_pattern(match);
        // cairo keeps its own reference to the matched pattern, so it can be released here.
        FcPatternDestroy(match);
    }
    if (!face || cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS) {
        if (face) cairo_font_face_destroy(face);
        face = cairo_toy_font_face_create(family.c_str(), italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                                          bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    }
    return face;
}

// A scaled font at `size` px with no device transform: for measuring.
cairo_scaled_font_t* measuringFont(cairo_font_face_t* face, double size) {
    // The identity device matrix and unhinted metrics make advances unrounded and independent of
    // any device scale, so measurements match at every zoom.
    cairo_matrix_t fm, ctm;
    cairo_matrix_init_scale(&fm, size, size);
    cairo_matrix_init_identity(&ctm);
    cairo_font_options_t* opt = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(opt, CAIRO_HINT_METRICS_OFF);
    cairo_scaled_font_t* f = cairo_scaled_font_create(face, &fm, &ctm, opt);
    cairo_font_options_destroy(opt);
    return f;
}

double advance(cairo_scaled_font_t* f, const std::string& s) {
    // An empty string measures 0 without asking cairo.
    if (s.empty()) return 0;
    cairo_text_extents_t e;
    cairo_scaled_font_text_extents(f, s.c_str(), &e);
    // The advance is the pen movement across the whole string, not its ink width.
    return e.x_advance;
}

}  // namespace

cairo_font_face_t* fontFace(const flash::text::TextFormatFields& f) {
    // Missing fields fall back to the same defaults used as the key, so an unset field and an
    // explicit default share one cache entry.
    auto key = std::make_tuple(f.font.value_or("Times New Roman"), f.bold.value_or(false), f.italic.value_or(false));
    FaceCache& c = faceCache();
    // The lock is held across matchFace, so two threads asking for the same new key never build it
    // twice.
    std::lock_guard lock(c.m);
    auto it = c.faces.find(key);
    if (it != c.faces.end()) return it->second;
    cairo_font_face_t* face = matchFace(std::get<0>(key), std::get<1>(key), std::get<2>(key));
    c.faces.emplace(key, face);
    return face;
}

// lineHeight adds leading below each line. Height leaves out the leading after the last line. For
// example, ascent 10, descent 3, leading 2 and three lines give a lineHeight of 15 and a height of
// 45 - 2 = 43.
TextLayout layoutText(const std::string& text, const flash::text::TextFormatFields& f, double wrapWidth) {
    TextLayout out;
    const double size = f.size.value_or(12);
    cairo_scaled_font_t* font = measuringFont(fontFace(f), size);
    cairo_font_extents_t fe;
    cairo_scaled_font_extents(font, &fe);
    out.ascent = fe.ascent;
    out.descent = fe.descent;
    out.lineHeight = fe.ascent + fe.descent + f.leading.value_or(0);

    // Hard breaks first (\r, \n or \r\n), then words onto lines no wider than wrapWidth.
    std::vector<std::string> paragraphs(1);
    // "a\r\nb" gives ["a","b"], and "a\n\nb" gives ["a","","b"]. A trailing break adds an empty
    // last paragraph, and empty text gives one empty paragraph.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            paragraphs.emplace_back();
        } else {
            paragraphs.back() += text[i];
        }
    }
    for (const std::string& para : paragraphs) {
        // A zero or negative wrap width means no wrapping: one line per paragraph.
        if (wrapWidth <= 0) {
            out.lines.push_back({para, advance(font, para)});
            continue;
        }
        std::string line;
        std::size_t i = 0;
        bool any = false;
        // Using <= lets the text after the last space be taken as a word. For "ab cd" where only
        // "ab" fits: "ab" starts the line, "ab cd" is too wide, so "ab" is pushed and the line
        // becomes "cd". At i = 6 the loop ends and "cd" is pushed below.
        while (i <= para.size()) {
            std::size_t j = para.find(' ', i);
            if (j == std::string::npos) j = para.size();
            const std::string word = para.substr(i, j - i);
            const std::string candidate = line.empty() ? word : line + " " + word;
            // A line is only broken when it already holds something. A word wider than wrapWidth
            // therefore sits alone on an overlong line rather than being split.
            if (!line.empty() && advance(font, candidate) > wrapWidth) {
                out.lines.push_back({line, advance(font, line)});
                line = word;
            } else {
                line = candidate;
            }
            any = true;
            i = j + 1;
        }
        // Flushes the last line. For an empty paragraph this is an empty line, so blank lines keep
        // their height.
        if (any || para.empty()) out.lines.push_back({line, advance(font, line)});
    }
    cairo_scaled_font_destroy(font);
    for (const auto& l : out.lines) out.width = std::max(out.width, l.width);
    out.height = out.lines.empty() ? 0 : out.lineHeight * static_cast<double>(out.lines.size()) - f.leading.value_or(0);
    return out;
}

flash::text::TextFormatFields TextLook::format() const {
    flash::text::TextFormatFields f;
    f.font = font;
    f.size = size;
    f.bold = bold;
    f.italic = italic;
    f.leading = leading;
    f.align = align;
    f.color = color;
    return f;
}

void Canvas::drawStaticText(const runtime::StaticTextCharacter& t, const cairo_matrix_t& m, const ColorTransform& ct) {
    cairo_matrix_t px;  // twips to pixels
    cairo_matrix_init_scale(&px, 1 / 20.0, 1 / 20.0);
    // Record coordinates are in twips. Glyph space maps through the text's own matrix, then to
    // pixels, then through m.
    const cairo_matrix_t textToDevice = then(then(toCairo(t.def->matrix), px), m);
    const runtime::FontCharacter* font = nullptr;
    double height = 0, x = 0, y = 0;
    swf::Rgba color{0, 0, 0, 255};
    double clip[4];
    cairo_identity_matrix(cr);
    // The clip bounds are read in device space, hence the identity matrix just before, for the
    // glyph cost estimate.
    cairo_clip_extents(cr, &clip[0], &clip[1], &clip[2], &clip[3]);
    for (const auto& rec : t.def->records) {
        // Font, height, colour and offsets carry over from earlier records until a record sets
        // them again.
        if (rec.font_id) {
            font = caches.fontChar(t.library, *rec.font_id);
            height = rec.text_height;
        }
        if (rec.color) color = *rec.color;
        if (rec.x_offset) x = *rec.x_offset;
        if (rec.y_offset) y = *rec.y_offset;
        if (!font) {
            // Without a font the glyphs are skipped, but their advances still move the pen so
            // later records stay aligned.
            for (const auto& g : rec.glyphs) x += g.advance;
            continue;
        }
        cairo_new_path(cr);
        for (const auto& g : rec.glyphs) {
            // Each glyph is appended under its own matrix, so all of a record's glyphs form one
            // path, filled once in a single colour. A glyph the work budget cannot afford is left
            // out, but the pen still advances past it.
            if (const Caches::Glyph glyph = caches.glyph(*font, g.index); glyph.path && glyph.path->num_data > 0) {
                cairo_matrix_t gm;
                cairo_matrix_init(&gm, height / 20480, 0, 0, height / 20480, x, y);
                const cairo_matrix_t dev = then(gm, textToDevice);
                if (caches.work.afford(glyph.cost->work(dev, clip))) {
                    cairo_set_matrix(cr, &dev);
                    cairo_append_path(cr, glyph.path);
                }
            }
            x += g.advance;
        }
        if (masking) cairo_set_source_rgb(cr, 0, 0, 0);
        else setColor(transformColor(color, ct));
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        cairo_fill(cr);
    }
}

// The box spans [0, w] x [0, h] in m's user space. The text sits inside a 2-unit gutter on each
// side.
void Canvas::drawText(const TextLook& f, const cairo_matrix_t& m, const ColorTransform& ct) {
    const double w = f.width, h = f.height;
    cairo_set_matrix(cr, &m);
    if (f.background && !masking) {
        cairo_rectangle(cr, 0, 0, w, h);
        setColor(transformColor(f.backgroundColor, 1, ct));
        cairo_fill(cr);
    }
    if (f.border && !masking) {
        cairo_rectangle(cr, 0, 0, w, h);
        setColor(transformColor(f.borderColor, 1, ct));
        // The rectangle was already built under m. Stroking under the identity makes the line
        // width count in device pixels, at least one.
        cairo_identity_matrix(cr);
        cairo_set_line_width(cr, std::max(1.0, scaleOf(m)));
        cairo_stroke(cr);
        cairo_set_matrix(cr, &m);
    }
    if (f.text.empty()) return;
    const flash::text::TextFormatFields fmt = f.format();
    // w - 4 takes away the two 2-unit gutters, so wrapped lines fit between them.
    const TextLayout layout = layoutText(f.text, fmt, f.wordWrap ? std::max(0.0, w - 4) : 0);
    cairo_save(cr);
    cairo_set_font_face(cr, fontFace(fmt));
    cairo_set_font_size(cr, f.size);
    if (masking) cairo_set_source_rgb(cr, 0, 0, 0);
    else setColor(transformColor(f.color, 1, ct));
    const std::string& align = f.align;
    struct Placed {
        const TextLine* line;
        double x, y;
    };
    std::vector<Placed> placed;
    bool inside = true;  // every glyph's ink within the box
    double y = 2 + layout.ascent;
    for (const auto& line : layout.lines) {
        double x = 2;
        if (align == "center") x = (w - line.width) / 2;
        else if (align == "right") x = w - 2 - line.width;
        // Empty lines draw nothing but still advance y.
        if (!line.text.empty()) {
            placed.push_back({&line, x, y});
            cairo_text_extents_t e;
            cairo_text_extents(cr, line.text.c_str(), &e);
            // Ink extents are taken under m at the drawing font size, and compared against the box
            // in the same space.
            inside = inside && x + e.x_bearing >= 0 && y + e.y_bearing >= 0 && x + e.x_bearing + e.width <= w &&
                     y + e.y_bearing + e.height <= h;
        }
        y += layout.lineHeight;
    }
    // The box clips the text; text that fits needs no clip, and a clip off
    // whole pixels would cost a mask over the box.
    if (!inside) {
        cairo_rectangle(cr, 0, 0, w, h);
        cairo_clip(cr);
    }
    for (const Placed& p : placed) {
        cairo_move_to(cr, p.x, p.y);
        cairo_show_text(cr, p.line->text.c_str());
    }
    cairo_restore(cr);
}

}  // namespace render::detail

namespace render {

namespace {

// Adapts layoutText to the runtime's measuring interface, reporting width, height and line count.
class FontTextMeasurer final : public runtime::TextMeasurer {
public:
    runtime::TextExtent measure(const std::string& text, const flash::text::TextFormatFields& format,
                                double wrapWidth) const override {
        const detail::TextLayout l = detail::layoutText(text, format, wrapWidth);
        return {l.width, l.height, static_cast<int>(l.lines.size())};
    }
};

}  // namespace

// Each call returns a new measurer. All of them share the one process-wide face cache.
std::shared_ptr<const runtime::TextMeasurer> makeTextMeasurer() { return std::make_shared<FontTextMeasurer>(); }

}  // namespace render
