// What the player hears: the mix of a busy game stays clean, and the same run sounds the same.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "scenario.hpp"

namespace scenario {
namespace {

// The game started, then a shot every 100 ms for 20 s, and two bombs on the way.
std::string busyScript() {
    std::string s = startScript();
    for (double ms = 6500; ms < 26500; ms += 100) {
        if (ms == 12000 || ms == 20000) s += press(ms - 30, kZ, 20);
        s += press(ms, kSpace, 50);
    }
    return s;
}

std::string bytesOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(Mix, ABusyGameStaysBelowFullScaleWithHeadroom) {
    Workdir w;
    const Outcome r = w.run(RunSpec(27000, busyScript()).recordAudio());
    ASSERT_EQ(r.code, 0) << r.err;
    // The busy moments did happen: every shot, both bombs (each starts its sound twice), explosions.
    EXPECT_EQ(r.soundsOf("ATST_ChinGuns").size(), 200u);
    EXPECT_EQ(r.soundsOf("SeismicCharge").size(), 4u);
    EXPECT_GE(r.soundsOf("SoundExplosion").size(), 1u);
    EXPECT_GE(r.soundsOf("SW_Blaster").size(), 1u);
    ASSERT_NEAR(static_cast<double>(r.audio.size()) / 2, 27000 * 44.1, 2);

    std::size_t fullScale = 0, hot = 0;
    for (std::int16_t v : r.audio) {
        fullScale += v >= 32767 || v <= -32767 ? 1 : 0;
        hot += std::abs(static_cast<int>(v)) > 0.8 * 32768 ? 1 : 0;
    }
    EXPECT_EQ(fullScale, 0u);
    EXPECT_LE(static_cast<double>(hot), 0.001 * static_cast<double>(r.audio.size()));
}

TEST(Mix, TheSameRunGivesTheSameSoundLogAndRecording) {
    Workdir w;
    const RunSpec plan = RunSpec(16000, busyScript()).recordAudio().withSeed(9);
    const Outcome a = w.run(RunSpec(plan).named("a")), b = w.run(RunSpec(plan).named("b"));
    ASSERT_EQ(a.code, 0) << a.err;
    ASSERT_EQ(b.code, 0) << b.err;
    ASSERT_FALSE(a.audio.empty());
    EXPECT_EQ(bytesOf(a.soundLog()), bytesOf(b.soundLog()));
    EXPECT_TRUE(bytesOf(a.recording()) == bytesOf(b.recording()));
}

}  // namespace
}  // namespace scenario
