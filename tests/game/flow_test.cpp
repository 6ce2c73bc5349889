// Levels, the level pause, lost ships, game over, victory and the play-again button.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "game/register.hpp"
#include "game_driver.hpp"
#include "test_library.hpp"

using flash::Ref;
using game::GameTestAccess;
using gametest::GameRun;

namespace {

class Flow : public ::testing::Test {
protected:
    // run must be declared before g so that the game it owns exists when g is bound; the options
    // let a derived fixture hand in its own library.
    explicit Flow(gametest::RunOptions options = {}) : run(std::move(options)), g(run.game()) {}
    void SetUp() override {
        run.startGame();
        run.frames(1);
    }
    // Ends the current level as if its quota had been made and cleared.
    void finishLevel() {
        // 1000 is past the quota of every level, so the next frame sees the level as made; the
        // enemies are removed from the display list and from the game's list so that it is also
        // clear.
        GameTestAccess::enemyCounter(g) = 1000;
        for (auto& e : GameTestAccess::enemies(g)) g.removeChild(e);
        GameTestAccess::enemies(g).clear();
    }
    // Plays on until level `n` has begun (its clearing pause still running).
    void reachLevel(std::uint32_t n) {
        // Each pass ends a level, runs the frame that starts the 3000 ms pause, and waits that
        // pause out; the loop stops when level n has begun.
        while (g.current_level < n) {
            finishLevel();
            run.frames(1);
            run.advanceBy(3000);
        }
    }
    // Far off to the left so that no enemy or shot reaches the ship while enemies are counted.
    void keepShipOutOfReach() { g.spaceShip->setX(-5000); }
    GameRun run;
    game::Quarnyx& g;
};

struct LevelCase {
    std::uint32_t level;
    std::uint32_t period;
    double reload;
    const char* background;
};

class LevelCadence : public Flow, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(LevelCadence, EnemiesComeEveryPeriodAfterTheClearing) {
    const LevelCase c = GetParam();
    reachLevel(c.level);
    ASSERT_EQ(g.current_level, c.level);
    keepShipOutOfReach();
    EXPECT_EQ(g.enemy_proliferation, c.period);
    EXPECT_EQ(GameTestAccess::reloadSpeed(g), c.reload);
    EXPECT_EQ(g.getChildAt(0)->className(), c.background);
    // Enemy production is still off while the new level's clearing runs.
    EXPECT_FALSE(g.bProduceEnemies);
    std::vector<double> made;
    while (made.size() < 2) {
        const double before = GameTestAccess::enemyCounter(g);
        run.frames(1);
        // counter is read only on frames where the enemy count rose, so made holds the frame
        // counts at which enemies appeared.
        if (GameTestAccess::enemyCounter(g) > before) made.push_back(GameTestAccess::counter(g));
        // Bounds the loop if no enemy ever comes.
        ASSERT_LT(GameTestAccess::counter(g), 400);
    }
    // Not before the 2000 ms of clearing (48 frames), then on multiples of the period.
    EXPECT_GE(made[0], 48);
    // E.g. level 1, period 40: the first enemy at frame 80, the first multiple of 40 past 48, and
    // the next at 120.
    EXPECT_EQ(std::fmod(made[0], c.period), 0);
    EXPECT_EQ(made[1] - made[0], c.period);
    EXPECT_EQ(GameTestAccess::id(*GameTestAccess::enemies(g)[0]), "enemy0");
}

INSTANTIATE_TEST_SUITE_P(Levels, LevelCadence,
                         ::testing::Values(LevelCase{1, 40, 2000, "Backgroung_Space_1"},
                                           LevelCase{2, 35, 1800, "Backgroung_Space_2"},
                                           LevelCase{3, 30, 1600, "Backgroung_Space_3"},
                                           LevelCase{4, 27, 1400, "Backgroung_Space_4"}));

TEST_F(Flow, FinishedLevelShowsTheBannerAndMovesOnAfterThreeSeconds) {
    finishLevel();
    const std::size_t mark = run.traces.size();
    run.frames(1);
    const double pauseStart = run.player().now();
    // The level-end trace must appear once for the frame that finished the level.
    auto lines = run.tracesSince(mark);
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         "updateLevel() --------current_level 1  --- nextLevel() calling ...."),
              1);
    const auto& banner = GameTestAccess::screen(g, "mcNextLevel");
    EXPECT_EQ(banner->x(), 400);
    EXPECT_EQ(banner->y(), 240);
    EXPECT_TRUE(g.nextLevelTimer->running());
    // One millisecond before the pause ends the level has not changed; at 3000 ms it moves on.
    run.advanceTo(pauseStart + 2999);
    EXPECT_EQ(g.current_level, 1u);
    run.advanceTo(pauseStart + 3000);
    EXPECT_EQ(g.current_level, 2u);
    EXPECT_FALSE(g.nextLevelTimer->running());
    // The banner is parked off screen, and the ship is back at its start place for the new level.
    EXPECT_EQ(banner->x(), -1000);
    EXPECT_EQ(banner->y(), -1000);
    EXPECT_EQ(GameTestAccess::enemyCounter(g), 0);
    EXPECT_LE(GameTestAccess::counter(g), 1);  // a frame due at the same moment may have counted
    EXPECT_EQ(g.spaceShip->x(), 400);
    EXPECT_EQ(g.spaceShip->y(), 360);
}

