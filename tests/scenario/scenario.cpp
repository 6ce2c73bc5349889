/*
 * Drives the quarnyx program headless for tests: it builds timed input scripts of touch and key
 * lines, runs the program through /bin/sh in a temporary folder of each test's own, and reads back
 * its exit code, standard error, trace, sound log, optional WAV recording and PNG screenshots.
 * Workdir::run writes the script, assembles the command line, waits for the child to get its
 * status and peak memory, parses the output files into an Outcome, then reports unexpected trace
 * errors against the RunSpec. Outcome::frames regroups the trace into numbered frames. The store
 * helpers read and write the high score in the shared-object file.
 */
#include "scenario.hpp"

#include <cairo.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <utility>

#include "runtime/sol.hpp"

#include "trace_errors.hpp"

namespace scenario {

// The small epsilon keeps a moment that is exactly a frame's time on that frame despite rounding:
// frameMs(3) is 125 ms, and 125 * 24 / 1000 could come out a hair above 3, which ceil alone would
// turn into 4. A moment of 100 ms gives 2.4, so frame 3.
long frameAtOrAfter(double ms) { return static_cast<long>(std::ceil(ms * 24.0 / 1000.0 - 1e-9)); }

namespace {

// Fifteen digits keep script times exact: with the default six, 1234567 would print as 1.23457e+06
// and 6150.25 would lose its fraction.
std::string number(double v) {
    std::ostringstream s;
    s.precision(15);
    s << v;
    return s.str();
}

std::vector<std::string> readLines(const fs::path& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Wraps text in single quotes for sh; each embedded quote closes the string, adds an escaped quote
// and reopens it, so it's becomes 'it'\''s'.
std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

bool startsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// std::stol throws if the rest of the line does not start with a number.
long tail(const std::string& line, const std::string& prefix) { return std::stol(line.substr(prefix.size())); }

}  // namespace

std::string startScript() { return tap(kStartMs, 574, 396); }

// For example startScript() gives "6100 down 574 396" then "6150 up 574 396", both at the same
// point.
std::string tap(double ms, int x, int y, double holdMs) {
    return number(ms) + " down " + std::to_string(x) + " " + std::to_string(y) + "\n" + number(ms + holdMs) + " up " +
           std::to_string(x) + " " + std::to_string(y) + "\n";
}

std::string press(double ms, long key, double holdMs) {
    return keyDown(ms, key) + number(ms + holdMs) + " key-up " + std::to_string(key) + "\n";
}

std::string keyDown(double ms, long key) { return number(ms) + " key-down " + std::to_string(key) + "\n"; }

// All twenty key-downs share one time and none is released.
std::string parkBelow(double ms) {
    std::string s;
    for (int i = 0; i < 20; ++i) s += keyDown(ms, kDown);
    return s;
}

std::string sweepAndFire(double from, double until) {
    std::string s;
    bool right = true;
    // Each leg holds an arrow for 1600 ms and leaves 50 ms before the next, alternating direction;
    // a leg starts only if it ends before until. From 0 until 5000, legs start at 0 (right), 1650
    // (left) and 3300 (right, ending 4900), while 4950 would end past 5000. Each leg fires 32
    // space presses, 50 ms apart, held 10 ms.
    for (double t = from; t + 1600 < until; t += 1650, right = !right) {
        const long key = right ? kRight : kLeft;
        s += keyDown(t, key);
        for (double k = 0; k < 1600; k += 50) s += press(t + k, kSpace, 10);
        s += number(t + 1600) + " key-up " + std::to_string(key) + "\n";
    }
    return s;
}

int red(std::uint32_t p) { return static_cast<int>((p >> 16) & 0xFF); }
int green(std::uint32_t p) { return static_cast<int>((p >> 8) & 0xFF); }
int blue(std::uint32_t p) { return static_cast<int>(p & 0xFF); }

// On a load failure the image stays 0 by 0, so ok() is false; the surface is destroyed in both
// cases.
Image readPng(const fs::path& path) {
    Image img;
    cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
        cairo_surface_flush(s);
        img.width = cairo_image_surface_get_width(s);
        img.height = cairo_image_surface_get_height(s);
        const int stride = cairo_image_surface_get_stride(s);
        const unsigned char* data = cairo_image_surface_get_data(s);
        img.argb.resize(static_cast<std::size_t>(img.width) * img.height);
        // Rows are copied one by one because cairo's stride may exceed width * 4 bytes.
        for (int y = 0; y < img.height; ++y)
            std::memcpy(&img.argb[static_cast<std::size_t>(y) * img.width], data + static_cast<std::ptrdiff_t>(y) * stride,
                        static_cast<std::size_t>(img.width) * 4);
    }
    cairo_surface_destroy(s);
    return img;
}

// The box is half-open, [x0, x1) by [y0, y1); at() does not check bounds, so it must lie inside
// both images. An empty box gives 0.
double meanDifference(const Image& a, const Image& b, int x0, int y0, int x1, int y1) {
    double sum = 0;
    long n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x, ++n) {
            const std::uint32_t p = a.at(x, y), q = b.at(x, y);
            sum += std::max({std::abs(red(p) - red(q)), std::abs(green(p) - green(q)), std::abs(blue(p) - blue(q))});
        }
    return n ? sum / static_cast<double>(n) : 0;
}

