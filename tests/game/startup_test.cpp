// Start-up, splash, title and the game's preparation.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "flash/ui/multitouch.hpp"
#include "game/bomb_button.hpp"
#include "game_driver.hpp"

using game::GameTestAccess;
using gametest::GameRun;

namespace {

// Counts whole-line matches only, so a trace that merely contains `line` is not counted; the cast
// turns std::count's signed result into the unsigned type the expectations compare against.
std::size_t count(const std::vector<std::string>& lines, const std::string& line) {
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
}

// The first ten children come from the library's main timeline at depths 1 to 10; the four screens
// and the splash come after them.
TEST(StartUp, ChildrenAfterConstructionEndWithTheFourScreensAndTheSplash) {
    GameRun run;
    game::Quarnyx& g = run.game();
    // ASSERT rather than EXPECT, because the getChildAt(14) below needs at least fifteen children.
    ASSERT_EQ(g.numChildren(), 15);
    const std::vector<std::string> named = {"", "btn_left", "btn_right", "btn_fire", "btn_charge", "txt_score",
                                            "txt_life", "txt_level", "exagon_1", "txt_high_score"};
    // Index 0 is the name clip, which the library places without a name, so its name is expected
    // to be empty.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(g.getChildAt(i)->name(), named[static_cast<std::size_t>(i)]) << i;
    EXPECT_EQ(g.getChildAt(10)->className(), "NextLevel");
    EXPECT_EQ(g.getChildAt(11)->className(), "PlayButton");
    EXPECT_EQ(g.getChildAt(12)->className(), "GameOver");
    EXPECT_EQ(g.getChildAt(13)->className(), "YouWon");
    EXPECT_EQ(g.getChildAt(14)->className(), "Brennik");
    EXPECT_DOUBLE_EQ(g.getChildAt(10)->alpha(), 0.7);
}

TEST(StartUp, BindsTheTimelineInstancesAndTheBombLabel) {
    GameRun run;
    game::Quarnyx& g = run.game();
    EXPECT_TRUE(g.btn_left && g.btn_right && g.btn_fire && g.btn_charge && g.exagon_1);
    EXPECT_TRUE(g.txt_score && g.txt_life && g.txt_level && g.txt_high_score);
    // The library binds btn_charge to a clip whose class name is the one cast to here, so the cast
    // only succeeds if placing it constructed that class.
    auto* bomb = dynamic_cast<Quarnyx_fla::commandButton_bomb_5*>(g.btn_charge.get());
    ASSERT_NE(bomb, nullptr);
    ASSERT_TRUE(bomb->label);
    // The label reads "0" before any game starts; after the first working frame it shows the bomb
    // count, "3" in the Hud test.
    EXPECT_EQ(bomb->label->text(), "0");
    EXPECT_FALSE(bomb->label->selectable());
    EXPECT_FALSE(bomb->label->componentInspectorSetting());
    // The style value has to be checked with isObject before asObject, and ref_cast can still give
    // an empty reference, which the ASSERT after it catches.
    auto format = g.txt_score->getStyle("textFormat");
    ASSERT_TRUE(format.isObject());
    auto tf = flash::ref_cast<flash::text::TextFormat>(format.asObject());
    ASSERT_TRUE(tf);
    // value_or gives a fallback that cannot match, so a missing font, size or colour fails the
    // comparison instead of throwing.
    EXPECT_EQ(tf->font.value_or(""), "Helvetica");
    EXPECT_EQ(tf->size.value_or(0), 20);
    EXPECT_EQ(tf->color.value_or(0), 0xDDEEDDu);
    EXPECT_TRUE(bomb->label->getStyle("textFormat").isObject());
}

TEST(StartUp, StartValuesOfTheDocumentClass) {
    GameRun run;
    game::Quarnyx& g = run.game();
    // The reload speed starts as NaN, and NaN never compares equal to itself, so the test uses
    // isnan instead of EXPECT_EQ.
    EXPECT_TRUE(std::isnan(GameTestAccess::reloadSpeed(g)));
    EXPECT_EQ(g.enemy_proliferation, 0u);
    EXPECT_FALSE(g.reloadTimer);
    EXPECT_TRUE(g.sndBadRomance.isUndefined());
    EXPECT_EQ(GameTestAccess::enemyLimit(g), 490u);
    EXPECT_EQ(GameTestAccess::shot2Limit(g), 490u);
    EXPECT_EQ(GameTestAccess::store(g)->name(), "quarnyxSharedObjectID");
    EXPECT_EQ(run.player().stage().scaleMode(), flash::display::StageScaleMode::EXACT_FIT);
    EXPECT_EQ(run.player().stage().align(), flash::display::StageAlign::TOP_LEFT);
    EXPECT_EQ(run.player().stage().stageWidth(), 800);
    EXPECT_EQ(run.player().stage().stageHeight(), 480);
    EXPECT_EQ(run.player().multitouchInputMode, flash::ui::MultitouchInputMode::TOUCH_POINT);
    // The splash timer runs from construction; the Splash tests show it hands over to the title at
    // 6000 ms.
    EXPECT_TRUE(g.brennikTimer->running());
    EXPECT_FALSE(g.clearTimer->running());
}

TEST(Splash, MainLoopStaysSilentUntilTheGameIsPrepared) {
    GameRun run;
    const std::string before = run.game().txt_score->text();
    // 5999 ms is one millisecond before the splash ends, so the enter-frame work has not begun and
    // must not trace anything.
    run.advanceTo(5999);
    EXPECT_TRUE(run.traces.empty());
    EXPECT_EQ(run.game().txt_score->text(), before);
    EXPECT_EQ(GameTestAccess::screen(run.game(), "mcBrennik")->parent(), &run.game());
}

TEST(Splash, GivesWayToTheTitleAfterSixSeconds) {
    GameRun run;
    run.advanceTo(5999);
    // The title screen does not exist until the 6000 ms mark.
    EXPECT_FALSE(GameTestAccess::screen(run.game(), "mcTheGame"));
    run.advanceTo(6000);
    game::Quarnyx& g = run.game();
    EXPECT_EQ(GameTestAccess::screen(g, "mcBrennik")->parent(), nullptr);
    const auto& title = GameTestAccess::screen(g, "mcTheGame");
    ASSERT_TRUE(title);
    // The title is added as the topmost child.
    EXPECT_EQ(g.getChildAt(g.numChildren() - 1), title);
    const auto& button = GameTestAccess::screen(g, "btnPlay_2");
    EXPECT_EQ(button->parent(), title.get());
    // The button's own bounds count in the title's size when it is read.
    EXPECT_EQ(button->xTwips(), 11489);  // 574.45
    // Twips are twentieths of a pixel: 574.45 × 20 = 11489 exactly, while 396.675 × 20 = 7933.5
    // loses its half.
    EXPECT_EQ(button->yTwips(), 7933);   // 396.675 cut to twips
    // The timer is stopped once it has fired, so the splash change happens only once.
    EXPECT_FALSE(g.brennikTimer->running());
    // Fourteen more seconds on the title with play never pressed still produce no traces.
    run.advanceTo(20000);
    EXPECT_TRUE(run.traces.empty());
}

TEST(Preparation, PressingPlayBuildsTheFieldShipAndBackground) {
    GameRun run;
    run.startGame();
    game::Quarnyx& g = run.game();
    // 40 + 24 + 12 = 76 stars, the field size checked below.
    const std::vector<std::string> expected = {
        "createField",     "Adding stars...", " type:   StarSmall",  " amount: 40",
        "Stars Added \n",  "Adding stars...", " type:   StarNormal", " amount: 24",
        "Stars Added \n",  "Adding stars...", " type:   StarLarge",  " amount: 12",
        "Stars Added \n",  "Starting parallax effect..."};
    // Checked first so that begin() + 14 stays inside the vector; traces after these fourteen are
    // not compared.
    ASSERT_GE(run.traces.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(run.traces.begin(), run.traces.begin() + 14), expected);
    EXPECT_TRUE(GameTestAccess::weCanGo(g));
    EXPECT_EQ(GameTestAccess::screen(g, "mcTheGame")->parent(), nullptr);
    EXPECT_EQ(GameTestAccess::field(g)->stars().size(), 76u);
    EXPECT_EQ(g.getChildAt(0), g.mcBackground);
    EXPECT_EQ(g.mcBackground->className(), "Backgroung_Space_1");
    // The background took index 0, and btn_left can stay at index 1 only because exactly one child
    // below it was removed.
    EXPECT_EQ(g.getChildAt(1), g.btn_left);  // the name clip is gone for good
    EXPECT_EQ(g.spaceShip->x(), 400);
    EXPECT_EQ(g.spaceShip->y(), 360);
    EXPECT_TRUE(g.spaceShip->cacheAsBitmap());
    EXPECT_EQ(g.exagon_1->x(), -100);
    EXPECT_EQ(GameTestAccess::bmp(g)->parent(), g.exagon_1.get());
    EXPECT_EQ(GameTestAccess::bmp(g)->bitmapData()->getPixel32(5, 5), 0xFF000000u);
    // The four screens are parked at (-4000, -4000), off the 800×480 stage.
    for (const char* s : {"gameOver", "btnPlay", "youWon", "mcNextLevel"}) {
        EXPECT_EQ(GameTestAccess::screen(g, s)->x(), -4000) << s;
        EXPECT_EQ(GameTestAccess::screen(g, s)->y(), -4000) << s;
    }
}

TEST(Preparation, FirstWorkingFrameCountsNinetyOneChildren) {
    GameRun run;
    run.startGame();
    // The mark keeps the preparation traces out, so tracesSince returns only this frame's lines.
    const std::size_t mark = run.traces.size();
    run.frames(1);
    auto lines = run.tracesSince(mark);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "enterFrameListener ---  children: 91");
    EXPECT_EQ(lines.front(), "---------------------------------");
    EXPECT_EQ(lines[1], "current_level 1");
    EXPECT_EQ(lines[2], "enemy_counter 0");
    EXPECT_EQ(lines[3], "_counter 1");
    EXPECT_EQ(lines[4], "_enemyArr.length 0");
}

