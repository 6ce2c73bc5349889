/*
 * Tests the picture library from both ends: each maker's picture is built and JPEG-coded once
 * through PictureTest::get, then checked against expected sizes and alpha flags, a scan of the
 * JPEG's frame header, a TurboJPEG decode, probes of the alpha plane and a second build that must
 * match byte for byte. Free-standing fixtures check that translucent pixels are coded as
 * premultiplied colour, black where clear. A Ledger of allocation hooks handed to encode refuses
 * each allocation in turn and checks that every buffer comes back exactly once.
 */
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <cstdlib>
#include <map>
#include <set>
#include <stdexcept>
#include <string>

#include "assets/pictures.hpp"

namespace {

using namespace quarnyx::assets;

struct Decoded {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
};

// Reads the header for the size, then decodes into a packed RGB buffer of width*height*3 bytes;
// pitch 0 means rows are tightly packed. The handle is destroyed on both failure paths before the
// runtime_error is thrown.
Decoded decodeJpeg(const std::vector<std::uint8_t>& jpeg) {
    tjhandle tj = tjInitDecompress();
    Decoded d;
    int subsamp = 0, colorspace = 0;
    if (tjDecompressHeader3(tj, jpeg.data(), jpeg.size(), &d.width, &d.height, &subsamp, &colorspace) != 0) {
        tjDestroy(tj);
        throw std::runtime_error("bad JPEG header");
    }
    // The cast comes before the multiply so a large width*height cannot overflow int.
    d.rgb.resize(static_cast<std::size_t>(d.width) * d.height * 3);
    int rc = tjDecompress2(tj, jpeg.data(), jpeg.size(), d.rgb.data(), d.width, 0, d.height, TJPF_RGB, TJFLAG_ACCURATEDCT);
    tjDestroy(tj);
    if (rc != 0) throw std::runtime_error("JPEG does not decode");
    return d;
}

// The start-of-frame marker of a baseline JPEG and its number of components.
struct FrameInfo {
    int sofMarker = 0;
    int components = 0;
};
// Walks the segments after the two-byte start marker: each is 0xFF, a marker byte and a big-endian
// length that counts itself, so the next segment is 2 + len further on. The first start-of-frame
// marker (0xC0–0xCF without 0xC4, 0xC8 and 0xCC) is returned with the byte at offset 9, the
// component count after precision, height and width. A non-0xFF byte or running out of data gives
// {0, 0}; the i + 9 bound keeps j[i + 9] readable.
FrameInfo frameInfo(const std::vector<std::uint8_t>& j) {
    for (std::size_t i = 2; i + 9 < j.size();) {
        if (j[i] != 0xFF) return {};
        int marker = j[i + 1];
        std::size_t len = (j[i + 2] << 8) | j[i + 3];
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
            return {marker, j[i + 9]};
        i += 2 + len;
    }
    return {};
}

// Each picture's size and whether it carries alpha, as the library places them.
struct Expected {
    int width, height;
    bool alpha;
};
// Keyed by maker name; the first test asserts one entry per maker, so a new maker needs a line
// here.
const std::map<std::string, Expected> kExpected{
    {"Brennik", {800, 480, false}},       {"Brennik_2", {1024, 600, false}},
    {"TheGame", {800, 480, false}},       {"Backgroung_Space_1", {800, 480, false}},
    {"Backgroung_Space_2", {800, 480, false}}, {"Backgroung_Space_3", {800, 480, false}},
    {"Backgroung_Space_4", {800, 480, false}}, {"PlayIcon", {100, 99, true}},
    {"PlayAgain", {291, 79, true}},       {"GameOver", {313, 193, true}},
    {"YouWon", {284, 148, true}},         {"Spaceship", {147, 228, true}},
    {"Enemy", {72, 90, true}},            {"ArrowIcon", {100, 50, true}},
    {"StarSmall", {1, 1, false}},         {"StarNormal", {2, 2, false}},
    {"StarLarge", {3, 3, false}},
};

// Every picture is made once for the whole suite.
class PictureTest : public ::testing::Test {
protected:
    struct Made {
        Picture picture;
        EncodedPicture encoded;
    };
    // The cache is a function-local static std::map, whose element references stay valid as later
    // names are added, so the references tests hold remain good. A miss makes and encodes the
    // picture at quality 85; a name no maker has throws std::out_of_range.
    static const Made& get(const std::string& name) {
        static std::map<std::string, Made> cache;
        auto it = cache.find(name);
        if (it != cache.end()) return it->second;
        for (const auto& m : pictureMakers())
            if (m.name == name) {
                Picture p = m.make();
                EncodedPicture e = encode(p, 85);
                return cache.emplace(name, Made{std::move(p), std::move(e)}).first->second;
            }
        throw std::out_of_range(name);
    }
    // The alpha plane is one byte per pixel, row-major with the picture's width: (50, 50) in the
    // 100-wide PlayIcon is index 5050. at() throws on pictures without alpha, whose plane is
    // empty.
    static std::uint8_t alphaAt(const Made& m, int x, int y) {
        return m.encoded.alpha.at(static_cast<std::size_t>(y) * m.picture.width + x);
    }
};

// Checks both the built picture and the maker's own declared size and flag, and that rgba holds 4
// bytes per pixel.
TEST_F(PictureTest, EveryPictureHasItsSizeAndAlphaFlag) {
    ASSERT_EQ(pictureMakers().size(), kExpected.size());
    for (const auto& m : pictureMakers()) {
        SCOPED_TRACE(std::string(m.name));
        auto want = kExpected.at(std::string(m.name));
        const Made& made = get(std::string(m.name));
        EXPECT_EQ(made.picture.width, want.width);
        EXPECT_EQ(made.picture.height, want.height);
        EXPECT_EQ(made.picture.hasAlpha, want.alpha);
        EXPECT_EQ(made.picture.rgba.size(), static_cast<std::size_t>(want.width) * want.height * 4);
        EXPECT_EQ(m.width, want.width);
        EXPECT_EQ(m.height, want.height);
        EXPECT_EQ(m.hasAlpha, want.alpha);
    }
}

// Marker 0xC0 is a baseline frame; three components means colour only, with alpha carried in the
// separate plane, which is empty when the picture has none.
TEST_F(PictureTest, EveryJpegIsBaselineRgbAndDecodesToThePictureSize) {
    for (const auto& m : pictureMakers()) {
        SCOPED_TRACE(std::string(m.name));
        const Made& made = get(std::string(m.name));
        FrameInfo info = frameInfo(made.encoded.jpeg);
        EXPECT_EQ(info.sofMarker, 0xC0);
        EXPECT_EQ(info.components, 3);
        Decoded d = decodeJpeg(made.encoded.jpeg);
        EXPECT_EQ(d.width, made.picture.width);
        EXPECT_EQ(d.height, made.picture.height);
        EXPECT_EQ(made.encoded.alpha.size(),
                  made.picture.hasAlpha ? static_cast<std::size_t>(d.width) * d.height : 0u);
    }
}

// Re-coded at each quality; every decoded byte must be exactly 255, and the ASSERT stops at the
// first one that is not.
TEST_F(PictureTest, StarsDecodeToPureWhite) {
    for (const char* name : {"StarSmall", "StarNormal", "StarLarge"}) {
        SCOPED_TRACE(name);
        for (int quality : {10, 50, 75, 85, 100}) {
            Decoded d = decodeJpeg(encode(get(name).picture, quality).jpeg);
            for (std::uint8_t v : d.rgb) ASSERT_EQ(v, 255) << "quality " << quality;
        }
    }
}

// Points where a picture with alpha must be see-through and where it must be solid (-1: no fixed point).
struct AlphaProbe {
    const char* name;
    int clearX, clearY;
    int solidX, solidY;
};
// On top of these points, each picture must hold at least one fully clear and one fully solid
// pixel; PlayAgain's -1 skips only the solid point.
const AlphaProbe kProbes[] = {
    {"PlayIcon", 1, 1, 50, 50},      {"PlayAgain", 1, 1, -1, -1},   {"GameOver", 0, 0, 156, 20},
    {"YouWon", 0, 0, 142, 10},       {"Spaceship", 2, 2, 73, 100}, {"Enemy", 2, 85, 36, 40},
    {"ArrowIcon", 2, 25, 50, 25},
};

TEST_F(PictureTest, AlphaPlanesAreClearOutsideAndSolidInside) {
    for (const auto& p : kProbes) {
        SCOPED_TRACE(p.name);
        const Made& made = get(p.name);
        EXPECT_EQ(alphaAt(made, p.clearX, p.clearY), 0);
        if (p.solidX >= 0) {
            EXPECT_EQ(alphaAt(made, p.solidX, p.solidY), 255);
        }
        int clear = 0, solid = 0;
        for (std::uint8_t a : made.encoded.alpha) {
            clear += a == 0;
            solid += a == 255;
        }
        EXPECT_GT(clear, 0);
        EXPECT_GT(solid, 0);
    }
}

TEST_F(PictureTest, LetteringIsSolidWhereTheLettersAre) {
    // The play-again lettering is mostly air between the letters, but the letters themselves are opaque.
    const Made& made = get("PlayAgain");
    int solid = 0;
    for (std::uint8_t a : made.encoded.alpha) solid += a == 255;
    // More than a tenth of the bytes must be 255: for 291 × 79 = 22989 pixels, over 2298.
    EXPECT_GT(solid, static_cast<int>(made.encoded.alpha.size() / 10));
}

TEST_F(PictureTest, FullyTransparentPixelsAreCodedBlack) {
    const Made& made = get("Spaceship");
    Decoded d = decodeJpeg(made.encoded.jpeg);
    // The top-left corner is far from the hull: nothing but transparent black around it.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            // The whole 8×8 corner must be fully clear in the plane, and every channel must decode
            // below 24.
            ASSERT_EQ(alphaAt(made, x, y), 0);
            for (int c = 0; c < 3; ++c) EXPECT_LT(d.rgb[(static_cast<std::size_t>(y) * d.width + x) * 3 + c], 24);
        }
}

