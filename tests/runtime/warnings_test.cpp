/*
 * Checks the warning channel. A warning goes to the innermost live WarningLog, or is dropped when
 * no sink is set. Sink calls from many threads never run at once. The quoted helper escapes bytes
 * and cuts long input to a limit.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "runtime/warnings.hpp"

namespace {

TEST(Warnings, GoToTheSinkInPlaceAndAreDroppedWithoutOne) {
    // setWarningSink returns the previous sink; it is restored at the end so later tests keep it.
    runtime::WarningSink none = runtime::setWarningSink({});
    runtime::warn("nobody listens");  // no sink: dropped, no output
    {
        runtime::WarningLog outer;
        runtime::warn("one");
        {
            runtime::WarningLog inner;
            runtime::warn("two");
            EXPECT_EQ(inner.lines(), std::vector<std::string>{"two"});
        }
        runtime::warn("three");
        // Lines logged while the inner log was alive never reach the outer one.
        EXPECT_EQ(outer.lines(), (std::vector<std::string>{"one", "three"}));
    }
    runtime::setWarningSink(std::move(none));
}

TEST(Warnings, CallsFromManyThreadsNeverOverlap) {
    int inside = 0, overlaps = 0, calls = 0;
    runtime::WarningSinkScope scope([&](const std::string&) {
        // The counters are plain ints, so any concurrent sink call would show up as an overlap.
        if (++inside != 1) ++overlaps;
        ++calls;
        --inside;
    });
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 500; ++i) runtime::warn("w");
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(calls, 2000);
    EXPECT_EQ(overlaps, 0);
}

TEST(Warnings, QuotedBytesAreEscapedAndCut) {
    struct Case {
        std::string bytes;
        std::size_t limit;
        std::string expected;
    };
    // Control bytes and bytes above 0x7f become \xNN. Input longer than the limit is cut and
    // followed by "...", while input exactly at the limit is left unmarked.
    const Case cases[] = {
        {"plain", 40, "\"plain\""},
        {"", 40, "\"\""},
        {"a\nb\tc\"d\\e", 40, "\"a\\nb\\tc\\\"d\\\\e\""},
        {std::string("\x1b[2J\0\xff", 6), 40, "\"\\x1b[2J\\x00\\xff\""},
        {"h\xc3\xa9", 40, "\"h\\xc3\\xa9\""},
        {std::string(1000, 'x'), 8, "\"xxxxxxxx\"..."},
        {"12345678", 8, "\"12345678\""},
    };
    for (const auto& c : cases) EXPECT_EQ(runtime::quoted(c.bytes, c.limit), c.expected) << c.expected;
}

}  // namespace
