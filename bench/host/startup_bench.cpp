// Start-up: from nothing to the first frame drawn, as the program does it (library, game, first picture).
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "game/register.hpp"
#include "host/session.hpp"
#include "render/renderer.hpp"
#include "render/text.hpp"

namespace {

host::Options options() {
    host::Options o;
    o.library = QUARNYX_LIBRARY;
    o.seed = 1;
    o.headless = true;
    o.runMs = 100;
    return o;
}

void StartupToFirstFrame(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    host::Game game{game::registerClasses, game::libraryRequirements()};
    for (auto _ : state) {
        host::Session session(options(), game, true);
        auto& player = session.player();
        render::Renderer renderer(player);
        player.setTextMeasurer(render::makeTextMeasurer());
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
        bool drawn = false;
        player.setDrawHook([&] {
            if (drawn) return;
            renderer.drawToSurface(surface);
            drawn = true;
        });
        session.start();
        player.advanceTo(1000.0 / 24);
        benchmark::DoNotOptimize(drawn);
        cairo_surface_destroy(surface);
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(StartupToFirstFrame)->Args({800, 480})->Args({1920, 1152})->Unit(benchmark::kMillisecond);

// The first screenshot's PNG file, as the program writes it (0) and as cairo's own writer, with
// libpng's default settings, would (1); the stage is the splash of a seeded start, drawn once.
void FirstScreenshotPng(benchmark::State& state) {
    host::Game game{game::registerClasses, game::libraryRequirements()};
    host::Session session(options(), game, true);
    auto& player = session.player();
    render::Renderer renderer(player);
    player.setTextMeasurer(render::makeTextMeasurer());
    session.start();
    player.advanceTo(50);
    const render::Image stage = renderer.snapshot(800, 480);
    const std::string path = "/tmp/quarnyx-bench-" + std::to_string(::getpid()) + ".png";
    for (auto _ : state) {
        const bool written = state.range(0) == 0
                                 ? stage.writePng(path)
                                 : cairo_surface_write_to_png(stage.surface(), path.c_str()) == CAIRO_STATUS_SUCCESS;
        if (!written) state.SkipWithError("cannot write the screenshot");
    }
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    state.counters["file_KiB"] = static_cast<double>(file.tellg()) / 1024.0;
    std::remove(path.c_str());
}
BENCHMARK(FirstScreenshotPng)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A whole game start in the program's own way: splash, title, the play button, a minute of play.
void MinuteOfPlay(benchmark::State& state) {
    host::Game game{game::registerClasses, game::libraryRequirements()};
    for (auto _ : state) {
        host::Session session(options(), game, true);
        auto& player = session.player();
        session.start();
        player.post(runtime::InputEvent::down(6100, 574, 396));
        player.post(runtime::InputEvent::up(6150, 574, 396));
        player.advanceTo(66100);
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(MinuteOfPlay)->Unit(benchmark::kMillisecond);

// Memory over a long game drawn every frame: the renderer's caches must stay flat, so the
// resident size after the first minute and at the end should match.
double residentMiB() {
    std::ifstream statm("/proc/self/statm");
    double pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

void LongPlayDrawn(benchmark::State& state) {
    const double minutes = static_cast<double>(state.range(0));
    host::Game game{game::registerClasses, game::libraryRequirements()};
    for (auto _ : state) {
        host::Session session(options(), game, true);
        auto& player = session.player();
        render::Renderer renderer(player);
        player.setTextMeasurer(render::makeTextMeasurer());
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 800, 480);
        player.setDrawHook([&] { renderer.drawToSurface(surface); });
        session.start();
        player.post(runtime::InputEvent::down(6100, 574, 396));
        player.post(runtime::InputEvent::up(6150, 574, 396));
        player.advanceTo(66100);
        state.counters["rss_after_1_min_MiB"] = residentMiB();
        player.advanceTo(6100 + minutes * 60000);
        state.counters["rss_at_end_MiB"] = residentMiB();
        cairo_surface_destroy(surface);
    }
}
BENCHMARK(LongPlayDrawn)->Arg(4)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
