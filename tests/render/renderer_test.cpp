/*
 * Tests for render::Renderer, which draws a runtime::Player's stage into images. Each RenderTest
 * case gets a new Player with a BackgroundLibrary and a Renderer bound to it. The case places
 * display objects, takes a snapshot (800x480 unless asked otherwise) and checks chosen pixels
 * against expected colours, exactly or within a tolerance. Caching is tested through the counters
 * in lastStats(), which describe the latest snapshot only, and clearCaches() makes a case start
 * cold. The last test builds a cache-as-bitmap clip, changes one property at a time, and requires
 * the cached renderer to match a fresh renderer pixel for pixel.
 */
#include "render/renderer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "fixtures.hpp"
#include "fl/controls/label.hpp"
#include "flash/display/bitmap.hpp"
#include "flash/display/movie_clip.hpp"
#include "flash/display/shape.hpp"
#include "flash/display/sprite.hpp"
#include "flash/display/stage.hpp"
#include "flash/filters/bitmap_filter.hpp"
#include "flash/text/text_field.hpp"
#include "runtime/player.hpp"

using namespace render_fixtures;
using flash::make;
using flash::Ref;
using flash::display::Shape;
using flash::display::Sprite;
using render::Rgba;

namespace {

// Stage colour that every "nothing drawn here" probe compares against exactly.
// AlphaOfTheObjectFadesIt shows it reads as 0x99 grey, and the blended expectations further down
// are worked from that value.
const Rgba kBg = Rgba::fromRgb(kBackground);

class RenderTest : public ::testing::Test {
protected:
    // The library is set in the constructor body, which runs after both members exist, so every
    // placed character resolves against it from the first test line on.
    RenderTest() { player.setLibrary(std::make_shared<BackgroundLibrary>()); }

    // Thin wrapper around the shared fixture so tests can write place(ch, x, y[, scale]). The
    // returned Ref lets a test move, fade or re-transform the shape later.
    Ref<Shape> place(std::shared_ptr<const runtime::Character> ch, double x, double y, double scale = 1) {
        return placeShape(player, std::move(ch), x, y, scale);
    }
    // The default 800x480 is the frame every probe coordinate in these tests assumes.
    // ExactFitScalesTheWholePicture maps other sizes back onto it.
    render::Image shot(int w = 800, int h = 480) { return renderer.snapshot(w, h); }

