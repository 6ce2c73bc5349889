// Pictures, sounds, fonts and static texts of the built library.
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>

#include "audio/mp3.hpp"
#include "built_library.hpp"

namespace quarnyx::test {
namespace {

// Every test below reads the built library through this accessor.
const BuiltLibrary& lib() { return BuiltLibrary::get(); }

// ---- pictures

struct Size {
    // Both zero is what jpegSize returns when it finds no frame header, so a broken JPEG fails the
    // equality against any real size.
    int width = 0, height = 0;
    bool operator==(const Size&) const = default;
};

// Width and height from a baseline JPEG's frame header.
Size jpegSize(const std::vector<std::uint8_t>& j) {
    // Starts just past the two-byte start-of-image marker and hops from segment to segment. Each
    // segment is 0xFF, a marker byte and a big-endian length that counts itself but not the two
    // marker bytes, hence the jump of 2 + length.
    std::size_t i = 2;
    while (i + 9 < j.size()) {
        // Any byte other than 0xFF where a segment should start ends the walk with the zero size.
        if (j[i] != 0xFF) return {};
        const std::uint8_t marker = j[i + 1];
        const std::size_t length = (j[i + 2] << 8) | j[i + 3];
        // An SOF0 or SOF1 frame header holds the precision at i+4, the height at i+5..i+6 and the
        // width at i+7..i+8; the result is built width first. For the bytes FF C0 00 11 08 01 E0
        // 03 20 this gives 800 by 480.
        if (marker == 0xC0 || marker == 0xC1) return {(j[i + 7] << 8) | j[i + 8], (j[i + 5] << 8) | j[i + 6]};
        i += 2 + length;
    }
    return {};
}

// One bitmap fill as the test expects it: the picture's pixel size, whether it carries an alpha
// plane, its offset in pixels, and its scale, where 1 draws one picture pixel per screen pixel.
struct Pasted {
    Size size;
    bool alpha;
    double x, y;  // pixels
    // These are compared against the fill matrix's scale divided by 20, because the bitmap matrix
    // maps picture pixels into twips, twenty to a pixel.
    double sx, sy;
};

struct PictureCase {
    const char* linkage;
    // The order must match the first frame's placements, and within each shape the order of its
    // clipped-bitmap fills.
    std::vector<Pasted> pictures;  // bottom to top as drawn
};

class BitmapClips : public testing::TestWithParam<PictureCase> {};

TEST_P(BitmapClips, PastePicturesAtTheirCornersAndScales) {
    const PictureCase& c = GetParam();
    std::vector<const swf::FillStyle*> fills;
    // Gathers every clipped-bitmap fill of every shape placed in the first frame, in placement
    // order and then fill order. Placements of non-shapes, or placements without a character, are
    // skipped.
    for (const auto* tag : firstFrame(lib().clip(c.linkage).tags)) {
        const auto* p = std::get_if<swf::PlaceObject>(tag);
        if (!p || !p->character_id || !lib().is<swf::DefineShape>(*p->character_id)) continue;
        for (const auto& f : lib().as<swf::DefineShape>(*p->character_id).styles.fills)
            if (f.type == swf::FillType::ClippedBitmap) fills.push_back(&f);
    }
    // Stops the case on a count mismatch, since the loop below pairs fills and expectations by
    // index.
    ASSERT_EQ(fills.size(), c.pictures.size());
    for (std::size_t i = 0; i < fills.size(); ++i) {
        SCOPED_TRACE(i);
        const swf::FillStyle& f = *fills[i];
        const Pasted& e = c.pictures[i];
        std::vector<std::uint8_t> jpeg;
        // Translucent pictures are looked up as DefineBitsJPEG3 with a zlib alpha plane of one
        // byte per pixel; opaque ones are looked up as DefineBitsJPEG2 with no plane.
        if (e.alpha) {
            const auto& bits = lib().as<swf::DefineBitsJPEG3>(f.bitmap_id);
            jpeg = bits.jpeg;
            const auto plane = swf::zlib_decompress(bits.alpha_zlib, 1u << 24);
            EXPECT_EQ(plane.size(), static_cast<std::size_t>(e.size.width * e.size.height));
        } else {
            jpeg = lib().as<swf::DefineBitsJPEG2>(f.bitmap_id).jpeg;
        }
        // Checks the colour data's own header against the expected size, independent of the alpha
        // plane.
        EXPECT_EQ(jpegSize(jpeg), e.size);
        // Offsets are compared in whole twips after converting the expected pixels, so 5.9 px must
        // be stored as 118 twips.
        EXPECT_EQ(f.matrix.translate_x, twips(e.x));
        EXPECT_EQ(f.matrix.translate_y, twips(e.y));
        // A rotate or skew entry would make the scale fields alone insufficient to describe the
        // paste.
        EXPECT_FALSE(f.matrix.has_rotate);
        EXPECT_NEAR(f.matrix.scale_x.to_double() / 20.0, e.sx, 1e-6);
        EXPECT_NEAR(f.matrix.scale_y.to_double() / 20.0, e.sy, 1e-6);
    }
}

// Sizes shared by several cases: the full background pictures, and the icon and lettering of the
// two play buttons.
const Size kStage{800, 480};
const Size kIcon{100, 99}, kLettering{291, 79};

INSTANTIATE_TEST_SUITE_P(
    Library, BitmapClips,
    testing::Values(
        PictureCase{"Brennik", {{kStage, false, 0, 0, 1, 1}}},
        PictureCase{"Brennik_2", {{{1024, 600}, false, 0, 0, 1, 1}}},
        PictureCase{"Backgroung_Space_1", {{kStage, false, 0, 0, 1, 1}}},
        PictureCase{"Backgroung_Space_4", {{kStage, false, 0, 0, 1, 1}}},
        PictureCase{"TheGame", {{kStage, false, 0.05, 0.15, 1, 1}, {kStage, false, 5.9, 1.35, 1, 1}}},
        PictureCase{"GameOver", {{{313, 193}, true, 0, 0, 1, 1}}},
        PictureCase{"YouWon", {{{284, 148}, true, 0, 0, 1, 1}}},
        PictureCase{"PlayButton", {{kIcon, true, 0, 0, 1, 1}, {kLettering, true, -80, 99, 1, 1}}},
        PictureCase{"PlayButton_2",
                    {{kLettering, true, -119, -41, 0.927826, 1}, {kIcon, true, 8, -51.05, 1.100006, 1.060608}}},
        PictureCase{"Spaceship", {{{147, 228}, true, -24.5, -1.3, 0.3333282, 0.3333282}}},
        PictureCase{"Enemy", {{{72, 90}, true, -24.35, -30.6, 0.687775, 0.687775}}}),
    [](const testing::TestParamInfo<PictureCase>& info) { return std::string(info.param.linkage); });

// Compares as sets, so both buttons must draw the same bitmap ids in any order and however often
// each is used.
TEST(BitmapClips, PicturesSharedBetweenThePlayButtons) {
    auto bitmapsOf = [](const char* linkage) {
        std::set<std::uint16_t> ids;
        for (const auto* tag : firstFrame(lib().clip(linkage).tags))
            if (auto* p = std::get_if<swf::PlaceObject>(tag); p && lib().is<swf::DefineShape>(*p->character_id))
                for (const auto& f : lib().as<swf::DefineShape>(*p->character_id).styles.fills)
                    if (f.type == swf::FillType::ClippedBitmap) ids.insert(f.bitmap_id);
        return ids;
    };
    EXPECT_EQ(bitmapsOf("PlayButton"), bitmapsOf("PlayButton_2"));
}

// The format stores a translucent picture's colour premultiplied by its alpha, and a reader may take the
// pixels as they are: decoded, a channel stands at most a few levels above its alpha (the coding error
// no eye sees) in all but a few of the translucent pixels, and a fully transparent pixel is black, or
// a reader that adds the colour over what lies behind shows a light speck there.
TEST(BitmapClips, TranslucentPicturesArePremultiplied) {
    const auto pictures = lib().all<swf::DefineBitsJPEG3>();
    ASSERT_GE(pictures.size(), 7u);
    tjhandle tj = tjInitDecompress();
    ASSERT_NE(tj, nullptr);
    for (const swf::DefineBitsJPEG3* p : pictures) {
        SCOPED_TRACE(p->id);
        int w = 0, h = 0, sub = 0, cs = 0;
        // Reads the size from the JPEG header, so the RGB buffer and the alpha plane can be
        // checked against the same pixel count.
        ASSERT_EQ(tjDecompressHeader3(tj, p->jpeg.data(), p->jpeg.size(), &w, &h, &sub, &cs), 0);
        std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * h * 3);
        // Decodes to packed RGB, where a pitch of 0 means rows of exactly width times 3 bytes. The
        // accurate DCT keeps decoding error from inflating the channel-over-alpha counts.
        ASSERT_EQ(tjDecompress2(tj, p->jpeg.data(), p->jpeg.size(), rgb.data(), w, 0, h, TJPF_RGB, TJFLAG_ACCURATEDCT), 0);
        const auto alpha = swf::zlib_decompress(p->alpha_zlib, 1u << 24);
        ASSERT_EQ(alpha.size(), static_cast<std::size_t>(w) * h);
        int worst = 0;
        // worst is the largest amount any channel exceeds its alpha. above counts channel values
        // more than 16 over their alpha, per channel. lit counts visible pixels with some channel
        // above 16, proving the picture is not blank. overAlpha counts translucent pixels whose
        // brightest channel tops alpha by more than 8. tinted counts fully transparent pixels that
        // are not pure black.
        std::size_t above = 0, lit = 0, translucent = 0, overAlpha = 0, clear = 0, tinted = 0;
        for (std::size_t i = 0; i < alpha.size(); ++i) {
            const int top = std::max({rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2]});
            for (int c = 0; c < 3; ++c) {
                const int excess = int(rgb[i * 3 + c]) - int(alpha[i]);
                worst = std::max(worst, excess);
                above += excess > 16 ? 1 : 0;
            }
            lit += alpha[i] > 0 && top > 16 ? 1 : 0;
            // Only partly transparent pixels count here; opaque pixels may carry any colour, and
            // clear ones are checked separately.
            if (alpha[i] > 0 && alpha[i] < 255) {
                ++translucent;
                overAlpha += top > alpha[i] + 8 ? 1 : 0;
            }
            if (alpha[i] == 0) {
                ++clear;
                tinted += top > 0 ? 1 : 0;
            }
        }
        // JPEG ringing lifts a few pixels by a few tens at hard edges; straight colour would put whole
        // bright areas of a soft edge far above their alpha.
        EXPECT_LE(worst, 48);
        // Counts channels, up to three per pixel, against one hundredth of the pixel count: for
        // the 100 by 99 icon that allows 99.
        EXPECT_LE(above, alpha.size() / 100);
        EXPECT_GT(lit, 0u);
        // Allows at most half a percent: with 2000 translucent pixels, overAlpha may reach 10.
        EXPECT_LE(overAlpha * 1000, translucent * 5) << overAlpha << " of " << translucent << " translucent pixels";
        EXPECT_EQ(tinted, 0u) << "of " << clear << " fully transparent pixels";
    }
    tjDestroy(tj);
}