TEST_F(Flow, VictoryAfterTheFourthLevelWithoutABanner) {
    reachLevel(4);
    finishLevel();
    run.frames(1);
    // After level 4 no banner is brought on screen.
    EXPECT_EQ(GameTestAccess::screen(g, "mcNextLevel")->x(), -1000);
    run.advanceBy(3000);
    EXPECT_TRUE(GameTestAccess::gameWon(g));
    EXPECT_EQ(g.current_level, 5u);
    // A win also leaves no ships.
    EXPECT_EQ(g.life_counter, 0);
    const auto& won = GameTestAccess::screen(g, "youWon");
    const auto& again = GameTestAccess::screen(g, "btnPlay");
    EXPECT_EQ(won->x(), 50);
    EXPECT_EQ(won->y(), 166);
    EXPECT_EQ(again->x(), 384);
    EXPECT_EQ(again->y(), 166);
    // Raised together; the frame after lays the nine HUD pieces over them again.
    EXPECT_EQ(g.getChildIndex(again.get()), g.getChildIndex(won.get()) + 1);
    // Both screens are among the top ten children right after the win.
    EXPECT_GE(g.getChildIndex(again.get()), g.numChildren() - 10);
    const std::size_t mark = run.traces.size();
    run.frames(1);
    EXPECT_EQ(g.txt_level->text(), "level: 4");
    EXPECT_EQ(g.txt_life->text(), "ship: 0");
    // The second trace line of the next frame carries the level past the last one.
    EXPECT_EQ(run.tracesSince(mark).at(1), "current_level 5");
}

TEST_F(Flow, LostShipIsParkedAndComesBackAfterThreeSeconds) {
    // A hostile shot at 400, 380 reaches the ship at 400, 360 on the next update.
    GameTestAccess::createShot2(g, 400, 380);
    GameTestAccess::updateShot2(g);
    EXPECT_EQ(g.life_counter, 2);
    EXPECT_EQ(g.spaceShip->x(), -1000);
    EXPECT_TRUE(g.resetTimer->running());
    // Controls are off while the ship waits.
    run.key(32);
    EXPECT_TRUE(GameTestAccess::shots(g).empty());
    // An enemy made during the wait must be gone when the ship comes back.
    GameTestAccess::createEnemy(g);
    run.advanceBy(3000);
    EXPECT_FALSE(g.resetTimer->running());
    EXPECT_EQ(g.spaceShip->x(), 400);
    EXPECT_EQ(g.spaceShip->y(), 360);
    EXPECT_TRUE(GameTestAccess::enemies(g).empty());
    EXPECT_FALSE(g.bProduceEnemies);
    run.key(32);
    EXPECT_EQ(GameTestAccess::shots(g).size(), 1u);
    // Enemies come again 2000 ms after the ship has returned.
    run.advanceBy(2000);
    EXPECT_TRUE(g.bProduceEnemies);
}

TEST_F(Flow, LastShipLostEndsTheGame) {
    g.life_counter = 1;
    GameTestAccess::createShot2(g, 400, 380);
    GameTestAccess::updateShot2(g);
    EXPECT_TRUE(GameTestAccess::gameOver(g));
    EXPECT_EQ(g.life_counter, 0);
    EXPECT_FALSE(g.resetTimer->running());
    EXPECT_EQ(g.spaceShip->y(), -1000);
    const auto& over = GameTestAccess::screen(g, "gameOver");
    const auto& again = GameTestAccess::screen(g, "btnPlay");
    EXPECT_EQ(over->x(), 50);
    EXPECT_EQ(over->y(), 143.5);
    EXPECT_EQ(again->x(), 413);
    EXPECT_EQ(again->y(), 143.5);
    // The play-again button is the topmost child.
    EXPECT_EQ(g.getChildIndex(again.get()), g.numChildren() - 1);
    run.key(32);
    EXPECT_TRUE(GameTestAccess::shots(g).empty());
    // No more enemies once the clearing ends.
    run.advanceBy(5000);
    EXPECT_TRUE(GameTestAccess::enemies(g).empty());
}

