// From the splash to the first working frame: title, preparation, soundtrack and HUD.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "scenario.hpp"

namespace scenario {
namespace {

const std::vector<std::string> kCreateField = {
    "createField",
    "Adding stars...", " type:   StarSmall", " amount: 40", "Stars Added ", "",
    "Adding stars...", " type:   StarNormal", " amount: 24", "Stars Added ", "",
    "Adding stars...", " type:   StarLarge", " amount: 12", "Stars Added ", "",
    "Starting parallax effect...",
};

TEST(Start, SplashHoldsForSixSecondsThenTheTitleWaitsForItsButton) {
    Workdir w;
    // A tap beside the play button starts nothing.
    const Outcome r = w.run(RunSpec(9000, tap(7000, 200, 100)).shot(100, "early.png").shot(5950, "late.png").shot(6100, "title.png"));
    ASSERT_EQ(r.code, 0) << r.err;
    const Image early = r.screenshot("early.png"), late = r.screenshot("late.png"), title = r.screenshot("title.png");
    ASSERT_TRUE(early.ok() && late.ok() && title.ok());
    EXPECT_EQ(early.width, 800);
    EXPECT_EQ(early.height, 480);
    // The splash stands still for its six seconds, then the title covers the stage.
    EXPECT_LT(meanDifference(early, late, 0, 0, 800, 480), 1.0);
    EXPECT_GT(meanDifference(late, title, 0, 0, 800, 480), 20.0);
    // The title's play button: a white-to-black ellipse around (574, 396); its left end is light.
    const std::uint32_t left = title.at(460, 399);
    EXPECT_GT(red(left) + green(left) + blue(left), 3 * 150);

    // Neither the splash nor the title runs the main loop, the star field or a sound.
    EXPECT_TRUE(r.trace.empty()) << r.trace.front();
    EXPECT_TRUE(r.sounds.empty());
}

// A run's trace with a listener's error in it, as the dispatcher writes one, fails the
// scenario; the title button's second delivery, expected by name, does not.
TEST(Start, AListenersErrorInTheTraceFailsTheRunUnlessExpected) {
    Workdir w;
    RunSpec plan(6300, startScript());
    Outcome r = w.run(plan);
    ASSERT_EQ(r.code, 0) << r.err;
    ASSERT_FALSE(r.trace.empty());
    checkErrors(r, plan);  // a clean run passes

    Outcome failed = r;
    failed.trace.insert(failed.trace.begin() + 3, "TypeError: Error #1009: Cannot access a property or method of a null object reference.");
    EXPECT_NONFATAL_FAILURE(checkErrors(failed, plan), "TypeError: Error #1009");

    Outcome twice = r;
    twice.trace.push_back("ArgumentError: Error #2025: The supplied DisplayObject must be a child of the caller.");
    EXPECT_NONFATAL_FAILURE(checkErrors(twice, plan), "Error #2025");
    checkErrors(twice, RunSpec(plan).expectError("Error #2025"));
    twice.trace.push_back("Error: bad state");
    EXPECT_NONFATAL_FAILURE(checkErrors(twice, RunSpec(plan).expectError("Error #2025")), "Error: bad state");
}

TEST(Start, PlayButtonPreparesTheGameOnceAndTheLoopStartsOnTheNextFrame) {
    Workdir w;
    const Outcome r = w.run(RunSpec(6300, startScript()));
    ASSERT_EQ(r.code, 0) << r.err;
    ASSERT_GE(r.trace.size(), kCreateField.size());
    const std::vector<std::string> head(r.trace.begin(), r.trace.begin() + static_cast<long>(kCreateField.size()));
    EXPECT_EQ(head, kCreateField);
    // The press prepared the game; the tap that completes it on release does not again.
    EXPECT_EQ(r.countTrace("createField"), 1);

    const auto frames = r.frames();
    ASSERT_FALSE(frames.empty());
    const Frame& first = frames.front();
    EXPECT_EQ(first.number, frameAtOrAfter(kStartMs));
    const std::vector<std::string> loop(first.lines.end() - 7, first.lines.end());
    EXPECT_EQ(loop, (std::vector<std::string>{"---------------------------------", "current_level 1", "enemy_counter 0",
                                              "_counter 1", "_enemyArr.length 0", "---------------------------------",
                                              "enterFrameListener ---  children: 91"}));
    // One frame a frame: the counter climbs by one, nothing else comes on stage yet.
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].counter, static_cast<long>(i) + 1);
        EXPECT_EQ(frames[i].children, 91);
    }
    EXPECT_EQ(static_cast<long>(frames.size()), frameAtOrAfter(6300.01) - frameAtOrAfter(kStartMs));
}

TEST(Start, SoundtrackStartsTwiceInThePreparationAndEndsAtVolumeSixTenths) {
    Workdir w;
    const Outcome r = w.run(RunSpec(7000, startScript()));
    ASSERT_EQ(r.code, 0) << r.err;
    ASSERT_EQ(r.sounds.size(), 5u);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"play", "start=0 loops=1000"}, {"volume", "0.6"}, {"stop", ""}, {"play", "start=0 loops=1000"}, {"volume", "0.6"}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(r.sounds[i].ms, kStartMs);
        EXPECT_EQ(r.sounds[i].name, "MusicIsMyLife");
        EXPECT_EQ(r.sounds[i].verb, expected[i].first);
        EXPECT_EQ(r.sounds[i].rest, expected[i].second);
    }
}

// The HUD text colour, 0xDDEEDD, and its anti-aliased edges over a dark sky.
bool hudInk(std::uint32_t p) { return green(p) > 120 && green(p) >= red(p) + 8 && green(p) >= blue(p) + 8; }

TEST(Start, HudLabelsAreDrawnInTheirBoxes) {
    Workdir w;
    const Outcome r = w.run(RunSpec(7000, startScript()).shot(6050, "title.png").shot(6500, "game.png"));
    ASSERT_EQ(r.code, 0) << r.err;
    const Image game = r.screenshot("game.png");
    ASSERT_TRUE(game.ok());
    struct Box {
        const char* label;
        int x0, x1;
    };
    // The labels' text boxes along the top edge, y 10 to 60.
    for (const Box& b : {Box{"level", 8, 158}, Box{"score", 222, 371}, Box{"high score", 381, 610}, Box{"ship", 707, 796}}) {
        SCOPED_TRACE(b.label);
        EXPECT_GT(countPixels(game, b.x0, 10, b.x1, 60, hudInk), 40);
    }
    // Below the labels there is no such ink.
    EXPECT_LT(countPixels(game, 8, 70, 796, 120, hudInk), 10);
    // The bomb count sits in the green bomb button, brighter than the panel around it.
    const Image title = r.screenshot("title.png");
    EXPECT_GT(meanDifference(title, game, 503, 445, 533, 475), 10.0);
}

}  // namespace
}  // namespace scenario