// ---- sounds

struct SoundCase {
    const char* name;
    std::uint16_t id;
    std::uint8_t rate;
    bool stereo;
    std::uint32_t samples;
    int mpegVersionBits;  // 0: MPEG-2.5, 2: MPEG-2, 3: MPEG-1
    int seekSamples;
    double peak;  // the level the sound is mastered to, a share of full scale
};

// Result of walking MP3 bytes frame by frame: the frame and sample counts, whether the bytes split
// into whole valid frames, and the version and channel mode of the first frame only. Both fields
// stay -1 until a frame is read.
struct Mp3Walk {
    std::size_t frames = 0;
    std::size_t samples = 0;
    bool ok = true;
    int versionBits = -1;
    int channelMode = -1;
};

Mp3Walk walkMp3(const std::vector<std::uint8_t>& d) {
    // Layer III bit rates in kbit/s, indexed by the header's four-bit field, one table for MPEG-1
    // and one for MPEG-2 and 2.5. Indices 0 and 15 are rejected before lookup.
    static constexpr std::array<int, 15> kMpeg1 = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    static constexpr std::array<int, 15> kMpeg2 = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    // Sample rates indexed first by the two version bits, then by the rate bits. Row 1 belongs to
    // the reserved version and is never read, because version 1 is rejected first.
    static constexpr std::array<std::array<int, 3>, 4> kRates = {
        {{11025, 12000, 8000}, {0, 0, 0}, {22050, 24000, 16000}, {44100, 48000, 32000}}};
    Mp3Walk w;
    std::size_t i = 0;
    while (i < d.size()) {
        // Needs four header bytes, the eleven sync bits and layer bits 01, which mean Layer III.
        // Anything else at a frame start, including a tag or padding after the last frame, fails
        // the walk.
        if (i + 4 > d.size() || d[i] != 0xFF || (d[i + 1] & 0xE0) != 0xE0 || ((d[i + 1] >> 1) & 3) != 1) {
            w.ok = false;
            return w;
        }
        const int version = (d[i + 1] >> 3) & 3;
        const int bitrateIndex = d[i + 2] >> 4, rateIndex = (d[i + 2] >> 2) & 3, padding = (d[i + 2] >> 1) & 1;
        if (version == 1 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3) {
            w.ok = false;
            return w;
        }
        const bool mpeg1 = version == 3;
        const int kbps = (mpeg1 ? kMpeg1 : kMpeg2)[bitrateIndex];
        const int rate = kRates[version][rateIndex];
        // A frame's byte length comes from its bit rate and sample rate. MPEG-1 at 128 kbit/s and
        // 44100 Hz gives 144 * 128000 / 44100 = 417 after integer division, plus one byte when the
        // padding bit is set. MPEG-2 and 2.5 frames hold half the samples, so they use 72.
        const std::size_t length = (mpeg1 ? 144 : 72) * kbps * 1000 / rate + padding;
        if (w.versionBits < 0) {
            w.versionBits = version;
            w.channelMode = d[i + 3] >> 6;
        }
        // Counts samples per channel: 1152 per MPEG-1 Layer III frame and 576 for MPEG-2 and 2.5.
        w.samples += mpeg1 ? 1152 : 576;
        ++w.frames;
        i += length;
    }
    // True only when the last frame ends exactly at the end of the data; a frame running past it
    // leaves i beyond size.
    w.ok = i == d.size();
    return w;
}

