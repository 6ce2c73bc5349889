// A whole game played to victory: the levels' pace, the pauses and banner, enemy fire, the
// you-won screen and a new game from it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>

#include "scenario.hpp"

namespace scenario {
namespace {

const std::string kShot2Line = "inside the [object Shot2] class, instance: shot2";

struct Level {
    long period;   // frames between two enemies
    long quota;
    double reloadMs;
};
const std::map<int, Level> kLevels = {{1, {40, 45, 2000}}, {2, {35, 60, 1800}}, {3, {30, 75, 1600}}, {4, {27, 90, 1400}}};

// The ship climbs 10 px every 40 ms for the whole run, so soon after every level start it is far
// above the stage, where nothing reaches it: the enemies fall past and every level runs out.
std::string climbAllGame(double until) {
    std::string s = startScript();
    for (double t = 6200; t < until; t += 40) s += keyDown(t, kUp);
    return s;
}

class Victory : public ::testing::Test {
protected:
    static constexpr double kRunMs = 475000;

    static void SetUpTestSuite() {
        dir_ = std::make_unique<Workdir>("Victory");
        // The first run finds the moments; the second, the same game, looks at them.
        const Outcome probe = dir_->run(RunSpec(kRunMs, climbAllGame(kRunMs)).named("probe"));
        ASSERT_EQ(probe.code, 0) << probe.err;
        frames_ = probe.frames();
        for (const Frame& f : frames_)
            if (f.levelFinished && !pauseStart_.count(f.level)) pauseStart_[f.level] = frameMs(f.number);
        ASSERT_EQ(pauseStart_.size(), 4u);
        wonAt_ = pauseStart_[4] + 3000;
        ASSERT_LT(wonAt_ + 3000, kRunMs);

        const std::string script = climbAllGame(wonAt_ + 1900) + tap(wonAt_ + 2000, 434, 215);
        RunSpec plan(wonAt_ + 3000, script);
        plan.named("look")
            .shot(pauseStart_[1] - 500, "before-pause.png")
            .shot(pauseStart_[1] + 1500, "pause1.png")
            .shot(pauseStart_[1] + 3500, "level2.png")
            .shot(pauseStart_[4] - 500, "before-pause4.png")
            .shot(pauseStart_[4] + 1500, "pause4.png")
            .shot(wonAt_ + 1000, "won.png")
            .shot(wonAt_ + 2500, "again.png");
        look_ = std::make_unique<Outcome>(dir_->run(plan));
        ASSERT_EQ(look_->code, 0) << look_->err;
    }
    static void TearDownTestSuite() {
        look_.reset();
        dir_.reset();
    }
    void SetUp() override {
        // A failed set-up fails every test of the suite (a skip would hide it).
        if (!look_) FAIL() << "the game did not reach victory";
    }

    // The start of a level: the preparation for level 1, else the end of the previous pause.
    static double levelStart(int level) { return level == 1 ? kStartMs : pauseStart_[level - 1] + 3000; }

