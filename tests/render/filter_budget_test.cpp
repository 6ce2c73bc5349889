// Filters far out in their settings: a shift reads clear beyond the object, the work stays within the filter budget,
// a filter cut to the budget is said once, kept layers keep to the cache budget within a frame, and a frame that runs
// out of memory is given up without harm to the caller.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "fixtures.hpp"
#include "flash/display/shape.hpp"
#include "flash/display/sprite.hpp"
#include "flash/display/stage.hpp"
#include "flash/filters/bitmap_filter.hpp"
#include "render/renderer.hpp"
#include "runtime/player.hpp"
#include "runtime/warnings.hpp"

using namespace render_fixtures;
using flash::make;
using flash::Ref;
using flash::filters::BevelFilter;
using flash::filters::BitmapFilter;
using flash::filters::DropShadowFilter;
using flash::filters::GlowFilter;

namespace {

class FilterBudget : public ::testing::Test {
protected:
    FilterBudget() { player.setLibrary(std::make_shared<BackgroundLibrary>()); }

    // A white disc 100 px across at the stage's centre under `filters`, the stage drawn at w x h.
    render::Image drawn(const std::vector<Ref<BitmapFilter>>& filters, int w = 800, int h = 480) {
        player.stage().removeChildren();
        swf::ShapeStyles white;
        white.fills.push_back(solid(0xFFFFFF));
        auto s = make<flash::display::Shape>(shapeCharacter(white, circle(0, 0, 50), 9));
        s->setX(400);
        s->setY(240);
        s->setFilters(filters);
        player.stage().addChild(s);
        return renderer.snapshot(w, h);
    }

    static int differing(const render::Image& a, const render::Image& b) {
        int n = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) n += a.pixel(x, y) == b.pixel(x, y) ? 0 : 1;
        return n;
    }

    static std::vector<std::string> saying(const runtime::WarningLog& log, const std::string& what) {
        std::vector<std::string> lines;
        for (const auto& l : log.lines())
            if (l.find(what) != std::string::npos) lines.push_back(l);
        return lines;
    }

    runtime::Player player;
    runtime::Player::Scope scope{player};
    render::Renderer renderer{player};
};

struct Far {
    const char* what;
    Ref<BitmapFilter> far, clear;  // drawn alike: `clear` reads nothing of the disc either
};

TEST_F(FilterBudget, FarShiftsDrawWhatAClearReadDrawsAtTheCostOfTheObject) {
    const std::vector<Far> cases = {
        // The shadow falls far off the stage: the disc as it is.
        {"drop shadow 5200", make<DropShadowFilter>(5200, 45, 0, 1, 4, 4), nullptr},
        {"drop shadow -32768", make<DropShadowFilter>(-32768, 90, 0, 1, 4, 4), nullptr},
        // Nothing of the disc is read from so far: all of it in the shadow's colour, as from anywhere past its blur.
        {"inner shadow 32768", make<DropShadowFilter>(32768, 45, 0xFF0000, 1, 4, 4, 1, 1, true),
         make<DropShadowFilter>(400, 45, 0xFF0000, 1, 4, 4, 1, 1, true)},
        {"inner bevel 32768", make<BevelFilter>(32768, 45, 0xFF0000, 1, 0x0000FF, 1, 8, 8), nullptr},
    };
    for (auto [w, h] : {std::pair{800, 480}, std::pair{1920, 1152}}) {
        for (const Far& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(w));
            const render::Image far = drawn({c.far}, w, h);
            // The layer is the region of the stage the filter may change, the plane the disc and its blur.
            EXPECT_GT(renderer.lastStats().filterPixels, 0);
            EXPECT_LE(renderer.lastStats().filterPixels, double(w) * h);
            const render::Image clear = c.clear ? drawn({c.clear}, w, h) : drawn({}, w, h);
            EXPECT_EQ(differing(far, clear), 0);
        }
    }
}

TEST_F(FilterBudget, WidestGlowIsDrawnWithinTheBudgetAndSaidOnce) {
    runtime::WarningLog log;
    const Ref<BitmapFilter> glow = make<GlowFilter>(0xFF0000, 1, 255, 255, 255, 15);
    for (auto [w, h] : {std::pair{800, 480}, std::pair{1920, 1152}}) {
        SCOPED_TRACE(w);
        for (int frame = 0; frame < 2; ++frame) {
            const render::Image img = drawn({glow}, w, h);
            EXPECT_GT(renderer.lastStats().filterPixels, 0);
            EXPECT_LE(renderer.lastStats().filterPixels, render::kFilterBudgetPixels);
            // Still a glow: red around the disc, which stays white within.
            const render::Rgba out = img.pixel(w / 2 + w * 70 / 800, h / 2);
            EXPECT_GT(out.r, out.g + 40);
            EXPECT_TRUE(img.pixel(w / 2, h / 2).near(render::Rgba::fromRgb(0xFFFFFF), 8));
        }
    }
    const auto said = saying(log, "the filters of symbol 9 would go over");
    ASSERT_EQ(said.size(), 1u) << (log.lines().empty() ? "" : log.lines().front());
    EXPECT_NE(said.front().find("drawn at 1/"), std::string::npos) << said.front();
}