class Sounds : public testing::TestWithParam<SoundCase> {};

TEST_P(Sounds, Mp3SymbolAtItsIdWithTheStatedFormat) {
    const SoundCase& c = GetParam();
    // Each sound must sit under its name at the fixed character id given in the table.
    EXPECT_EQ(lib().idOf(c.name), c.id);
    const auto& s = lib().as<swf::DefineSound>(c.id);
    EXPECT_EQ(s.format, swf::SoundFormat::Mp3);
    EXPECT_TRUE(s.is_16bit);
    EXPECT_EQ(s.rate, c.rate);
    EXPECT_EQ(s.stereo, c.stereo);
    EXPECT_EQ(s.sample_count, c.samples);
    EXPECT_EQ(s.seek_samples, c.seekSamples);
    const Mp3Walk w = walkMp3(s.data);
    ASSERT_TRUE(w.ok) << "MP3 data does not split into whole frames";
    EXPECT_EQ(w.versionBits, c.mpegVersionBits);
    // The channel mode is the top two bits of the fourth header byte, and only the first frame's
    // is checked.
    EXPECT_EQ(w.channelMode, c.stereo ? 1 : 3);  // joint stereo or single channel
    // The frames hold the declared samples after the latency that SeekSamples skips.
    EXPECT_GE(w.samples, static_cast<std::size_t>(s.sample_count) + static_cast<std::size_t>(s.seek_samples));
}