Workdir::Workdir()
    : Workdir(std::string(::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name()) {}

// Slashes in parameterised test names would make subfolders, so they become dashes; the process id
// keeps concurrent test processes apart, and any leftover folder of the same name is cleared
// first.
Workdir::Workdir(const std::string& name) {
    std::string clean = name;
    std::replace(clean.begin(), clean.end(), '/', '-');
    dir_ = fs::temp_directory_path() / ("quarnyx-scenario-" + std::to_string(::getpid()) + "-" + clean);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
}

Workdir::~Workdir() {
    std::error_code ec;
    // A read-only folder made by a test must not keep its contents from going.
    for (const auto& entry : fs::recursive_directory_iterator(dir_, ec))
        if (entry.is_directory(ec)) fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ec);
    // Setting QUARNYX_SCENARIO_KEEP leaves the folder for inspection.
    if (!std::getenv("QUARNYX_SCENARIO_KEEP")) fs::remove_all(dir_, ec);
}

namespace {

// The samples of the 16-bit PCM WAV file the program writes (a 44-byte header, then the data).
std::vector<std::int16_t> readWavSamples(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::int16_t> samples;
    // A short file or one without a RIFF tag gives no samples; the header is taken to be exactly
    // 44 bytes, and an odd trailing byte is dropped.
    if (bytes.size() < 44 || std::string(bytes.data(), 4) != "RIFF") return samples;
    samples.resize((bytes.size() - 44) / 2);
    std::memcpy(samples.data(), bytes.data() + 44, samples.size() * 2);
    return samples;
}

// Runs a shell command and waits for it: its exit status, and its peak resident memory in KiB (the
// shell's, or the most of anything it ran and waited for), measured on this child alone.
int runShell(const std::string& command, long& peakKiB) {
    // Writable arrays because argv needs non-const char pointers; if the spawn fails, -1 is
    // returned and peakKiB is left as it was.
    char sh[] = "/bin/sh", dashC[] = "-c";
    std::string text = command;
    char* argv[] = {sh, dashC, text.data(), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, sh, nullptr, nullptr, argv, environ) != 0) return -1;
    int status = 0;
    rusage usage{};
    // wait4 is retried when a signal interrupts it, so the status and usage come from the child's
    // real end.
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    peakKiB = usage.ru_maxrss;
    return status;
}

}  // namespace

Outcome Workdir::run(const RunSpec& plan) const {
    Outcome r;
    r.dir = dir_;
    r.tag = plan.tag;
    const fs::path script = dir_ / (plan.tag + "-input.txt");
    // The temporary stream closes at the end of this statement, so the script is on disk before
    // the program starts.
    std::ofstream(script) << plan.script;
    const fs::path trace = dir_ / (plan.tag + "-trace.txt"), sounds = dir_ / (plan.tag + "-sounds.txt"),
                   err = dir_ / (plan.tag + "-stderr.txt");
    const fs::path store = plan.storeDir ? *plan.storeDir : dir_ / "store";

    std::string exe = QUARNYX_EXE, library = plan.library ? plan.library->string() : QUARNYX_LIBRARY, prefix = plan.prefix;
    if (!prefix.empty()) {
        // Another user may not reach the build tree (a clone in a private folder): it runs copies
        // of the program, the library and the leak list kept in this run's folder.
        const fs::path own = dir_ / "as-user";
        fs::create_directories(own);
        fs::copy_file(exe, own / "quarnyx", fs::copy_options::overwrite_existing);
        fs::copy_file(library, own / "quarnyx.swf", fs::copy_options::overwrite_existing);
        exe = (own / "quarnyx").string();
        library = (own / "quarnyx.swf").string();
        const std::string lsan = std::getenv("LSAN_OPTIONS") ? std::getenv("LSAN_OPTIONS") : "";
        // The suppressions path runs from after "suppressions=" (13 characters) to the next colon
        // or the end: "suppressions=/a/b.supp:verbosity=1" yields "/a/b.supp".
        if (const auto at = lsan.find("suppressions="); at != std::string::npos) {
            const std::string from = lsan.substr(at + 13, lsan.find(':', at) - (at + 13));
            fs::copy_file(from, own / "lsan.supp", fs::copy_options::overwrite_existing);
            prefix += " env LSAN_OPTIONS=suppressions=" + quoted((own / "lsan.supp").string());
        }
        // Files become readable by group and others, and the folder fully open, so another user
        // can enter it and run the copies.
        for (const auto& e : fs::recursive_directory_iterator(own))
            fs::permissions(e.path(), fs::perms::others_read | fs::perms::group_read, fs::perm_options::add);
        fs::permissions(own, fs::perms::all);
    }

    std::string cmd = prefix + " " + quoted(std::as_const(exe)) + " --headless --library " + quoted(std::as_const(library)) + " --seed " +
                      std::to_string(plan.seed) + " --run-ms " + number(plan.runMs) + " --input " +
                      quoted(script.string()) + " --trace " + quoted(trace.string()) + " --sound-log " +
                      quoted(sounds.string()) + " --store-dir " + quoted(store.string());
    if (plan.audio) cmd += " --audio-out " + quoted((dir_ / (plan.tag + ".wav")).string());
    for (const auto& [ms, name] : plan.screenshots)
        cmd += " --screenshot " + quoted(number(ms) + ":" + (dir_ / name).string());
    // Standard output is discarded; standard error goes to its own file, read back into err.
    cmd += " >/dev/null 2>" + quoted(err.string());
    const int status = runShell(cmd, r.peakKiB);
    // A child ended by a signal, or a failed spawn, gives code -1.
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.err = readText(err);
    r.trace = readLines(trace);
    for (const std::string& line : readLines(sounds)) {
        std::istringstream in(line);
        Sound s;
        in >> s.ms >> s.verb >> s.name;
        std::getline(in >> std::ws, s.rest);
        r.sounds.push_back(s);
    }
    if (plan.audio) r.audio = readWavSamples(r.recording());
    // Unexpected errors add test failures but the outcome is still returned.
    checkErrors(r, plan);
    return r;
}

