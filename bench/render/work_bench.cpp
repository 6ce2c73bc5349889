// Frames whose drawing work would pass the frame's budget, made in code: one static text of 4 x 255 entries of a
// 20,000-edge glyph, a 100,000-edge shape placed 30 times, a 50,000-edge morph shape at 60 ratios, and 8,000 sprites
// each under a wide blur. Each is drawn by a fresh renderer (its first frame) and by one that drew it before (a later
// frame). Run one benchmark a process for its peak: peakMiB is the process's.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <functional>
#include <string>
#include <utility>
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

namespace {

void place(runtime::Player& p, std::shared_ptr<const runtime::Character> c, double x, double y, double ratio = 0) {
    auto s = make<flash::display::Shape>(std::move(c));
    s->setX(x);
    s->setY(y);
    s->setRatio(ratio);
    p.stage().addChild(s);
}

void glyphText(runtime::Player& p, render::Renderer& r) {
    place(p, combGlyphText(r, 10000, 800, 40, 2400, 60, {0, 16000, 0, 9600}), 0, 0);
}

void shape30(runtime::Player& p, render::Renderer&) {
    swf::ShapeStyles red;
    red.fills.push_back(solid(0xFF0000));
    auto big = shapeCharacter(red, polygon(comb(50000, 2000, 1)), 9);
    for (int i = 0; i < 30; ++i) place(p, big, 10 + 5 * i, 10 + 10 * i);
}

void morph60(runtime::Player& p, render::Renderer&) {
    auto morph = combMorph(25000, {1000, 1}, {800, 2}, {0, 8000, 0, 1000});
    for (int i = 0; i < 60; ++i) place(p, morph, 5 * i, 5 * i, i / 59.0);
}

void blurredSprites(runtime::Player& p, render::Renderer&) {
    const flash::Ref<flash::filters::BitmapFilter> blur = make<flash::filters::BlurFilter>(200, 200, 3);
    for (int i = 0; i < 8000; ++i) {
        auto s = make<flash::display::Sprite>();
        s->graphics().beginFill(0xFFFFFF);
        s->graphics().drawRect(0, 0, 20, 20);
        s->setX(i % 800);
        s->setY((i * 7) % 480);
        s->setFilters({blur});
        p.stage().addChild(s);
    }
}

using Build = void (*)(runtime::Player&, render::Renderer&);
const Build rows[] = {glyphText, shape30, morph60, blurredSprites};

double peakMiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

template <class Stats>
void workCounters(benchmark::State& state, const Stats& s) {
    if constexpr (requires { s.work; }) {
        state.counters["workOfBudget"] = s.work / render::kFrameWorkBudget;
        state.counters["leftOut"] = s.leftOut;
    }
}

// range(0) x range(1) device pixels, range(2) the row; `later`: the renderer drew the frame once before.
void drawRow(benchmark::State& state, bool later) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    runtime::WarningLog log;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    for (auto _ : state) {
        state.PauseTiming();
        {
            auto player = std::make_unique<runtime::Player>();
            runtime::Player::Scope scope(*player);
            player->setLibrary(std::make_shared<BackgroundLibrary>());
            auto renderer = std::make_unique<render::Renderer>(*player);
            rows[state.range(2)](*player, *renderer);
            if (later) renderer->drawToSurface(s);
            state.ResumeTiming();
            renderer->drawToSurface(s);
            state.PauseTiming();
            workCounters(state, renderer->lastStats());
        }
        state.ResumeTiming();
    }
    cairo_surface_destroy(s);
    state.counters["peakMiB"] = peakMiB();
    state.counters["lines"] = static_cast<double>(log.lines().size());
}

void firstFrame(benchmark::State& state) { drawRow(state, false); }
void laterFrame(benchmark::State& state) { drawRow(state, true); }

// The row: 0 the glyph text, 1 the shape placed 30 times, 2 the morph at 60 ratios, 3 the blurred sprites.
BENCHMARK(firstFrame)
    ->ArgsProduct({{800}, {480}, {0, 1, 2, 3}})
    ->ArgsProduct({{1920}, {1152}, {0, 1, 2, 3}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(laterFrame)
    ->ArgsProduct({{800}, {480}, {0, 1, 2, 3}})
    ->ArgsProduct({{1920}, {1152}, {0, 1, 2, 3}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