// The peak the player hears is the decoded one, and coding moves a sound's peak by up to a few
// decibels: the levels of the mix hold only if they hold after decoding. Nudging the level does not
// move the decoded peak smoothly at these bit rates (the coder's choices flip, by up to half a
// decibel), so a tenth of the moves that coding alone makes is allowed.
TEST_P(Sounds, DecodedPeakIsTheMasteredLevel) {
    const SoundCase& c = GetParam();
    const auto& s = lib().as<swf::DefineSound>(c.id);
    const audio::Mp3Pcm pcm = audio::decodeMp3(s.data.data(), s.data.size());
    ASSERT_TRUE(pcm.error.empty()) << pcm.error;
    ASSERT_EQ(pcm.channels, c.stereo ? 2 : 1);
    // The samples played: those after the latency seek, as many as the sound declares.
    const std::size_t from = static_cast<std::size_t>(s.seek_samples) * pcm.channels;
    const std::size_t to = from + static_cast<std::size_t>(s.sample_count) * pcm.channels;
    // The declared range must lie inside the decoded samples; otherwise the peak would be read
    // past the end.
    ASSERT_LE(to, pcm.samples.size());
    float peak = 0;
    for (std::size_t i = from; i < to; ++i) peak = std::max(peak, std::abs(pcm.samples[i]));
    // Compares in decibels, within 0.3 dB. A mastered peak of 0.5 decoded as 0.517 gives 20
    // log10(1.034), about 0.29 dB, and passes.
    EXPECT_NEAR(20 * std::log10(peak / c.peak), 0.0, 0.3) << "decoded peak " << peak << ", mastered to " << c.peak;
}

