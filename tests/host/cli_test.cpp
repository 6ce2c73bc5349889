#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <cstdint>
#include <cstdlib>
#include <unistd.h>
#include <cairo.h>

namespace {

namespace fs = std::filesystem;

struct Result {
    int code = -1;
    std::string output;  // standard output and standard error together
};

Result runQuarnyx(const std::string& args) {
    std::string cmd = std::string(QUARNYX_EXE) + " " + args + " 2>&1";
    Result r;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf{};
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.output.append(buf.data(), n);
    int status = pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

class Cli : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("quarnyx-cli-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string file(const std::string& name, const std::string& text) {
        std::ofstream(dir / name) << text;
        return (dir / name).string();
    }
    fs::path dir;
};

TEST_F(Cli, BadCommandLineExitsWithUsage) {
    auto r = runQuarnyx("--no-such-option");
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.output.find("--run-ms"), std::string::npos) << r.output;
    EXPECT_EQ(runQuarnyx("--headless").code, 2);
}

TEST_F(Cli, MalformedScriptStopsBeforeStartWithItsLine) {
    auto script = file("in.txt", "100 down 1 1\n200 fly 3 4\n");
    auto r = runQuarnyx("--headless --run-ms 100 --input " + script);
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.output.find("line 2"), std::string::npos) << r.output;
}

TEST_F(Cli, UnreadableLibrarySaysWhichFileTagAndOffset) {
    auto missing = runQuarnyx("--headless --run-ms 100 --library " + (dir / "none.swf").string());
    EXPECT_EQ(missing.code, 3);
    EXPECT_NE(missing.output.find("none.swf"), std::string::npos) << missing.output;

    // A real library cut short in the middle of its tags.
    std::ifstream in(QUARNYX_LIBRARY, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 5000u);
    auto cut = file("cut.swf", bytes.substr(0, bytes.size() / 2));
    auto r = runQuarnyx("--headless --run-ms 100 --library " + cut);
    EXPECT_EQ(r.code, 3);
    EXPECT_NE(r.output.find("cut.swf"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("offset"), std::string::npos) << r.output;
}

TEST_F(Cli, HeadlessRunWritesScreenshotAndTrace) {
    auto shot = (dir / "splash.png").string();
    auto trace = (dir / "trace.txt").string();
    auto r = runQuarnyx("--headless --seed 1 --run-ms 500 --screenshot 400:" + shot + " --trace " + trace);
    EXPECT_EQ(r.code, 0) << r.output;
    std::ifstream png(shot, std::ios::binary);
    std::string head(24, '\0');
    png.read(head.data(), 24);
    ASSERT_TRUE(png) << "no screenshot";
    EXPECT_EQ(head.substr(1, 3), "PNG");
    auto be32 = [&](int at) {
        return (unsigned char)head[at] << 24 | (unsigned char)head[at + 1] << 16 | (unsigned char)head[at + 2] << 8 |
               (unsigned char)head[at + 3];
    };
    EXPECT_EQ(be32(16), 800);
    EXPECT_EQ(be32(20), 480);
    EXPECT_TRUE(fs::exists(trace));
}

}  // namespace

namespace {

// Stage pixels of a PNG, or empty.
std::vector<std::uint32_t> readPng(const std::string& path, int& w, int& h) {
    cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
    std::vector<std::uint32_t> px;
    if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
        w = cairo_image_surface_get_width(s);
        h = cairo_image_surface_get_height(s);
        int stride = cairo_image_surface_get_stride(s);
        const unsigned char* data = cairo_image_surface_get_data(s);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) px.push_back(reinterpret_cast<const std::uint32_t*>(data + y * stride)[x]);
    }
    cairo_surface_destroy(s);
    return px;
}

TEST_F(Cli, DesktopWindowDrawsWhatTheHeadlessHostDraws) {
    if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed";
    // The splash, then the title, then the first frames of a game started by a tap on the play button.
    auto script = file("in.txt", "6200 down 574 396\n6260 up 574 396\n7000 key-down 39\n7300 key-up 39\n");
    const std::string common = " --seed 7 --run-ms 7600 --input " + script + " --store-dir " + (dir / "store").string();
    auto shots = [&](const std::string& tag) {
        std::string s;
        for (int ms : {1000, 6500, 7500}) s += " --screenshot " + std::to_string(ms) + ":" + (dir / (tag + std::to_string(ms) + ".png")).string();
        return s;
    };
    auto headless = runQuarnyx("--headless" + common + shots("h"));
    ASSERT_EQ(headless.code, 0) << headless.output;
    std::string cmd = "env SDL_AUDIODRIVER=dummy xvfb-run -a -s '-screen 0 1024x768x24' " + std::string(QUARNYX_EXE) +
                      " --mute" + common + shots("d") + " 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    for (int ms : {1000, 6500, 7500}) {
        int hw = 0, hh = 0, dw = 0, dh = 0;
        auto h = readPng((dir / ("h" + std::to_string(ms) + ".png")).string(), hw, hh);
        auto d = readPng((dir / ("d" + std::to_string(ms) + ".png")).string(), dw, dh);
        ASSERT_EQ(hw, 800);
        ASSERT_EQ(dw, 800);
        ASSERT_EQ(hh, dh);
        ASSERT_EQ(h.size(), d.size());
        std::size_t differing = 0;
        for (std::size_t i = 0; i < h.size(); ++i) {
            for (int shift : {0, 8, 16}) {
                int a = (h[i] >> shift) & 0xFF, b = (d[i] >> shift) & 0xFF;
                if (std::abs(a - b) > 8) {
                    ++differing;
                    break;
                }
            }
        }
        // The hosts follow different clocks but the same game time; allow a sliver of difference.
        EXPECT_LT(differing, h.size() / 200) << "at " << ms << " ms";
    }
}

}  // namespace