    static inline std::unique_ptr<Workdir> dir_;
    static inline std::vector<Frame> frames_;
    static inline std::map<int, double> pauseStart_;
    static inline double wonAt_ = 0;
    static inline std::unique_ptr<Outcome> look_;
};

TEST_F(Victory, EnemiesComeAtEachLevelsPaceTwoSecondsAfterItsStart) {
    for (const auto& [level, pace] : kLevels) {
        SCOPED_TRACE("level " + std::to_string(level));
        std::vector<const Frame*> made;  // frames on which an enemy was made
        for (std::size_t i = 0; i + 1 < frames_.size(); ++i)
            if (frames_[i].level == level && frames_[i + 1].level == level &&
                frames_[i + 1].enemyCounter == frames_[i].enemyCounter + 1)
                made.push_back(&frames_[i]);
        ASSERT_EQ(static_cast<long>(made.size()), pace.quota);
        for (std::size_t k = 0; k < made.size(); ++k) EXPECT_EQ(made[k]->counter, made[0]->counter + static_cast<long>(k) * pace.period);
        // The first one: the first frame of the level whose count is a multiple of the period, once
        // the two seconds after the start are over.
        const Frame& first = *made.front();
        EXPECT_EQ(first.counter % pace.period, 0);
        EXPECT_GE(frameMs(first.number), levelStart(level) + 2000);
        EXPECT_LT(frameMs(first.number - pace.period), levelStart(level) + 2000);
    }
}

TEST_F(Victory, EachLevelPausesThreeSecondsWithItsTraceThenTheNextBegins) {
    for (int level = 1; level <= 4; ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        const std::string line =
            "updateLevel() --------current_level " + std::to_string(level) + "  --- nextLevel() calling ....";
        long pauseFrames = 0;
        const Frame* after = nullptr;
        for (const Frame& f : frames_) {
            if (f.level == level && f.levelFinished) {
                ++pauseFrames;
                EXPECT_EQ(std::count(f.lines.begin(), f.lines.end(), line), 1);
                EXPECT_EQ(f.enemies, 0);
                EXPECT_EQ(f.enemyCounter, kLevels.at(level).quota);
            } else if (pauseFrames > 0 && !after) {
                after = &f;
            }
        }
        EXPECT_EQ(pauseFrames, 72);  // 3000 ms
        ASSERT_NE(after, nullptr);
        EXPECT_EQ(frameMs(after->number), pauseStart_[level] + 3000);
        EXPECT_EQ(after->level, level + 1);
        if (level < 4) {
            EXPECT_EQ(after->counter, 1);
            EXPECT_EQ(after->enemyCounter, 0);
        }
    }
    // After the last level nothing more is made; the level reads 5 from then on.
    EXPECT_EQ(frames_.back().level, 5);
    EXPECT_EQ(frames_.back().enemyCounter, 90);
}

// The banner: a green oval, shown at 70 % over the stage's middle.
bool greenish(std::uint32_t p) { return green(p) > 80 && green(p) > red(p) + 40 && green(p) > blue(p) + 40; }

TEST_F(Victory, TheBannerShowsInThePausesAfterTheFirstThreeLevelsOnly) {
    const Image before = look_->screenshot("before-pause.png"), pause = look_->screenshot("pause1.png"),
                before4 = look_->screenshot("before-pause4.png"), pause4 = look_->screenshot("pause4.png");
    ASSERT_TRUE(before.ok() && pause.ok() && before4.ok() && pause4.ok());
    // x 222 to 579, y 167 to 314 around (400, 240); the ship is far above.
    EXPECT_GT(countPixels(pause, 240, 180, 560, 300, greenish), 8000);
    EXPECT_LT(countPixels(before, 240, 180, 560, 300, greenish), 2000);
    // Its lettering: blue glyphs left of the middle, "next level....".
    auto bluish = [](std::uint32_t p) { return blue(p) > 100 && blue(p) > green(p) + 30 && blue(p) > red(p) + 30; };
    EXPECT_GT(countPixels(pause, 334, 224, 502, 250, bluish), 100);
    // Level 2 brings its own background: compare a patch of sky under nothing else.
    const Image level2 = look_->screenshot("level2.png");
    ASSERT_TRUE(level2.ok());
    EXPECT_GT(meanDifference(before, level2, 560, 320, 780, 400), 20.0);
    // After level 4 the pause has no banner.
    EXPECT_LT(meanDifference(before4, pause4, 240, 180, 560, 300), 12.0);
    EXPECT_LT(countPixels(pause4, 240, 180, 560, 300, greenish), countPixels(before4, 240, 180, 560, 300, greenish) + 2000);
}

TEST_F(Victory, EnemiesFireVolleysAtTheReloadPaceWithTheBlasterSound) {
    std::vector<std::pair<const Frame*, long>> volleys;  // frame, shots
    long id = 0;
    for (const Frame& f : frames_) {
        long shots = 0;
        for (const std::string& line : f.lines)
            if (line.rfind(kShot2Line, 0) == 0) {
                ++shots;
                EXPECT_EQ(line, kShot2Line + std::to_string(++id));  // numbered from 1, in order
            }
        if (shots > 0) volleys.emplace_back(&f, shots);
    }
    ASSERT_GT(volleys.size(), 50u);
    const auto blasters = look_->soundsOf("SW_Blaster");
    EXPECT_EQ(static_cast<long>(blasters.size()), id);
    for (const Sound& s : blasters) EXPECT_EQ(s.rest, "start=0 loops=0");
    for (std::size_t i = 0; i < volleys.size(); ++i) {
        const Frame& f = *volleys[i].first;
        // No more shots than tries: one per level.
        EXPECT_LE(volleys[i].second, std::min(f.level, 5));
        if (i == 0) continue;
        const Frame& prev = *volleys[i - 1].first;
        const double gap = frameMs(f.number) - frameMs(prev.number);
        // The reload of the level in which the previous volley was fired.
        EXPECT_GE(gap, kLevels.at(std::min(prev.level, 4)).reloadMs) << "volley at frame " << f.number;
    }
}

TEST_F(Victory, TheYouWonScreenOffersPlayAgainWhichRestartsTheSoundtrackAndLevelOne) {
    const Image won = look_->screenshot("won.png"), again = look_->screenshot("again.png");
    ASSERT_TRUE(won.ok() && again.ok());
    // The you-won sign at (50, 166), 284 x 148, with the play icon 50 px to its right.
    auto bluish = [](std::uint32_t p) { return blue(p) > 120 && blue(p) > red(p) + 40; };
    EXPECT_GT(countPixels(won, 384, 166, 484, 265, bluish), 1000);
    EXPECT_GT(meanDifference(won, again, 50, 166, 334, 314), 20.0);
    EXPECT_LT(countPixels(again, 384, 166, 484, 265, bluish), 1000);

    // The soundtrack: started in the preparation, untouched by the levels, started again by the new game.
    std::vector<double> plays;
    for (const Sound& s : look_->soundsOf("MusicIsMyLife")) plays.push_back(s.ms);
    EXPECT_EQ(plays, (std::vector<double>{kStartMs, kStartMs, wonAt_ + 2000}));
    const auto frames = look_->frames();
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.back().level, 1);
    EXPECT_EQ(frameMs(frames.back().number - frames.back().counter + 1), frameMs(frameAtOrAfter(wonAt_ + 2000)));
}

}  // namespace
}  // namespace scenario