TEST(Preparation, SoundtrackStartsOnceFromItsBeginningAtReducedVolume) {
    GameRun run;
    run.startGame();
    // Two play entries, each from position 0, and one stop between them are what the sound log
    // holds after start.
    EXPECT_EQ(run.countSounds("play MusicIsMyLife start=0 loops=1000"), 2u);
    EXPECT_EQ(run.countSounds("stop MusicIsMyLife"), 1u);
    EXPECT_EQ(run.countSounds("volume MusicIsMyLife 0.6"), 2u);
    EXPECT_DOUBLE_EQ(GameTestAccess::channel(run.game())->soundTransform()->volume(), 0.6);
}

TEST(Preparation, SecondDeliveryOnTheTitleButtonEndsInError2025) {
    GameRun run;
    run.expectError("Error #2025");
    // expectError is registered before anything runs, so the error counts as expected.
    run.startGame();
    const std::size_t mark = run.traces.size();
    flash::events::TouchEvent tap(flash::events::TouchEvent::TOUCH_TAP);
    GameTestAccess::screen(run.game(), "btnPlay_2")->dispatchEvent(tap);
    auto lines = run.tracesSince(mark);
    // The second tap produces exactly one trace line, the error.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("ArgumentError: Error #2025"), std::string::npos) << lines[0];
    // The field still holds 76 stars, so the second tap built no second field.
    EXPECT_EQ(GameTestAccess::field(run.game())->stars().size(), 76u);
}

