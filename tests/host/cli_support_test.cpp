// The run helper of the real-program tests: each run's peak memory is that run's own, so a test that
// asserts it holds whatever ran before it in the same process.
#include <gtest/gtest.h>

#include <string>

#include "cli_support.hpp"

namespace {

using namespace cli;

// dd holds one buffer of its block size, filled: a run of a known, large peak.
constexpr const char* kHungry = "dd if=/dev/zero of=/dev/null bs=160M count=1";

TEST(CliRun, EachRunHasThePeakOfItsOwnChild) {
    const Result hungry = run(kHungry);
    ASSERT_EQ(hungry.code, 0) << hungry.output;
    EXPECT_GT(hungry.peakMiB, 150) << hungry.output;

    // A light run after it measures itself, not the largest child this process has waited for.
    const Result light = run("dd if=/dev/zero of=/dev/null bs=1M count=1");
    ASSERT_EQ(light.code, 0) << light.output;
    EXPECT_GT(light.peakMiB, 0);
    EXPECT_LT(light.peakMiB, 40) << "hungry: " << hungry.peakMiB << " MiB";
}

// A command that needs a shell runs in one, and the peak takes in what the shell ran and waited for.
TEST(CliRun, ShellCommandsCountWhatTheShellRan) {
    const Result r = run(std::string(kHungry) + " 2>/dev/null; echo \"said $((6 * 7))\"; exit 5");
    EXPECT_EQ(r.code, 5);
    EXPECT_EQ(r.output, "said 42\n");
    EXPECT_GT(r.peakMiB, 150);
}

}  // namespace