namespace scenario {
namespace {

// Enemy shots in a picture that have fallen 9 px in the next frame's picture: the grey body of
// an enemy shot, found at the same place 9 px lower one frame later. Gives the shots' (x, y).
std::vector<std::pair<int, int>> fallingShots(const Image& now, const Image& next) {
    auto grey = [](std::uint32_t p) {
        return red(p) > 170 && red(p) < 235 && std::abs(red(p) - green(p)) < 12 && std::abs(green(p) - blue(p)) < 12;
    };
    std::vector<std::pair<int, int>> found;
    for (int y = 20; y + 9 + 6 < now.height && y < 470; ++y)
        for (int x = 2; x + 6 < now.width; ++x) {
            long here = 0, below = 0;
            for (int dy = 0; dy < 5; ++dy)
                for (int dx = 0; dx < 4; ++dx) {
                    here += grey(now.at(x + dx, y + dy)) ? 1 : 0;
                    below += grey(next.at(x + dx, y + dy + 9)) ? 1 : 0;
                }
            if (here >= 16 && below >= 16) {
                bool near = false;
                for (const auto& [fx, fy] : found) near = near || (std::abs(fx - x) < 8 && std::abs(fy - y) < 8);
                if (!near) found.emplace_back(x, y);
            }
        }
    return found;
}

// The ship's x after the scripted holds of the direction keys, as the 20 ms move timer steps it.
struct Hold {
    double from, to;
    int step;  // +10 right, -10 left
};
double shipXAt(double ms, double x, const std::vector<Hold>& holds) {
    for (const Hold& h : holds)
        for (double t = h.from + 20; t < h.to && t <= ms; t += 20) {
            if (h.step > 0 && x < 795) x += 10;
            if (h.step < 0 && x > 5) x -= 10;
        }
    return x;
}

// The last ship lost to an enemy shot while level 1's pause runs. Two ships go under the enemies;
// the third waits below the stage until the last enemies come, sweeps them away while their shots
// still fall, and steps into one of those shots in the pause.
class GameOverInPause : public ::testing::Test {
protected:
    static constexpr std::uint64_t kSeed = 26;

