// Layers for cacheAsBitmap and filters: masks inside and outside them, kept layers after a move, and what the caches
// may hold between frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "fixtures.hpp"
#include "flash/display/shape.hpp"
#include "flash/display/sprite.hpp"
#include "flash/display/stage.hpp"
#include "flash/filters/bitmap_filter.hpp"
#include "render/renderer.hpp"
#include "runtime/player.hpp"

using namespace render_fixtures;
using flash::make;
using flash::Ref;
using flash::display::Shape;
using flash::display::Sprite;
using render::Rgba;

namespace {

// A player over a library of nothing but the background colour.
struct PlainPlayer : runtime::Player {
    PlainPlayer() { setLibrary(std::make_shared<BackgroundLibrary>()); }
};

enum class Layering { None, Cached, Glow };
enum class MaskAt { None, Inside, Outside };

// A red 100 x 100 square at (10, 10) of a container standing at (x, y). The mask covers (35, 35) to (85, 85) of the
// container: a child of the container itself, or of a holder of its own on the stage at the container's place.
struct MaskedSquare {
    Ref<Sprite> box = make<Sprite>(), square = make<Sprite>(), holder = make<Sprite>(), mask = make<Sprite>();

    MaskedSquare(runtime::Player& player, Layering layering, MaskAt at, double x = 200, double y = 120) {
        box->setX(x);
        box->setY(y);
        square->graphics().beginFill(0xFF0000);
        square->graphics().drawRect(10, 10, 100, 100);
        box->addChild(square);
        if (layering == Layering::Cached) box->setCacheAsBitmap(true);
        if (layering == Layering::Glow) box->setFilters({make<flash::filters::GlowFilter>(0x00FFFF, 1, 8, 8, 2)});
        player.stage().addChild(box);
        mask->graphics().beginFill(0x000000);
        mask->graphics().drawRect(35, 35, 50, 50);
        if (at == MaskAt::Inside) box->addChild(mask);
        if (at == MaskAt::Outside) {
            holder->setX(x);
            holder->setY(y);
            holder->addChild(mask);
            player.stage().addChild(holder);
        }
        if (at != MaskAt::None) square->setMask(mask);
    }
};

struct Difference {
    int pixels = 0;  // pixels that differ at all
    int worst = 0;   // the largest difference of one channel
};

Difference compare(const render::Image& a, const render::Image& b) {
    Difference d;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const Rgba p = a.pixel(x, y), q = b.pixel(x, y);
            const int worst = std::max({std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b),
                                        std::abs(p.a - q.a)});
            d.pixels += worst > 0;
            d.worst = std::max(d.worst, worst);
        }
    return d;
}

int redPixels(const render::Image& img) {
    return count(img, 0, 0, img.width(), img.height(), [](Rgba p) { return p.near(Rgba::fromRgb(0xFF0000), 1); });
}

}  // namespace

// A masked child inside a cached or filtered container shows what its mask covers, as it does in a plain one.
TEST(LayerMasks, MaskedChildInsideALayerShowsAsInAPlainContainer) {
    render::Image plain;
    for (Layering layering : {Layering::None, Layering::Cached, Layering::Glow}) {
        SCOPED_TRACE(static_cast<int>(layering));
        PlainPlayer player;
        MaskedSquare scene(player, layering, MaskAt::Inside);
        render::Renderer renderer(player);
        render::Image img = renderer.snapshot();
        EXPECT_EQ(redPixels(img), 50 * 50);
        if (layering == Layering::Cached) {
            EXPECT_LE(compare(img, plain).worst, 1);
        }
        if (layering == Layering::None) plain = std::move(img);
    }
}

namespace {

struct MoveCase {
    const char* name;
    Layering layering;
    MaskAt at;
    double x, y;        // where the container starts
    int width, height;  // of the output
    void (*change)(MaskedSquare&);
    bool reused;  // the kept layer still shows the picture
};

// Sub-pixel starts keep the layer's size through the sub-pixel moves.
const MoveCase kMoveCases[] = {
    {"cached, mask inside, container moved", Layering::Cached, MaskAt::Inside, 200, 120, 800, 480,
     [](MaskedSquare& s) { s.box->setX(237); }, true},
    {"glow, mask inside, container moved", Layering::Glow, MaskAt::Inside, 200, 120, 800, 480,
     [](MaskedSquare& s) { s.box->setY(160); }, true},
    {"cached, mask outside, its parent moved", Layering::Cached, MaskAt::Outside, 200, 120, 800, 480,
     [](MaskedSquare& s) { s.holder->setX(230); }, false},
    {"glow, mask outside, its parent moved", Layering::Glow, MaskAt::Outside, 200, 120, 800, 480,
     [](MaskedSquare& s) { s.holder->setY(140); }, false},
    // Layer pixels are device pixels here: a kept layer shows the mask where it was.
    {"cached at the stage's corner, mask outside, its parent moved", Layering::Cached, MaskAt::Outside, -9, -9, 800,
     480, [](MaskedSquare& s) { s.holder->setX(21); }, false},
    {"cached, mask outside, the mask moved", Layering::Cached, MaskAt::Outside, 200, 120, 800, 480,
     [](MaskedSquare& s) { s.mask->setX(20); }, false},
    {"cached, mask outside, container moved", Layering::Cached, MaskAt::Outside, 200, 120, 800, 480,
     [](MaskedSquare& s) { s.box->setX(215); }, false},
    {"glow moved by 0.5 px", Layering::Glow, MaskAt::None, 200.2, 120.2, 800, 480,
     [](MaskedSquare& s) { s.box->setX(200.7); }, false},
    {"glow moved by 0.7 px", Layering::Glow, MaskAt::None, 200.2, 120.2, 800, 480,
     [](MaskedSquare& s) {
         s.box->setX(200.9);
         s.box->setY(120.9);
     },
     false},
    {"glow moved by whole pixels", Layering::Glow, MaskAt::None, 200.2, 120.2, 800, 480,
     [](MaskedSquare& s) {
         s.box->setX(251.2);
         s.box->setY(97.2);
     },
     true},
    {"glow moved by a stage pixel of 2.4 device pixels", Layering::Glow, MaskAt::None, 200.1, 120, 1920, 1152,
     [](MaskedSquare& s) { s.box->setX(201.1); }, false},
};

}  // namespace

