// Symbols of the built asset library, drawn and probed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "fixtures.hpp"
#include "flash/display/movie_clip.hpp"
#include "flash/display/stage.hpp"
#include "render/renderer.hpp"
#include "runtime/player.hpp"
#include "runtime/swf_library.hpp"

using flash::make;
using flash::display::MovieClip;
using render::Rgba;
using render_fixtures::count;

namespace {

const Rgba kBg = Rgba::fromRgb(0x999999);

class LibraryRenderTest : public ::testing::Test {
protected:
    LibraryRenderTest() : lib(runtime::SwfLibrary::load(QUARNYX_LIBRARY_FILE)) { player.setLibrary(lib); }

    flash::Ref<MovieClip> symbol(const std::string& name, double x, double y, int frame = 1) {
        auto clip = make<MovieClip>(name);
        clip->gotoAndStop(frame);
        clip->setX(x);
        clip->setY(y);
        player.stage().addChild(clip);
        return clip;
    }

    runtime::Player player;
    std::shared_ptr<runtime::SwfLibrary> lib;
    render::Renderer renderer{player};
};

TEST_F(LibraryRenderTest, ButtonPanelsShowTheirColour) {
    auto main = make<MovieClip>(lib->timeline(0), lib);
    player.stage().addChild(main);
    const auto img = renderer.snapshot();
    auto blue = [](Rgba c) { return c.b > c.r + 60 && c.b > c.g + 60; };
    auto green = [](Rgba c) { return c.g > c.r + 60 && c.g > c.b + 60; };
    struct Probe {
        const char* button;
        int x, y;
        bool (*colour)(Rgba);
    };
    // Points on the panels clear of icons, glyphs and the bomb count.
    const Probe probes[] = {
        {"left", 22, 441, +blue},       {"right", 210, 441, +blue},   {"fire", 714, 450, +blue},
        {"fire, left of text", 680, 441, +blue}, {"bomb", 484, 441, +green},
    };
    for (const Probe& p : probes) EXPECT_TRUE(p.colour(img.pixel(p.x, p.y))) << p.button;
    // The panels' corners are near black.
    const Rgba corner = img.pixel(int(713.9 - 52 * 1.2733), int(440.8 - 29));
    EXPECT_LT(int(corner.r) + corner.g + corner.b, 90);
}

TEST_F(LibraryRenderTest, NextLevelBannerShowsItsText) {
    symbol("NextLevel", 400, 240);
    const auto img = renderer.snapshot();
    auto text = [](Rgba c) { return c.b > 150 && c.b > c.g + 80 && c.r < 80; };
    EXPECT_GT(count(img, 400 - 66, 240 - 16, 400 + 103, 240 + 10, text), 150);
    EXPECT_EQ(count(img, 400 - 178, 240 + 20, 400 + 179, 240 + 70, text), 0);
    // Green at the oval's centre, fading out.
    EXPECT_GT(img.pixel(400 - 100, 240 + 30).g, 60);
}

TEST_F(LibraryRenderTest, ExplosionGrowsThenFades) {
    struct Case {
        int frame;
        int inside, outside;
    };
    Rgba centreAt10;
    for (const Case& c : {Case{1, 6, 12}, Case{10, 24, 34}}) {
        player.stage().removeChildren();
        symbol("Explosion", 400, 240, c.frame);
        const auto img = renderer.snapshot();
        EXPECT_NE(img.pixel(400 + c.inside, 240), kBg) << c.frame;
        EXPECT_EQ(img.pixel(400 + c.outside, 240), kBg) << c.frame;
        EXPECT_NE(img.pixel(400, 240 - c.inside), kBg) << c.frame;
        if (c.frame == 10) centreAt10 = img.pixel(400, 240);
    }
    EXPECT_GT(centreAt10.g, centreAt10.r);
    // Frame 25 stands at half alpha: between its frame-20 look and the background.
    player.stage().removeChildren();
    auto at20 = symbol("Explosion", 400, 240, 20);
    const Rgba c20 = renderer.snapshot().pixel(400, 240);
    at20->gotoAndStop(25);
    const Rgba c25 = renderer.snapshot().pixel(400, 240);
    EXPECT_NEAR(c25.g, (c20.g + 0x99) / 2.0, 20);
    at20->gotoAndStop(30);
    EXPECT_EQ(renderer.snapshot().pixel(400, 240), kBg);
}

// The disc's inner bevel worked out from the format down its middle column: the disc's alpha, boxed over
// 15 px (one pass) each way, read 10 px below and above (the light falls downwards, along the angle);
// where the read below is the denser the highlight #FF9900 shows, where the read above is, the shadow #666600. The disc's own red is zero, so
// inside it the red channel is the bevel's alone.
TEST_F(LibraryRenderTest, ExplosionBevelMatchesTheFormatAtFrames5And10) {
    for (const auto& [frame, scale] : {std::pair{5, 1.22673}, std::pair{10, 2.0}}) {
        SCOPED_TRACE(frame);
        player.stage().removeChildren();
        symbol("Explosion", 400, 240, frame);
        const auto img = renderer.snapshot();
        const double radius = 14.75 * scale;
        // Coverage of the disc at pixel (x, y), 4 x 4 samples.
        auto cover = [&](int x, int y) {
            int n = 0;
            for (int i = 0; i < 4; ++i)
                for (int j = 0; j < 4; ++j) n += std::hypot(x + (i + 0.5) / 4 - 400, y + (j + 0.5) / 4 - 240) < radius;
            return n / 16.0;
        };
        auto boxed = [&](int x, int y) {
            double sum = 0;
            for (int dy = -7; dy <= 7; ++dy)
                for (int dx = -7; dx <= 7; ++dx) sum += cover(x + dx, y + dy);
            return sum / 225;
        };
        int previous = -1, worstStep = 0;
        for (int y = 240 - int(radius) + 2; y <= 240 + int(radius) - 2; ++y) {
            const double d = boxed(400, y + 10) - boxed(400, y - 10);
            const double red = d >= 0 ? 255 * std::min(1.0, d) : 0x66 * std::min(1.0, -d);
            const Rgba px = img.pixel(400, y);
            EXPECT_NEAR(px.r, red, 10) << "y " << y;
            if (previous >= 0) worstStep = std::max(worstStep, std::abs(int(px.r) - previous));
            previous = px.r;
        }
        // No step beyond the blur's own slope (two ramps of 255 / 15 a pixel).
        EXPECT_LE(worstStep, 40);
        // Highlight above the middle, shadow below.
        EXPECT_GT(img.pixel(400, 240 - int(radius) + 4).r, 200);
        const Rgba bottom = img.pixel(400, 240 + int(radius) - 4);
        EXPECT_NEAR(bottom.r, bottom.g, 30);
    }
}

TEST_F(LibraryRenderTest, SeismicBlastAtFrame20) {
    symbol("SeismicExplosion", 400, 240, 20);
    const auto img = renderer.snapshot();
    // The disc, 154 px across, over the blast ellipse (about 430 x 230 by now).
    EXPECT_NE(img.pixel(400, 240), kBg);
    EXPECT_NE(img.pixel(400 + 70, 240), kBg);
    EXPECT_NE(img.pixel(400 + 150, 240), kBg);
    EXPECT_NE(img.pixel(400, 240 + 90), kBg);
    EXPECT_EQ(img.pixel(400 + 300, 240), kBg);
    EXPECT_EQ(img.pixel(400, 240 + 160), kBg);
}

}  // namespace

// An explosion cut by the stage's top edge: its inner bevel reads the disc above the edge as it is, so the rows that
// show are those of the same explosion drawn whole further down, at 800 x 480 and at a large window's size.
TEST_F(LibraryRenderTest, ExplosionCutByTheTopEdgeShowsItsBevelAsWhole) {
    for (auto [w, h] : {std::pair{800, 480}, std::pair{1920, 1152}}) {
        SCOPED_TRACE(w);
        const int shift = 200 * h / 480;  // device pixels between the two places: whole, so the phase is the same
        player.stage().removeChildren();
        symbol("Explosion", 400, 10, 10);
        const auto cut = renderer.snapshot(w, h);
        player.stage().removeChildren();
        symbol("Explosion", 400, 210, 10);
        const auto whole = renderer.snapshot(w, h);
        int differing = 0, shown = 0;
        for (int y = 0; y < 50 * h / 480; ++y)
            for (int x = 350 * w / 800; x < 450 * w / 800; ++x) {
                differing += cut.pixel(x, y) == whole.pixel(x, y + shift) ? 0 : 1;
                shown += cut.pixel(x, y) == kBg ? 0 : 1;
            }
        EXPECT_GT(shown, 100);
        EXPECT_EQ(differing, 0);
    }
}
