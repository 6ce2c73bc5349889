#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "runtime/read_file.hpp"

namespace {

namespace fs = std::filesystem;
using What = runtime::FileContents::What;

// The limit holds to the byte, and a file whose size says nothing (those under /proc say 0) is
// read to its end all the same.
TEST(ReadRegularFile, ReadsUpToTheLimitToTheByte) {
    const fs::path dir = fs::temp_directory_path() / ("quarnyx-read-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string text(100'000, 'q');
    std::ofstream(dir / "f") << text;

    const auto whole = runtime::readRegularFile((dir / "f").string(), text.size());
    EXPECT_EQ(whole.what, What::Bytes);
    EXPECT_EQ(std::string(whole.bytes.begin(), whole.bytes.end()), text);
    EXPECT_EQ(runtime::readRegularFile((dir / "f").string(), text.size() - 1).what, What::TooLarge);

    const auto status = runtime::readRegularFile("/proc/self/status", 1 << 20);
    EXPECT_EQ(status.what, What::Bytes);
    EXPECT_NE(std::string(status.bytes.begin(), status.bytes.end()).find("Pid:"), std::string::npos);
    EXPECT_EQ(runtime::readRegularFile("/proc/self/status", 8).what, What::TooLarge);

    EXPECT_EQ(runtime::readRegularFile((dir / "none").string(), 10).what, What::Missing);
    EXPECT_EQ(runtime::readRegularFile((dir / "f" / "under").string(), 10).what, What::Missing);
    EXPECT_EQ(runtime::readRegularFile(dir.string(), 10).what, What::Folder);
    EXPECT_EQ(runtime::readRegularFile("/dev/null", 10).what, What::NotAFile);
    fs::remove_all(dir);
}

}  // namespace