// Each row's rate code and MPEG version bits are checked on the same sound, so they must agree. In
// these rows, code 1 goes with version 0, 2 with 2, and 3 with 3.
INSTANTIATE_TEST_SUITE_P(Library, Sounds,
                         testing::Values(SoundCase{"TIE_Fly3", 1, 1, false, 13613, 0, 1661, 0.5},
                                         SoundCase{"TIE_Fly2", 2, 1, false, 17764, 0, 1661, 0.5},
                                         SoundCase{"SW_Blaster", 3, 1, false, 13035, 0, 1661, 0.33},
                                         SoundCase{"SeismicCharge", 4, 1, false, 34962, 0, 1661, 0.17},
                                         SoundCase{"MusicIsMyLife", 5, 1, false, 2818656, 0, 1669, 0.5},
                                         SoundCase{"SoundExplosion", 6, 3, true, 92160, 3, 0, 0.28},
                                         SoundCase{"ATST_ChinGuns", 7, 2, false, 21323, 2, 1633, 0.25}),
                         [](const testing::TestParamInfo<SoundCase>& info) { return std::string(info.param.name); });

// Seven, one per row of the Sounds table, so a sound added to the library also needs a row there.
TEST(Sounds, NoOtherSoundTags) { EXPECT_EQ(lib().all<swf::DefineSound>().size(), 7u); }

// ---- fonts and static texts

const swf::DefineFont3& font(const std::string& name, bool bold) {
    // Matches on both the name and the bold flag, because regular and bold Times New Roman are
    // separate font records. Throws when nothing matches, which fails the calling test.
    for (const auto* f : lib().all<swf::DefineFont3>())
        if (f->name == name && f->bold == bold) return *f;
    throw std::out_of_range("no font " + name);
}

// Returns the glyph codes in the font's stored order, so the comparisons below also check that
// order.
std::u16string codesOf(const swf::DefineFont3& f) {
    std::u16string out;
    for (const auto& g : f.glyphs) out += static_cast<char16_t>(g.code);
    return out;
}