// Backgrounds sit under white stars, coloured buttons and light HUD text, so they stay dark.
TEST_F(PictureTest, BackgroundsStayDarkBehindTheHud) {
    for (int level = 1; level <= 4; ++level) {
        SCOPED_TRACE(level);
        const Picture& p = get("Backgroung_Space_" + std::to_string(level)).picture;
        // Rec. 601 luma scaled to 0..1, read straight from the source rgba rather than the coded
        // JPEG.
        auto luma = [&](int x, int y) {
            const std::uint8_t* px = &p.rgba[(static_cast<std::size_t>(y) * p.width + x) * 4];
            return (0.299 * px[0] + 0.587 * px[1] + 0.114 * px[2]) / 255.0;
        };
        double all = 0, hud = 0, buttons = 0;
        int nAll = 0, nHud = 0, nButtons = 0;
        // Every second pixel in both directions is sampled; rows 10–59 stand for the HUD band and
        // rows from 400 down for the buttons.
        for (int y = 0; y < p.height; y += 2)
            for (int x = 0; x < p.width; x += 2) {
                double l = luma(x, y);
                all += l;
                ++nAll;
                if (y >= 10 && y < 60) hud += l, ++nHud;
                if (y >= 400) buttons += l, ++nButtons;
            }
        EXPECT_LT(all / nAll, 0.25);
        EXPECT_LT(hud / nHud, 0.25);
        EXPECT_LT(buttons / nButtons, 0.25);
    }
}

