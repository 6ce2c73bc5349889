/*
 * Checks the text format that host::parseInputScript reads: one event per line as a time in ms, an
 * event name and that event's arguments, with blank lines and # comments skipped. The cases show
 * which arguments each event takes and that times may not go backwards. A malformed line throws
 * host::ScriptError holding the line's 1-based number, and its message quotes the bad token with
 * unprintable bytes escaped and long tokens cut. Events at equal times keep the order of the file.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "host/input_script.hpp"

namespace {

using Kind = runtime::InputEvent::Kind;

// Wraps the text in a stream so each case can be a single string literal, since the parser reads
// from a stream.
std::vector<runtime::InputEvent> parse(const std::string& text) {
    std::istringstream in(text);
    return host::parseInputScript(in);
}

TEST(InputScript, ReadsEveryKindOfLine) {
    auto events = parse(
        "# a comment\n"
        "\n"
        "6100 down 574 396\n"
        "6150 up 574.5 396.25   # trailing comment\n"
        "7000 down 77 441 2\n"
        "7000 move 80 441 2\n"
        "7500 key-down 39\n"
        "7600 key-up 39\n"
        "8000 activate\n"
        "8000 deactivate\n"
        "9000 exiting\n");
    // Eleven lines give nine events, because the comment line and the empty line yield none.
    ASSERT_EQ(events.size(), 9u);
    EXPECT_EQ(events[0].kind, Kind::Down);
    EXPECT_DOUBLE_EQ(events[0].time, 6100);
    EXPECT_DOUBLE_EQ(events[0].x, 574);
    // A pointer event without a fourth number gets id 0, while "7000 down 77 441 2" gives id 2.
    EXPECT_EQ(events[0].id, 0);
    // Coordinates may be fractional, and spaces followed by a # comment after the last argument
    // are dropped.
    EXPECT_DOUBLE_EQ(events[1].y, 396.25);
    EXPECT_EQ(events[2].id, 2);
    EXPECT_EQ(events[3].kind, Kind::Move);
    EXPECT_EQ(events[4].kind, Kind::KeyDown);
    EXPECT_EQ(events[4].code, 39u);
    EXPECT_EQ(events[5].kind, Kind::KeyUp);
    EXPECT_EQ(events[6].kind, Kind::Activate);
    EXPECT_EQ(events[7].kind, Kind::Deactivate);
    EXPECT_EQ(events[8].kind, Kind::Exiting);
}

TEST(InputScript, MalformedLinesNameTheirLine) {
    // Each pair is a script and the line its error must name. The second line is named when the
    // first is fine or when 100 follows 200. The failures cover an unknown event, too few or too
    // many numbers, a negative id, a fractional key code, an argument after activate, and a
    // negative, non-numeric or nan time.
    const std::vector<std::pair<std::string, int>> bad = {
        {"100 jump\n", 1},
        {"100 down 1\n", 1},
        {"100 down 1 2 3 4\n", 1},
        {"# ok\n100 down a 2\n", 2},
        {"100 down 1 2 -1\n", 1},
        {"100 key-down\n", 1},
        {"100 key-down 3.5\n", 1},
        {"100 activate now\n", 1},
        {"-1 activate\n", 1},
        {"200 activate\n100 activate\n", 2},
        {"soon activate\n", 1},
        {"100\n", 1},
        {"nan activate\n", 1},
    };
    // If parse returns, ADD_FAILURE records it and the loop goes on. An exception of any other
    // type escapes the loop and fails the test.
    for (const auto& [text, line] : bad) {
        try {
            parse(text);
            ADD_FAILURE() << "accepted: " << text;
        } catch (const host::ScriptError& e) {
            EXPECT_EQ(e.line, line) << text;
        }
    }
}

TEST(InputScript, MessagesQuoteTheScriptEscapedAndCut) {
    // The prefix is "line N: ". A 500-character token is quoted as its first 40 characters
    // followed by "...". Bytes such as \x1b and \xff come back as \x escapes. A second line of
    // 5000 bytes with no newline is refused for its length alone.
    const std::vector<std::pair<std::string, std::string>> bad = {
        {"100 \x1b[2Jboom\n", "line 1: unknown event \"\\x1b[2Jboom\""},
        {"100 down \xff\xfe 1\n", "line 1: x \"\\xff\\xfe\" is not a number"},
        {"100 " + std::string(500, 'z') + "\n", "line 1: unknown event \"" + std::string(40, 'z') + "\"..."},
        {"1 activate\n" + std::string(5000, '9'), "line 2: is longer than 4096 bytes"},
    };
    for (const auto& [text, message] : bad) {
        try {
            parse(text);
            // Only 40 characters are printed, so a failure on the 5000-byte case stays short.
            ADD_FAILURE() << "accepted: " << text.substr(0, 40);
        } catch (const host::ScriptError& e) {
            EXPECT_EQ(std::string(e.what()), message);
        }
    }
}

TEST(InputScript, EqualTimesKeepTheirOrder) {
    // Both events fall at 100 ms, so any reordering by time must be stable for down to stay before
    // up.
    auto events = parse("100 down 1 1\n100 up 1 1\n");
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, Kind::Down);
    EXPECT_EQ(events[1].kind, Kind::Up);
}

}  // namespace