// Forty discs of the widest glow, each within its own budget: together they stay within the frame's, the ones past it
// are drawn coarser or without their glow, and each is said once until the reports are full.
TEST_F(FilterBudget, ManyWideGlowsShareTheFramesBudget) {
    runtime::WarningLog log;
    const Ref<BitmapFilter> glow = make<GlowFilter>(0xFF0000, 1, 255, 255, 255, 15);
    for (int i = 0; i < 40; ++i) {
        swf::ShapeStyles white;
        white.fills.push_back(solid(0xFFFFFF));
        auto s = make<flash::display::Shape>(shapeCharacter(white, circle(0, 0, 50), static_cast<std::uint16_t>(100 + i)));
        s->setX(20 * i);
        s->setY(240);
        s->setFilters({glow});
        player.stage().addChild(s);
    }
    for (int frame = 0; frame < 2; ++frame) {
        renderer.snapshot(1920, 1152);
        EXPECT_LE(renderer.lastStats().filterPixels, render::kFilterBudgetPixels);
        EXPECT_GT(renderer.lastStats().frameFilterPixels, render::kFilterBudgetPixels);
        EXPECT_LE(renderer.lastStats().frameFilterPixels, render::kFrameFilterBudgetPixels);
    }
    // Each is said once, as many as are shown, then one line says that the rest are not.
    EXPECT_EQ(saying(log, "the filters of symbol 100 would go over").size(), 1u);
    EXPECT_EQ(saying(log, "would go over").size(), static_cast<std::size_t>(render::kMostReports));
    EXPECT_EQ(saying(log, "further reports from drawing are not shown").size(), 1u);
    EXPECT_EQ(saying(log, "all filters may in a frame").size(), saying(log, "left of the").size());
    EXPECT_FALSE(saying(log, "all filters may in a frame").empty());
}

// Twenty cached layers of 5.5 MB each in one frame: the cache keeps to its budget while the frame is drawn, not only
// once it is over.
TEST_F(FilterBudget, KeptLayersKeepToTheCacheBudgetWithinAFrame) {
    for (int i = 0; i < 20; ++i) {
        auto s = make<flash::display::Sprite>();
        s->graphics().beginFill(0x010101u * static_cast<std::uint32_t>(i * 12 + 8));
        s->graphics().drawRect(0, 0, 600, 400);
        s->setX(10);
        s->setY(10);
        s->setCacheAsBitmap(true);
        player.stage().addChild(s);
    }
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    renderer.snapshot(1920, 1152);
    getrusage(RUSAGE_SELF, &after);
    EXPECT_LE(renderer.lastStats().cacheBytes, render::kCacheBudgetBytes);
    // The target (8.4 MiB), the budget and a layer in the making; keeping all twenty would take 105 MiB. (Under the
    // address sanitizer, freed layers wait in its quarantine and the peak counts them as well.)
#ifndef __SANITIZE_ADDRESS__
    EXPECT_LT(static_cast<double>(after.ru_maxrss - before.ru_maxrss) / 1024, 56);
#endif
}

// Bounds that cannot be worked out for want of memory, as deep in a frame as a layer inside a mask.
struct Greedy : flash::display::Sprite {
    std::optional<flash::geom::Rectangle> boundsThrough(const flash::geom::Matrix&) const override {
        throw std::bad_alloc();
    }
};

TEST_F(FilterBudget, FrameThatRunsOutOfMemoryIsGivenUpAndSaidOnce) {
    runtime::WarningLog log;
    auto greedy = make<Greedy>();
    greedy->setCacheAsBitmap(true);
    auto mask = make<flash::display::Sprite>();
    mask->graphics().beginFill(0);
    mask->graphics().drawRect(0, 0, 200, 200);
    greedy->setMask(mask);
    player.stage().addChild(mask);
    player.stage().addChild(greedy);

    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 800, 480);
    cairo_t* cr = cairo_create(surface);
    for (int frame = 0; frame < 2; ++frame) EXPECT_NO_THROW(renderer.draw(cr, 800, 480));
    // The caller's context is as it was: what it paints next lands on its surface.
    EXPECT_EQ(cairo_status(cr), CAIRO_STATUS_SUCCESS);
    cairo_set_source_rgb(cr, 0, 0, 1);
    cairo_paint(cr);
    cairo_surface_flush(surface);
    EXPECT_EQ(*reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(surface)), 0xFF0000FFu);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);

    const auto said = saying(log, "a frame could not be drawn (out of memory)");
    EXPECT_EQ(said.size(), 1u);
    // The game goes on, and so do its frames.
    player.stage().removeChild(greedy);
    EXPECT_EQ(drawn({}).pixel(400, 240), render::Rgba::fromRgb(0xFFFFFF));
}

}  // namespace