void checkErrors(const Outcome& run, const RunSpec& plan) {
    for (const auto& line : tracecheck::unexpectedErrors(run.trace, plan.expectedErrors))
        ADD_FAILURE() << "a listener failed in " << run.tag << ": " << line;
}

std::vector<Frame> Outcome::frames() const {
    // The soundtrack starts in the preparation; the first working frame is the next one.
    const auto music = soundsOf("MusicIsMyLife");
    // Frame numbers start at the frame at or after the first MusicIsMyLife play, or at 0 if there
    // was none.
    long number = music.empty() ? 0 : frameAtOrAfter(music.front().ms);
    std::vector<Frame> frames;
    Frame f;
    for (const std::string& line : trace) {
        f.lines.push_back(line);
        // Each line is kept in the current frame; a frame closes at its "children" line, so lines
        // after the last such line belong to no frame.
        if (startsWith(line, "current_level ")) f.level = static_cast<int>(tail(line, "current_level "));
        else if (startsWith(line, "enemy_counter ")) f.enemyCounter = tail(line, "enemy_counter ");
        else if (startsWith(line, "_counter ")) f.counter = tail(line, "_counter ");
        else if (startsWith(line, "_enemyArr.length ")) f.enemies = tail(line, "_enemyArr.length ");
        else if (startsWith(line, "updateLevel() --------current_level ")) f.levelFinished = true;
        else if (startsWith(line, "enterFrameListener ---  children: ")) {
            f.children = tail(line, "enterFrameListener ---  children: ");
            f.number = number++;
            frames.push_back(std::move(f));
            f = Frame{};
        }
    }
    return frames;
}

long Outcome::countTrace(const std::string& line) const { return std::count(trace.begin(), trace.end(), line); }

long Outcome::countTracePrefix(const std::string& prefix) const {
    return std::count_if(trace.begin(), trace.end(), [&](const std::string& l) { return startsWith(l, prefix); });
}

// Name and verb must both match exactly; the default verb is play.
std::vector<Sound> Outcome::soundsOf(const std::string& name, const std::string& verb) const {
    std::vector<Sound> out;
    for (const Sound& s : sounds)
        if (s.name == name && s.verb == verb) out.push_back(s);
    return out;
}

std::optional<double> storedHighScore(const fs::path& storeDir) {
    // A missing file reads as empty text and gives no value.
    const std::string bytes = readText(storeDir / "quarnyxSharedObjectID.sol");
    // AMF0: the key as a 16-bit length and its text, then the number marker 0 and a big-endian double.
    const std::string key = std::string("\x00\x09", 2) + "highScore" + std::string(1, '\0');
    const auto at = bytes.find(key);
    if (at == std::string::npos || at + key.size() + 8 > bytes.size()) return std::nullopt;
    std::uint64_t bits = 0;
    // The eight bytes after the key are big-endian; they are assembled into an integer and copied
    // bit for bit into the double.
    for (std::size_t i = 0; i < 8; ++i) bits = bits << 8 | static_cast<unsigned char>(bytes[at + key.size() + i]);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

void writeHighScore(const fs::path& storeDir, double best) {
    fs::create_directories(storeDir);
    // The file is encoded with the runtime's own encoder and overwritten whole.
    const auto bytes = runtime::sol::encode("quarnyxSharedObjectID", {{"highScore", flash::Value(best)}});
    std::ofstream(storeDir / "quarnyxSharedObjectID.sol", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace scenario
