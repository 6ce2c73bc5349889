// Pictures cost what they show: a scaled copy is only of the region in view and has that region's pixels, a colour
// transform goes over the pixels drawn, every buffer stays within the pixel budget (past it one is refused, said once),
// and the filters' scratch for a large target is kept from one frame to the next.
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "filters.hpp"
#include "fixtures.hpp"
#include "flash/display/bitmap.hpp"
#include "flash/display/bitmap_data.hpp"
#include "flash/display/shape.hpp"
#include "flash/display/stage.hpp"
#include "flash/filters/bitmap_filter.hpp"
#include "render/renderer.hpp"
#include "runtime/player.hpp"
#include "runtime/warnings.hpp"

using namespace render_fixtures;
using flash::make;
using flash::Ref;

namespace {

// A picture of w x h opaque pixels, no two neighbours alike.
std::shared_ptr<const runtime::BitmapCharacter> checkered(int id, int w, int h) {
    std::vector<std::uint32_t> px;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            px.push_back(0xFF000000u | std::uint32_t((x * 37 + y * 11) & 0xFF) << 16 |
                         std::uint32_t((x * 5 + y * 71) & 0xFF) << 8 | std::uint32_t((x ^ y) * 29 & 0xFF));
    return losslessBitmap(id, w, h, px);
}

class PictureBudget : public ::testing::Test {
protected:
    // Scratch that earlier tests of this thread kept would count in the figures.
    PictureBudget() {
        player.setLibrary(std::make_shared<BackgroundLibrary>());
        render::detail::releaseFilterScratch();
    }

    Ref<flash::display::Shape> place(std::shared_ptr<const runtime::Character> ch, double x, double y, double scale) {
        return placeShape(player, std::move(ch), x, y, scale);
    }

    // The stage drawn at 800 x 480 device pixels into a w x h image that shows them from (x, y).
    std::vector<std::uint32_t> window(int x, int y, int w, int h) {
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        cairo_t* cr = cairo_create(s);
        cairo_translate(cr, -x, -y);
        renderer.draw(cr, 800, 480);
        cairo_destroy(cr);
        cairo_surface_flush(s);
        std::vector<std::uint32_t> px;
        const unsigned char* data = cairo_image_surface_get_data(s);
        for (int row = 0; row < h; ++row)
            for (int col = 0; col < w; ++col)
                px.push_back(reinterpret_cast<const std::uint32_t*>(data + row * cairo_image_surface_get_stride(s))[col]);
        cairo_surface_destroy(s);
        return px;
    }

