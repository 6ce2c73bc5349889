#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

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

    // Asked for, the first bytes of a larger file come with it, to the limit.
    const auto first = runtime::readRegularFile((dir / "f").string(), 1000, runtime::Larger::FirstBytes);
    EXPECT_EQ(first.what, What::TooLarge);
    EXPECT_EQ(std::string(first.bytes.begin(), first.bytes.end()), text.substr(0, 1000));
    const auto start = runtime::readRegularFile("/proc/self/status", 8, runtime::Larger::FirstBytes);
    EXPECT_EQ(start.what, What::TooLarge);
    EXPECT_EQ(std::string(start.bytes.begin(), start.bytes.end()).substr(0, 5), "Name:");
    EXPECT_EQ(start.bytes.size(), 8u);

    EXPECT_EQ(runtime::readRegularFile((dir / "none").string(), 10).what, What::Missing);
    EXPECT_EQ(runtime::readRegularFile((dir / "f" / "under").string(), 10).what, What::Missing);
    EXPECT_EQ(runtime::readRegularFile(dir.string(), 10).what, What::Folder);
    EXPECT_EQ(runtime::readRegularFile("/dev/null", 10).what, What::NotAFile);
    fs::remove_all(dir);
}

// Some FUSE file systems answer a non-blocking read with EAGAIN: the file is opened without
// waiting (it might be a FIFO) but read as a regular file, waiting for its bytes.
ssize_t readAsFuseDoes(int fd, void* buffer, std::size_t count) {
    if (::fcntl(fd, F_GETFL) & O_NONBLOCK) {
        errno = EAGAIN;
        return -1;
    }
    return ::read(fd, buffer, count);
}

TEST(ReadRegularFile, ReadsWithoutONonblock) {
    const fs::path file = fs::temp_directory_path() / ("quarnyx-read-fuse-" + std::to_string(::getpid()));
    std::ofstream(file) << "highScore";
    const auto previous = runtime::replaceReadCalls({readAsFuseDoes});
    const auto read = runtime::readRegularFile(file.string(), 100);
    runtime::replaceReadCalls(previous);
    fs::remove(file);
    EXPECT_EQ(read.what, What::Bytes) << read.problem();
    EXPECT_EQ(std::string(read.bytes.begin(), read.bytes.end()), "highScore");
}

}  // namespace