// A second make and encode at the same quality must give identical pixels, JPEG bytes and alpha
// plane.
TEST_F(PictureTest, PicturesAndTheirCodingAreDeterministic) {
    for (const auto& m : pictureMakers()) {
        SCOPED_TRACE(std::string(m.name));
        Picture again = m.make();
        const Made& first = get(std::string(m.name));
        EXPECT_EQ(again.rgba, first.picture.rgba);
        EncodedPicture e = encode(again, 85);
        EXPECT_EQ(e.jpeg, first.encoded.jpeg);
        EXPECT_EQ(e.alpha, first.encoded.alpha);
    }
}

// Small pictures with the edges that coding pushes over their alpha: bright shapes with hard edges on
// clear ground, and a saturated glow whose alpha fades out.
Picture fixture(int size, std::uint32_t rgb, const std::function<double(double x, double y)>& alphaAt) {
    Picture p{size, size, true, {}};
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // The alpha function is asked at each pixel centre relative to the picture centre
            // (pixel 0 of a 48-wide picture is at -23.5), clamped to [0, 1] and stored rounded to
            // 0..255.
            const double a = std::clamp(alphaAt(x + 0.5 - size / 2.0, y + 0.5 - size / 2.0), 0.0, 1.0);
            // The shifts take red, green and blue from 0xRRGGBB; the casts keep only the low 8
            // bits.
            p.rgba.insert(p.rgba.end(), {static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                                         static_cast<std::uint8_t>(rgb), static_cast<std::uint8_t>(std::lround(a * 255))});
        }
    return p;
}