// A kept layer is shown again only where it shows what a fresh renderer draws: after the layer, its mask inside or
// outside it, or the mask's parent moves, by whole or part pixels.
TEST(LayerMasks, KeptLayersMatchAFreshRenderer) {
    for (const MoveCase& c : kMoveCases) {
        SCOPED_TRACE(c.name);
        PlainPlayer player;
        MaskedSquare scene(player, c.layering, c.at, c.x, c.y);
        render::Renderer kept(player);
        kept.snapshot(c.width, c.height);
        kept.snapshot(c.width, c.height);
        ASSERT_GE(kept.lastStats().layerCacheHits, 1) << "the layer is kept";
        c.change(scene);
        const render::Image after = kept.snapshot(c.width, c.height);
        EXPECT_EQ(kept.lastStats().layerCacheHits >= 1, c.reused);
        render::Renderer fresh(player);
        const Difference d = compare(after, fresh.snapshot(c.width, c.height));
        EXPECT_LE(d.worst, 1) << d.pixels << " pixels differ";
        if (c.layering == Layering::Cached) {
            // And a cached container looks as a plain one does.
            PlainPlayer plainPlayer;
            MaskedSquare plain(plainPlayer, Layering::None, c.at, c.x, c.y);
            c.change(plain);
            const Difference p = compare(after, render::Renderer(plainPlayer).snapshot(c.width, c.height));
            EXPECT_LE(p.worst, 1) << p.pixels << " pixels differ from the plain container";
        }
    }
}

namespace {

struct BudgetCase {
    const char* name;
    // Shows the i-th of a series of pictures, each of its own size, on an empty stage.
    void (*show)(runtime::Player&, int i);
    int quietFrames;  // frames drawn with nothing on the stage after each
};

const BudgetCase kBudgetCases[] = {
    // Each layer, unused, is set aside as a spare surface; no later layer has its size.
    {"spare surfaces",
     [](runtime::Player& p, int i) {
         auto s = make<Sprite>();
         s->graphics().beginFill(0x3366CC);
         s->graphics().drawRect(0, 0, 500 + 10 * i, 300);
         s->setX(100);
         s->setY(100);
         s->setFilters({make<flash::filters::GlowFilter>(0xFFFF00, 1, 4, 4, 2)});
         p.stage().addChild(s);
     },
     30},
    // A gradient shape seen twice at one scale is kept as a raster.
    {"rasters",
     [](runtime::Player& p, int i) {
         auto s = make<Shape>(panel(0x0000FF));
         s->setX(400);
         s->setY(240);
         s->setScaleX(5 + 0.1 * i);
         s->setScaleY(5 + 0.1 * i);
         p.stage().addChild(s);
     },
     0},
};

}  // namespace

// Whatever the frames draw, the pixels the caches keep between frames stay within their budget.
TEST(CacheBudget, SpareSurfacesAndRastersCountAgainstIt) {
    for (const BudgetCase& c : kBudgetCases) {
        SCOPED_TRACE(c.name);
        PlainPlayer player;
        render::Renderer renderer(player);
        std::size_t most = 0;
        for (int i = 0; i < 12; ++i) {
            c.show(player, i);
            for (int k = 0; k < 2; ++k) {
                renderer.snapshot(1920, 1152);
                most = std::max(most, renderer.lastStats().cacheBytes);
            }
            player.stage().removeChildren();
            for (int k = 0; k < c.quietFrames; ++k) {
                renderer.snapshot(8, 8);
                most = std::max(most, renderer.lastStats().cacheBytes);
            }
        }
        EXPECT_GT(most, 0u);
        EXPECT_LE(most, render::kCacheBudgetBytes);
    }
}
