// Game logic speed in a busy level-4 scene, and memory over a long scripted run.
#include <benchmark/benchmark.h>

#include "busy_keys.hpp"

#include <cstdio>
#include <fstream>
#include <unistd.h>

#include "game_driver.hpp"

using game::GameTestAccess;
using gametest::GameRun;
using gametest::RunOptions;

namespace {

RunOptions quiet(std::uint64_t seed) {
    RunOptions o;
    o.seed = seed;
    o.keepTrace = false;
    o.keepSounds = false;
    return o;
}

// Resident set size in MiB.
double rssMiB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

struct Crowd {
    std::size_t enemies, shots, enemyShots;
};

// Level 4 held busy: enemies standing in the upper half, player shots and enemy
// shots kept in flight, 76 stars; the level never runs out.
void keepBusy(GameRun& run, const Crowd& crowd) {
    game::Quarnyx& g = run.game();
    GameTestAccess::enemyCounter(g) = 0;
    while (GameTestAccess::enemies(g).size() < crowd.enemies) {
        GameTestAccess::createEnemy(g);
        auto& e = *GameTestAccess::enemies(g).back();
        GameTestAccess::setVelocity(e, 0);
        e.setY(50 + flash::Math::random() * 200);
    }
    if (GameTestAccess::shots(g).size() < crowd.shots) {
        g.spaceShip->setX(flash::Math::random() * 800);
        GameTestAccess::createShot(g);
        g.spaceShip->setX(-5000);  // out of every shot's way
    }
    if (GameTestAccess::shots2(g).size() < crowd.enemyShots) {
        auto& enemies = GameTestAccess::enemies(g);
        auto& e = *enemies[static_cast<std::size_t>(flash::Math::random() * static_cast<double>(enemies.size()))];
        GameTestAccess::createShot2(g, static_cast<int>(e.x()), static_cast<int>(e.y()));
    }
}

// Arguments: enemies, player shots and enemy shots kept on the stage.
void BM_BusyLevel4Frame(benchmark::State& state) {
    const Crowd crowd{static_cast<std::size_t>(state.range(0)), static_cast<std::size_t>(state.range(1)),
                      static_cast<std::size_t>(state.range(2))};
    GameRun run(quiet(11));
    run.startGame();
    game::Quarnyx& g = run.game();
    while (g.current_level < 4) {
        GameTestAccess::enemyCounter(g) = 1000;
        for (auto& e : GameTestAccess::enemies(g)) g.removeChild(e);
        GameTestAccess::enemies(g).clear();
        run.frames(1);
        run.advanceBy(3000);
    }
    run.advanceBy(2100);  // past the clearing pause
    g.spaceShip->setX(-5000);
    for (int i = 0; i < 100; ++i) {
        keepBusy(run, crowd);
        run.frames(1);
    }
    for (auto _ : state) {
        keepBusy(run, crowd);
        run.frames(1);
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["children"] = g.numChildren();
    state.counters["level"] = g.current_level;
}
// A level-4 crowd as play makes it (about 9 enemies, 8 shots, 6 enemy shots), and a heavy one.
BENCHMARK(BM_BusyLevel4Frame)->Args({9, 8, 6})->Args({15, 20, 30})->Unit(benchmark::kMicrosecond);

// Two hours of game time by a scripted player who fires, moves, bombs and
// starts again after every game; memory is sampled every ten minutes.
void BM_TwoHourSession(benchmark::State& state) {
    for (auto _ : state) {
        GameRun run(quiet(5));
        run.startGame();
        game::Quarnyx& g = run.game();
        runtime::Player& p = run.player();
        const double end = 2 * 3600 * 1000.0;
        const double sample = 10 * 60 * 1000.0;
        double nextSample = p.now();
        int games = 1, frame = 0;
        std::size_t firstLive = 0, maxLive = 0;
        double firstRss = 0, maxRss = 0;
        std::printf("%10s %8s %12s %9s %6s\n", "game min", "games", "live objects", "RSS MiB", "level");
        while (p.now() < end) {
            const double t = p.now() + 1;
            bench::postBusyKeys(p, frame, t);
            if (GameTestAccess::gameOver(g) || GameTestAccess::gameWon(g)) {
                const auto& again = GameTestAccess::screen(g, "btnPlay");
                p.post(runtime::InputEvent::down(t, again->x() + 40, again->y() + 40));
                p.post(runtime::InputEvent::up(t, again->x() + 40, again->y() + 40));
                ++games;
            }
            run.frames(1);
            ++frame;
            if (p.now() >= nextSample) {
                const std::size_t live = p.liveObjects();
                const double rss = rssMiB();
                if (!firstLive) {
                    firstLive = live;
                    firstRss = rss;
                }
                maxLive = std::max(maxLive, live);
                maxRss = std::max(maxRss, rss);
                std::printf("%10.0f %8d %12zu %9.1f %6u\n", p.now() / 60000.0, games, live, rss, g.current_level);
                nextSample += sample;
            }
        }
        state.counters["games"] = games;
        state.counters["frames"] = frame;
        state.counters["live_first"] = static_cast<double>(firstLive);
        state.counters["live_max"] = static_cast<double>(maxLive);
        state.counters["live_end"] = static_cast<double>(p.liveObjects());
        state.counters["rss_first_MiB"] = firstRss;
        state.counters["rss_max_MiB"] = maxRss;
        state.counters["fps"] = benchmark::Counter(frame, benchmark::Counter::kIsRate);
    }
}
BENCHMARK(BM_TwoHourSession)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