// A listener's error fails the run that did not expect it; the expected one does not.
TEST(Preparation, AnUnexpectedListenerErrorFailsTheRun) {
    // Each call builds its own GameRun, so the two cases share no state.
    auto secondDelivery = [](bool expect) {
        GameRun run;
        if (expect) run.expectError("Error #2025");
        run.startGame();
        flash::events::TouchEvent tap(flash::events::TouchEvent::TOUCH_TAP);
        GameTestAccess::screen(run.game(), "btnPlay_2")->dispatchEvent(tap);
    };
    // EXPECT_NONFATAL_FAILURE passes only if the statement reports exactly one non-fatal failure
    // whose message contains the text.
    EXPECT_NONFATAL_FAILURE(secondDelivery(false), "ArgumentError: Error #2025");
    // With the error expected, the same delivery must report no failure at all.
    secondDelivery(true);
}

TEST(Hud, TextsShowTheValuesOfTheFrameBefore) {
    GameRun run;
    run.startGame();
    run.frames(1);
    game::Quarnyx& g = run.game();
    EXPECT_EQ(g.txt_score->text(), "score: 0");
    EXPECT_EQ(g.txt_high_score->text(), "high score: 0");
    EXPECT_EQ(g.txt_life->text(), "ship: 3");
    EXPECT_EQ(g.txt_level->text(), "level: 1");
    auto* bomb = dynamic_cast<Quarnyx_fla::commandButton_bomb_5*>(g.btn_charge.get());
    EXPECT_EQ(bomb->label->text(), "3");
    // The score is set directly, and the text is not updated until the next frame runs.
    g.score_counter = 700;
    EXPECT_EQ(g.txt_score->text(), "score: 0");
    run.frames(1);
    EXPECT_EQ(g.txt_score->text(), "score: 700");
}

TEST(Hud, ButtonsLabelsAndShipAreRaisedEveryFrame) {
    GameRun run;
    run.startGame();
    run.frames(1);
    game::Quarnyx& g = run.game();
    // The shot starts above the HUD; the frame after it must raise the nine HUD objects over it
    // again.
    GameTestAccess::createShot(g);  // lands on top of everything
    run.frames(1);
    const int n = g.numChildren();
    const std::vector<flash::display::DisplayObject*> top = {
        g.spaceShip.get(),     g.txt_level.get(), g.txt_life.get(),  g.txt_high_score.get(), g.txt_score.get(),
        g.btn_charge.get(),    g.btn_fire.get(),  g.btn_right.get(), g.btn_left.get()};
    // The list runs from the topmost child downward: the ship is highest, and btn_left is lowest
    // of the nine.
    for (int i = 0; i < 9; ++i) EXPECT_EQ(g.getChildAt(n - 1 - i).get(), top[static_cast<std::size_t>(i)]) << i;
}

TEST(Hud, TraceCountsTheTitleFreeSeriesOfLines) {
    GameRun run;
    run.startGame();
    const std::size_t mark = run.traces.size();
    run.frames(3);
    const auto lines = run.tracesSince(mark);
    EXPECT_EQ(count(lines, "enterFrameListener ---  children: 91"), 3u);
    // Each frame traces one children line and two separator lines, so three frames give 3 and 6.
    EXPECT_EQ(count(lines, "---------------------------------"), 6u);
}

}  // namespace
