// Display objects alive as the real game plays through its four levels: the figure the cap on
// live display objects (runtime::kMaxDisplayObjects) leaves its margin over.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>

#include "game/quarnyx.hpp"
#include "game/register.hpp"
#include "host/session.hpp"

namespace {

// The ship parked below everything that falls (it cannot be lost, so the game runs through
// its levels), sweeping the stage and firing every `firePeriod` frames (0: never).
void LiveDisplayObjectsThroughLevel4(benchmark::State& state) {
    const long firePeriod = static_cast<long>(state.range(0));
    host::Game game{game::registerClasses, game::libraryRequirements()};
    for (auto _ : state) {
        host::Options options;
        options.library = QUARNYX_LIBRARY;
        options.seed = 5;
        options.headless = true;
        host::Session session(options, game, true);
        auto& player = session.player();
        session.start();
        player.post(runtime::InputEvent::down(6100, 574, 396));
        player.post(runtime::InputEvent::up(6150, 574, 396));
        player.advanceTo(6200);
        auto quarnyx = flash::ref_cast<game::Quarnyx>(player.document());
        std::size_t most = 0, mostInLevel4 = 0;
        for (long frame = 0; quarnyx->current_level <= 4 && player.now() < 600000; ++frame) {
            if (quarnyx->spaceShip->y() < 560) quarnyx->spaceShip->setY(560);
            quarnyx->spaceShip->setX(20 + static_cast<double>(frame * 7 % 760));
            if (firePeriod > 0 && frame % firePeriod == 0) {
                player.post(runtime::InputEvent::keyDown(player.now(), 32));
                player.post(runtime::InputEvent::keyUp(player.now(), 32));
            }
            player.advanceTo(player.nextFrameTime());
            most = std::max(most, player.liveDisplayObjects());
            if (quarnyx->current_level == 4) mostInLevel4 = std::max(mostInLevel4, player.liveDisplayObjects());
        }
        state.counters["most_live"] = static_cast<double>(most);
        state.counters["most_live_level4"] = static_cast<double>(mostInLevel4);
        state.counters["game_s"] = player.now() / 1000;
    }
}
BENCHMARK(LiveDisplayObjectsThroughLevel4)->Arg(0)->Arg(4)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