    // Declared before renderer on purpose: members are built in declaration order, so
    // renderer{player} binds to an already constructed Player.
    runtime::Player player;
    render::Renderer renderer{player};
};

TEST_F(RenderTest, EmptyStageShowsTheBackgroundEverywhere) {
    const auto img = shot();
    // The four corners plus the centre; with nothing placed, each must be the stage colour
    // exactly.
    for (auto [x, y] : {std::pair{0, 0}, {799, 0}, {400, 240}, {0, 479}, {799, 479}}) EXPECT_EQ(img.pixel(x, y), kBg);
}

TEST_F(RenderTest, PanelIsItsColourAtTheCentreAndNearBlackInTheCorners) {
    place(panel(0x0000FF), 200, 200);
    place(panel(0x00FF00), 500, 200);
    const auto img = shot();
    // On failure, prints the blue channel, the one the panel's colour depends on.
    EXPECT_TRUE(img.pixel(200, 200).near(Rgba::fromRgb(0x0000FF), 6)) << int(img.pixel(200, 200).b);
    EXPECT_TRUE(img.pixel(500, 200).near(Rgba::fromRgb(0x00FF00), 6));
    // Offsets of ±52 and ±29 land inside the panel's corners, where it is expected to be near
    // black rather than its colour.
    for (auto [dx, dy] : {std::pair{-52, -29}, {52, -29}, {-52, 29}, {52, 29}}) {
        const Rgba c = img.pixel(200 + dx, 200 + dy);
        EXPECT_LT(c.b, 40) << dx << "," << dy;
        EXPECT_LT(c.r + c.g, 20);
    }
    // The white outline along the top edge, the background just outside it.
    EXPECT_GT(img.pixel(200, 168).r, 200);
    // Three pixels above the outline at 168 must be untouched, so the outline does not bleed past
    // the panel's top.
    EXPECT_EQ(img.pixel(200, 165), kBg);
}

// A 2x2 white picture at scale 10 covers x and y 100..119. Without smoothing, every covered pixel
// is exact white, and 99 and 120 are the first pixels outside on either side.
TEST_F(RenderTest, NonSmoothedClippedPictureIsExact) {
    renderer.addBitmap(jpegBitmap(5, 2, 2, 0xFFFFFF));
    place(pictureRect(swf::FillType::NonSmoothedClippedBitmap, 5, 2, 2), 100, 100, 10);
    const auto img = shot();
    for (int y = 100; y < 120; ++y)
        for (int x = 100; x < 120; ++x) ASSERT_EQ(img.pixel(x, y), Rgba::fromRgb(0xFFFFFF)) << x << "," << y;
    EXPECT_EQ(img.pixel(99, 110), kBg);
    EXPECT_EQ(img.pixel(120, 110), kBg);
}

// An opaque picture over the whole stage hides the stage's colour; drawn over a stale frame, it leaves no
// trace of it, at the stage's own size and scaled up. Moved off a corner, the stage's colour shows again.
TEST_F(RenderTest, FullStagePictureLeavesNothingOfTheFrameBefore) {
    // The picture is 8x8 at scale 100, so 800x800 stage units: it covers the whole 800x480 stage
    // with room to spare.
    renderer.addBitmap(jpegBitmap(5, 8, 8, 0x336699));
    auto bg = place(pictureRect(swf::FillType::ClippedBitmap, 5, 8, 8), 0, 0, 100);
    for (auto [w, h] : {std::pair{800, 480}, std::pair{1920, 1152}}) {
        // The image is painted magenta first as a stale frame. Any pixel drawToSurface fails to
        // overwrite stays magenta and misses 0x336699 by far more than 2.
        render::Image img(w, h);
        cairo_t* cr = cairo_create(img.surface());
        cairo_set_source_rgb(cr, 1, 0, 1);
        cairo_paint(cr);
        cairo_destroy(cr);
        // drawToSurface draws into the caller's surface instead of a new snapshot, so the magenta
        // is what must be covered. 1920x1152 is 2.4 times the stage on both axes.
        renderer.drawToSurface(img.surface());
        for (auto [x, y] : {std::pair{0, 0}, std::pair{w - 1, h - 1}, std::pair{w / 2, h / 3}})
            EXPECT_TRUE(img.pixel(x, y).near(Rgba::fromRgb(0x336699), 2)) << w << ": " << x << "," << y;
    }
    // Moving the picture 10 units right uncovers columns 0..9, so pixel 4 must show the stage
    // colour again.
    bg->setX(10);
    EXPECT_EQ(shot().pixel(4, 200), kBg);
}

TEST_F(RenderTest, PictureFillModes) {
    // Repeating fills tile the picture over a larger shape; clipped ones stretch the edge.
    renderer.addBitmap(losslessBitmap(6, 2, 1, {0xFFFF0000, 0xFF0000FF}));
    struct Case {
        swf::FillType type;
        Rgba atThirdColumn;
    };
    // At x 25, a repeating fill has started its second tile (20..29 red again), while a clipped
    // fill keeps stretching its last texel (blue).
    for (const Case& c : {Case{swf::FillType::NonSmoothedRepeatingBitmap, Rgba::fromRgb(0xFF0000)},
                          Case{swf::FillType::NonSmoothedClippedBitmap, Rgba::fromRgb(0x0000FF)}}) {
        // Clears the previous case's shape. The bitmap added above stays registered with the
        // renderer for both cases.
        player.stage().removeChildren();
        swf::ShapeStyles s;
        s.fills.push_back(bitmapFill(c.type, 6, 10));
        place(shapeCharacter(s, polygon({{0, 0}, {40, 0}, {40, 10}, {0, 10}})), 0, 0);
        const auto img = shot();
        EXPECT_EQ(img.pixel(5, 5), Rgba::fromRgb(0xFF0000));
        EXPECT_EQ(img.pixel(15, 5), Rgba::fromRgb(0x0000FF));
        EXPECT_EQ(img.pixel(25, 5), c.atThirdColumn);
    }
}

TEST_F(RenderTest, PictureAlphaPlaneCutsItsEdge) {
    // Left half opaque, right half transparent.
    renderer.addBitmap(jpegAlphaBitmap(7, 4, 2, 0xFF0000, {255, 255, 0, 0, 255, 255, 0, 0}));
    place(pictureRect(swf::FillType::NonSmoothedClippedBitmap, 7, 4, 2), 100, 100, 10);
    const auto img = shot();
    EXPECT_TRUE(img.pixel(105, 105).near(Rgba::fromRgb(0xFF0000), 4));
    EXPECT_TRUE(img.pixel(119, 115).near(Rgba::fromRgb(0xFF0000), 4));
    // Just past the cut at 120 nothing is drawn, so transparent texels must leave the stage colour
    // exact, not faintly red.
    EXPECT_EQ(img.pixel(121, 105), kBg);
    EXPECT_EQ(img.pixel(135, 115), kBg);
}

TEST_F(RenderTest, LinearGradientRunsLeftToRight) {
    swf::ShapeStyles s;
    // White at x 0 to black at x 200, placed at 100. Stage x 200 is the ramp's midpoint, so red is
    // about 255/2 = 128, and 102 and 298 sit near the ends.
    s.fills.push_back(linear(0xFFFFFF, 0x000000, 0, 200));
    place(shapeCharacter(s, polygon({{0, 0}, {200, 0}, {200, 50}, {0, 50}})), 100, 100);
    const auto img = shot();
    EXPECT_GT(img.pixel(102, 125).r, 245);
    EXPECT_NEAR(img.pixel(200, 125).r, 128, 8);
    EXPECT_LT(img.pixel(298, 125).r, 10);
}

// Gradients by kind and spread against their definition: white to black, sampled at pixel centres along a band's
// middle row, within two levels (the ramp's own rounding).
TEST_F(RenderTest, GradientFillsFollowTheirRampAndSpread) {
    struct Case {
        const char* name;
        swf::FillStyle fill;
        swf::SpreadMode spread;
        double (*t)(double x);  // the ramp position at a band x (0 ... 200)
        // Scales the expected red only. It is applied through setColorTransform below, so the last
        // case checks the gradient after a colour transform.
        double redMultiplier = 1;
    };
    // Ramp positions match each fill's arguments. For example, at band x 100.5, linearFrom50To150
    // gives 0.505, so red and green expect 255 × 0.495 ≈ 126.
    auto linearFrom50To150 = [](double x) { return (x - 50) / 100; };
    auto linearFrom50To100 = [](double x) { return (x - 50) / 50; };
    // Radial ramps grow with distance from band x 100 either way: at x 145.5, radial30At100 gives
    // 1.52, which reflect folds back to 0.48.
    auto radial60At100 = [](double x) { return std::fabs(x - 100) / 60; };
    auto radial30At100 = [](double x) { return std::fabs(x - 100) / 30; };
    const Case cases[] = {
        {"linear pad", linear(0xFFFFFF, 0x000000, 50, 150), swf::SpreadMode::Pad, linearFrom50To150},
        {"linear reflect", linear(0xFFFFFF, 0x000000, 50, 100), swf::SpreadMode::Reflect, linearFrom50To100},
        {"linear repeat", linear(0xFFFFFF, 0x000000, 50, 100), swf::SpreadMode::Repeat, linearFrom50To100},
        {"radial pad", radial(0xFFFFFF, 0x000000, 60, 100, 20), swf::SpreadMode::Pad, radial60At100},
        {"radial reflect", radial(0xFFFFFF, 0x000000, 30, 100, 20), swf::SpreadMode::Reflect, radial30At100},
        {"radial through a colour transform", radial(0xFFFFFF, 0x000000, 60, 100, 20), swf::SpreadMode::Pad,
         radial60At100, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        player.stage().removeChildren();
        swf::ShapeStyles s;
        s.fills.push_back(c.fill);
        s.fills.back().gradient.spread = c.spread;
        // Every case draws the same 200x40 band at (100, 100). Stage row 120 is the band's middle,
        // where pixels are sampled.
        auto band = place(shapeCharacter(s, polygon({{0, 0}, {200, 0}, {200, 40}, {0, 40}})), 100, 100);
        band->setColorTransform({c.redMultiplier, 1, 1, 1});
        const auto img = shot();
        // Columns 0 and 199 are skipped because the band's edge pixels are partly covered.
        // Sampling at x + 0.5 reads each pixel's centre.
        for (int x = 1; x < 199; ++x) {
            double t = c.t(x + 0.5);
            if (c.spread == swf::SpreadMode::Repeat) {
                // Repeat jumps from black back to white at whole t. Within 0.03 of it (1.5 px on a
                // 50 px ramp) the pixel may lie anywhere between, so it is not checked.
                if (std::fabs(t - std::round(t)) < 0.03) continue;  // the jump itself
                t -= std::floor(t);
            } else if (c.spread == swf::SpreadMode::Reflect) {
                // Reflect folds t into 0..1: t = -0.4 becomes 0.4, t = 1.3 becomes 0.7, and t =
                // 2.5 becomes 0.5.
                t = std::fmod(std::fabs(t), 2.0);
                if (t > 1) t = 2 - t;
            }
            // Pad needs only the clamp: t = -0.3 stays white (255) and t = 1.4 stays black (0).
            const double expected = 255 * (1 - std::clamp(t, 0.0, 1.0));
            // Red carries the multiplier and green does not, so green shows that only the red
            // channel of the ramp was transformed.
            EXPECT_NEAR(img.pixel(100 + x, 120).r, expected * c.redMultiplier, 2) << "x " << x;
            EXPECT_NEAR(img.pixel(100 + x, 120).g, expected, 2) << "x " << x;
        }
    }
}

TEST_F(RenderTest, HoleInAShapeFollowsTheFillSides) {
    // An outer square filled on its inside and an inner one with the fill on its outside: a frame.
    auto rec = polygon({{0, 0}, {100, 0}, {100, 100}, {0, 100}});
    auto inner = polygon({{25, 25}, {75, 25}, {75, 75}, {25, 75}});
    // The inner square's first record is its style change. Swapping its sides (fill1 cleared,
    // fill0 set) puts the fill outside the inner square, so its interior becomes a hole in the
    // outer fill.
    auto& sc = std::get<swf::StyleChange>(inner[0]);
    sc.fill1 = 0;
    sc.fill0 = 1;
    rec.insert(rec.end(), inner.begin(), inner.end());
    swf::ShapeStyles s;
    s.fills.push_back(solid(0xFF0000));
    place(shapeCharacter(s, rec), 100, 100);
    const auto img = shot();
    // 110 lies between the squares (frame) and 150 lies inside the inner one (hole).
    EXPECT_EQ(img.pixel(110, 110), Rgba::fromRgb(0xFF0000));
    EXPECT_EQ(img.pixel(150, 150), kBg);
}

TEST_F(RenderTest, HairlineStrokeStaysOneDevicePixelWide) {
    swf::ShapeStyles s;
    swf::LineStyle l;
    l.width = 2;  // 0.1 px
    l.color = rgb(0x000000);
    s.lines.push_back(l);
    auto rec = polygon({{0, 0}, {100, 0}}, 1);
    // Cleared so the polygon has no fill and only the 0.1 px line is drawn.
    std::get<swf::StyleChange>(rec[0]).fill1.reset();
    // Half-unit y puts the horizontal line through the centre of pixel row 100, which is the row
    // probed. A dark pixel there shows the line did not thin away to nothing.
    place(shapeCharacter(s, rec), 100, 100.5);
    const auto img = shot();
    EXPECT_LT(img.pixel(150, 100).r, 20);
}

TEST_F(RenderTest, StaticTextDrawsEmbeddedGlyphs) {
    auto font = embeddedFont(40, "Helvetica", u"FIRE");
    // Fails the case when no embedded glyphs can be built for the font name.
    ASSERT_TRUE(font) << "no font for Helvetica";
    renderer.addFont(font);
    place(staticText(*font, u"FIRE", 40, 0x0000FF, 40), 100, 100);
    const auto img = shot();
    auto blue = [](Rgba c) { return c.b > 200 && c.r < 60 && c.g < 60; };
    // At least 300 clearly blue pixels inside the text's area, and none in the bands above row 95
    // or below row 150.
    EXPECT_GT(count(img, 100, 100, 250, 145, blue), 300);
    EXPECT_EQ(count(img, 0, 0, 800, 95, blue), 0);
    EXPECT_EQ(count(img, 0, 150, 800, 480, blue), 0);
}

TEST_F(RenderTest, LabelTextIsDrawnUnscaledInItsBox) {
    auto label = make<fl::controls::Label>();
    // The box is 150x50 at (200, 10). The first count needs text inside it, the second finds none
    // left of it.
    label->setSize(150, 50);
    label->move(200, 10);
    label->setStyle("textFormat", flash::Value(make<flash::text::TextFormat>("Helvetica", 20, 0xDDEEDD)));
    label->setText("Score: 1234");
    player.stage().addChild(label);
    const auto img = shot();
    auto text = [](Rgba c) { return c.near(Rgba::fromRgb(0xDDEEDD), 40) && c.r > 180; };
    EXPECT_GT(count(img, 200, 10, 350, 60, text), 60);
    EXPECT_EQ(count(img, 0, 0, 200, 480, text), 0);
    // A 20 px font: the glyphs fit in the top part of a 50 px box.
    EXPECT_EQ(count(img, 200, 40, 350, 60, text), 0);
}

TEST_F(RenderTest, LabelBoxCutsTextThatOverflowsIt) {
    struct Case {
        double x, y, w, h;
    };
    auto text = [](Rgba c) { return c.near(Rgba::fromRgb(0xDDEEDD), 40) && c.r > 180; };
    // Off whole pixels, too narrow, and too short for the glyphs.
    for (const Case& c : {Case{200.4, 10.6, 60, 50}, Case{100, 100, 150, 14}}) {
        player.stage().removeChildren();
        auto label = make<fl::controls::Label>();
        label->setSize(c.w, c.h);
        label->move(c.x, c.y);
        label->setStyle("textFormat", flash::Value(make<flash::text::TextFormat>("Helvetica", 20, 0xDDEEDD)));
        label->setText("Score: 1234");
        player.stage().addChild(label);
        const auto img = shot();
        // Rounds the box outward: for the first case x0 = 200, y0 = 10, x1 = ceil(260.4) = 261, y1
        // = ceil(60.6) = 61. The empty checks start one pixel further, leaving room for
        // antialiasing.
        const int x0 = int(c.x), y0 = int(c.y), x1 = int(std::ceil(c.x + c.w)), y1 = int(std::ceil(c.y + c.h));
        EXPECT_GT(count(img, x0, y0, x1, y1, text), 10) << c.x;
        EXPECT_EQ(count(img, x1 + 1, 0, 800, 480, text), 0) << c.x;
        EXPECT_EQ(count(img, 0, y1 + 1, 800, 480, text), 0) << c.x;
    }
}

TEST_F(RenderTest, TextFieldBackgroundFillsItsBox) {
    auto tf = make<flash::text::TextField>();
    tf->setWidth(200);
    tf->setHeight(60);
    tf->setBackground(true);
    tf->setBackgroundColor(0xFFFFFF);
    tf->setText("hasAudio: true");
    tf->setX(50);
    tf->setY(50);
    player.stage().addChild(tf);
    const auto img = shot();
    // The box spans x 50..249, so 245 is background white and 255 is past the right edge.
    EXPECT_EQ(img.pixel(245, 105), Rgba::fromRgb(0xFFFFFF));
    EXPECT_EQ(img.pixel(255, 105), kBg);
    // Dark text pixels in the field's top 30 rows show the text is drawn over the white box, not
    // under it.
    EXPECT_GT(count(img, 50, 50, 250, 80, [](Rgba c) { return c.r < 100; }), 30);
}

TEST_F(RenderTest, CodeDrawnFillsAndLines) {
    auto sp = make<Sprite>();
    sp->graphics().beginFill(0xFF0000);
    sp->graphics().drawRect(10, 10, 50, 30);
    sp->graphics().endFill();
    sp->graphics().lineStyle(4, 0xFFFFFF);
    // A half-alpha green fill over the 0x99 stage: red and blue 153/2 ≈ 0x4C, green (255 + 153)/2
    // = 204 = 0xCC.
    sp->graphics().beginFill(0x00FF00, 0.5);
    sp->graphics().drawCircle(200, 100, 40);
    sp->graphics().endFill();
    player.stage().addChild(sp);
    const auto img = shot();
    EXPECT_EQ(img.pixel(30, 25), Rgba::fromRgb(0xFF0000));
    EXPECT_TRUE(img.pixel(200, 100).near(Rgba{0x4C, 0xCC, 0x4C, 255}, 3));
    // The 4 px white stroke is centred on the circle's edge at x 240 and covers it. 250 is beyond
    // both the stroke and the fill.
    EXPECT_EQ(img.pixel(240, 100), Rgba::fromRgb(0xFFFFFF));
    EXPECT_EQ(img.pixel(250, 100), kBg);
}

TEST_F(RenderTest, BitmapDataDisplayObject) {
    // Every pixel is half-alpha red, except (3, 3), set opaque blue next.
    auto data = make<flash::display::BitmapData>(4, 4, true, 0x80FF0000);
    data->setPixel32(3, 3, 0xFF0000FF);
    auto bmp = make<flash::display::Bitmap>(data);
    bmp->setX(10);
    bmp->setY(10);
    bmp->setScaleX(5);
    bmp->setScaleY(5);
    player.stage().addChild(bmp);
    const auto img = shot();
    // Scale 5 at (10, 10): pixel 12 falls in texel (0, 0). Half red over 0x99 gives (255 + 153)/2
    // = 0xCC for red and 0x4C for green and blue.
    EXPECT_TRUE(img.pixel(12, 12).near(Rgba{0xCC, 0x4C, 0x4C, 255}, 3));
    // Texel (3, 3) covers stage 25..29, so pixel 27 is the opaque blue exactly.
    EXPECT_EQ(img.pixel(27, 27), Rgba::fromRgb(0x0000FF));
}

TEST_F(RenderTest, ColourTransformsConcatenateDownTheTree) {
    swf::ShapeStyles s;
    s.fills.push_back(solid(0xFF0000));
    auto parent = make<Sprite>();
    auto child = make<Shape>(shapeCharacter(s, polygon({{0, 0}, {20, 0}, {20, 20}, {0, 20}})));
    parent->addChild(child);
    player.stage().addChild(parent);
    struct Case {
        flash::geom::ColorTransform parent, child;
        bool visible;
        Rgba expect;
    };
    // Second case: parent red ×0.5 and child blue +100 give (128, 0, 100). Third: the child halves
    // red to 128 and green 0 to 0, then the parent's green +200 lands on 200, so the child's
    // transform goes first. Fourth: half alpha over 0x99 gives (204, 76, 76).
    const Case cases[] = {
        {{}, {}, true, Rgba::fromRgb(0xFF0000)},
        {{0.5, 1, 1, 1}, {1, 1, 1, 1, 0, 0, 100, 0}, true, Rgba{128, 0, 100, 255}},
        {{1, 1, 1, 1, 0, 200, 0, 0}, {0.5, 0.5, 0.5, 1}, true, Rgba{128, 200, 0, 255}},
        {{1, 1, 1, 0.5}, {}, true, Rgba{204, 76, 76, 255}},
        {{}, {}, false, kBg},
    };
    for (const Case& c : cases) {
        parent->setColorTransform(c.parent);
        child->setColorTransform(c.child);
        // Visibility is reset each case, so only the last one hides the child.
        child->setVisible(c.visible);
        const Rgba got = shot().pixel(10, 10);
        EXPECT_TRUE(got.near(c.expect, 2)) << int(got.r) << " " << int(got.g) << " " << int(got.b);
    }
}

TEST_F(RenderTest, AlphaOfTheObjectFadesIt) {
    swf::ShapeStyles s;
    s.fills.push_back(solid(0x000000));
    auto sh = place(shapeCharacter(s, polygon({{0, 0}, {20, 0}, {20, 20}, {0, 20}})), 0, 0);
    // Black over the 0x99 stage: alpha 1 gives 0, alpha 0.5 gives 153/2 ≈ 0x4C, and alpha 0 gives
    // the stage itself.
    for (auto [alpha, grey] : {std::pair{1.0, 0}, {0.5, 0x4C}, {0.0, 0x99}}) {
        sh->setAlpha(alpha);
        EXPECT_TRUE(shot().pixel(10, 10).near(Rgba{std::uint8_t(grey), std::uint8_t(grey), std::uint8_t(grey), 255}, 2))
            << alpha;
    }
}

TEST_F(RenderTest, MaskObjectShowsOnlyWhatItCovers) {
    swf::ShapeStyles s;
    s.fills.push_back(solid(0xFF0000));
    auto content = place(shapeCharacter(s, polygon({{0, 0}, {100, 0}, {100, 100}, {0, 100}})), 0, 0);
    auto mask = make<Sprite>();
    // The mask spans 50..150 and the content 0..100, so only their overlap 50..100 shows red.
    mask->graphics().beginFill(0x0000FF);
    mask->graphics().drawRect(50, 50, 100, 100);
    // The mask is on the stage as a normal child, yet 125 must stay the stage colour: once used as
    // a mask it is not painted.
    player.stage().addChild(mask);
    content->setMask(mask);
    const auto img = shot();
    EXPECT_EQ(img.pixel(25, 25), kBg);
    EXPECT_EQ(img.pixel(75, 75), Rgba::fromRgb(0xFF0000));
    EXPECT_EQ(img.pixel(125, 125), kBg) << "the mask itself is not drawn";
}

TEST_F(RenderTest, ClipDepthLayerClipsTheSiblingsUpToItsDepth) {
    swf::ShapeStyles red, green, blue;
    red.fills.push_back(solid(0xFF0000));
    green.fills.push_back(solid(0x00FF00));
    blue.fills.push_back(solid(0x0000FF));
    auto clip = make<Sprite>();
    auto mask = make<Shape>(shapeCharacter(blue, polygon({{0, 0}, {50, 0}, {50, 50}, {0, 50}})));
    // The shape at depth 1 clips its siblings up to depth 2, so it clips inside but not above.
    mask->setClipDepth(2);
    auto inside = make<Shape>(shapeCharacter(red, polygon({{0, 0}, {100, 0}, {100, 20}, {0, 20}})));
    auto above = make<Shape>(shapeCharacter(green, polygon({{0, 30}, {100, 30}, {100, 40}, {0, 40}})));
    clip->insertAtDepth(mask, 1);
    clip->insertAtDepth(inside, 2);
    clip->insertAtDepth(above, 3);
    player.stage().addChild(clip);
    const auto img = shot();
    // inside (0..100 × 0..20) shows only where the 50x50 mask covers it: red at x 25 and the stage
    // colour at x 75.
    EXPECT_EQ(img.pixel(25, 10), Rgba::fromRgb(0xFF0000));
    EXPECT_EQ(img.pixel(75, 10), kBg);
    // above is at depth 3, past the clip depth, so it shows where the mask does not reach.
    EXPECT_EQ(img.pixel(75, 35), Rgba::fromRgb(0x00FF00));
    // Inside the mask with nothing clipped beneath it: the clipping shape itself is not painted.
    EXPECT_EQ(img.pixel(25, 45), kBg);
}

// A disc carrying a bevel followed by a blur, scaled uniformly and faded through the colour
// transform's alpha. Shared by the bevel, fade and layer-cache tests.
Ref<Shape> explosionDisc(double scale, double alpha) {
    auto d = make<Shape>(disc());
    d->setScaleX(scale);
    d->setScaleY(scale);
    d->setColorTransform({1, 1, 1, alpha});
    d->setFilters({make<flash::filters::BevelFilter>(10, 90, 0xFF9900, 1, 0x666600, 1, 15, 15, 1, 1, "inner", false),
                   make<flash::filters::BlurFilter>(0, 0, 1)});
    return d;
}

TEST_F(RenderTest, ExplosionDiscIsBevelledAtItsScale) {
    auto d = explosionDisc(2, 1);
    d->setX(400);
    d->setY(240);
    player.stage().addChild(d);
    const auto img = shot();
    const Rgba centre = img.pixel(400, 240);
    EXPECT_GT(centre.g, 150);
    EXPECT_GT(centre.g, centre.b + 100);
    // The light falls along the angle (90 degrees, downwards): the highlight (#FF9900) inside the top
    // edge, the shadow (#666600) inside the bottom one.
    const Rgba top = img.pixel(400, 216), bottom = img.pixel(400, 264);
    EXPECT_GT(top.r, 200);
    EXPECT_GT(top.r, top.g + 40);
    EXPECT_NEAR(bottom.r, bottom.g, 40);
    EXPECT_LT(bottom.r, 140);
    // Radius 29.5 at scale 2: background beyond it.
    EXPECT_EQ(img.pixel(400 + 33, 240), kBg);
    EXPECT_NE(img.pixel(400 + 26, 240), kBg);
    // The filtered disc is expected to take exactly one offscreen layer in this frame.
    EXPECT_EQ(renderer.lastStats().layers, 1);
}

// A white disc of radius 20 at (400, 240) with one filter.
Ref<Shape> filteredDisc(flash::Ref<flash::filters::BitmapFilter> f) {
    swf::ShapeStyles white;
    white.fills.push_back(solid(0xFFFFFF));
    // The filter is set on the shape, not the stage, so each test swaps only its filter through
    // removeChildren and a new disc.
    auto d = make<Shape>(shapeCharacter(white, circle(0, 0, 20), 9));
    d->setX(400);
    d->setY(240);
    d->setFilters({std::move(f)});
    return d;
}

TEST_F(RenderTest, BevelLightsTheSideItsLightFallsOnAndRampsWithoutSteps) {
    using flash::filters::BevelFilter;
    struct Case {
        const char* name;
        double angle;
        int hx, hy;  // a point inside the edge that faces the light (the light falls along the angle)
    };
    // The light falls along the angle: 90 lights the top edge (0, -16), 0 the left, 270 the
    // bottom. On the diagonal, (-11, -11) is about 15.6 px from the centre, still inside radius
    // 20.
    for (const Case& c : {Case{"down", 90, 0, -16}, Case{"right", 0, -16, 0}, Case{"up", 270, 0, 16},
                          Case{"down-right", 45, -11, -11}}) {
        player.stage().removeChildren();
        player.stage().addChild(filteredDisc(make<BevelFilter>(4, c.angle, 0xFF0000, 1, 0x0000FF, 1, 8, 8, 1, 1)));
        const auto img = shot();
        // dark mirrors the lit point through the centre, on the edge facing away from the light.
        const Rgba lit = img.pixel(400 + c.hx, 240 + c.hy), dark = img.pixel(400 - c.hx, 240 - c.hy);
        EXPECT_GT(lit.r, lit.b + 60) << c.name;
        EXPECT_GT(dark.b, dark.r + 60) << c.name;
        // Inside the disc the source is flat white: every change comes from the blurred ramp, which
        // moves at most 2 x 255 / 8 a pixel here.
        const int reach = c.hx && c.hy ? 11 : 17;  // stay inside the disc's edge on a diagonal too
        for (int k = -reach; k < reach; ++k) {
            // Walks the line through the centre along the tested axis (both axes on the diagonal).
            // Each step compares a pixel with its next neighbour.
            const Rgba a = img.pixel(400 + (c.hx ? k : 0), 240 + (c.hy ? k : 0));
            const Rgba b = img.pixel(400 + (c.hx ? k + 1 : 0), 240 + (c.hy ? k + 1 : 0));
            // The stated ramp limit is 2 × 255 / 8 ≈ 64 a pixel. 72 leaves a few levels of margin,
            // while a stepped ramp would jump far more.
            EXPECT_LE(std::abs(a.r - b.r), 72) << c.name << " at " << k;
            EXPECT_LE(std::abs(a.b - b.b), 72) << c.name << " at " << k;
        }
    }
}

TEST_F(RenderTest, BevelStrengthTypeAndKnockout) {
    using flash::filters::BevelFilter;
    // Rebuilds the stage each call, so every probe sees a single bevelled disc with just these
    // settings.
    auto at = [&](const std::string& type, double strength, bool knockout, int dx, int dy) {
        player.stage().removeChildren();
        player.stage().addChild(
            filteredDisc(make<BevelFilter>(4, 90, 0xFF0000, 1, 0x0000FF, 1, 8, 8, strength, 1, type, knockout)));
        return shot().pixel(400 + dx, 240 + dy);
    };
    // Strength scales the highlight: more of the white turns red.
    EXPECT_LT(at("inner", 2, false, 0, -14).g + 20, at("inner", 0.5, false, 0, -14).g);
    // Inner: nothing outside the disc; outer: a highlight just outside the lit edge, the disc itself untouched.
    EXPECT_EQ(at("inner", 1, false, 0, -23), kBg);
    const Rgba outside = at("outer", 1, false, 0, -23);
    EXPECT_GT(outside.r, outside.g + 20);
    // 10 px below the centre is inside the disc, where an outer bevel draws nothing.
    EXPECT_EQ(at("outer", 1, false, 0, 10), Rgba::fromRgb(0xFFFFFF));
    // Knockout: the disc's own white is gone; its flat middle shows the stage.
    EXPECT_EQ(at("inner", 1, true, 0, 0), kBg);
    EXPECT_EQ(at("inner", 1, false, 0, 0), Rgba::fromRgb(0xFFFFFF));
}

TEST_F(RenderTest, GlowAndDropShadowFollowTheirSettings) {
    using flash::filters::DropShadowFilter;
    using flash::filters::GlowFilter;
    // Same pattern as the bevel test: one filtered disc, one pixel read.
    auto at = [&](flash::Ref<flash::filters::BitmapFilter> f, int dx, int dy) {
        player.stage().removeChildren();
        player.stage().addChild(filteredDisc(std::move(f)));
        return shot().pixel(400 + dx, 240 + dy);
    };
    // An outer glow spreads red around the disc and leaves the disc white.
    const Rgba glow = at(make<GlowFilter>(0xFF0000, 1, 8, 8, 2, 1), 23, 0);
    EXPECT_GT(glow.r, glow.g + 20);
    EXPECT_EQ(at(make<GlowFilter>(0xFF0000, 1, 8, 8, 2, 1), 0, 0), Rgba::fromRgb(0xFFFFFF));
    // Inner glow reddens inside the edge only; knockout removes the disc.
    const Rgba inner = at(make<GlowFilter>(0xFF0000, 1, 8, 8, 2, 1, true), 18, 0);
    EXPECT_GT(inner.r, inner.g + 40);
    EXPECT_EQ(at(make<GlowFilter>(0xFF0000, 1, 8, 8, 2, 1, true), 26, 0), kBg);
    EXPECT_EQ(at(make<GlowFilter>(0xFF0000, 1, 8, 8, 2, 1, false, true), 0, 0), kBg);
    // A drop shadow lies along its angle: below the disc for 90 degrees, nothing above.
    const Rgba below = at(make<DropShadowFilter>(8, 90, 0x000000, 1, 4, 4), 0, 24);
    // Below the disc, the black shadow must darken the stage at least 40 levels under its 0x99.
    EXPECT_LT(below.r, 0x99 - 40);
    EXPECT_EQ(at(make<DropShadowFilter>(8, 90, 0x000000, 1, 4, 4), 0, -24), kBg);
    // hideObject: the shadow alone.
    EXPECT_LT(at(make<DropShadowFilter>(8, 90, 0x000000, 1, 4, 4, 1, 1, false, false, true), 0, 0).r, 0x99);
}

TEST_F(RenderTest, BlurSpreadsByItsBoxAndPasses) {
    using flash::filters::BlurFilter;
    // A box of 8 px spreads 4 px a pass: one pass reaches 23 but not 25 px from the centre of a radius-20 disc,
    // three passes further.
    auto at = [&](int quality, int dx) {
        player.stage().removeChildren();
        player.stage().addChild(filteredDisc(make<BlurFilter>(8, 8, quality)));
        return shot().pixel(400 + dx, 240);
    };
    // Quality is the number of passes; the existing comment gives the 23/25/27 px reach this
    // checks.
    EXPECT_NE(at(1, 23), kBg);
    EXPECT_EQ(at(1, 25), kBg);
    EXPECT_NE(at(3, 27), kBg);
    // The middle stays white.
    EXPECT_EQ(at(3, 0), Rgba::fromRgb(0xFFFFFF));
}

TEST_F(RenderTest, ExplosionDiscFadesWithItsAlpha) {
    auto d = explosionDisc(2, 1);
    d->setX(400);
    d->setY(240);
    player.stage().addChild(d);
    // Starts above any difference of two 8-bit channels, so the first alpha always passes. Each
    // later one must show a smaller green-over-red tint than the one before.
    int last = 256;
    for (double alpha : {1.0, 0.6, 0.2}) {
        d->setColorTransform({1, 1, 1, alpha});
        const Rgba c = shot().pixel(400, 240);
        EXPECT_LT(c.g - c.r, last) << alpha;
        last = c.g - c.r;
    }
    d->setColorTransform({1, 1, 1, 0});
    // Fully transparent, the filtered disc leaves the stage exactly as it was.
    EXPECT_EQ(shot().pixel(400, 240), kBg);
}

TEST_F(RenderTest, MorphShapeFollowsItsRatio) {
    auto m = place(squareMorph(20, 100, 0xFF0000, 0x0000FF), 0, 0);
    struct Case {
        double ratio;
        int probe;
        Rgba expect;
    };
    // The square's side appears to go from 20 at ratio 0 to 100 at ratio 1, so 0.5 gives 60: 55 is
    // inside and 65 outside. Red and blue mix to (128, 0, 128).
    for (const Case& c : {Case{0, 10, Rgba::fromRgb(0xFF0000)}, Case{0, 50, kBg}, Case{1, 90, Rgba::fromRgb(0x0000FF)},
                          Case{0.5, 55, Rgba{128, 0, 128, 255}}, Case{0.5, 65, kBg}}) {
        m->setRatio(c.ratio);
        const Rgba got = shot().pixel(c.probe, c.probe);
        EXPECT_TRUE(got.near(c.expect, 2)) << c.ratio << " at " << c.probe;
    }
}

TEST_F(RenderTest, CachedLayerIsReusedWhileOnlyMoving) {
    auto d = explosionDisc(1, 1);
    d->setX(100);
    d->setY(100);
    player.stage().addChild(d);
    // The first shot builds the filtered layer; the next shot is the one counted.
    const auto first = shot();
    d->setX(300);
    const auto moved = shot();
    // A pure translation reuses the layer: exactly one hit. The 7 px grid below must then match
    // the first frame shifted by 200.
    EXPECT_EQ(renderer.lastStats().layerCacheHits, 1);
    for (int dy = -14; dy <= 14; dy += 7)
        for (int dx = -14; dx <= 14; dx += 7)
            EXPECT_EQ(moved.pixel(300 + dx, 100 + dy), first.pixel(100 + dx, 100 + dy)) << dx << "," << dy;
    // A new scale builds the layer again.
    d->setScaleX(2);
    shot();
    // lastStats counts the latest snapshot only, so 0 means the rescaled disc was not taken from
    // the cache.
    EXPECT_EQ(renderer.lastStats().layerCacheHits, 0);
}

// Gradient, stroked and turned-picture shapes drawn again at the same matrix come from a kept raster;
// it must look like the direct draw of the first frame.
TEST_F(RenderTest, RepeatedRasterShapeMatchesItsDirectDraw) {
    // A 40x60 picture with alpha 200 everywhere, so the kept raster must reproduce partial
    // transparency too.
    renderer.addBitmap(jpegAlphaBitmap(7, 40, 60, 0xAA3333, std::vector<std::uint8_t>(40 * 60, 200)));
    swf::ShapeStyles outline;
    swf::LineStyle line;
    line.width = 40;
    line.color = rgb(0xFFFF00);
    outline.lines.push_back(line);
    struct Case {
        const char* name;
        std::shared_ptr<const runtime::Character> shape;
        double x, y, scale, rotation;
        flash::geom::ColorTransform ct;
    };
    const auto gradient = panel(0x0000FF);
    const auto stroked = shapeCharacter(outline, polygon({{0, 0}, {60, 10}, {30, 50}}, 1), 2);
    const auto picture = pictureRect(swf::FillType::ClippedBitmap, 7, 40, 60, 1);
    // Fractional positions and scales give each case a subpixel phase. Rotation 90 and scale -1
    // give matrices other than plain scaling.
    for (const Case& c : {Case{"gradient", gradient, 200, 200, 1, 0, {}},
                          Case{"gradient at a phase", gradient, 200.35, 199.8, 1.3, 0, {}},
                          Case{"gradient, colour transform", gradient, 400.5, 240.25, 0.7, 0,
                               {0.5, 1, 1, 0.6, 40, 0, 0, 0}},
                          Case{"stroke", stroked, 300.3, 200.6, 1.1, 0, {}},
                          Case{"turned picture", picture, 300.2, 200.45, 1.2, 90, {}},
                          Case{"flipped picture", picture, 300, 200, -1, 0, {}}}) {
        SCOPED_TRACE(c.name);
        player.stage().removeChildren();
        // Cleared per case so the first shot is a direct draw (0 hits) whatever the earlier cases
        // kept.
        renderer.clearCaches();
        auto p = place(c.shape, c.x, c.y, c.scale);
        p->setRotation(c.rotation);
        p->setColorTransform(c.ct);
        const auto direct = shot(1920, 1152);
        EXPECT_EQ(renderer.lastStats().rasterHits, 0);
        // The third shot at the same matrix is the one expected from the kept raster, so this
        // middle shot is not checked.
        shot(1920, 1152);
        const auto kept = shot(1920, 1152);
        EXPECT_EQ(renderer.lastStats().rasterHits, 1);
        int worst = 0;
        // Compares every third pixel on both axes. The largest channel difference must stay within
        // 2 levels.
        for (int y = 0; y < 1152; y += 3)
            for (int x = 0; x < 1920; x += 3) {
                const Rgba a = direct.pixel(x, y), b = kept.pixel(x, y);
                worst = std::max({worst, std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
            }
        EXPECT_LE(worst, 2) << c.x << "," << c.y;
        // A whole-pixel move keeps the raster; a new subpixel phase draws directly again.
        p->setX(c.x + 50);
        shot(1920, 1152);
        EXPECT_EQ(renderer.lastStats().rasterHits, 1);
        p->setX(c.x + 50.3);
        shot(1920, 1152);
        EXPECT_EQ(renderer.lastStats().rasterHits, 0);
    }
}

TEST_F(RenderTest, ExactFitScalesTheWholePicture) {
    place(panel(0x0000FF), 200, 200);
    renderer.addBitmap(jpegBitmap(5, 2, 2, 0xFFFFFF));
    place(pictureRect(swf::FillType::NonSmoothedClippedBitmap, 5, 2, 2), 600, 300, 10);
    const auto small = shot();
    struct Size {
        int w, h;
    };
    // 1600x960 doubles both axes, 400x480 halves x only, and 1920x1152 is 2.4 times both. For
    // example, stage (605, 305) at 400x480 is read at (302, 305).
    for (Size s : {Size{1600, 960}, Size{400, 480}, Size{1920, 1152}}) {
        const auto big = shot(s.w, s.h);
        const double fx = s.w / 800.0, fy = s.h / 480.0;
        for (auto [x, y] : {std::pair{200, 200}, {150, 170}, {605, 305}, {10, 10}, {260, 200}}) {
            const Rgba a = small.pixel(x, y), b = big.pixel(int(x * fx), int(y * fy));
            // 12 levels allow for resampling at edges. The probes sit in flat areas so that the
            // picture, not the filtering, is compared.
            EXPECT_TRUE(a.near(b, 12)) << s.w << "x" << s.h << " at " << x << "," << y;
        }
    }
}

}  // namespace

namespace {

// A cached clip holding one of each kind the runtime offers, every property at a plain value.
struct CachedScene {
    flash::Ref<flash::display::Sprite> clip = make<flash::display::Sprite>();
    flash::Ref<flash::text::TextField> field = make<flash::text::TextField>();
    Ref<Shape> shape = make<Shape>(panel(0x0000FF));
    flash::Ref<flash::display::Sprite> drawn = make<flash::display::Sprite>();
    flash::Ref<flash::display::BitmapData> data = make<flash::display::BitmapData>(8, 8, true, 0xFF00AA00);
    // Built from data, which is declared above it and so constructed first: members initialise in
    // declaration order. Changing data's pixels later is one of the drift cases.
    flash::Ref<flash::display::Bitmap> bitmap = make<flash::display::Bitmap>(data);

    // Sets cacheAsBitmap before adding the children, then puts the clip on the stage. Its content
    // is laid out at distinct positions so each change shows somewhere.
    explicit CachedScene(runtime::Player& player) {
        clip->setCacheAsBitmap(true);
        clip->setX(60);
        clip->setY(40);
        field->setWidth(200);
        field->setHeight(40);
        field->setDefaultTextFormat(make<flash::text::TextFormat>("Helvetica", 18, 0x112233));
        field->setText("Cached words");
        field->setBorder(true);
        clip->addChild(field);
        shape->setX(300);
        shape->setY(60);
        clip->addChild(shape);
        drawn->graphics().beginFill(0xAA0000);
        drawn->graphics().drawRect(0, 0, 30, 20);
        drawn->setY(120);
        clip->addChild(drawn);
        bitmap->setX(100);
        bitmap->setY(120);
        clip->addChild(bitmap);
        player.stage().addChild(clip);
    }
    // Applies a format with only the property `set` touches, applied to the field's current text.
    void format(void (*set)(flash::text::TextFormat&)) {
        auto f = make<flash::text::TextFormat>();
        set(*f);
        field->setTextFormat(f);
    }
};

struct DriftCase {
    const char* name;
    void (*change)(CachedScene&);
};

// Each case changes one thing a draw reads. The test needs every one to both change the picture
// and invalidate the cached layer.
const DriftCase kDriftCases[] = {
    {"text alignment", [](CachedScene& s) { s.format([](flash::text::TextFormat& f) { f.align = "right"; }); }},
    {"italic", [](CachedScene& s) { s.format([](flash::text::TextFormat& f) { f.italic = true; }); }},
    {"bold", [](CachedScene& s) { s.format([](flash::text::TextFormat& f) { f.bold = true; }); }},
    {"size", [](CachedScene& s) { s.format([](flash::text::TextFormat& f) { f.size = 24; }); }},
    {"text colour", [](CachedScene& s) { s.format([](flash::text::TextFormat& f) { f.color = 0xFF0000u; }); }},
    {"border", [](CachedScene& s) { s.field->setBorder(false); }},
    {"border colour", [](CachedScene& s) { s.field->setBorderColor(0x00FF00); }},
    {"background",
     [](CachedScene& s) {
         s.field->setBackground(true);
         s.field->setBackgroundColor(0xFFFF00);
     }},
    {"text", [](CachedScene& s) { s.field->setText("Other words"); }},
    {"code-drawn shape", [](CachedScene& s) { s.drawn->graphics().drawRect(40, 0, 10, 10); }},
    {"shape moved", [](CachedScene& s) { s.shape->setX(320); }},
    {"bitmap pixels", [](CachedScene& s) { s.data->setPixel32(3, 3, 0xFFFFFFFF); }},
    {"bitmap smoothing",
     [](CachedScene& s) {
         // A non-integer scale gives smoothing texels to blend, so switching it on changes pixels.
         s.bitmap->setScaleX(3.3);
         s.bitmap->setSmoothing(true);
     }},
    {"colour transform", [](CachedScene& s) { s.shape->setColorTransform({1, 0.5, 1, 1, 40, 0, 0, 0}); }},
    {"filter added",
     [](CachedScene& s) { s.drawn->setFilters({make<flash::filters::GlowFilter>(0x00FFFF, 1, 6, 6, 2)}); }},
    {"filter parameter",
     [](CachedScene& s) {
         // Both calls fall between the same two snapshots, so the drawing sees only the second
         // blur. That blur differs from the first in every parameter.
         s.shape->setFilters({make<flash::filters::BlurFilter>(4, 4, 1)});
         s.shape->setFilters({make<flash::filters::BlurFilter>(9, 2, 2)});
     }},
};

}  // namespace

// Whatever a kind's drawing reads, changed inside a cached clip, shows exactly as a fresh renderer draws it.
TEST(CachedLayer, EveryPropertyADrawReadsRedrawsTheLayer) {
    for (const DriftCase& c : kDriftCases) {
        SCOPED_TRACE(c.name);
        // A new Player, scene and renderer per case, so no earlier change or cached layer carries
        // over.
        runtime::Player player;
        player.setLibrary(std::make_shared<BackgroundLibrary>());
        CachedScene scene(player);
        render::Renderer cached(player);
        const render::Image before = cached.snapshot();
        // The second snapshot is the one taken from the kept layer. The assert makes sure each
        // case really starts from a cached layer.
        cached.snapshot();  // the layer is now kept
        ASSERT_GE(cached.lastStats().layerCacheHits, 1);
        c.change(scene);
        const render::Image after = cached.snapshot();
        // A renderer with no history draws the changed scene directly, which is the reference the
        // cached one must equal.
        render::Renderer fresh(player);
        const render::Image expected = fresh.snapshot();
        int changed = 0, wrong = 0;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 800; ++x) {
                // changed > 0 shows the change is visible at all. wrong == 0 shows the cached
                // renderer redrew it exactly, over the whole 800x480 frame.
                changed += after.pixel(x, y) != before.pixel(x, y);
                wrong += after.pixel(x, y) != expected.pixel(x, y);
            }
        EXPECT_GT(changed, 0);
        EXPECT_EQ(wrong, 0);
    }
}