    static void SetUpTestSuite() {
        dir_ = std::make_unique<Workdir>("GameOverInPause");
        const Outcome still = dir_->run(RunSpec(60000, startScript()).withSeed(kSeed).named("still"));
        const auto losses = still.soundsOf("SoundExplosion");
        ASSERT_GE(losses.size(), 2u);
        const double back = std::ceil(losses[1].ms) + 3100;  // the third ship is in play
        ASSERT_LT(back, 80000);

        // Sweeping starts once level 1 has made its last enemy (frame 146 + 45 x 40 = 1986).
        const double sweepFrom = frameMs(1986) + 250;
        std::string play = startScript() + parkBelow(back);
        const std::string sweep = sweepAndFire(sweepFrom, 140000);
        const Outcome probe = dir_->run(RunSpec(140000, play + sweep).withSeed(kSeed).named("probe"));
        const auto frames = probe.frames();
        const auto pause = std::find_if(frames.begin(), frames.end(), [](const Frame& f) { return f.levelFinished; });
        ASSERT_NE(pause, frames.end());
        pauseFrame_ = pause->number;
        const double pauseMs = frameMs(pauseFrame_);

        // Stop where the pause begins: the input before it, and the hold under way released.
        std::string kept;
        std::vector<Hold> holds;
        std::istringstream in(sweep);
        double heldFrom = -1;
        int heldStep = 0;
        for (std::string line; std::getline(in, line);) {
            std::istringstream words(line);
            double ms;
            std::string verb;
            long key;
            words >> ms >> verb >> key;
            if (ms > pauseMs) break;
            kept += line + "\n";
            if (key == kRight || key == kLeft) {
                if (verb == "key-down") {
                    heldFrom = ms;
                    heldStep = key == kRight ? 10 : -10;
                } else {
                    holds.push_back({heldFrom, ms, heldStep});
                    heldFrom = -1;
                }
            }
        }
        const double release = pauseMs + 1;
        if (heldFrom >= 0) {
            holds.push_back({heldFrom, release, heldStep});
            kept += std::to_string(static_cast<long>(release)) + " key-up " + std::to_string(heldStep > 0 ? kRight : kLeft) + "\n";
        }
        play += kept;

        // Where the enemy shots are as the pause begins.
        const Outcome look = dir_->run(RunSpec(pauseMs + 200, play)
                                           .withSeed(kSeed)
                                           .named("look")
                                           .shot(pauseMs, "pause.png")
                                           .shot(frameMs(pauseFrame_ + 1), "next.png"));
        const auto shots = fallingShots(look.screenshot("pause.png"), look.screenshot("next.png"));
        ASSERT_FALSE(shots.empty()) << "no enemy shot falls as the pause begins";
        const auto [sx, sy] = shots.front();

        // Across to the shot's column, then down onto it: the ship covers x - 24.5 to x + 24.5.
        const double x = shipXAt(release, 400, holds);
        const long steps = std::lround((sx + 2 - x) / 10.0);
        const double go = release + 5;
        const double arrive = go + 20.0 * static_cast<double>(std::labs(steps)) + 10;
        std::string strike;
        if (steps != 0) {
            const long key = steps > 0 ? kRight : kLeft;
            strike += keyDown(go, key) + std::to_string(static_cast<long>(arrive)) + " key-up " + std::to_string(key) + "\n";
        }
        hitFrame_ = frameAtOrAfter(arrive + 1);
        // The shot as the main loop of that frame sees it, before the shots' own moves.
        const double shotY = sy + 9.0 * static_cast<double>(hitFrame_ - 1 - pauseFrame_);
        ASSERT_LT(shotY, 480) << "the shot is gone before the ship gets there";
        const long ups = std::lround((560 - (shotY - 35)) / 10.0);
        for (long i = 0; i < ups; ++i) strike += keyDown(frameMs(hitFrame_) - 1, kUp);
        script_ = play + strike;
    }
    static void TearDownTestSuite() { dir_.reset(); }
    void SetUp() override {
        if (script_.empty()) FAIL() << "the scene could not be set";
    }

