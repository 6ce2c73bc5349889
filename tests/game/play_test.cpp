// Enemies, shots, enemy fire, collisions, score and the stored high score.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "game_driver.hpp"
#include "runtime/warnings.hpp"

using flash::Ref;
using game::Enemy;
using game::GameTestAccess;
using gametest::GameRun;
using gametest::RunOptions;
namespace fs = std::filesystem;

namespace {

// A started game, one frame in, with no enemy allowed to appear on its own.
class Playing : public ::testing::Test {
protected:
    // run is declared before g, so it is built first and g can bind to its game. Derived fixtures
    // pass their own options through here.
    explicit Playing(RunOptions options = {}) : run(options), g(run.game()) {}
    void SetUp() override {
        run.startGame();
        // This one frame is the game's first working frame, which already fires a volley and
        // starts the reload.
        run.frames(1);
    }
    // An enemy standing still at (x, y).
    Ref<Enemy> enemyAt(double x, double y) {
        GameTestAccess::createEnemy(g);
        Ref<Enemy> e = GameTestAccess::enemies(g).back();
        // Velocity 0 takes away the random falling speed. x and y are set afterwards, so they
        // override the place that createEnemy chose.
        GameTestAccess::setVelocity(*e, 0);
        e->setX(x);
        e->setY(y);
        return e;
    }
    GameRun run;
    game::Quarnyx& g;
};

fs::path freshDir(const std::string& name) {
    // The process id keeps parallel test processes apart, and remove_all clears leftovers so a run
    // starts with no stored score.
    fs::path dir = fs::temp_directory_path() / ("quarnyx_game_tests_" + name + "_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    return dir;
}

RunOptions storedIn(const fs::path& dir, std::uint64_t seed) {
    RunOptions o;
    o.seed = seed;
    o.storeDir = dir;
    return o;
}

// ---- enemies ----

TEST_F(Playing, NewEnemyStartsNearTheTopAndIsListed) {
    GameTestAccess::createEnemy(g);
    ASSERT_EQ(GameTestAccess::enemies(g).size(), 1u);
    const Ref<Enemy>& e = GameTestAccess::enemies(g)[0];
    // The first enemy is named enemy0 while the counter reads 1 afterwards, so the name uses the
    // counter's value from before the increment.
    EXPECT_EQ(GameTestAccess::id(*e), "enemy0");
    EXPECT_EQ(e->y(), 1);
    EXPECT_GE(e->x(), 1);
    EXPECT_LE(e->x(), 800);
    EXPECT_EQ(e->x(), std::floor(e->x()));
    EXPECT_GE(GameTestAccess::velocity(*e), 1);
    EXPECT_LE(GameTestAccess::velocity(*e), 3);
    EXPECT_TRUE(e->cacheAsBitmap());
    // The newest enemy is added as the game's topmost child.
    EXPECT_EQ(g.getChildAt(g.numChildren() - 1), e);
    EXPECT_EQ(GameTestAccess::enemyCounter(g), 1);
    GameTestAccess::createEnemy(g);
    EXPECT_EQ(GameTestAccess::id(*GameTestAccess::enemies(g)[1]), "enemy1");
}

TEST_F(Playing, EnemyFallsAtItsSpeedAndDriftsOneWay) {
    GameTestAccess::createEnemy(g);
    Ref<Enemy> e = GameTestAccess::enemies(g)[0];
    const double x0 = e->x();
    const int v = GameTestAccess::velocity(*e);
    const int dir = GameTestAccess::direction(*e);
    run.frames(5);
    // Each frame adds the velocity to y. With v = 2, y goes from 1 to 11 after 5 frames.
    EXPECT_EQ(e->y(), 1 + 5 * v);
    // Multiplying by the direction factor makes drift in the chosen direction positive. The bound
    // of 5 allows at most 5 pixels over the 5 frames.
    const double drift = (e->x() - x0) * dir;
    EXPECT_GE(drift, 0);
    EXPECT_LE(drift, 5);
}

TEST_F(Playing, EnemiesPastTheLowerLimitLeaveOnePerFrameInARow) {
    // 490 is the limit itself and stays. 491 and 500 are past it.
    Ref<Enemy> atLimit = enemyAt(100, 490);
    Ref<Enemy> past1 = enemyAt(300, 491);
    Ref<Enemy> past2 = enemyAt(500, 500);
    GameTestAccess::updateEnemy(g);
    // past2 moved into past1's index and waits for the next pass.
    ASSERT_EQ(GameTestAccess::enemies(g).size(), 2u);
    EXPECT_EQ(GameTestAccess::enemies(g)[0], atLimit);
    EXPECT_EQ(GameTestAccess::enemies(g)[1], past2);
    EXPECT_EQ(past1->parent(), nullptr);
    // The second pass reaches past2 at index 1 and removes it, and atLimit is left alone.
    GameTestAccess::updateEnemy(g);
    ASSERT_EQ(GameTestAccess::enemies(g).size(), 1u);
    EXPECT_EQ(GameTestAccess::enemies(g)[0], atLimit);
}

TEST_F(Playing, DestroyingAnEnemyThatIsNotListedChangesNothing) {
    enemyAt(100, 100);
    // This Enemy is never added to the list or to the display list.
    auto stranger = flash::make<Enemy>();
    const int children = g.numChildren();
    GameTestAccess::destroyEnemy(g, stranger);
    EXPECT_EQ(GameTestAccess::enemies(g).size(), 1u);
    EXPECT_EQ(g.numChildren(), children);
}

// ---- player shots ----

TEST_F(Playing, ShotStartsBelowTheShipAndFliesUp) {
    const std::size_t mark = run.traces.size();
    // The expected name number is the shot counter plus one, read before the shot is made.
    const double first = GameTestAccess::shotCounter(g) + 1;
    GameTestAccess::createShot(g);
    ASSERT_EQ(GameTestAccess::shots(g).size(), 1u);
    Ref<game::Shot> s = GameTestAccess::shots(g)[0];
    EXPECT_EQ(run.tracesSince(mark).at(0),
              "inside the [object Shot] class, instance: shot" + flash::numberToString(first));
    EXPECT_EQ(s->x(), 400);
    EXPECT_EQ(s->y(), 365);
    EXPECT_TRUE(s->cacheAsBitmap());
    // The shot starts at (400, 365), and two frames at 20 pixels each bring y to 325.
    run.frames(2);
    EXPECT_EQ(s->y(), 325);
}

TEST_F(Playing, ShotLeavesOnceAboveTheTopNotAtZero) {
    GameTestAccess::createShot(g);
    Ref<game::Shot> s = GameTestAccess::shots(g)[0];
    // y = 0 still counts as on screen. Only a negative y such as -0.05 removes the shot.
    s->setY(0);
    GameTestAccess::updateShot(g);
    EXPECT_EQ(GameTestAccess::shots(g).size(), 1u);
    s->setY(-0.05);
    GameTestAccess::updateShot(g);
    EXPECT_TRUE(GameTestAccess::shots(g).empty());
    EXPECT_EQ(s->parent(), nullptr);
}

TEST_F(Playing, FireButtonTapMakesOneShotAndOneGunSound) {
    const std::size_t soundMark = run.sounds.size();
    // This point lies on the fire button, and the tap lands 1 ms from now by default.
    run.tap(713.9, 440.8);
    EXPECT_EQ(GameTestAccess::shots(g).size(), 1u);
    EXPECT_EQ(run.countSounds("play ATST_ChinGuns start=0 loops=0", soundMark), 1u);
    // A zero delay posts both events at the current time, and a second shot is still made.
    run.tap(713.9, 440.8, 0);
    EXPECT_EQ(GameTestAccess::shots(g).size(), 2u);
}

// ---- enemy fire ----

TEST_F(Playing, VolleyWithoutEnemiesStillStartsTheReload) {
    // loaded is forced true so that the volley runs whatever the reload state is.
    GameTestAccess::loaded(g) = true;
    GameTestAccess::doEnemyFiring(g, 3);
    EXPECT_TRUE(GameTestAccess::shots2(g).empty());
    EXPECT_FALSE(GameTestAccess::loaded(g));
    // Even with no enemies, loaded drops and a 2000 ms reload timer starts.
    ASSERT_TRUE(g.reloadTimer);
    EXPECT_TRUE(g.reloadTimer->running());
    EXPECT_EQ(g.reloadTimer->delay(), 2000);
}

TEST_F(Playing, VolleyOfZeroTriesFiresNothingButReloads) {
    enemyAt(100, 100);
    enemyAt(200, 100);
    GameTestAccess::loaded(g) = true;
    GameTestAccess::doEnemyFiring(g, 0);
    EXPECT_TRUE(GameTestAccess::shots2(g).empty());
    EXPECT_FALSE(GameTestAccess::loaded(g));
}

TEST_F(Playing, TheOldestEnemyNeverFiresAndALoneEnemyIsSilent) {
    // Fifty volleys with one enemy produce nothing, because the enemy at index 0 is never picked
    // to fire.
    enemyAt(100, 100);
    for (int i = 0; i < 50; ++i) {
        GameTestAccess::loaded(g) = true;
        GameTestAccess::doEnemyFiring(g, 4);
    }
    EXPECT_TRUE(GameTestAccess::shots2(g).empty());

    // The fractional coordinates show that shot origins are cut to whole pixels.
    enemyAt(321.7, 150.9);
    for (int i = 0; i < 50; ++i) {
        GameTestAccess::loaded(g) = true;
        GameTestAccess::doEnemyFiring(g, 4);
    }
    ASSERT_FALSE(GameTestAccess::shots2(g).empty());
    for (const auto& s : GameTestAccess::shots2(g)) {
        EXPECT_EQ(s->x(), 321);  // the newer enemy's origin, cut to whole pixels
        EXPECT_EQ(s->y(), 150);
    }
    // About half the tries of 200 hit the one enemy that exists.
    EXPECT_GT(GameTestAccess::shots2(g).size(), 60u);
    EXPECT_LT(GameTestAccess::shots2(g).size(), 140u);
}

TEST_F(Playing, EnemyShotsAreNamedAndSoundTheBlaster) {
    const std::size_t mark = run.traces.size();
    const std::size_t soundMark = run.sounds.size();
    const double next = GameTestAccess::shot2Counter(g) + 1;
    GameTestAccess::createShot2(g, 50, 60);
    EXPECT_EQ(run.tracesSince(mark).at(0),
              "inside the [object Shot2] class, instance: shot2" + flash::numberToString(next));
    // Making an enemy shot plays the blaster sound once.
    EXPECT_EQ(run.countSounds("play SW_Blaster start=0 loops=0", soundMark), 1u);
    Ref<game::Shot2> s = GameTestAccess::shots2(g)[0];
    run.frames(1);
    // The shot falls at the speed of 9 that GameTestAccess passes to createShot2, so y goes from
    // 60 to 69.
    EXPECT_EQ(s->y(), 69);
}

TEST_F(Playing, ReloadTickLoadsTheEnemiesAgain) {
    // The first working frame fired a volley; the reload runs 2000 ms.
    EXPECT_FALSE(GameTestAccess::loaded(g));
    ASSERT_TRUE(g.reloadTimer);
    Ref<flash::utils::Timer> timer = g.reloadTimer;
    // 2100 ms covers the 2000 ms delay and leaves room for a frame after the tick.
    run.advanceBy(2100);
    EXPECT_FALSE(timer->running());
    // A frame after the tick fires the next volley.
    EXPECT_TRUE(g.reloadTimer);
    // A different reference shows the timer was replaced, not restarted.
    EXPECT_NE(g.reloadTimer, timer);
}

TEST_F(Playing, EnemyShotAtTheLimitStaysOnePastLeaves) {
    // The enemy-shot limit works like the enemy limit: y 490 stays and 491 leaves.
    GameTestAccess::createShot2(g, 700, 490);
    GameTestAccess::createShot2(g, 700, 491);
    GameTestAccess::updateShot2(g);
    ASSERT_EQ(GameTestAccess::shots2(g).size(), 1u);
    EXPECT_EQ(GameTestAccess::shots2(g)[0]->y(), 490);
}

// ---- collisions and score ----

TEST_F(Playing, ShotDownEnemyScoresAndExplodesWhereTheShotWas) {
    Ref<Enemy> e = enemyAt(200, 200);
    // With the ship just under the enemy, the new shot starts over the enemy.
    g.spaceShip->setX(200);
    g.spaceShip->setY(190);
    GameTestAccess::createShot(g);
    Ref<game::Shot> s = GameTestAccess::shots(g)[0];
    const std::size_t soundMark = run.sounds.size();
    // updateEnemy runs the collision check itself. This one call removes the enemy and the shot,
    // adds 100 to the score, raises the high score and stores it.
    GameTestAccess::updateEnemy(g);
    EXPECT_TRUE(GameTestAccess::enemies(g).empty());
    EXPECT_TRUE(GameTestAccess::shots(g).empty());
    EXPECT_EQ(e->parent(), nullptr);
    EXPECT_EQ(g.score_counter, 100u);
    EXPECT_EQ(g.high_score_counter, 100u);
    EXPECT_EQ(g.life_counter, 3);  // the shot wins over the ram
    EXPECT_EQ(GameTestAccess::store(g)->data()->getProperty("highScore").toNumber(), 100);
    auto top = g.getChildAt(g.numChildren() - 1);
    EXPECT_EQ(top->className(), "Explosion");
    // The explosion is placed where the shot was, not at the enemy's position.
    EXPECT_EQ(top->x(), s->x());
    EXPECT_EQ(top->y(), s->y());
    EXPECT_EQ(run.countSounds("play SoundExplosion start=0 loops=0", soundMark), 1u);
}

TEST_F(Playing, HitsAgreeWithTheDisplayListsBoxTestAtTheEdges) {
    // Shot origins around the enemy's left and top edges: touching is no hit.
    const std::vector<std::pair<double, double>> origins = {
        {170.35, 200}, {170.4, 200}, {170.3, 200}, {200, 150.95}, {200, 151}, {200, 151.05}, {231.3, 200}};
    for (const auto& [x, y] : origins) {
        Ref<Enemy> e = enemyAt(200, 200);
        g.spaceShip->setX(x);
        g.spaceShip->setY(y - 5);
        GameTestAccess::createShot(g);
        const bool expected = GameTestAccess::shots(g).back()->hitTestObject(*e);
        // Parking the ship far away means only the shot can count as a hit.
        g.spaceShip->setX(-5000);
        EXPECT_EQ(GameTestAccess::checkCollision(g, e), expected) << x << ", " << y;
        // The enemy and all shots are cleared so that each origin is tested alone.
        GameTestAccess::destroyEnemy(g, e);
        for (auto& s : GameTestAccess::shots(g)) g.removeChild(s);
        GameTestAccess::shots(g).clear();
    }
}

TEST_F(Playing, TheOlderOfTwoOverlappingShotsIsConsumed) {
    Ref<Enemy> e = enemyAt(200, 200);
    g.spaceShip->setX(200);
    g.spaceShip->setY(190);
    GameTestAccess::createShot(g);
    GameTestAccess::createShot(g);
    Ref<game::Shot> younger = GameTestAccess::shots(g)[1];
    // Only the first listed shot that hits is used up, and the enemy scores 100 once.
    EXPECT_TRUE(GameTestAccess::checkCollision(g, e));
    ASSERT_EQ(GameTestAccess::shots(g).size(), 1u);
    EXPECT_EQ(GameTestAccess::shots(g)[0], younger);
    EXPECT_EQ(g.score_counter, 100u);
}

TEST_F(Playing, EnemyRammingTheShipCostsAShipAndScoresNothing) {
    // At (400, 380) the enemy overlaps the ship, which counts as a ram.
    Ref<Enemy> e = enemyAt(400, 380);
    const std::size_t soundMark = run.sounds.size();
    GameTestAccess::updateEnemy(g);
    EXPECT_TRUE(GameTestAccess::enemies(g).empty());
    EXPECT_EQ(g.score_counter, 0u);
    EXPECT_EQ(g.life_counter, 2);
    // A lost ship is parked at (-1000, -1000).
    EXPECT_EQ(g.spaceShip->x(), -1000);
    EXPECT_EQ(g.spaceShip->y(), -1000);
    auto top = g.getChildAt(g.numChildren() - 1);
    EXPECT_EQ(top->className(), "Explosion");
    EXPECT_EQ(top->x(), 400);
    // This explosion sits 20 above the enemy's y: 380 becomes 360.
    EXPECT_EQ(top->y(), 360);
    EXPECT_EQ(run.countSounds("play SoundExplosion", soundMark), 1u);
}

TEST_F(Playing, SeveralEnemyShotsOnTheShipLoseOneShipAndTheFirstShotGoes) {
    GameTestAccess::createShot2(g, 700, 100);  // far away
    // These two overlap the ship in the same pass, yet only one life is lost.
    GameTestAccess::createShot2(g, 400, 380);
    GameTestAccess::createShot2(g, 401, 381);
    auto first = GameTestAccess::shots2(g)[1];
    auto second = GameTestAccess::shots2(g)[2];
    GameTestAccess::updateShot2(g);
    EXPECT_EQ(g.life_counter, 2);
    ASSERT_EQ(GameTestAccess::shots2(g).size(), 2u);
    EXPECT_EQ(first->parent(), nullptr);
    // After first is removed, the far shot stays at index 0 and second moves up to index 1.
    EXPECT_EQ(GameTestAccess::shots2(g)[1], second);
}

TEST_F(Playing, ExplosionRemovesItselfAtItsThirtiethFrame) {
    enemyAt(400, 380);
    GameTestAccess::updateEnemy(g);
    auto boom = flash::ref_cast<flash::display::MovieClip>(g.getChildAt(g.numChildren() - 1));
    ASSERT_EQ(boom->className(), "Explosion");
    // Twenty-eight frames leave the explosion attached. The next two bring its timeline to frame
    // 30, where it stops and removes itself.
    run.frames(28);
    EXPECT_EQ(boom->parent(), &g);
    run.frames(2);
    EXPECT_EQ(boom->parent(), nullptr);
    EXPECT_EQ(boom->currentFrame(), 30);
    EXPECT_FALSE(boom->isPlaying());
}

TEST_F(Playing, AnEqualScoreWritesNothing) {
    // Setting the high score to 100 makes the hit's score tie it. Only a strictly higher score is
    // written.
    g.high_score_counter = 100;
    Ref<Enemy> e = enemyAt(200, 200);
    g.spaceShip->setX(200);
    g.spaceShip->setY(190);
    GameTestAccess::createShot(g);
    GameTestAccess::updateEnemy(g);
    EXPECT_EQ(g.score_counter, 100u);
    // Undefined shows that nothing was written to the shared object's data.
    EXPECT_TRUE(GameTestAccess::store(g)->data()->getProperty("highScore").isUndefined());
}

TEST(HighScore, IsStoredAndReadBackByTheNextRun) {
    const fs::path dir = freshDir("store");
    {
        GameRun run(storedIn(dir, 3));
        run.startGame();
        run.frames(1);
        game::Quarnyx& g = run.game();
        // Each of the three hits adds 100, which makes 300.
        for (int i = 0; i < 3; ++i) {
            GameTestAccess::createEnemy(g);
            auto e = GameTestAccess::enemies(g).back();
            e->setX(200);
            e->setY(200);
            g.spaceShip->setX(200);
            g.spaceShip->setY(190);
            GameTestAccess::createShot(g);
            GameTestAccess::updateEnemy(g);
        }
        EXPECT_EQ(g.high_score_counter, 300u);
    }
    // A new Player with another seed over the same folder reads 300 back before any frame. The
    // label shows it after one frame.
    GameRun again(storedIn(dir, 4));
    again.startGame();
    EXPECT_EQ(again.game().high_score_counter, 300u);
    EXPECT_EQ(again.game().score_counter, 0u);
    again.frames(1);
    EXPECT_EQ(again.game().txt_high_score->text(), "high score: 300");
    fs::remove_all(dir);
}

// A store that cannot be written: the hit is still completed.
class UnwritableStore : public Playing {
protected:
    // The store path lies under a regular file, so the store folder cannot be created.
    UnwritableStore() : Playing(storedIn(blocked(), 1)) {}
    static fs::path blocked() {
        // The static local makes the blocker file once per process, and every test of this fixture
        // shares it.
        static const fs::path file = [] {
            fs::path f = freshDir("blocker");
            std::ofstream(f) << "not a folder";
            return f;
        }();
        return file / "store";
    }
};

TEST_F(UnwritableStore, HitCompletesAndTheBestStaysInMemory) {
    Ref<Enemy> e = enemyAt(200, 200);
    g.spaceShip->setX(200);
    g.spaceShip->setY(190);
    GameTestAccess::createShot(g);
    const std::size_t soundMark = run.sounds.size();
    // It is declared just before the hit, so it holds the warnings that the hit produces.
    runtime::WarningLog warnings;
    GameTestAccess::updateEnemy(g);
    EXPECT_TRUE(GameTestAccess::enemies(g).empty());
    EXPECT_EQ(e->parent(), nullptr);
    ASSERT_EQ(warnings.lines().size(), 1u);
    EXPECT_NE(warnings.lines()[0].find("not saved"), std::string::npos) << warnings.lines()[0];
    EXPECT_EQ(g.high_score_counter, 100u);
    EXPECT_EQ(g.getChildAt(g.numChildren() - 1)->className(), "Explosion");
    EXPECT_EQ(run.countSounds("play SoundExplosion", soundMark), 1u);
    // The next best that can be written is stored.
    EXPECT_EQ(GameTestAccess::store(g)->data()->getProperty("highScore").toNumber(), 100);
}

}  // namespace
