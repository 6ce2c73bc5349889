// The cap on live display objects: past it, making one more fails with the platform's
// out-of-memory error, the player says so once, and play goes on.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "flash/flash.hpp"
#include "runtime/player.hpp"
#include "runtime/warnings.hpp"

using namespace flash;
using namespace flash::display;
using namespace flash::events;

namespace {

constexpr std::size_t kCap = 30;

runtime::PlayerConfig capped() {
    runtime::PlayerConfig config;
    config.maxDisplayObjects = kCap;
    return config;
}

// Character 1 is a shape; character 2 a clip of the timeline below.
struct Dictionary : runtime::CharacterDictionary {
    std::shared_ptr<const runtime::Timeline> clip;
    Ref<DisplayObject> instantiate(int id) const override {
        if (id == 2) return make<MovieClip>(clip, std::make_shared<Dictionary>(*this));
        return make<Shape>();
    }
};

runtime::PlaceCommand place(int depth, int id) {
    runtime::PlaceCommand p;
    p.depth = depth;
    p.characterId = id;
    return p;
}

// Two frames: ten shapes, then ten more in front of them and the first one taken away.
std::shared_ptr<const runtime::Timeline> twoFrames() {
    auto tl = std::make_shared<runtime::Timeline>();
    tl->frames.resize(2);
    for (int d = 1; d <= 10; ++d) tl->frames[0].commands.emplace_back(std::in_place_type<runtime::PlaceCommand>, place(d, 1));
    for (int d = 11; d <= 20; ++d) tl->frames[1].commands.emplace_back(std::in_place_type<runtime::PlaceCommand>, place(d, 1));
    tl->frames[1].commands.emplace_back(std::in_place_type<runtime::RemoveCommand>, runtime::RemoveCommand{1});
    return tl;
}

// Makes a shape each frame and keeps it, as a game that never lets go would.
struct Hoarder : Object {
    std::vector<Ref<Shape>> kept;
    int frames = 0;
    void frame(Event&) {
        ++frames;
        kept.push_back(make<Shape>());
    }
};

struct Counter : Object {
    int frames = 0;
    void frame(Event&) { ++frames; }
};

TEST(DisplayCap, MakingPastTheCapFailsWithTheErrorReportedOnce) {
    runtime::WarningLog warnings;
    runtime::Player player(capped());
    const std::size_t atStart = player.liveDisplayObjects();  // the stage
    std::vector<Ref<Shape>> shapes;
    while (player.liveDisplayObjects() < kCap) shapes.push_back(make<Shape>());
    EXPECT_EQ(shapes.size(), kCap - atStart);
    for (int i = 0; i < 3; ++i) {
        try {
            make<MovieClip>();
            ADD_FAILURE() << "made past the cap";
        } catch (const Error& e) {
            EXPECT_EQ(e.errorID(), 1000);
            EXPECT_EQ(e.toString(), "Error: Error #1000: The system is out of memory.");
        }
    }
    EXPECT_EQ(player.liveDisplayObjects(), kCap);
    ASSERT_EQ(warnings.lines().size(), 1u);
    EXPECT_EQ(warnings.lines()[0],
              "the game has 30 display objects alive, as many as it may; no more are made until some go");
    // Those let go make room again, and the count follows.
    shapes.resize(shapes.size() - 5);
    EXPECT_EQ(player.liveDisplayObjects(), kCap - 5);
    for (int i = 0; i < 5; ++i) shapes.push_back(make<Shape>());
    EXPECT_THROW(make<Shape>(), Error);
    EXPECT_EQ(warnings.lines().size(), 1u);
    shapes.clear();
    EXPECT_EQ(player.liveDisplayObjects(), atStart);
}

// A timeline past the cap shows what it could make; the frame loop, the listener that hit the
// cap and every other listener go on, and the error reaches the trace as a listener's does.
TEST(DisplayCap, PlayGoesOnPastTheCap) {
    runtime::WarningLog warnings;
    runtime::Player player(capped());
    std::vector<std::string> trace;
    player.setTraceSink([&trace](const std::string& line) { trace.push_back(line); });
    runtime::Player::Scope scope(player);

    Dictionary dictionary;
    dictionary.clip = twoFrames();
    auto shapes = std::make_shared<Dictionary>(dictionary);
    auto hoarder = make<Hoarder>();
    auto counter = make<Counter>();
    player.stage().addEventListener(Event::ENTER_FRAME, hoarder.get(), &Hoarder::frame);
    player.stage().addEventListener(Event::ENTER_FRAME, counter.get(), &Counter::frame);
    // Stage, clip and its ten shapes: 12 of 30.
    auto clip = make<MovieClip>(dictionary.clip, shapes);
    player.stage().addChild(clip);
    EXPECT_EQ(clip->numChildren(), 10);

    for (int i = 0; i < 40; ++i) EXPECT_NO_THROW(player.runFrame());
    EXPECT_EQ(counter->frames, 40);
    EXPECT_EQ(hoarder->frames, 40);
    EXPECT_EQ(player.liveDisplayObjects(), kCap);
    // The clip went on looping between its frames with what it could make.
    EXPECT_EQ(clip->currentFrame(), 1);
    ASSERT_EQ(warnings.lines().size(), 1u);
    EXPECT_NE(std::find(trace.begin(), trace.end(), "Error: Error #1000: The system is out of memory."), trace.end());

    // Room again: the hoarder makes its shape on the next frame.
    const std::size_t kept = hoarder->kept.size();
    hoarder->kept.clear();
    player.runFrame();
    EXPECT_EQ(hoarder->kept.size(), 1u);
    EXPECT_GT(kept, 0u);
    EXPECT_EQ(warnings.lines().size(), 1u);
}

// The clip made inside a clip past the cap: what it holds so far stays, the rest is left out.
TEST(DisplayCap, NestedClipsMadeAtTheCapHoldWhatTheyCould) {
    runtime::Player player(capped());
    runtime::Player::Scope scope(player);
    auto inner = twoFrames();
    auto outer = std::make_shared<runtime::Timeline>();
    outer->frames.resize(1);
    for (int d = 1; d <= 5; ++d) outer->frames[0].commands.emplace_back(std::in_place_type<runtime::PlaceCommand>, place(d, 2));
    auto dictionary = std::make_shared<Dictionary>();
    dictionary->clip = inner;
    auto clip = make<MovieClip>(outer, dictionary);
    // Stage and the outer clip, then clips of eleven: two whole, a third with the five that fit.
    EXPECT_EQ(player.liveDisplayObjects(), kCap);
    EXPECT_EQ(clip->numChildren(), 3);
    clip.reset();
    EXPECT_EQ(player.liveDisplayObjects(), 1u);
}

}  // namespace
