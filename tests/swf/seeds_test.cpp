// The fuzzer's seeds (written by swf_make_seeds at fuzzing time) are small and rewrite byte for byte.
#include <gtest/gtest.h>

#include "samples.hpp"

namespace {

TEST(Seeds, GeneratedSeedsAreSmallAndRoundTrip) {
    const auto seeds = swf::samples::seed_files();
    ASSERT_FALSE(seeds.empty());
    for (const auto& [name, bytes] : seeds) {
        EXPECT_LT(bytes.size(), 64u * 1024) << name;
        EXPECT_EQ(swf::write(swf::read(bytes)), bytes) << name;
    }
}

}  // namespace
