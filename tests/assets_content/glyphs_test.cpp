/*
 * Checks the outline extraction behind the library's static texts. outlines(family, bold, chars)
 * must return one glyph per distinct character, in order of first appearance, each with an advance
 * and closed contours in em-square units where y grows downward. resolveFont must give a font file
 * with sane ascent and descent. GlyphTest runs each check once per row of kFonts, and the last
 * three tests cover cubic-to-quadratic splitting, the no-break space and a character the font
 * lacks.
 */
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

#include "assets/glyphs.hpp"

namespace {

using namespace quarnyx::assets;

// The fonts of the library's static texts and the characters each must embed.
struct FontCase {
    const char* family;
    bool bold;
    std::u16string chars;
    // Counts the distinct characters of chars: the nine of the first row are n, e, x, t, space, l,
    // v, the full stop and the no-break space.
    std::size_t glyphs;
};
const FontCase kFonts[] = {
    {"Times New Roman", false, u"next level....\u00A0", 9},
    {"Helvetica", false, u"FIRESEISMIC CHARGE\u00A0", 12},
    {"Times New Roman", true, u"Brennik", 6},
};

class GlyphTest : public ::testing::TestWithParam<FontCase> {};

TEST_P(GlyphTest, OneOutlinePerDistinctCharacterInOrder) {
    const FontCase& fc = GetParam();
    auto glyphs = outlines(fc.family, fc.bold, fc.chars);
    ASSERT_EQ(glyphs.size(), fc.glyphs);
    std::set<char16_t> seen;
    std::size_t next = 0;
    for (char16_t ch : fc.chars) {
        // Repeats are skipped, so glyph k must be the k-th new character.
        if (!seen.insert(ch).second) continue;
        EXPECT_EQ(glyphs[next++].code, ch);
    }
}

TEST_P(GlyphTest, OutlinesAreClosedNonEmptyAndInsideTheEmSquare) {
    const FontCase& fc = GetParam();
    FontInfo font = resolveFont(fc.family, fc.bold);
    for (const auto& g : outlines(fc.family, fc.bold, fc.chars)) {
        SCOPED_TRACE(static_cast<int>(g.code));
        EXPECT_GT(g.advance, 100);
        EXPECT_LT(g.advance, kEmSquare * 1.1);
        if (g.code == u' ' || g.code == u'\u00A0') {
            EXPECT_TRUE(g.contours.empty());
            continue;
        }
        ASSERT_FALSE(g.contours.empty());
        double minY = 1e9, maxY = -1e9;
        for (const auto& c : g.contours) {
            ASSERT_FALSE(c.segments.empty());
            EXPECT_DOUBLE_EQ(c.segments.back().to.x, c.start.x);
            EXPECT_DOUBLE_EQ(c.segments.back().to.y, c.start.y);
            auto inside = [&](Point p) {
                EXPECT_GE(p.x, -0.1 * kEmSquare);
                EXPECT_LE(p.x, 1.1 * kEmSquare);
                // Vertically, points must stay within the font's ascent above and descent below
                // the baseline, with 5% of the em as slack. Horizontally, 10% of the em is allowed
                // on either side.
                EXPECT_GE(p.y, -font.ascent - 0.05 * kEmSquare);
                EXPECT_LE(p.y, font.descent + 0.05 * kEmSquare);
                minY = std::min(minY, p.y);
                maxY = std::max(maxY, p.y);
            };
            inside(c.start);
            for (const auto& s : c.segments) {
                inside(s.to);
                if (s.curve) inside(s.control);
            }
        }
        // y grows downward: every glyph here rises above the baseline.
        EXPECT_LT(minY, -0.05 * kEmSquare);
    }
}

TEST_P(GlyphTest, FontResolvesToAFileWithSensibleMetrics) {
    const FontCase& fc = GetParam();
    FontInfo font = resolveFont(fc.family, fc.bold);
    EXPECT_FALSE(font.file.empty());
    EXPECT_FALSE(font.family.empty());
    EXPECT_GT(font.ascent, 0.6 * kEmSquare);
    EXPECT_LT(font.ascent, 1.2 * kEmSquare);
    EXPECT_GT(font.descent, 0.1 * kEmSquare);
    EXPECT_LT(font.descent, 0.5 * kEmSquare);
}

INSTANTIATE_TEST_SUITE_P(StaticTexts, GlyphTest, ::testing::ValuesIn(kFonts), [](const auto& info) {
    // The names rest on the order of kFonts, where index 1 is the sans font, giving RegularSerif,
    // RegularSans and BoldSerif.
    return std::string(info.param.bold ? "Bold" : "Regular") + (info.index == 1 ? "Sans" : "Serif");
});

TEST(GlyphCurves, CubicFontsComeOutAsQuadraticsCloseToTheOriginal) {
    // An "O" is four curves at least; after splitting, its extremes still reach the round shape.
    auto sans = outlines("Helvetica", false, u"O");
    auto serif = outlines("Times New Roman", false, u"O");
    for (const auto* set : {&sans, &serif}) {
        const auto& o = set->front();
        ASSERT_EQ(o.contours.size(), 2u);  // outer and inner ring
        int curves = 0;
        double left = 1e9, right = -1e9;
        for (const auto& c : o.contours)
            for (const auto& s : c.segments) {
                curves += s.curve;
                left = std::min(left, s.to.x);
                right = std::max(right, s.to.x);
            }
        EXPECT_GE(curves, 8);
        // The width is measured at segment end points only, and must still exceed 0.6 em.
        EXPECT_GT(right - left, 0.6 * kEmSquare);
    }
}

TEST(GlyphSpaces, NoBreakSpaceAdvancesLikeASpace) {
    for (const char* family : {"Times New Roman", "Helvetica"}) {
        SCOPED_TRACE(family);
        auto g = outlines(family, false, u" \u00A0");
        ASSERT_EQ(g.size(), 2u);
        EXPECT_DOUBLE_EQ(g[0].advance, g[1].advance);
    }
}

TEST(GlyphErrors, MissingCharacterIsReported) {
    // U+E123 is a private-use code point that the font is expected to lack; outlines must throw
    // for it.
    EXPECT_THROW(outlines("Helvetica", false, u"\uE123"), std::runtime_error);
}

}  // namespace