TEST_F(Flow, PlayAgainStartsAFreshGameOnce) {
    // A shot is made first so that the shot count before the restart is above zero.
    GameTestAccess::createShot(g);
    g.score_counter = 500;
    g.charge_counter = 1;
    g.life_counter = 1;
    GameTestAccess::createShot2(g, 400, 380);
    GameTestAccess::updateShot2(g);
    ASSERT_TRUE(GameTestAccess::gameOver(g));
    const std::size_t soundMark = run.sounds.size();
    const double shotsBefore = GameTestAccess::shotCounter(g);
    // The tap falls on the play-again button at 413, 143.5.
    run.tap(450, 200);
    EXPECT_FALSE(GameTestAccess::gameOver(g));
    EXPECT_EQ(g.current_level, 1u);
    EXPECT_EQ(g.score_counter, 0u);
    EXPECT_EQ(g.life_counter, 3);
    EXPECT_EQ(g.charge_counter, 3);
    EXPECT_TRUE(GameTestAccess::shots(g).empty());
    EXPECT_TRUE(GameTestAccess::shots2(g).empty());
    // The button is parked off screen once the new game starts.
    EXPECT_EQ(GameTestAccess::screen(g, "btnPlay")->x(), -4000);
    EXPECT_EQ(g.spaceShip->x(), 400);
    EXPECT_EQ(run.countSounds("play MusicIsMyLife start=0 loops=1000", soundMark), 1u);
    EXPECT_EQ(run.countSounds("stop MusicIsMyLife", soundMark), 1u);
    GameTestAccess::createShot(g);
    // The shot count carries on from the old game instead of starting at zero.
    EXPECT_EQ(GameTestAccess::shotCounter(g), shotsBefore + 1);  // never restarts
}

TEST_F(Flow, GameOverDuringALevelPauseEndsThePauseWithoutANewLevel) {
    finishLevel();
    run.frames(1);
    ASSERT_TRUE(g.nextLevelTimer->running());
    // One ship left, so this reset ends the game while the level pause runs.
    g.life_counter = 1;
    GameTestAccess::reset(g);
    ASSERT_TRUE(GameTestAccess::gameOver(g));
    run.advanceBy(3100);
    EXPECT_FALSE(g.nextLevelTimer->running());
    // The pause timer loses its listener as well as stopping, so it cannot fire into the finished
    // game.
    EXPECT_FALSE(g.nextLevelTimer->hasEventListener(flash::events::TimerEvent::TIMER));
    EXPECT_EQ(g.current_level, 1u);
    EXPECT_EQ(g.getChildAt(0)->className(), "Backgroung_Space_1");
    EXPECT_EQ(GameTestAccess::screen(g, "mcNextLevel")->x(), -1000);
    // The game stays over: the level, background, banner and parked ship are unchanged and space
    // fires nothing.
    EXPECT_EQ(g.spaceShip->x(), -1000);
    run.key(32);
    EXPECT_TRUE(GameTestAccess::shots(g).empty());
}

TEST_F(Flow, RespawnDueAfterTheGameEndedBringsNothingBack) {
    // The first reset takes a ship and starts the 3000 ms respawn wait.
    GameTestAccess::reset(g);
    ASSERT_TRUE(g.resetTimer->running());
    g.life_counter = 1;
    // The second ends the game while the respawn is still due.
    GameTestAccess::reset(g);
    ASSERT_TRUE(GameTestAccess::gameOver(g));
    run.advanceBy(3100);
    EXPECT_FALSE(g.resetTimer->running());
    EXPECT_FALSE(g.resetTimer->hasEventListener(flash::events::TimerEvent::TIMER));
    EXPECT_EQ(g.spaceShip->x(), -1000);
    run.key(32);
    EXPECT_TRUE(GameTestAccess::shots(g).empty());
}