TEST(TranslucentCoding, DecodedColourIsPremultipliedAndBlackWhereClear) {
    const struct {
        const char* name;
        Picture picture;
    } cases[] = {
        {"white disc", fixture(48, 0xFFFFFF, [](double x, double y) { return std::hypot(x, y) < 15 ? 1.0 : 0.0; })},
        {"magenta glow", fixture(48, 0xFF28C8, [](double x, double y) { return 1 - std::hypot(x, y) / 22; })},
        {"yellow checks",
         fixture(32, 0xFFE020, [](double x, double y) { return (int(x + 16) / 4 + int(y + 16) / 4) % 2 ? 1.0 : 0.0; })},
    };
    for (const auto& c : cases)
        for (int quality : {50, 75, 85, 95, 100}) {
            SCOPED_TRACE(std::string(c.name) + " at quality " + std::to_string(quality));
            const Picture& p = c.picture;
            const EncodedPicture e = encode(p, quality);
            ASSERT_EQ(e.alpha.size(), static_cast<std::size_t>(p.width) * p.height);
            const Decoded d = decodeJpeg(e.jpeg);
            std::size_t translucent = 0, overAlpha = 0, tinted = 0;
            double error = 0;
            for (std::size_t i = 0; i < e.alpha.size(); ++i) {
                const int a = p.rgba[i * 4 + 3];
                // The alpha plane must carry the source alpha exactly, at every quality.
                EXPECT_EQ(e.alpha[i], a);
                int top = 0;
                for (int ch = 0; ch < 3; ++ch) {
                    top = std::max<int>(top, d.rgb[i * 3 + ch]);
                    // Error is measured against the premultiplied source channel, round(c × a /
                    // 255).
                    error += std::abs(d.rgb[i * 3 + ch] - std::lround(p.rgba[i * 4 + ch] * a / 255.0));
                }
                if (a > 0 && a < 255) {
                    ++translucent;
                    // A premultiplied channel cannot exceed its alpha, so a brightest channel more
                    // than 8 levels above alpha is coding overshoot.
                    overAlpha += top > a + 8 ? 1 : 0;
                }
                tinted += a == 0 && top > 0 ? 1 : 0;
            }
            // At most 0.5% of translucent pixels may overshoot; with none translucent, both sides
            // are 0 and the check passes.
            EXPECT_LE(overAlpha * 1000, translucent * 5) << overAlpha << " of " << translucent;
            // Every fully clear pixel must decode to exact black in all three channels.
            EXPECT_EQ(tinted, 0u);
            // And the picture keeps its look: on average within a few levels of its premultiplied colour.
            EXPECT_LT(error / (3.0 * e.alpha.size()), 4.0);
        }
}

