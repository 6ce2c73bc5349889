// Two hours of play drawn every frame from the built library, as the desktop host draws it, at the stage's size and at
// a large window's: a scripted player fires, moves, bombs and starts again after every game. Resident memory is taken
// after the first minute and at the end; the renderer's caches must keep it flat.
#include <benchmark/benchmark.h>

#include "busy_keys.hpp"
#include <cairo.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "flash/display/display_object_container.hpp"
#include "game/register.hpp"
#include "game/symbols.hpp"
#include "host/session.hpp"
#include "render/renderer.hpp"
#include "render/text.hpp"

namespace {

double residentMiB() {
    std::ifstream statm("/proc/self/statm");
    double pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Bytes the program holds on its heap, and the heap's size with what it keeps free: a growth in the second alone is
// fragmentation, not a leak.
double heapInUseMiB() { return static_cast<double>(mallinfo2().uordblks) / (1024.0 * 1024.0); }
double heapMiB() { return static_cast<double>(mallinfo2().arena + mallinfo2().hblkhd) / (1024.0 * 1024.0); }

// Minutes of play; QUARNYX_PLAY_MINUTES shortens the run for a quick look.
double playMinutes() {
    const char* v = std::getenv("QUARNYX_PLAY_MINUTES");
    return v ? std::atof(v) : 120.0;
}

void TwoHoursDrawnEveryFrame(benchmark::State& state) {
    host::Game game{game::registerClasses, game::libraryRequirements()};
    const double minutes = playMinutes();
    for (auto _ : state) {
        host::Options o;
        o.library = QUARNYX_LIBRARY;
        o.seed = 5;
        o.headless = true;
        o.runMs = minutes * 60000;
        host::Session session(o, game, true);
        runtime::Player& p = session.player();
        render::Renderer renderer(p);
        p.setTextMeasurer(render::makeTextMeasurer());
        const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
        long drawn = 0;
        std::size_t cacheBytes = 0;
        p.setDrawHook([&] {
            renderer.drawToSurface(surface);
            cacheBytes = std::max(cacheBytes, renderer.lastStats().cacheBytes);
            ++drawn;
        });
        session.start();
        p.post(runtime::InputEvent::down(6100, 574, 396));
        p.post(runtime::InputEvent::up(6150, 574, 396));
        // The play button that comes back after every game, on the document clip.
        auto playButton = [&]() -> const flash::display::DisplayObject* {
            auto* doc = dynamic_cast<const flash::display::DisplayObjectContainer*>(p.document().get());
            if (!doc) return nullptr;
            for (const auto& k : doc->children())
                if (dynamic_cast<const game::PlayButton*>(k.get()) && k->visible()) return k.get();
            return nullptr;
        };
        const double start = 6200, end = start + minutes * 60000;
        double rssMinute = 0, heapInUseMinute = 0, heapMinute = 0;
        int games = 1;
        for (long frame = 0; p.now() < end; ++frame) {
            const double t = p.now() + 1;
            bench::postBusyKeys(p, frame, t);
            if (frame % 48 == 0)
                if (const auto* b = playButton()) {
                    const double x = b->x() + 40, y = b->y() + 40;
                    p.post(runtime::InputEvent::down(t, x, y));
                    p.post(runtime::InputEvent::up(t + 20, x, y));
                    ++games;
                }
            p.advanceTo(p.now() + 1000.0 / 24);
            if (!rssMinute && p.now() >= start + 60000) {
                rssMinute = residentMiB();
                heapInUseMinute = heapInUseMiB();
                heapMinute = heapMiB();
            }
        }
        state.counters["rss_after_1_min_MiB"] = rssMinute;
        state.counters["rss_at_end_MiB"] = residentMiB();
        state.counters["heap_used_after_1_min_MiB"] = heapInUseMinute;
        state.counters["heap_used_at_end_MiB"] = heapInUseMiB();
        state.counters["heap_after_1_min_MiB"] = heapMinute;
        state.counters["heap_at_end_MiB"] = heapMiB();
        state.counters["frames_drawn"] = static_cast<double>(drawn);
        state.counters["cache_peak_MiB"] = static_cast<double>(cacheBytes) / (1024.0 * 1024.0);
        state.counters["games"] = games;
        cairo_surface_destroy(surface);
    }
}
BENCHMARK(TwoHoursDrawnEveryFrame)
    ->Args({800, 480})
    ->Args({1920, 1152})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