TEST_F(Flow, RestartStopsThePausesAndTheVolleyCycleOfTheOldGame) {
    finishLevel();
    run.frames(1);
    ASSERT_TRUE(g.nextLevelTimer->running());
    GameTestAccess::reset(g);
    ASSERT_TRUE(g.resetTimer->running());
    // The old reload timer is kept so that it can be checked after the restart replaces it.
    Ref<flash::utils::Timer> reload = g.reloadTimer;
    ASSERT_TRUE(reload && reload->running());
    flash::events::TouchEvent tap(flash::events::TouchEvent::TOUCH_TAP);
    // The tap is dispatched on the button itself, not through the player's input.
    GameTestAccess::screen(g, "btnPlay")->dispatchEvent(tap);
    EXPECT_FALSE(g.nextLevelTimer->running());
    EXPECT_FALSE(g.resetTimer->running());
    EXPECT_FALSE(reload->running());
    EXPECT_TRUE(GameTestAccess::loaded(g));
    run.advanceBy(3100);
    EXPECT_EQ(g.current_level, 1u);
    EXPECT_EQ(g.life_counter, 3);
    // One volley cycle: every volley starts a fresh reload timer, due anew.
    int volleys = 0;
    // A change in nextDue marks a new timer, that is a new volley.
    double lastDue = g.reloadTimer ? g.reloadTimer->nextDue() : 0;
    // 240 frames, which at the 24 frames a second that the 48-frame clearing implies make ten
    // seconds.
    for (int i = 0; i < 24 * 10; ++i) {
        run.frames(1);
        if (g.reloadTimer && g.reloadTimer->nextDue() != lastDue) {
            ++volleys;
            lastDue = g.reloadTimer->nextDue();
        }
    }
    // Between four and six volleys in that time shows that one cycle is running, not a leftover
    // from the old game as well.
    EXPECT_GE(volleys, 4);
    EXPECT_LE(volleys, 6);
}

// The in-code library, asked through a log of every name asked for and as what.
class LookupLog : public runtime::Library {
public:
    // Records each name asked for and as what kind, then answers from the test library.
    std::optional<runtime::SymbolDefinition> findSymbol(const std::string& name) const override {
        asked.emplace(name, runtime::SymbolKind::Clip);
        return inner_.findSymbol(name);
    }
    std::shared_ptr<const runtime::SoundAsset> findSound(const std::string& name) const override {
        asked.emplace(name, runtime::SymbolKind::Sound);
        return inner_.findSound(name);
    }
    std::uint32_t backgroundColor() const override { return inner_.backgroundColor(); }

    // mutable because the lookups are const; a set keeps each name and kind pair once however
    // often it is asked for.
    mutable std::set<std::pair<std::string, runtime::SymbolKind>> asked;

private:
    gametest::TestLibrary inner_;
};

// Kept as a separate base so that log is built before Flow, which needs it in its constructor.
struct WithLookupLog {
    std::shared_ptr<LookupLog> log = std::make_shared<LookupLog>();
};

// Base classes are built in the order listed, so WithLookupLog must stay ahead of Flow.
class Lookups : public WithLookupLog, public Flow {
protected:
    // The log becomes the library the game is run with, so every lookup of the run passes through
    // it.
    Lookups() : Flow(options(log)) {}
    static gametest::RunOptions options(std::shared_ptr<const runtime::Library> library) {
        gametest::RunOptions o;
        o.library = std::move(library);
        return o;
    }
};

// Whatever the game makes by name, all through a game, is a class the fit check holds the
// library to, as the kind of symbol it asks for: no class can be left out of the check.
TEST_F(Lookups, EveryNameTheGameAsksItsLibraryForIsCheckedAtLoad) {
    // Drives the game through enemies, both kinds of shot, the ship's explosion and respawn, the
    // bomb, every level and the win, so that every lookup those make is logged.
    GameTestAccess::createEnemy(g);
    GameTestAccess::createShot(g);
    GameTestAccess::createShot2(g, 400, 380);
    GameTestAccess::updateShot2(g);  // the ship is hit and blows up
    run.advanceBy(3000);
    run.key(90);  // the bomb
    run.frames(2);
    reachLevel(4);
    finishLevel();
    run.frames(1);
    run.advanceBy(3000);
    ASSERT_TRUE(GameTestAccess::gameWon(g));

    const auto needs = game::libraryRequirements();
    // Each logged pair must match a class of the requirements by both name and kind.
    for (const auto& asked : log->asked) {
        SCOPED_TRACE(asked.first);
        EXPECT_TRUE(std::any_of(needs.classes.begin(), needs.classes.end(),
                                [&](const auto& c) { return c.name == asked.first && c.kind == asked.second; }));
    }
    // The run went where the game makes its pieces.
    for (const char* clip : {"Quarnyx", "PlayButton_2", "StarLarge", "Enemy", "Shot", "Shot2", "Explosion",
                             "SeismicExplosion", "Backgroung_Space_4", "YouWon"})
        EXPECT_TRUE(log->asked.count({clip, runtime::SymbolKind::Clip})) << clip;
    for (const char* sound : {"MusicIsMyLife", "SW_Blaster", "SeismicCharge"})
        EXPECT_TRUE(log->asked.count({sound, runtime::SymbolKind::Sound})) << sound;
}

}  // namespace
