/*
 * Lays out a byte string with FreeType glyph bitmaps at a pixel size, either to measure it or to
 * draw its coverage into a Mask. layout opens a face per call and hands each rendered bitmap, with
 * its whole-pixel pen position, to a callback: textWidth ignores the bitmaps, textMask merges
 * them, and fitSize scales from one measurement.
 */
#include <stdexcept>

#include "canvas.hpp"
#include "freetype_face.hpp"

namespace quarnyx::assets::draw {

namespace {
template <class Glyph>
double layout(const std::string& text, const TextStyle& style, double start, Glyph&& onGlyph) {
    auto file = detail::resolveFontFile(style.family, style.bold);
    detail::Face face(file.file, file.index);
    FT_Face f = face.get();
    // Size in 26.6 fixed point at 72 dpi, where points equal pixels.
    if (FT_Set_Char_Size(f, 0, static_cast<FT_F26Dot6>(std::lround(style.pixelSize * 64)), 72, 72))
        throw std::runtime_error("cannot size font " + file.file);
    double pen = start;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The pen's fraction shifts the outline before rendering, so bitmaps land on whole pixels
        // yet keep subpixel spacing. Pen 12.3 renders at column 12 with a delta of lround(19.2) =
        // 19/64.
        double frac = pen - std::floor(pen);
        FT_Vector delta{static_cast<FT_Pos>(std::lround(frac * 64)), 0};
        FT_Set_Transform(f, nullptr, &delta);
        if (FT_Load_Char(f, static_cast<unsigned char>(text[i]), FT_LOAD_RENDER | FT_LOAD_NO_HINTING))
            throw std::runtime_error("cannot render a glyph of " + file.file);
        onGlyph(f->glyph, std::floor(pen));
        // The delta only moves the outline; the advance stays that of the glyph.
        pen += f->glyph->advance.x / 64.0 + (i + 1 < text.size() ? style.tracking : 0);
    }
    return pen - start;
}
}  // namespace

double textWidth(const std::string& text, const TextStyle& style) {
    return layout(text, style, 0.0, [](FT_GlyphSlot, double) {});
}

Mask textMask(int w, int h, const std::string& text, const TextStyle& style, double x, double y) {
    Mask m(w, h);
    layout(text, style, x, [&](FT_GlyphSlot g, double penX) {
        const FT_Bitmap& bm = g->bitmap;
        int ox = static_cast<int>(penX) + g->bitmap_left;
        int oy = static_cast<int>(std::floor(y)) - g->bitmap_top;
        for (unsigned r = 0; r < bm.rows; ++r)
            for (unsigned c = 0; c < bm.width; ++c) {
                int px = ox + static_cast<int>(c), py = oy + static_cast<int>(r);
                if (px < 0 || py < 0 || px >= w || py >= h) continue;
                float v = bm.buffer[r * bm.pitch + c] / 255.f;
                // Overlapping glyphs keep the larger coverage instead of summing past 1.
                m(px, py) = std::max(m(px, py), v);
            }
    });
    return m;
}

double fitSize(const std::string& text, TextStyle style, double width) {
    style.pixelSize = 100;
    double at100 = textWidth(text, style);
    // Assumes width grows in proportion to size. Empty text gives 100.
    return at100 > 0 ? 100 * width / at100 : 100;
}

}  // namespace quarnyx::assets::draw
