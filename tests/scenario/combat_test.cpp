// Play: shots, hits and the stored best, lost ships, the bomb, the keys and the exit requests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <ostream>

#include <unistd.h>

#include "scenario.hpp"

namespace scenario {
namespace {

const std::string kShotLine = "inside the [object Shot] class, instance: shot";

TEST(Shots, SpaceAndTheFireButtonEachFireOneShotWithItsSound) {
    Workdir w;
    std::string script = press(3000, kSpace);  // during the splash: nothing
    script += startScript();
    script += press(7000, kSpace);
    script += tap(7200, kFireX, kButtonY);
    // A press on the fire button released elsewhere is no tap.
    script += "7400 down " + std::to_string(kFireX) + " " + std::to_string(kButtonY) + "\n7450 up 400 200\n";
    const Outcome r = w.run(RunSpec(8000, script));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.countTracePrefix(kShotLine), 2);
    EXPECT_EQ(r.countTrace(kShotLine + "1"), 1);
    EXPECT_EQ(r.countTrace(kShotLine + "2"), 1);
    const auto guns = r.soundsOf("ATST_ChinGuns");
    ASSERT_EQ(guns.size(), 2u);
    EXPECT_EQ(guns[0].ms, 7000);
    EXPECT_EQ(guns[0].rest, "start=0 loops=0");
    EXPECT_EQ(guns[1].ms, 7250);  // the tap completes on release
    // A shot is one more child until it flies off the top.
    const auto frames = r.frames();
    const auto after = std::find_if(frames.begin(), frames.end(), [](const Frame& f) { return frameMs(f.number) > 7000; });
    ASSERT_NE(after, frames.end());
    EXPECT_EQ(after->children, 92);
}

TEST(Hits, ShotsDownEnemiesForAHundredEachAndTheBestIsStoredAndReadBack) {
    Workdir w;
    const fs::path store = w.path() / "store";
    const Outcome first = w.run(RunSpec(60000, startScript() + parkBelow(6200) + sweepAndFire(6300, 60000)).store(store).named("first"));
    ASSERT_EQ(first.code, 0) << first.err;
    const auto booms = first.soundsOf("SoundExplosion");
    ASSERT_GE(booms.size(), 10u);
    for (const Sound& s : booms) EXPECT_EQ(s.rest, "start=0 loops=0");
    // The ship below the stage is never hit, so every explosion is an enemy shot down.
    const auto best = storedHighScore(store);
    ASSERT_TRUE(best.has_value());
    EXPECT_EQ(*best, 100.0 * static_cast<double>(booms.size()));

    // A shorter game on the same store scores less and leaves the best alone, but shows it.
    std::ifstream in(store / "quarnyxSharedObjectID.sol", std::ios::binary);
    const std::string before{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const Outcome second =
        w.run(RunSpec(20000, startScript() + parkBelow(6200) + sweepAndFire(6300, 20000)).store(store).named("second").shot(6500, "second.png"));
    ASSERT_EQ(second.code, 0) << second.err;
    EXPECT_GT(second.soundsOf("SoundExplosion").size(), 0u);
    EXPECT_LT(second.soundsOf("SoundExplosion").size(), booms.size());
    std::ifstream again(store / "quarnyxSharedObjectID.sol", std::ios::binary);
    EXPECT_EQ(before, std::string(std::istreambuf_iterator<char>(again), std::istreambuf_iterator<char>()));

    // Against the same moment of a game on an empty store, only the high-score label differs.
    const Outcome fresh = w.run(RunSpec(7000, startScript()).store(w.path() / "empty").named("fresh").shot(6500, "fresh.png"));
    const Image a = second.screenshot("second.png"), b = fresh.screenshot("fresh.png");
    ASSERT_TRUE(a.ok() && b.ok());
    EXPECT_GT(meanDifference(a, b, 381, 10, 610, 60), 2.0);
    EXPECT_EQ(meanDifference(a, b, 222, 10, 371, 60), 0.0);
    EXPECT_EQ(meanDifference(a, b, 707, 10, 796, 60), 0.0);
}

struct BadStore {
    const char* name;
    const char* below;  // the store folder, relative to a plain file in the run folder
    bool readOnly;      // instead: a folder without write permission
};

void PrintTo(const BadStore& s, std::ostream* os) { *os << s.name; }

class UnwritableStore : public ::testing::TestWithParam<BadStore> {};

TEST_P(UnwritableStore, IsReportedAndEveryHitStillCompletes) {
    Workdir w;
    const std::string script = startScript() + parkBelow(6200) + sweepAndFire(6300, 30000);
    const Outcome good = w.run(RunSpec(30000, script).store(w.path() / "store").named("good"));
    ASSERT_EQ(good.code, 0) << good.err;

    fs::path store = w.path() / "plain" / GetParam().below;
    if (GetParam().readOnly) {
        store = w.path() / "locked";
        fs::create_directories(store);
        fs::permissions(store, fs::perms::owner_read | fs::perms::owner_exec);
    } else {
        std::ofstream(w.path() / "plain") << "not a folder";
    }
    std::string asUser;
    if (GetParam().readOnly && ::geteuid() == 0) {
        // Permissions do not stop root: the program runs as an ordinary user, who may write the run's files.
        fs::permissions(w.path(), fs::perms::all);
        fs::permissions(store, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
        asUser = "setpriv --reuid=65534 --regid=65534 --clear-groups";
    }
    const Outcome bad = w.run(RunSpec(30000, script).store(store).named("bad").through(asUser));
    EXPECT_EQ(bad.code, 0) << bad.err;
    // However many writes fail, the user reads about it once.
    EXPECT_EQ(std::count(bad.err.begin(), bad.err.end(), '\n'), 1) << bad.err;
    EXPECT_EQ(bad.err.rfind("quarnyx: the local store ", 0), 0u) << bad.err;
    EXPECT_NE(bad.err.find("was not saved"), std::string::npos) << bad.err;
    // The same game: every hit explodes and the loop runs to the end.
    EXPECT_EQ(bad.soundsOf("SoundExplosion").size(), good.soundsOf("SoundExplosion").size());
    EXPECT_EQ(bad.frames().size(), good.frames().size());
    EXPECT_EQ(bad.trace, good.trace);
}

INSTANTIATE_TEST_SUITE_P(Stores, UnwritableStore,
                         ::testing::Values(BadStore{"AFile", "", false}, BadStore{"BelowAFile", "store", false},
                                           BadStore{"ReadOnlyFolder", "", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Hits, AnUnreadableStoreIsSetAsideAndTheGameStartsFromNothing) {
    Workdir w;
    const fs::path store = w.path() / "store";
    fs::create_directories(store);
    std::ofstream(store / "quarnyxSharedObjectID.sol") << "this is no store";
    const Outcome r = w.run(RunSpec(20000, startScript() + parkBelow(6200) + sweepAndFire(6300, 20000)).store(store));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("corrupt"), std::string::npos) << r.err;
    std::ifstream kept(store / "quarnyxSharedObjectID.sol.corrupt");
    std::string text;
    std::getline(kept, text);
    EXPECT_EQ(text, "this is no store");
    // The best starts from 0 again, so every hit of this game is a new best.
    const auto booms = r.soundsOf("SoundExplosion");
    ASSERT_FALSE(booms.empty());
    EXPECT_EQ(storedHighScore(store), 100.0 * static_cast<double>(booms.size()));
}

// Standing still under the enemies loses ships; the first probe run finds when.
std::vector<double> lossTimes(const Workdir& w, double runMs) {
    const Outcome probe = w.run(RunSpec(runMs, startScript()).named("probe"));
    std::vector<double> times;
    for (const Sound& s : probe.soundsOf("SoundExplosion")) times.push_back(s.ms);
    return times;
}

TEST(Ships, ALostShipIsReplacedAfterThreeSecondsOnAClearedField) {
    Workdir w;
    const auto losses = lossTimes(w, 40000);
    ASSERT_GE(losses.size(), 1u);
    const double lost = std::ceil(losses.front());  // a whole ms for the script
    // Space while the ship waits does nothing; once it is back it fires.
    const Outcome r = w.run(RunSpec(lost + 8000, startScript() + press(lost + 1000, kSpace) + press(lost + 3500, kSpace)));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.soundsOf("SoundExplosion").front().ms, losses.front());
    const auto guns = r.soundsOf("ATST_ChinGuns");
    ASSERT_EQ(guns.size(), 1u);
    EXPECT_EQ(guns[0].ms, lost + 3500);

    const auto frames = r.frames();
    long countAtReturn = -1;
    for (const Frame& f : frames) {
        const double t = frameMs(f.number);
        if (t <= lost + 3000 || t > lost + 5000) continue;
        // The field is cleared at the return and no enemy comes for the next two seconds.
        EXPECT_EQ(f.enemies, 0) << "at " << t;
        if (countAtReturn < 0) countAtReturn = f.enemyCounter;
        EXPECT_EQ(f.enemyCounter, countAtReturn) << "at " << t;
    }
    EXPECT_GE(countAtReturn, 0);
}

TEST(Ships, TheLastShipEndsTheGameAndPlayAgainStartsAnother) {
    Workdir w;
    const auto losses = lossTimes(w, 120000);
    ASSERT_GE(losses.size(), 3u);
    const double over = std::ceil(losses[2]);
    // The play-again icon stands 50 px right of the game-over sign: x 413 to 513, y 143.5 to 242.5.
    const std::string script = startScript() + press(over + 500, kSpace) + press(over + 600, kZ) + tap(over + 2000, 463, 193);
    const Outcome r = w.run(RunSpec(over + 3000, script).shot(over - 100, "playing.png").shot(over + 1000, "over.png"));
    ASSERT_EQ(r.code, 0) << r.err;

    const Image playing = r.screenshot("playing.png"), shown = r.screenshot("over.png");
    ASSERT_TRUE(playing.ok() && shown.ok());
    auto reddish = [](std::uint32_t p) { return red(p) > 120 && red(p) > green(p) + 60 && red(p) > blue(p) + 60; };
    EXPECT_GT(countPixels(shown, 50, 144, 363, 336, reddish), 3000);
    EXPECT_LT(countPixels(playing, 50, 144, 363, 336, reddish), 1000);
    auto bluish = [](std::uint32_t p) { return blue(p) > 120 && blue(p) > red(p) + 40; };
    EXPECT_GT(countPixels(shown, 413, 144, 513, 242, bluish), 1000);

    // Controls are gone: neither a shot nor a bomb after the end.
    EXPECT_TRUE(r.soundsOf("ATST_ChinGuns").empty());
    EXPECT_TRUE(r.soundsOf("SeismicCharge").empty());
    // No enemy is made after the end, until the new game.
    const auto frames = r.frames();
    long made = -1;
    for (const Frame& f : frames) {
        const double t = frameMs(f.number);
        if (t <= over || t >= over + 2000) continue;
        if (made < 0) made = f.enemyCounter;
        EXPECT_EQ(f.enemyCounter, made) << "at " << t;
        EXPECT_EQ(f.level, 1);
    }
    // The press starts a new game with the soundtrack from 0 ms; the button has then left the stage, so
    // the release completes no tap and no second restart.
    std::vector<double> restarts;
    for (const Sound& s : r.soundsOf("MusicIsMyLife"))
        if (s.ms > over) restarts.push_back(s.ms);
    EXPECT_EQ(restarts, (std::vector<double>{over + 2000}));
    EXPECT_EQ(r.soundsOf("MusicIsMyLife", "stop").size(), 2u);
    EXPECT_EQ(r.soundsOf("MusicIsMyLife", "volume").back().rest, "0.6");
    const Frame& last = frames.back();
    EXPECT_EQ(last.level, 1);
    EXPECT_LT(frameMs(last.number - last.counter + 1), over + 2100);  // the level count restarted
}

TEST(Bomb, ThreeChargesClearTheFieldWithTwoSoundsEachThenNothing) {
    Workdir w;
    // The ship waits below the stage while enemies gather; then Z, the button, Z and Z again.
    std::string script = startScript();
    script += parkBelow(6200);
    const std::vector<double> bombs = {16000, 22000, 28000, 34000};
    script += press(bombs[0], kZ) + tap(bombs[1], kBombX, kButtonY) + press(bombs[2], kZ) + press(bombs[3], kZ);
    const Outcome r = w.run(RunSpec(36000, script).shot(15000, "three.png").shot(35000, "none.png"));
    ASSERT_EQ(r.code, 0) << r.err;

    std::vector<double> charges;
    for (const Sound& s : r.soundsOf("SeismicCharge")) {
        charges.push_back(s.ms);
        EXPECT_EQ(s.rest, "start=0 loops=0");
    }
    EXPECT_EQ(charges, (std::vector<double>{bombs[0], bombs[0], bombs[1] + 50, bombs[1] + 50, bombs[2], bombs[2]}));

    const auto frames = r.frames();
    for (double at : {bombs[0], bombs[1] + 50, bombs[2]}) {
        const auto next = std::find_if(frames.begin(), frames.end(), [&](const Frame& f) { return frameMs(f.number) >= at; });
        ASSERT_TRUE(next != frames.begin() && next != frames.end());
        EXPECT_GT(std::prev(next)->enemies, 0) << "enemies before the bomb at " << at;
        EXPECT_EQ(next->enemies, 0) << "enemies after the bomb at " << at;
    }
    // The bomb count in the button went from 3 to 0.
    EXPECT_GT(meanDifference(r.screenshot("three.png"), r.screenshot("none.png"), 503, 445, 533, 475), 5.0);
}

// Where the ship went: the offset, in steps of 10 px, at which the ship of a still run matches best.
std::pair<int, int> shipOffset(const Image& still, const Image& moved) {
    std::pair<int, int> best{0, 0};
    double bestSad = 1e300;
    for (int dy = -100; dy <= 40; dy += 10)
        for (int dx = -150; dx <= 150; dx += 10) {
            double sad = 0;
            for (int y = 362; y < 405; ++y)
                for (int x = 380; x < 420; ++x) {
                    const std::uint32_t p = still.at(x, y), q = moved.at(x + dx, y + dy);
                    sad += std::abs(red(p) - red(q)) + std::abs(green(p) - green(q)) + std::abs(blue(p) - blue(q));
                }
            if (sad < bestSad) {
                bestSad = sad;
                best = {dx, dy};
            }
        }
    return best;
}

struct Move {
    const char* name;
    long key;
    double holdMs;
    int presses;
    int dx, dy;
};

void PrintTo(const Move& m, std::ostream* os) { *os << m.name; }

class Keys : public ::testing::TestWithParam<Move> {};

TEST_P(Keys, MoveTheShip) {
    const Move& m = GetParam();
    Workdir w;
    std::string script = startScript();
    for (int i = 0; i < m.presses; ++i) script += press(7000 + 100 * i, m.key, m.holdMs);
    const Outcome still = w.run(RunSpec(8000, startScript()).named("still").shot(7900, "still.png"));
    const Outcome moved = w.run(RunSpec(8000, script).named("moved").shot(7900, "moved.png"));
    ASSERT_EQ(moved.code, 0) << moved.err;
    const Image a = still.screenshot("still.png"), b = moved.screenshot("moved.png");
    ASSERT_TRUE(a.ok() && b.ok());
    EXPECT_EQ(shipOffset(a, b), std::make_pair(m.dx, m.dy));
}

// A held arrow steps 10 px every 20 ms; up and down step 10 px on the key's down and again on its up.
INSTANTIATE_TEST_SUITE_P(Moves, Keys,
                         ::testing::Values(Move{"RightHeld", kRight, 210, 1, 100, 0}, Move{"LeftHeld", kLeft, 110, 1, -50, 0},
                                           Move{"UpTwice", kUp, 30, 2, 0, -40}, Move{"DownOnce", kDown, 30, 1, 0, 20},
                                           Move{"SpaceStays", kSpace, 30, 1, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Lifecycle, BackKeyDeactivationAndExitingRequestAnExitInEveryPhaseAndTheGameGoesOn) {
    Workdir w;
    std::string script = keyDown(3000, kBack);  // splash
    script += keyDown(6050, kBack);             // title
    script += startScript();
    script += keyDown(8000, 65) + keyDown(8500, kBack);  // playing: only Back counts
    script += "9000 deactivate\n9500 activate\n10000 exiting\n";
    const Outcome r = w.run(RunSpec(11000, script));
    ASSERT_EQ(r.code, 0) << r.err;
    for (const char* ms : {"3000", "6050", "8500", "9000", "10000"})
        EXPECT_NE(r.err.find(std::string("exit(0) requested at ") + ms + " ms"), std::string::npos) << ms << "\n" << r.err;
    long requests = 0;
    for (std::size_t at = r.err.find("exit(0) requested"); at != std::string::npos; at = r.err.find("exit(0) requested", at + 1))
        ++requests;
    EXPECT_EQ(requests, 5);
    // The game runs on to the end of the run.
    EXPECT_EQ(r.frames().back().number, frameAtOrAfter(11000));
}

}  // namespace
}  // namespace scenario