    // Checks that the last ship went in the pause, at the frame aimed for.
    static void expectGameOverInPause(const Outcome& r) {
        const auto booms = r.soundsOf("SoundExplosion");
        ASSERT_FALSE(booms.empty());
        EXPECT_EQ(booms.back().ms, frameMs(hitFrame_));
        EXPECT_GT(booms.back().ms, frameMs(pauseFrame_));
        EXPECT_LT(booms.back().ms, frameMs(pauseFrame_) + 3000);
    }

    static inline std::unique_ptr<Workdir> dir_;
    static inline std::string script_;
    static inline long pauseFrame_ = 0, hitFrame_ = 0;
};

TEST_F(GameOverInPause, ThePendingPauseBringsNeitherALevelNorTheControlsBack) {
    const double pauseMs = frameMs(pauseFrame_);
    const std::string script = script_ + press(pauseMs + 3500, kSpace) + press(pauseMs + 3600, kZ);
    const Outcome r = dir_->run(RunSpec(pauseMs + 6000, script)
                                    .withSeed(kSeed)
                                    .named("over")
                                    .shot(pauseMs + 1500, "during.png")
                                    .shot(pauseMs + 4000, "after.png"));
    ASSERT_EQ(r.code, 0) << r.err;
    expectGameOverInPause(r);
    for (const Frame& f : r.frames()) {
        if (f.number <= hitFrame_) continue;
        // Game over: no more pause lines, level 1 kept, nothing made.
        EXPECT_FALSE(f.levelFinished) << "frame " << f.number;
        EXPECT_EQ(f.level, 1) << "frame " << f.number;
        EXPECT_EQ(f.enemyCounter, 45) << "frame " << f.number;
    }
    // The controls stay off: no shot, no bomb.
    EXPECT_TRUE(r.soundsOf("ATST_ChinGuns", "play").empty() ||
                r.soundsOf("ATST_ChinGuns").back().ms < pauseMs);
    EXPECT_TRUE(r.soundsOf("SeismicCharge").empty());
    // The banner goes when the pause ends; the game-over sign stays.
    const Image during = r.screenshot("during.png"), after = r.screenshot("after.png");
    ASSERT_TRUE(during.ok() && after.ok());
    EXPECT_GT(countPixels(during, 420, 180, 560, 300, greenish), 3000);
    EXPECT_LT(countPixels(after, 420, 180, 560, 300, greenish), 500);
    auto reddish = [](std::uint32_t p) { return red(p) > 120 && red(p) > green(p) + 60 && red(p) > blue(p) + 60; };
    EXPECT_GT(countPixels(after, 50, 144, 363, 336, reddish), 3000);
}

TEST_F(GameOverInPause, ARestartWhileThePauseRunsStaysOnLevelOne) {
    const double pauseMs = frameMs(pauseFrame_);
    const double again = frameMs(hitFrame_) + 300;
    ASSERT_LT(again + 50, pauseMs + 3000);
    const Outcome r = dir_->run(RunSpec(pauseMs + 8000, script_ + tap(again, 463, 193)).withSeed(kSeed).named("again"));
    ASSERT_EQ(r.code, 0) << r.err;
    expectGameOverInPause(r);
    EXPECT_EQ(r.soundsOf("MusicIsMyLife").back().ms, again);
    const auto frames = r.frames();
    const long restart = frameAtOrAfter(again);
    for (const Frame& f : frames) {
        if (f.number < restart) continue;
        // One level 1 from the restart on: its count runs on through the old pause's end.
        EXPECT_EQ(f.level, 1) << "frame " << f.number;
        EXPECT_EQ(f.counter, f.number - restart + 1) << "frame " << f.number;
        EXPECT_FALSE(f.levelFinished) << "frame " << f.number;
    }
    EXPECT_GT(frameMs(frames.back().number), pauseMs + 5000);
}

}  // namespace
}  // namespace scenario
