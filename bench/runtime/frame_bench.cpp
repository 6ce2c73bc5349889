#include <benchmark/benchmark.h>

#include <memory>
#include <utility>

#include "flash/flash.hpp"
#include "runtime/player.hpp"

using namespace flash;

namespace {

struct Star : display::Sprite {
    double speed;
    explicit Star(double s) : speed(s) {
        graphics().drawRect(0, 0, 2, 2);
        addEventListener(events::Event::ENTER_FRAME, this, &Star::onFrame);
    }
    void onFrame(events::Event&) {
        setY(y() + speed);
        if (y() > 480) setY(0);
    }
};

// One frame of the loop with n display objects on the stage, each listening to ENTER_FRAME.
void BM_Frame(benchmark::State& state) {
    runtime::Player player;
    auto doc = make<display::MovieClip>();
    player.stage().addChild(doc);
    for (int i = 0; i < state.range(0); ++i) {
        auto s = make<Star>(0.66 * (1 + i % 3));
        s->setX(i % 800);
        doc->addChild(s);
    }
    for (auto _ : state) player.runFrame();
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Frame)->Arg(100)->Arg(300)->Arg(1000);

// A bounding-box test between two objects in a nested list.
void BM_HitTestObject(benchmark::State& state) {
    runtime::Player player;
    auto a = make<display::Sprite>(), b = make<display::Sprite>();
    a->graphics().drawRect(0, 0, 20, 20);
    b->graphics().drawRect(0, 0, 20, 20);
    player.stage().addChild(a);
    player.stage().addChild(b);
    b->setX(10);
    for (auto _ : state) benchmark::DoNotOptimize(a->hitTestObject(*b));
}
BENCHMARK(BM_HitTestObject);

// Makes a plain shape for every character.
struct Shapes : runtime::CharacterDictionary {
    Ref<display::DisplayObject> instantiate(int) const override { return make<display::Shape>(); }
};

// A clip of two frames whose first places n shapes, going round: every other frame lets the n go
// and makes them again. Two frames an iteration.
void BM_ClipGoingRound(benchmark::State& state) {
    runtime::Player player;
    runtime::Player::Scope scope(player);
    auto timeline = std::make_shared<runtime::Timeline>();
    timeline->frames.resize(2);
    for (int depth = 1; depth <= state.range(0); ++depth) {
        runtime::PlaceCommand p;
        p.depth = depth;
        p.characterId = 1;
        timeline->frames[0].commands.emplace_back(std::in_place_type<runtime::PlaceCommand>, p);
    }
    auto clip = make<display::MovieClip>(timeline, std::make_shared<Shapes>());
    player.stage().addChild(clip);
    for (auto _ : state) {
        player.runFrame();
        player.runFrame();
    }
    state.counters["live"] = static_cast<double>(player.liveDisplayObjects());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ClipGoingRound)->Arg(1000)->Arg(4000)->Arg(12000)->Unit(benchmark::kMillisecond);

}  // namespace
