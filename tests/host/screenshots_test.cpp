#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "flash/display/stage.hpp"
#include "host/screenshots.hpp"
#include "render/renderer.hpp"
#include "runtime/player.hpp"

namespace {

TEST(ScreenshotQueue, EachShotShowsTheLastFrameAtOrBeforeItsTime) {
    host::ScreenshotQueue q({{1000, "c"}, {0, "a"}, {41.0, "b"}, {5000, "d"}, {1000, "e"}});
    std::vector<std::pair<std::string, double>> taken;
    double frame = 0;
    auto write = [&](const std::string& p) { taken.push_back({p, frame}); };
    // The document as constructed stands for "frame 0".
    q.frameDrawn(1000.0 / 24, write);
    for (int k = 1; k <= 48; ++k) {
        frame = k * 1000.0 / 24;
        q.frameDrawn((k + 1) * 1000.0 / 24, write);
    }
    q.finish(write);
    ASSERT_EQ(taken.size(), 5u);
    EXPECT_EQ(taken[0].first, "a");
    EXPECT_DOUBLE_EQ(taken[0].second, 0);
    EXPECT_EQ(taken[1].first, "b");
    EXPECT_DOUBLE_EQ(taken[1].second, 0);
    EXPECT_EQ(taken[2].first, "c");  // frame 24 is due at exactly 1000 ms
    EXPECT_DOUBLE_EQ(taken[2].second, 1000);
    EXPECT_EQ(taken[3].first, "e");
    EXPECT_EQ(taken[4].first, "d");  // after the run: the last picture
    EXPECT_TRUE(q.empty());
}

// The shot goes with the frame the player really drew last, also after the frame rate changed.
TEST(Screenshots, FollowThePlayersOwnFrameClock) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("quarnyx-shots-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    {
        runtime::Player player;
        render::Renderer renderer(player);
        host::Screenshots shots(player, renderer, {{100, (dir / "at100.png").string()}});
        player.setDrawHook([&] { shots.frameDrawn(); });
        player.stage().setFrameRate(12);  // frames at 83.3 and 166.7 ms
        shots.frameDrawn();
        player.advanceTo(90);
        ASSERT_EQ(player.framesRun(), 1);
        EXPECT_TRUE(fs::exists(dir / "at100.png"));  // frame 1 is the last one at or before 100 ms
        EXPECT_EQ(shots.failures(), 0);
    }
    fs::remove_all(dir);
}

}  // namespace