// Backgrounds take 1–4, stars 1–3 and quality 1–100; rgba whose size does not match width × height
// × 4, and an empty default Picture, are rejected.
TEST(PictureErrors, BadArgumentsAreRejected) {
    EXPECT_THROW(makeBackground(0), std::out_of_range);
    EXPECT_THROW(makeBackground(5), std::out_of_range);
    EXPECT_THROW(makeStar(0), std::out_of_range);
    EXPECT_THROW(makeStar(4), std::out_of_range);
    Picture star = makeStar(2);
    EXPECT_THROW(encode(star, 0), std::invalid_argument);
    EXPECT_THROW(encode(star, 101), std::invalid_argument);
    Picture broken = star;
    broken.rgba.pop_back();
    EXPECT_THROW(encode(broken, 85), std::invalid_argument);
    EXPECT_THROW(encode(Picture{}, 85), std::invalid_argument);
}

// The coder's memory, counted: which buffers it holds, which it gave back that it did not hold,
// and the allocation (counted from 1) that it refuses.
struct Ledger {
    // refuse 0 refuses nothing, since the counter is at least 1 when compared.
    int allocations = 0, refuse = 0, strayReleases = 0;
    std::set<void*> held;
} ledger;

void* ledgerAllocate(std::size_t size) {
    // Pre-incremented, so the first call is allocation 1.
    if (++ledger.allocations == ledger.refuse) return nullptr;
    void* p = std::malloc(size);
    if (p) ledger.held.insert(p);
    return p;
}

void ledgerRelease(void* p) {
    // A buffer released twice is counted, not freed again.
    if (ledger.held.erase(p) == 0) {
        ++ledger.strayReleases;
        return;
    }
    std::free(p);
}

// Memory that runs out while the coded file grows, at each step from its first buffer on: the
// coding fails with a message, and every buffer is given back once (a buffer the coder had
// already let go of, released again, was a double free).
TEST(TranslucentCoding, RunningOutOfMemoryAsTheFileGrowsFreesEachBufferOnce) {
    // Noise codes large: the file outgrows its first buffer several times.
    Picture p{128, 128, true, {}};
    // A fixed-seed linear congruential generator gives the same noise on every run; the high byte
    // is taken because the low bits of such a generator repeat quickly.
    std::uint32_t seed = 7;
    for (int i = 0; i < p.width * p.height * 4; ++i) {
        seed = seed * 1664525u + 1013904223u;
        p.rgba.push_back(static_cast<std::uint8_t>(seed >> 24));
    }
    const CoderMemory counted{ledgerAllocate, ledgerRelease};
    ledger = {};
    const EncodedPicture whole = encode(p, 95, counted);
    // Counting allocations must not change the coded bytes.
    EXPECT_EQ(whole.jpeg, encode(p, 95).jpeg);
    EXPECT_TRUE(ledger.held.empty());
    EXPECT_EQ(ledger.strayReleases, 0);
    // The file outgrows its first buffer of 4 KiB twice (8 KiB, then 16 KiB).
    ASSERT_GT(whole.jpeg.size(), 8192u);
    // The successful run's allocation count sets the range; each run below refuses a different
    // one, from the first to the last.
    const int needed = ledger.allocations;
    for (int refuse = 1; refuse <= needed; ++refuse) {
        SCOPED_TRACE("allocation " + std::to_string(refuse) + " of " + std::to_string(needed) + " refused");
        ledger = {};
        ledger.refuse = refuse;
        try {
            encode(p, 95, counted);
            ADD_FAILURE() << "coded without the memory it needs";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("JPEG coding failed: Insufficient memory"), std::string::npos) << e.what();
        }
        // After each failure every buffer must have been released, and none of them twice.
        EXPECT_TRUE(ledger.held.empty()) << ledger.held.size() << " buffers never released";
        EXPECT_EQ(ledger.strayReleases, 0);
    }
}

}  // namespace