TEST(Fonts, EmbedOnlyTheGlyphsTheirTextsUse) {
    EXPECT_EQ(lib().all<swf::DefineFont3>().size(), 3u);
    // The expected strings run in ascending code order, with the space first and the no-break
    // space last. So each font must store every character once, sorted by code.
    EXPECT_EQ(codesOf(font("Times New Roman", false)), u" .elntvx\u00A0");
    EXPECT_EQ(codesOf(font("Helvetica", false)), u" ACEFGHIMRS\u00A0");
    const swf::DefineFont3& bold = font("Times New Roman", true);
    // Six glyphs, the distinct letters of Brennik, the bold text of the glyph tests.
    EXPECT_EQ(bold.glyphs.size(), 6u);
    for (const auto* f : lib().all<swf::DefineFont3>()) {
        SCOPED_TRACE(f->name);
        EXPECT_FALSE(f->layout.has_value());
        EXPECT_FALSE(f->italic);
        for (const auto& g : f->glyphs)
            if (g.code != u' ' && g.code != 0xA0) {
                EXPECT_FALSE(g.records.empty()) << "empty glyph " << g.code;
            }
    }
}

TEST(Fonts, EachHasAFontNameRecord) {
    std::map<std::uint16_t, std::string> names;
    // A later name record for the same font id overwrites an earlier one. at() throws when a font
    // has no name record at all.
    for (const auto* n : lib().all<swf::DefineFontName>()) names[n->font_id] = n->name;
    EXPECT_EQ(names.at(font("Times New Roman", false).id), "Times New Roman");
    EXPECT_EQ(names.at(font("Helvetica", false).id), "Helvetica");
    EXPECT_EQ(names.at(font("Times New Roman", true).id), "Times New Roman Bold");
}

struct TextCase {
    const char* font;
    bool bold;
    std::uint16_t heightTwips;
    std::uint32_t color;
    double originX, originY;
    std::vector<std::pair<std::u16string, std::pair<double, double>>> lines;  // text, (x, baseline)
    double inkX0, inkX1, inkY0, inkY1;  // NaN where the text's font decides alone
};

std::u16string textOf(const swf::TextRecord& r, const swf::DefineFont3& f) {
    std::u16string out;
    for (const auto& g : r.glyphs) out += static_cast<char16_t>(f.glyphs.at(g.index).code);
    return out;
}

TEST(StaticTexts, FontsSizesColoursAndPlaces) {
    const double any = std::nan("");
    // The bold text's origin, lines and box are left open; for it only the font, height, colour
    // and settings are checked.
    const std::vector<TextCase> cases = {
        {"Times New Roman", false, 600, 0x0000FF, -65.5, -19.25, {{u"next level....", {0, 27}}},
         -65.3, 102.1, -15.1, 9.15},
        {"Helvetica", false, 280, 0x999999, -35, -12.05, {{u"FIRE", {22, 11}}}, -12.25, 18.7, -13.1, -0.05},
        {"Helvetica", false, 160, 0x999999, -36.4, -25.75, {{u"SEISMIC ", {21, 6}}, {u"CHARGE", {20, 16}}},
         -15.65, 18.7, -27.5, -8.45},
        {"Times New Roman", true, 360, 0xCC2EB4, any, any, {}, any, any, any, any},
    };
    const auto texts = lib().all<swf::DefineText>();
    // One case per static text in the library.
    ASSERT_EQ(texts.size(), cases.size());
    std::set<std::uint16_t> settings;
    // Every CSM settings record must carry these values; its text ids are kept so the loop below
    // can check that each text has one.
    for (const auto* s : lib().all<swf::CSMTextSettings>()) {
        EXPECT_EQ(s->use_flash_type, 1);
        EXPECT_EQ(s->grid_fit, 2);
        EXPECT_EQ(s->thickness, 0.0f);
        EXPECT_EQ(s->sharpness, 0.0f);
        settings.insert(s->text_id);
    }
    for (const TextCase& c : cases) {
        SCOPED_TRACE(std::string(c.font) + " " + std::to_string(c.heightTwips));
        const swf::DefineFont3& f = font(c.font, c.bold);
        const swf::DefineText* t = nullptr;
        // A text is found by the font and height of its first record, and if several match, the
        // last one wins.
        for (const auto* candidate : texts)
            if (candidate->records.at(0).font_id == f.id && candidate->records[0].text_height == c.heightTwips)
                t = candidate;
        ASSERT_NE(t, nullptr);
        EXPECT_TRUE(settings.count(t->id));
        const swf::Rgba color = *t->records[0].color;
        // Alpha is dropped, so the colour compares as 0xRRGGBB.
        EXPECT_EQ((color.r << 16) | (color.g << 8) | color.b, c.color);
        if (!std::isnan(c.originX)) {
            EXPECT_EQ(t->matrix.translate_x, twips(c.originX));
            EXPECT_EQ(t->matrix.translate_y, twips(c.originY));
        }
        if (!c.lines.empty()) {
            // Each line is its own text record, holding the glyphs and its x offset and baseline
            // in pixels.
            ASSERT_EQ(t->records.size(), c.lines.size());
            for (std::size_t i = 0; i < c.lines.size(); ++i) {
                EXPECT_EQ(textOf(t->records[i], f), c.lines[i].first);
                EXPECT_EQ(t->records[i].x_offset, twips(c.lines[i].second.first));
                EXPECT_EQ(t->records[i].y_offset, twips(c.lines[i].second.second));
            }
        }
        // The bounds are the text's box; glyphs of whichever metric-alike font is installed may
        // poke out of it by a hair.
        if (!std::isnan(c.inkX0)) {
            // Within a pixel here; BoundsAreTheirBoxesToTheTwip holds the same values to the twip.
            EXPECT_NEAR(t->bounds.x_min / 20.0, c.inkX0, 1);
            EXPECT_NEAR(t->bounds.x_max / 20.0, c.inkX1, 1);
            EXPECT_NEAR(t->bounds.y_min / 20.0, c.inkY0, 1);
            EXPECT_NEAR(t->bounds.y_max / 20.0, c.inkY1, 1);
        }
    }
}

