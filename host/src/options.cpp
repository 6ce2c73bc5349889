/*
 * Turns `argv` into `Options`. A CLI11 parser collects the raw values, and it keeps the seed, the
 * window size, the run time and the screenshot specs as text. `parseCommandLine` then checks that
 * text itself and throws `UsageError` with a readable message. After the values, it checks how
 * options combine: `--headless` needs `--run-ms`, `--audio-out` needs `--headless`, and no file
 * option may be empty. `usage` builds a fresh `Parser` only for its help text.
 */
#include "host/options.hpp"

#include <CLI/CLI.hpp>

#include <charconv>
#include <cmath>

#include "runtime/warnings.hpp"

namespace host {
namespace {

// Only finite, non-negative decimals pass: "0" and "1500.5" are accepted, while "-1", "inf" or
// "10ms" throw with the option's name.
double parseMs(const std::string& text, const std::string& what) {
    double v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v) || v < 0)
        throw UsageError(what + ": " + runtime::quoted(text) + " is not a time in ms");
    return v;
}

// Beyond what graphics drivers draw into one window.
constexpr int kMaxWindowSide = 8192;

std::pair<int, int> parseWindow(const std::string& text) {
    // The text is split at the first 'x'. "1280x768" gives 1280 and 768, while "x768" fails
    // because the left part is empty, and "1280x768x1" fails because the right part is not used
    // up.
    auto x = text.find('x');
    int w = 0, h = 0;
    bool ok = x != std::string::npos;
    if (ok) {
        auto r1 = std::from_chars(text.data(), text.data() + x, w);
        auto r2 = std::from_chars(text.data() + x + 1, text.data() + text.size(), h);
        // Both sides must be whole numbers that use up their part, from 1 to 8192.
        ok = r1.ec == std::errc() && r1.ptr == text.data() + x && r2.ec == std::errc() &&
             r2.ptr == text.data() + text.size() && w > 0 && h > 0 && w <= kMaxWindowSide && h <= kMaxWindowSide;
    }
    if (!ok)
        throw UsageError("--window: " + runtime::quoted(text) + " is not a size like 1280x768 (at most " +
                         std::to_string(kMaxWindowSide) + " a side)");
    return {w, h};
}

// The options as CLI11 reads them: values that need checking are taken as text first.
struct Parser {
    Options o;
    std::string window, runMs, seed;
    std::vector<std::string> shots;
    CLI::App app{"Quarnyx: a vertical space shooter", "quarnyx"};

    Parser() {
        app.set_help_flag();  // --help is handled by hand so that parsing never exits the process
        app.add_flag("-h,--help", o.help, "show this help and exit");
        app.add_option("--library", o.library, "the asset library (default: the one built or installed with the program)");
        app.add_option("--store-dir", o.storeDir, "folder of the local store (high score)");
        app.add_option("--seed", seed, "seed of the random numbers (default: the clock)");
        app.add_option("--trace", o.trace, "write every trace line to FILE, or - for standard output");
        app.add_flag("--mute", o.mute, "no sound");
        auto* full = app.add_flag("--fullscreen", o.fullscreen, "play full screen");
        auto* win = app.add_option("--window", window, "window size WxH (default 800x480)");
        // If both `--fullscreen` and `--window` are given, CLI11 reports a parse error, which
        // becomes a `UsageError` below.
        full->excludes(win);
        app.add_option("--run-ms", runMs, "stop after MS ms of game time and exit 0");
        app.add_option("--input", o.input, "replay scripted input from FILE");
        app.add_option("--screenshot", shots, "MS:FILE.png: save the stage as drawn at game time MS (repeatable)");
        app.add_option("--sound-log", o.soundLog, "write one line per sound event to FILE, or -");
        app.add_flag("--headless", o.headless, "no window, no audio device, virtual clock (needs --run-ms)");
        app.add_option("--audio-out", o.audioOut, "headless: write the mixed sound of the run as a WAV file");
    }
};

}  // namespace

Options parseCommandLine(int argc, const char* const* argv) {
    Parser p;
    Options& o = p.o;
    // These references give the raw texts short names for the checks that follow.
    const std::string &window = p.window, &runMs = p.runMs, &seed = p.seed;
    try {
        p.app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // CLI11 errors become `UsageError` so that the caller prints the message and the usage,
        // and does not exit inside the parser.
        throw UsageError(e.what());
    }
    // With `--help` no other value is checked, so the help prints even when other options are bad.
    if (o.help) return o;
    if (!seed.empty()) {
        std::uint64_t v = 0;
        // An unsigned `from_chars` refuses a '-' sign, and a value above 2^64−1 fails as out of
        // range.
        auto [end, ec] = std::from_chars(seed.data(), seed.data() + seed.size(), v);
        if (ec != std::errc() || end != seed.data() + seed.size())
            throw UsageError("--seed: " + runtime::quoted(seed) + " is not a whole number of 0 or more");
        o.seed = v;
    }
    if (!window.empty()) o.window = parseWindow(window);
    if (!runMs.empty()) o.runMs = parseMs(runMs, "--run-ms");
    for (const auto& s : p.shots) {
        auto colon = s.find(':');
        // The split is at the first colon, so "1500:a:b.png" saves to "a:b.png". A missing colon
        // or an empty file name fails here, and an empty time fails in `parseMs`.
        if (colon == std::string::npos || colon + 1 >= s.size())
            throw UsageError("--screenshot: " + runtime::quoted(s) + " is not MS:FILE.png");
        o.screenshots.push_back({parseMs(s.substr(0, colon), "--screenshot"), s.substr(colon + 1)});
    }
    if (o.headless && !o.runMs) throw UsageError("--headless needs --run-ms");
    if (o.audioOut && !o.headless) throw UsageError("--audio-out works with --headless only");
    // An option that was set but given "" fails, and options that were not set pass. The inner `p`
    // hides the `Parser` named `p`.
    for (const auto* p : {&o.library, &o.storeDir, &o.trace, &o.input, &o.soundLog, &o.audioOut})
        if (*p && (*p)->empty()) throw UsageError("an option was given an empty file name");
    return o;
}

std::string usage() { return Parser().app.help(); }

}  // namespace host
