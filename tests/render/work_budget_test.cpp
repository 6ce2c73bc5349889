// A frame's drawing work against its budget: shapes of many edges placed many times, a text of many glyphs of many
// edges, a morph shape at many ratios. Each frame stops within the budget, says so once and draws what fitted; the
// built game's busy frame stays far within it. Reports stop at their bound.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "fixtures.hpp"
#include "flash/display/movie_clip.hpp"
#include "flash/display/shape.hpp"
#include "flash/display/sprite.hpp"
#include "flash/display/stage.hpp"
#include "flash/filters/bitmap_filter.hpp"
#include "render/renderer.hpp"
#include "reports.hpp"
#include "runtime/player.hpp"
#include "runtime/swf_library.hpp"
#include "runtime/warnings.hpp"

using namespace render_fixtures;
using flash::make;
using flash::Ref;

namespace {

std::size_t saying(const runtime::WarningLog& log, const std::string& what) {
    std::size_t n = 0;
    for (const auto& l : log.lines()) n += l.find(what) != std::string::npos;
    return n;
}

class WorkBudget : public ::testing::Test {
protected:
    WorkBudget() { player.setLibrary(std::make_shared<BackgroundLibrary>()); }

    Ref<flash::display::Shape> place(std::shared_ptr<const runtime::Character> c, double x, double y) {
        auto s = make<flash::display::Shape>(std::move(c));
        s->setX(x);
        s->setY(y);
        player.stage().addChild(s);
        return s;
    }

    // Draws two frames at each size: each within the budget, something left out, said once in all.
    void expectHeldToTheBudget(const runtime::WarningLog& log) {
        for (auto [w, h] : {std::pair{800, 480}, std::pair{1920, 1152}})
            for (int frame = 0; frame < 2; ++frame) {
                SCOPED_TRACE(std::to_string(w) + " frame " + std::to_string(frame));
                renderer.snapshot(w, h);
                EXPECT_LE(renderer.lastStats().work, render::kFrameWorkBudget);
                EXPECT_GT(renderer.lastStats().work, render::kFrameWorkBudget / 2);
                EXPECT_GT(renderer.lastStats().leftOut, 0);
            }
        EXPECT_EQ(saying(log, "drawing would pass its budget"), 1u);
    }

    runtime::Player player;
    runtime::Player::Scope scope{player};
    render::Renderer renderer{player};
};

TEST_F(WorkBudget, ShapeOfManyEdgesPlacedManyTimesStopsAtTheBudget) {
    runtime::WarningLog log;
    swf::ShapeStyles red;
    red.fills.push_back(solid(0xFF0000));
    auto big = shapeCharacter(red, polygon(comb(5000, 400, 4)), 9);
    for (int i = 0; i < 30; ++i) place(big, 10 + i, 10);
    expectHeldToTheBudget(log);
    // What fitted is drawn: the first placement's base.
    const render::Image img = renderer.snapshot(800, 480);
    EXPECT_TRUE(img.pixel(200, 19).near(render::Rgba::fromRgb(0xFF0000), 8));
}

TEST_F(WorkBudget, TextOfManyGlyphsOfManyEdgesStopsAtTheBudget) {
    runtime::WarningLog log;
    place(combGlyphText(renderer, 10000, 1000, 100, 2000, 40, {0, 20000, 0, 9000}), 0, 0);
    expectHeldToTheBudget(log);
}

TEST_F(WorkBudget, MorphOfManyEdgesAtManyRatiosStopsAtTheBudgetAndKeepsFewBuilt) {
    runtime::WarningLog log;
    auto morph = combMorph(25000, {400, 200}, {300, 300}, {0, 8000, 0, 6200});
    for (int i = 0; i < 60; ++i) place(morph, 5 * i, 10)->setRatio(i / 59.0);
    expectHeldToTheBudget(log);
    // What is kept built stays within its own bound: a few ratios of 50,000 edges, not sixty.
    EXPECT_LE(renderer.lastStats().morphsKept * 50000.0, render::kMorphKeptEdges + 4 * 50000.0);
    EXPECT_LT(renderer.lastStats().morphsKept, 10);
}

// The built game's busy level (as the renderer's benchmark sets it out) stays far within the budget at both sizes.
TEST_F(WorkBudget, BuiltGamesBusyFrameIsFarWithinTheBudget) {
    auto lib = runtime::SwfLibrary::load(QUARNYX_LIBRARY_FILE);
    player.setLibrary(lib);
    const auto add = [&](const char* name, double x, double y) { return placeClip(player, name, x, y); };
    add("Backgroung_Space_1", 0, 0);
    const char* stars[] = {"StarSmall", "StarNormal", "StarLarge"};
    for (int i = 0; i < 76; ++i) add(stars[i % 3], (i * 97) % 800, (i * 53) % 480);
    for (int i = 0; i < 30; ++i) add("Enemy", 40 + (i % 10) * 75, 40 + (i / 10) * 80);
    for (int i = 0; i < 40; ++i) add(i % 2 ? "Shot" : "Shot2", 20 + i * 19, 200 + (i % 7) * 30);
    std::vector<Ref<flash::display::MovieClip>> explosions;
    for (int i = 0; i < 3; ++i) explosions.push_back(add("Explosion", 200 + i * 200, 300));
    player.stage().addChild(make<flash::display::MovieClip>(lib->timeline(0), lib));
    for (auto [w, h] : {std::pair{800, 480}, std::pair{1920, 1152}})
        for (int frame = 1; frame <= 29; frame += 4) {
            for (auto& e : explosions) e->gotoAndStop(frame);
            renderer.snapshot(w, h);
            EXPECT_EQ(renderer.lastStats().leftOut, 0);
            EXPECT_LT(renderer.lastStats().work, render::kFrameWorkBudget / 4) << w << " frame " << frame;
        }
}

TEST(Reports, EachKeyIsSaidOnceAndNoMoreThanTheBoundThenOneLine) {
    runtime::WarningLog log;
    render::detail::Reports reports;
    EXPECT_TRUE(reports.once("a", "first a"));
    EXPECT_FALSE(reports.once("a", "second a"));
    for (int i = 0; i < 40; ++i) reports.once("key " + std::to_string(i), "report " + std::to_string(i));
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(render::kMostReports) + 1);
    EXPECT_EQ(lines.front(), "first a");
    EXPECT_EQ(lines[render::kMostReports - 1], "report " + std::to_string(render::kMostReports - 2));
    EXPECT_EQ(lines.back(), "further reports from drawing are not shown");
    EXPECT_TRUE(reports.silent("key 39"));
}

// Thousands of code-made sprites under a wide blur: one report for their class, not one for each.
TEST_F(WorkBudget, CodeMadeObjectsAreReportedOncePerClass) {
    runtime::WarningLog log;
    const Ref<flash::filters::BitmapFilter> blur = make<flash::filters::BlurFilter>(255, 255, 15);
    for (int i = 0; i < 2000; ++i) {
        auto s = make<flash::display::Sprite>();
        s->graphics().beginFill(0xFFFFFF);
        s->graphics().drawRect(0, 0, 20, 20);
        s->setX(i % 800);
        s->setY(i % 480);
        s->setFilters({blur});
        player.stage().addChild(s);
    }
    for (int frame = 0; frame < 2; ++frame) renderer.snapshot(800, 480);
    EXPECT_EQ(saying(log, "would go over"), 1u);
    EXPECT_LE(log.lines().size(), static_cast<std::size_t>(render::kMostReports) + 1);
}

}  // namespace