TEST(StaticTexts, NameClipTextLiesWhollyLeftOfTheStage) {
    // The first placement in the library's list is taken as the name clip. Its character's bounds
    // are mapped through the placement matrix into the parent's space.
    const auto* nameClip = lib().all<swf::PlaceObject>().at(0);
    const Box b = transformed(lib().bounds(*nameClip->character_id), *nameClip->matrix);
    EXPECT_NEAR(b.xMin / 20.0, -131.8, 0.06);
    EXPECT_NEAR(b.yMax / 20.0, 172.75, 0.06);
    EXPECT_NEAR(b.yMin / 20.0, 157.6, 3);
    // A negative x max means the whole box ends left of x = 0.
    EXPECT_LT(b.xMax, 0);
}

// Each text's stored bounds are its box to the twip, whichever installed font lent the glyphs:
// the clips that hold them measure by those bounds.
TEST(StaticTexts, BoundsAreTheirBoxesToTheTwip) {
    struct Case {
        std::uint16_t heightTwips;
        double x0, x1, y0, y1;
    };
    const Case cases[] = {
        {600, -65.3, 102.1, -15.1, 9.15},
        {280, -12.25, 18.7, -13.1, -0.05},
        {160, -15.65, 18.7, -27.5, -8.45},
        {360, -53.95, 11.85, -15.95, -0.8},  // the name clip's, in the clip placed at (-77.85, 173.55)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heightTwips);
        const swf::DefineText* t = nullptr;
        for (const auto* candidate : lib().all<swf::DefineText>())
            if (candidate->records.at(0).text_height == c.heightTwips) t = candidate;
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->bounds.x_min, twips(c.x0));
        EXPECT_EQ(t->bounds.x_max, twips(c.x1));
        EXPECT_EQ(t->bounds.y_min, twips(c.y0));
        EXPECT_EQ(t->bounds.y_max, twips(c.y1));
    }
    const auto* nameClip = lib().all<swf::PlaceObject>().at(0);
    // The expected values are a pure shift of the 360-twip text's box by (-77.85, 173.55). So
    // -53.95..11.85 by -15.95..-0.8 becomes -131.8..-66.0 by 157.6..172.75.
    const Box b = transformed(lib().bounds(*nameClip->character_id), *nameClip->matrix);
    EXPECT_EQ(b.xMin, twips(-131.8));
    EXPECT_EQ(b.xMax, twips(-66.0));
    EXPECT_EQ(b.yMin, twips(157.6));
    EXPECT_EQ(b.yMax, twips(172.75));
}

}  // namespace
}  // namespace quarnyx::test