    runtime::Player player;
    runtime::Player::Scope scope{player};
    render::Renderer renderer{player};
};

// A 16 x 16 picture scaled 250 times is a copy of 4000 x 4000 pixels (64 MB): only the region on the stage is made, and
// the budget has nothing to refuse.
TEST_F(PictureBudget, TinyPictureScaledHugeIsCopiedOnlyWhereItShows) {
    runtime::WarningLog log;
    renderer.addBitmap(checkered(5, 16, 16));
    place(pictureRect(swf::FillType::ClippedBitmap, 5, 16, 16), -1000, -1500, 250);
    for (auto [w, h] : {std::pair{800, 480}, std::pair{1600, 960}}) {
        SCOPED_TRACE(w);
        for (int frame = 0; frame < 2; ++frame) {
            const render::Image img = renderer.snapshot(w, h);
            // The stage, a copy of its size and the picture.
            EXPECT_LE(renderer.lastStats().peakPixelBytes, std::size_t(2) * 4 * w * h + 16 * 16 * 4);
            EXPECT_NE(img.pixel(w / 2, h / 2), img.pixel(w / 2 + w / 4, h / 2 + h / 4));
        }
    }
    EXPECT_TRUE(log.lines().empty()) << log.lines().front();
}

// The region in view has the pixels of the same region of the whole copy: the whole one is made where it fits the
// target (400 x 400 in 800 x 480), regions of it where it does not (a window of 200 x 120 onto the same stage).
// Unsmoothed, they are the same pixels; smoothed, cairo fixes its fixed-point matrix at the middle of each drawing,
// which moves a sample by a few 65536ths of a pixel and a colour by a few levels. A region taken a pixel off would
// differ by far more.
TEST_F(PictureBudget, PartOfAScaledCopyHasTheWholeCopysPixels) {
    renderer.addBitmap(checkered(5, 16, 16));
    struct Case {
        const char* name;
        swf::FillType type;
        double x, y;
        int tolerance;  // levels of a channel
    };
    for (const Case& c : {Case{"smooth", swf::FillType::ClippedBitmap, 50.3, 20.6, 3},
                          Case{"not smoothed", swf::FillType::NonSmoothedClippedBitmap, 31.7, 10.2, 0}}) {
        SCOPED_TRACE(c.name);
        player.stage().removeChildren();
        renderer.clearCaches();
        place(pictureRect(c.type, 5, 16, 16), c.x, c.y, 25);
        const std::vector<std::uint32_t> whole = window(0, 0, 800, 480);
        for (auto [x, y] : {std::pair{0, 0}, std::pair{150, 100}, std::pair{330, 310}}) {
            SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
            renderer.clearCaches();
            const std::vector<std::uint32_t> part = window(x, y, 200, 120);
            EXPECT_LE(renderer.lastStats().peakPixelBytes, std::size_t(2) * 4 * 200 * 120 + 16 * 16 * 4);
            int worst = 0;
            for (int row = 0; row < 120; ++row)
                for (int col = 0; col < 200; ++col) {
                    const std::uint32_t a = part[row * 200 + col], b = whole[(y + row) * 800 + x + col];
                    for (int sh : {0, 8, 16, 24})
                        worst = std::max(worst, std::abs(int(a >> sh & 0xFF) - int(b >> sh & 0xFF)));
                }
            EXPECT_LE(worst, c.tolerance);
        }
    }
}

// A 1000 x 1000 picture (4 MB) drawn 50 pixels across through a colour transform: the transform goes over those pixels,
// not over a copy of the whole picture. The same for a bitmap's data.
TEST_F(PictureBudget, ColourTransformGoesOverThePixelsDrawn) {
    const flash::geom::ColorTransform ct{0.5, 1, 1, 1, 40, 0, 0, 0};
    constexpr std::size_t kPicture = 1000 * 1000 * 4;
    struct Case {
        const char* name;
        std::function<flash::Ref<flash::display::DisplayObject>()> make;
    };
    const std::vector<Case> cases = {
        {"library picture",
         [&] {
             renderer.addBitmap(jpegBitmap(6, 1000, 1000, 0x2080C0));
             return place(pictureRect(swf::FillType::ClippedBitmap, 6, 1000, 1000), 100, 100, 0.05);
         }},
        {"bitmap data",
         [&] {
             auto data = make<flash::display::BitmapData>(1000, 1000, false, 0xFF2080C0);
             auto b = make<flash::display::Bitmap>(data);
             b->setX(100);
             b->setY(100);
             b->setScaleX(0.05);
             b->setScaleY(0.05);
             player.stage().addChild(b);
             return flash::Ref<flash::display::DisplayObject>(b);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        player.stage().removeChildren();
        renderer.clearCaches();
        c.make()->setColorTransform(ct);
        for (int frame = 0; frame < 2; ++frame) {
            const render::Image img = renderer.snapshot(800, 480);
            // The picture (or the data's premultiplied copy) and what its 50 x 50 pixels drawn take.
            EXPECT_LE(renderer.lastStats().peakPixelBytes, kPicture + (64 << 10));
            EXPECT_TRUE(img.pixel(125, 125).near({0x10 + 40, 0x80, 0xC0, 255}, 3))
                << int(img.pixel(125, 125).r) << "," << int(img.pixel(125, 125).g);
        }
    }
}

// Four pictures of 4000 x 4000 (61 MiB each) are more than the budget holds: three are drawn, the fourth is not, and
// that is said once however many frames ask for it.
TEST_F(PictureBudget, PastTheBudgetAPictureIsRefusedAndThatIsSaidOnce) {
    runtime::WarningLog log;
    for (int i = 0; i < 4; ++i) {
        renderer.addBitmap(jpegBitmap(20 + i, 4000, 4000, 0x30A050));
        place(pictureRect(swf::FillType::ClippedBitmap, static_cast<std::uint16_t>(20 + i), 4000, 4000), 100 + 150 * i,
              100, 0.025);
    }
    int drawn = 0;
    for (int frame = 0; frame < 3; ++frame) {
        const render::Image img = renderer.snapshot(800, 480);
        EXPECT_LE(renderer.lastStats().peakPixelBytes, render::kPixelBudgetBytes);
        drawn = 0;
        for (int i = 0; i < 4; ++i) drawn += img.pixel(150 + 150 * i, 150).near(render::Rgba::fromRgb(0x30A050), 8);
    }
    EXPECT_EQ(drawn, 3);
    int said = 0;
    for (const auto& line : log.lines()) said += line.find("MiB of pixels it may hold") != std::string::npos;
    EXPECT_EQ(said, 1);
}

// A glow over much of a 3840 x 2304 stage, within its budget at full resolution, blurs a plane of 4.6 MB: the frames
// after the first find their scratch kept.
TEST_F(PictureBudget, FilterScratchForALargeTargetIsKept) {
    runtime::WarningLog log;
    swf::ShapeStyles white;
    white.fills.push_back(solid(0xFFFFFF));
    auto s = place(shapeCharacter(white, polygon({{0, 0}, {500, 0}, {500, 400}, {0, 400}}), 9), 100, 40, 1);
    s->setFilters({make<flash::filters::GlowFilter>(0xFF0000, 1, 4, 4)});
    renderer.snapshot(3840, 2304);
    EXPECT_GT(renderer.lastStats().scratchGrown, 0);
    EXPECT_GT(renderer.lastStats().filterPixels, 4 << 20);
    for (int frame = 0; frame < 2; ++frame) {
        renderer.snapshot(3840, 2304);
        EXPECT_EQ(renderer.lastStats().scratchGrown, 0);
        EXPECT_LE(renderer.lastStats().peakPixelBytes, render::kPixelBudgetBytes);
    }
    EXPECT_TRUE(log.lines().empty()) << log.lines().front();
}

}  // namespace
