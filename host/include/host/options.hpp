// The command line shared by both hosts.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace host {

struct Screenshot {
    double ms = 0;
    std::string path;
};

struct Options {
    std::optional<std::string> library;
    std::optional<std::string> storeDir;
    std::optional<std::uint64_t> seed;
    std::optional<std::string> trace;  // a file, or "-" for standard output
    bool mute = false;
    bool fullscreen = false;
    std::optional<std::pair<int, int>> window;
    std::optional<double> runMs;
    std::optional<std::string> input;
    std::vector<Screenshot> screenshots;
    std::optional<std::string> soundLog;  // a file, or "-"
    bool headless = false;
    std::optional<std::string> audioOut;
    bool help = false;
};

// A command line that cannot be used; the program prints the message and the usage and exits with 2.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

Options parseCommandLine(int argc, const char* const* argv);
std::string usage();

}  // namespace host
