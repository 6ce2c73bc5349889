// Runs the quarnyx program headless and reads what it leaves behind: trace, sound log,
// standard error, the local store and screenshots.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace scenario {

namespace fs = std::filesystem;

// Game time of frame k.
inline double frameMs(long k) { return static_cast<double>(k) * 1000.0 / 24.0; }
// The first frame at or after a moment (input at a frame's own time comes before it).
long frameAtOrAfter(double ms);

// Tapping the title's play button at kStartMs prepares the game; its first working frame follows.
inline constexpr double kStartMs = 6100;
std::string startScript();  // the press and release on the play button
// Screen points of the game buttons.
inline constexpr int kLeftX = 77, kRightX = 266, kFireX = 714, kBombX = 509, kButtonY = 441;

enum Key : long { kLeft = 37, kUp = 38, kRight = 39, kDown = 40, kSpace = 32, kZ = 90, kBack = 16777238 };

// Script lines.
std::string tap(double ms, int x, int y, double holdMs = 50);
std::string press(double ms, long key, double holdMs = 30);  // key down, then up
std::string keyDown(double ms, long key);
// Twenty steps down from the start position put the ship's top at y 558.7, below anything that
// falls (enemies go at y 490, their lowest edge 521.3): it can shoot but cannot be hit.
std::string parkBelow(double ms);
// Sweeps the ship from side to side, 1.6 s each way, firing every 50 ms.
std::string sweepAndFire(double from, double until);

struct Sound {
    double ms = 0;
    std::string verb;   // play, stop, volume
    std::string name;   // sound class
    std::string rest;   // "start=0 loops=1000", or the volume
};

// One working frame of the main loop, as its trace lines tell it.
struct Frame {
    long number = 0;  // frame k of the run (at frameMs(k))
    int level = 0;
    long enemyCounter = 0;
    long counter = 0;
    long enemies = 0;
    long children = 0;
    bool levelFinished = false;        // "updateLevel() ... nextLevel() calling" on this frame
    std::vector<std::string> lines;    // every trace line since the previous frame ended
};

struct Image {
    int width = 0, height = 0;
    std::vector<std::uint32_t> argb;
    bool ok() const { return width > 0; }
    std::uint32_t at(int x, int y) const { return argb[static_cast<std::size_t>(y) * width + x]; }
};
int red(std::uint32_t p);
int green(std::uint32_t p);
int blue(std::uint32_t p);
Image readPng(const fs::path& path);
// Mean over a box of the largest channel difference between two pictures.
double meanDifference(const Image& a, const Image& b, int x0, int y0, int x1, int y1);
// Pixels in a box for which the test holds.
template <class F>
long countPixels(const Image& img, int x0, int y0, int x1, int y1, F test) {
    long n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) n += test(img.at(x, y)) ? 1 : 0;
    return n;
}

struct RunSpec {
    explicit RunSpec(double ms, std::string input = {}) : runMs(ms), script(std::move(input)) {}
    RunSpec& shot(double ms, const std::string& name) {
        screenshots.emplace_back(ms, name);
        return *this;
    }
    RunSpec& withSeed(std::uint64_t n) {
        seed = n;
        return *this;
    }
    RunSpec& store(const fs::path& dir) {
        storeDir = dir;
        return *this;
    }
    RunSpec& named(const std::string& name) {
        tag = name;
        return *this;
    }
    // A command put in front of the program (e.g. one that runs it as another user).
    RunSpec& through(const std::string& command) {
        prefix = command;
        return *this;
    }
    // Another asset library in place of the built one.
    RunSpec& withLibrary(const fs::path& file) {
        library = file;
        return *this;
    }
    RunSpec& recordAudio() {
        audio = true;
        return *this;
    }
    // A listener's error in the trace fails the run unless expected here by a part of
    // its line, such as "Error #2025".
    RunSpec& expectError(const std::string& part) {
        expectedErrors.push_back(part);
        return *this;
    }

    std::uint64_t seed = 1;
    double runMs = 7000;
    std::string script;
    std::vector<std::pair<double, std::string>> screenshots;  // ms, file name in the run folder
    std::optional<fs::path> storeDir;  // default: "store" in the run folder
    std::string tag = "run";           // names the run's files
    std::string prefix;
    std::optional<fs::path> library;   // default: the built library
    bool audio = false;                // record the mix with --audio-out
    std::vector<std::string> expectedErrors;
};

struct Outcome {
    int code = -1;
    fs::path dir;
    std::string tag;
    std::string err;
    std::vector<std::string> trace;
    std::vector<Sound> sounds;
    std::vector<std::int16_t> audio;  // the recorded mix, interleaved stereo, when asked for
    long peakKiB = 0;                 // the most resident memory of this run (the shell and all it ran)

    fs::path soundLog() const { return dir / (tag + "-sounds.txt"); }
    fs::path recording() const { return dir / (tag + ".wav"); }

    std::vector<Frame> frames() const;
    long countTrace(const std::string& line) const;
    long countTracePrefix(const std::string& prefix) const;
    std::vector<Sound> soundsOf(const std::string& name, const std::string& verb = "play") const;
    Image screenshot(const std::string& name) const { return readPng(dir / name); }
};

// Adds a test failure for each error line of the trace that `plan` does not expect.
void checkErrors(const Outcome& run, const RunSpec& plan);

// A folder of its own per test, removed afterwards.
class Workdir {
public:
    Workdir();                          // named after the running test
    explicit Workdir(const std::string& name);
    ~Workdir();
    Workdir(const Workdir&) = delete;
    Workdir& operator=(const Workdir&) = delete;
    const fs::path& path() const { return dir_; }
    Outcome run(const RunSpec& plan) const;

private:
    fs::path dir_;
};

// The number stored under "highScore" in a store folder, if any.
std::optional<double> storedHighScore(const fs::path& storeDir);
// A store holding `best` under "highScore", as the game writes it.
void writeHighScore(const fs::path& storeDir, double best);

}  // namespace scenario
