/*
 * Checks host::parseCommandLine, which turns argv into host::Options. An option that is not given
 * stays an empty optional or a false flag. --window becomes a width and height pair, and each
 * --screenshot becomes an ms and path entry, kept in command-line order. A bad command line throws
 * host::UsageError, while --help only sets a flag.
 */
#include <gtest/gtest.h>

#include <vector>

#include "host/options.hpp"

namespace {

host::Options parse(std::vector<const char*> args) {
    // Puts a program name in front as argv[0], so each case lists only its options. The vector
    // stays alive for the whole call whose argv it backs.
    args.insert(args.begin(), "quarnyx");
    return host::parseCommandLine(static_cast<int>(args.size()), args.data());
}

TEST(Options, DefaultsOpenAWindowWithSound) {
    auto o = parse({});
    EXPECT_FALSE(o.headless);
    EXPECT_FALSE(o.mute);
    // runMs and seed are optionals, and EXPECT_FALSE passes here because neither holds a value.
    EXPECT_FALSE(o.runMs);
    EXPECT_FALSE(o.seed);
    EXPECT_TRUE(o.screenshots.empty());
}

TEST(Options, EveryOptionIsRead) {
    // Every option appears once, except --screenshot, which appears twice to show that entries
    // keep their order.
    auto o = parse({"--library", "lib.swf", "--store-dir", "/tmp/s", "--seed", "42", "--trace", "-", "--mute",
                    "--window", "1280x768", "--run-ms", "6500", "--input", "in.txt", "--screenshot",
                    "6100:a.png", "--screenshot", "0:b.png", "--sound-log", "snd.log", "--headless",
                    "--audio-out", "out.wav"});
    EXPECT_EQ(*o.library, "lib.swf");
    EXPECT_EQ(*o.storeDir, "/tmp/s");
    EXPECT_EQ(*o.seed, 42u);
    EXPECT_EQ(*o.trace, "-");
    EXPECT_TRUE(o.mute);
    EXPECT_EQ(o.window->first, 1280);
    EXPECT_EQ(o.window->second, 768);
    EXPECT_DOUBLE_EQ(*o.runMs, 6500);
    EXPECT_EQ(*o.input, "in.txt");
    ASSERT_EQ(o.screenshots.size(), 2u);
    EXPECT_DOUBLE_EQ(o.screenshots[0].ms, 6100);
    EXPECT_EQ(o.screenshots[0].path, "a.png");
    EXPECT_EQ(o.screenshots[1].path, "b.png");
    EXPECT_EQ(*o.soundLog, "snd.log");
    EXPECT_TRUE(o.headless);
    EXPECT_EQ(*o.audioOut, "out.wav");
}

TEST(Options, ScreenshotPathMayHoldColons) {
    // Only the first colon splits the value: 100 is the time and the rest, colons included, is the
    // path.
    auto o = parse({"--screenshot", "100:dir:x/shot.png"});
    ASSERT_EQ(o.screenshots.size(), 1u);
    EXPECT_EQ(o.screenshots[0].path, "dir:x/shot.png");
}

TEST(Options, BadCommandLinesAreUsageErrors) {
    // The cases show these rules. --headless needs --run-ms, and --audio-out needs --headless.
    // --fullscreen and --window cannot be used together. A window must be exactly WxH with each
    // side from 1 to 8192. Times and the seed must be non-negative numbers, a screenshot needs
    // ms:path, --trace cannot be empty, and bare words are refused.
    const std::vector<std::vector<const char*>> bad = {
        {"--no-such-option"},
        {"--headless"},                             // needs --run-ms
        {"--audio-out", "x.wav"},                   // headless only
        {"--fullscreen", "--window", "800x480"},
        {"--window", "800"},
        {"--window", "0x480"},
        {"--window", "80x48x2"},
        {"--window", "8193x480"},
        {"--window", "800x100000"},
        {"--run-ms", "-5"},
        {"--run-ms", "soon"},
        {"--screenshot", "1000"},
        {"--screenshot", "x:a.png"},
        {"--seed", "-1"},
        {"--trace", ""},
        {"stray"},
    };
    for (const auto& args : bad) {
        // Joins the arguments so a failing case prints its own command line.
        std::string line;
        for (auto* a : args) line += std::string(a) + " ";
        EXPECT_THROW(parse(args), host::UsageError) << line;
    }
}

TEST(Options, TheLargestWindowIsTakenAndMessagesQuoteEscaped) {
    // 8192 on each side is accepted, which makes it the upper bound next to the 8193 refused
    // above.
    EXPECT_EQ(parse({"--window", "8192x8192"}).window->first, 8192);
    try {
        // The message names the option and quotes its value with control bytes written as \x
        // escapes.
        parse({"--run-ms", "\x1b]0;x\x07"});
        ADD_FAILURE() << "accepted";
    } catch (const host::UsageError& e) {
        EXPECT_EQ(std::string(e.what()), "--run-ms: \"\\x1b]0;x\\x07\" is not a time in ms");
    }
}

TEST(Options, HelpIsNotAnError) {
    // --help parses without throwing, and the usage text lists --screenshot.
    EXPECT_TRUE(parse({"--help"}).help);
    EXPECT_NE(host::usage().find("--screenshot"), std::string::npos);
}

}  // namespace
