// Buttons and keys, the bomb, the application's lifecycle and the screen helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "flash/display/shape.hpp"
#include "flash/text/text_field.hpp"
#include "game/bomb_button.hpp"
#include "game_driver.hpp"

using flash::Ref;
using game::GameTestAccess;
using gametest::GameRun;
using gametest::RunOptions;

namespace {

// Key codes as the tests post them to the player.
constexpr std::uint32_t LEFT = 37, UP = 38, RIGHT = 39, DOWN = 40, SPACE = 32, Z = 90, BACK = 16777238;

class Controls : public ::testing::Test {
protected:
    // g is bound to the game that run owns; run is declared before g, so it is constructed first.
    Controls() : g(run.game()) {}
    // One frame after the start lets the game lay out its screen before any input.
    void SetUp() override {
        run.startGame();
        run.frames(1);
    }
    // Posts the press 1 ms after now and the release ms later, then runs 1 ms past the release so
    // that every step due in between has run.
    void hold(std::uint32_t code, double ms) {
        const double t = run.player().now() + 1;
        run.player().post(runtime::InputEvent::keyDown(t, code));
        run.player().post(runtime::InputEvent::keyUp(t + ms, code));
        run.advanceTo(t + ms + 1);
    }
    GameRun run;
    game::Quarnyx& g;
};

TEST_F(Controls, ArrowHeldMovesTheShipTenPixelsEveryTwentyMilliseconds) {
    // Steps come at 20, 40, 60, 80 and 100 ms of the hold: 5 × 10 moves the ship from 400 to 450,
    // and the press timer stops with the release.
    hold(RIGHT, 110);
    EXPECT_EQ(g.spaceShip->x(), 450);
    EXPECT_FALSE(g.fr_PressTimer->running());
    // 70 ms gives steps at 20, 40 and 60: 450 − 30 = 420.
    hold(LEFT, 70);
    EXPECT_EQ(g.spaceShip->x(), 420);
    // A release due with a tick comes first: no step at that moment.
    hold(RIGHT, 40);
    EXPECT_EQ(g.spaceShip->x(), 430);
}

TEST_F(Controls, SideLimitsAreTestedBeforeTheStep) {
    // From 400, 40 steps reach 0; the remaining 60 of the 100 steps due are refused at the edge.
    hold(LEFT, 2000);
    EXPECT_EQ(g.spaceShip->x(), 0);
    hold(RIGHT, 4000);
    EXPECT_EQ(g.spaceShip->x(), 800);
    // From x = 5 a step of 10 would go past 0, so it is not taken and the ship stays at 5.
    g.spaceShip->setX(5);
    hold(LEFT, 100);
    EXPECT_EQ(g.spaceShip->x(), 5);
}

TEST_F(Controls, LatestPressWinsAndAnEarlierReleaseChangesNothing) {
    const double t = run.player().now() + 1;
    // Touches at the left and the right control; each press starts its own side's timer.
    run.player().post(runtime::InputEvent::down(t, 77, 441));         // left button
    run.player().post(runtime::InputEvent::down(t + 100, 266, 441, 1));  // right button, second finger
    // Releasing the left finger while the right is down leaves the right timer running.
    run.player().post(runtime::InputEvent::up(t + 200, 77, 441));
    run.advanceTo(t + 300);
    EXPECT_TRUE(g.fr_PressTimer->running());
    EXPECT_FALSE(g.fl_PressTimer->running());
    const double x = g.spaceShip->x();
    EXPECT_GT(x, 400);
    // With both fingers up the ship does not move, however long the run goes on.
    run.player().post(runtime::InputEvent::up(t + 300, 266, 441, 1));
    run.advanceTo(t + 500);
    EXPECT_EQ(g.spaceShip->x(), x);
}

TEST_F(Controls, UpAndDownMoveOnBothKeyEventsWithoutLimit) {
    // Each event moves the ship 20 pixels in all: key() delivers press and release, each a 10
    // pixel step, from 360 to 340.
    run.key(UP);
    EXPECT_EQ(g.spaceShip->y(), 340);
    // 19 more keys move 19 × 20 = 380 more: 340 − 380 = −40, above the top with no limit applied.
    for (int i = 0; i < 19; ++i) run.key(UP, 0);
    EXPECT_EQ(g.spaceShip->y(), -40);
    run.key(DOWN);
    EXPECT_EQ(g.spaceShip->y(), -20);
}

TEST_F(Controls, SpaceFiresOnKeyDownOnly) {
    const double t = run.player().now() + 1;
    run.player().post(runtime::InputEvent::keyDown(t, SPACE));
    // A repeated press fires again, so two downs give two shots; the release fires nothing.
    run.player().post(runtime::InputEvent::keyDown(t, SPACE));  // key repeat
    run.player().post(runtime::InputEvent::keyUp(t, SPACE));
    run.advanceTo(t);
    EXPECT_EQ(GameTestAccess::shots(g).size(), 2u);
}

TEST_F(Controls, BombClearsTheFieldThreeTimesThenNothing) {
    GameTestAccess::createEnemy(g);
    GameTestAccess::createShot(g);
    GameTestAccess::createShot2(g, 100, 100);
    const std::size_t soundMark = run.sounds.size();
    // Z uses one of the three charges, clears enemies and both kinds of shot, and plays
    // SeismicCharge twice.
    run.key(Z);
    EXPECT_TRUE(GameTestAccess::enemies(g).empty());
    EXPECT_TRUE(GameTestAccess::shots(g).empty());
    EXPECT_TRUE(GameTestAccess::shots2(g).empty());
    EXPECT_EQ(g.charge_counter, 2);
    EXPECT_EQ(run.countSounds("play SeismicCharge start=0 loops=0", soundMark), 2u);
    auto blast = g.getChildAt(g.numChildren() - 1);
    EXPECT_EQ(blast->className(), "SeismicExplosion");
    // The explosion is placed at the centre of the 800 × 480 stage.
    EXPECT_EQ(blast->x(), 400);
    EXPECT_EQ(blast->y(), 240);
    EXPECT_FALSE(g.clearTimer->running() && g.bProduceEnemies);  // no pause of its own

    // A tap on the bomb button spends a charge like Z does.
    run.tap(508.85, 440.8);  // the bomb button
    EXPECT_EQ(g.charge_counter, 1);
    run.key(Z);
    EXPECT_EQ(g.charge_counter, 0);
    const std::size_t before = run.sounds.size();
    const int children = g.numChildren();
    // With no charges left neither Z nor the button plays a sound or adds an explosion.
    run.key(Z);
    run.tap(508.85, 440.8, 0);
    EXPECT_EQ(g.charge_counter, 0);
    EXPECT_EQ(run.sounds.size(), before);
    EXPECT_EQ(g.numChildren(), children);
    // The button's label shows the count only after a frame has run.
    run.frames(1);
    auto* bomb = dynamic_cast<Quarnyx_fla::commandButton_bomb_5*>(g.btn_charge.get());
    EXPECT_EQ(bomb->label->text(), "0");
}

TEST_F(Controls, SeismicExplosionLeavesAtItsThirtiethFrame) {
    run.key(Z);
    auto blast = flash::ref_cast<flash::display::MovieClip>(g.getChildAt(g.numChildren() - 1));
    ASSERT_EQ(blast->className(), "SeismicExplosion");
    // The clip is taken off the display list when it reaches frame 30 and stays on that frame.
    run.frames(30);
    EXPECT_EQ(blast->parent(), nullptr);
    EXPECT_EQ(blast->currentFrame(), 30);
}

TEST_F(Controls, DisabledControlsIgnoreButtonsAndGameKeys) {
    // Enabling and then disabling checks that the disable wins, not merely that the controls were
    // never on.
    GameTestAccess::enableCommands(g);
    GameTestAccess::disableCommands(g);
    for (std::uint32_t code : {LEFT, RIGHT, UP, DOWN, SPACE, Z}) run.key(code);
    // Taps on the two on-screen buttons, the second being the bomb.
    run.tap(713.9, 440.8);
    run.tap(508.85, 440.8);
    EXPECT_EQ(g.spaceShip->x(), 400);
    EXPECT_EQ(g.spaceShip->y(), 360);
    EXPECT_TRUE(GameTestAccess::shots(g).empty());
    EXPECT_EQ(g.charge_counter, 3);
}

TEST(Keys, NothingReactsBeforeTheFirstGame) {
    GameRun run;
    // 6100 ms without startGame: the first game has not begun, so the keys must neither fire nor
    // spend a charge.
    run.advanceTo(6100);
    run.key(SPACE);
    run.key(Z);
    EXPECT_EQ(run.game().charge_counter, 3);
    EXPECT_TRUE(GameTestAccess::shots(run.game()).empty());
}

TEST(Lifecycle, BackKeyAsksToExitInEveryState) {
    GameRun run;
    run.advanceTo(100);
    // An ordinary key does not ask to exit.
    run.key(65);
    EXPECT_FALSE(run.exitCode);
    run.key(BACK);
    EXPECT_EQ(run.exitCode, 0);
    run.exitCode.reset();
    run.startGame();
    // With one ship left a reset ends the game; the back key still asks to exit from the game-over
    // state.
    run.game().life_counter = 1;
    GameTestAccess::reset(run.game());
    run.key(BACK);
    EXPECT_EQ(run.exitCode, 0);
}

TEST(Lifecycle, DeactivationAndExitingAskToExitActivationKeepsNormalIdle) {
    GameRun run;
    run.player().post(runtime::InputEvent::deactivate(10));
    run.advanceTo(10);
    EXPECT_EQ(run.exitCode, 0);
    run.exitCode.reset();
    // The activate event must put the idle mode back to NORMAL whatever it was before.
    run.player().nativeApplication()->setSystemIdleMode(flash::desktop::SystemIdleMode::KEEP_AWAKE);
    run.player().post(runtime::InputEvent::activate(20));
    run.advanceTo(20);
    EXPECT_FALSE(run.exitCode);
    EXPECT_EQ(run.player().nativeApplication()->systemIdleMode(), flash::desktop::SystemIdleMode::NORMAL);
    run.player().post(runtime::InputEvent::exiting(30));
    run.advanceTo(30);
    EXPECT_EQ(run.exitCode, 0);
    // The game goes on when the exit request is not honoured.
    run.advanceTo(6000);
    EXPECT_TRUE(GameTestAccess::screen(run.game(), "mcTheGame"));
}

struct PixelCase {
    double dpi;
    bool inches;
    double length;
    std::uint32_t pixels;
};

class DeviceMetrics : public ::testing::TestWithParam<PixelCase> {};

TEST_P(DeviceMetrics, LengthsRoundHalfUpToWholePixels) {
    const PixelCase c = GetParam();
    RunOptions options;
    options.keepTrace = false;
    options.screenDPI = c.dpi;
    GameRun run(options);
    game::Quarnyx& g = run.game();
    const std::uint32_t got =
        c.inches ? GameTestAccess::inchesToPixels(g, c.length) : GameTestAccess::mmToPixels(g, c.length);
    EXPECT_EQ(got, c.pixels);
}

// 0.5 inch at 163 dpi is 81.5 and rounds up to 82; 10 mm is 10 / 25.4 × 163 ≈ 64.2, giving 64; 1
// mm at 326 dpi ≈ 12.8, giving 13; −1 inch gives −163, which wraps as an unsigned 32-bit value to
// 2^32 − 163; NaN gives 0.
INSTANTIATE_TEST_SUITE_P(
    Table, DeviceMetrics,
    ::testing::Values(PixelCase{163, true, 1, 163}, PixelCase{163, true, 0.5, 82}, PixelCase{163, false, 25.4, 163},
                      PixelCase{163, false, 10, 64}, PixelCase{326, false, 1, 13},
                      PixelCase{163, true, -1, 4294967296u - 163},
                      PixelCase{163, true, std::numeric_limits<double>::quiet_NaN(), 0}));

TEST(DeviceMetricsHelpers, CenterUsesHalfSizesAsWritten) {
    GameRun run;
    auto target = flash::make<flash::display::Shape>();
    target->graphics().beginFill(0);
    target->graphics().drawRect(0, 0, 100, 50);
    auto container = flash::make<flash::display::Shape>();
    container->graphics().beginFill(0);
    container->graphics().drawRect(0, 0, 800, 480);
    GameTestAccess::center(run.game(), target.get(), container.get());
    // The expected place is x = 800 / 2 − 100 / 2 = 350 and y = 480 / 2 + 50 / 2 = 265.
    EXPECT_EQ(target->x(), 350);
    EXPECT_EQ(target->y(), 265);
    // A null target is reported as a TypeError rather than ignored.
    EXPECT_THROW(GameTestAccess::center(run.game(), nullptr, container.get()), flash::TypeError);
}

TEST(DeviceMetricsHelpers, CapabilitySheetHasThirtyFourLines) {
    GameRun run;
    game::Quarnyx& g = run.game();
    // Called twice, each call adds its own text field, so the two top children are both text
    // fields.
    GameTestAccess::showCapabilities(g);
    GameTestAccess::showCapabilities(g);
    auto top = flash::ref_cast<flash::text::TextField>(g.getChildAt(g.numChildren() - 1));
    ASSERT_TRUE(top);
    EXPECT_EQ(flash::ref_cast<flash::text::TextField>(g.getChildAt(g.numChildren() - 2))->className(), "TextField");
    const std::string& t = top->text();
    // The text field keeps its line ends as carriage returns.
    EXPECT_EQ(std::count(t.begin(), t.end(), '\r'), 33);
    EXPECT_EQ(t.rfind("avHardwareDisable: ", 0), 0u);
    EXPECT_NE(t.find("\rscreenDPI: 96\r"), std::string::npos);
    EXPECT_NE(t.find("\rscreenResolutionX: 800\r"), std::string::npos);
    EXPECT_NE(t.back(), '\r');
    EXPECT_TRUE(top->background());
    EXPECT_EQ(top->x(), 0);
    EXPECT_EQ(top->width(), 800);
}

}  // namespace
