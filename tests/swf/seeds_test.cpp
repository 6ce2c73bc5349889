// The committed seed files are what the generator writes, and each rewrites byte for byte.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "samples.hpp"

namespace {

TEST(Seeds, CommittedFilesMatchTheGeneratorAndRoundTrip) {
    for (const auto& [name, expected] : swf::samples::seed_files()) {
        std::ifstream in(std::string(QUARNYX_SWF_SEED_DIR) + "/" + name, std::ios::binary);
        ASSERT_TRUE(in) << name << " is missing; run swf_make_seeds fuzz/swf/seeds";
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        EXPECT_EQ(bytes, expected) << name << " is stale; run swf_make_seeds fuzz/swf/seeds";
        EXPECT_LT(bytes.size(), 64u * 1024) << name;
        EXPECT_EQ(swf::write(swf::read(bytes)), bytes) << name;
    }
}

}  // namespace
