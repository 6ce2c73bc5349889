// What the tests of the real program share: running it, a folder of its own for each test,
// and the built library read, changed and written back.
#pragma once

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "swf/swf.hpp"

namespace cli {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

struct Result {
    int code = -1;
    std::string output;  // standard output and standard error together
};

// Runs a shell command and takes all it says.
inline Result run(const std::string& command) {
    Result r;
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf{};
    std::size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.output.append(buf.data(), n);
    const int status = pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// `env`, when given, goes in front of the program (e.g. "env -u DISPLAY ").
inline Result runQuarnyx(const std::string& args, const std::string& env = "") {
    return run(env + std::string(QUARNYX_EXE) + " " + args);
}

// The most resident memory any program this test has run and waited for took, in MiB.
inline double childrenPeakMiB() {
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

// The library the build made, read once.
inline const Bytes& builtLibrary() {
    static const Bytes bytes = [] {
        std::ifstream in(QUARNYX_LIBRARY, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }();
    return bytes;
}

inline std::string writeBytes(const fs::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path.string();
}

inline std::uint16_t boundId(const swf::Movie& m, const std::string& name) {
    for (const auto& tag : m.tags)
        if (const auto* c = std::get_if<swf::SymbolClass>(&tag))
            for (const auto& s : c->symbols)
                if (s.name == name) return s.id;
    throw std::runtime_error("the built library binds no " + name);
}

inline void rebind(swf::Movie& m, const std::string& name, std::uint16_t id) {
    for (auto& tag : m.tags)
        if (auto* c = std::get_if<swf::SymbolClass>(&tag))
            for (auto& s : c->symbols)
                if (s.name == name) s.id = id;
}

inline std::uint16_t firstShapeId(const swf::Movie& m) {
    for (const auto& tag : m.tags)
        if (const auto* s = std::get_if<swf::DefineShape>(&tag)) return s->id;
    throw std::runtime_error("the built library has no shape");
}

inline swf::DefineSprite& spriteOf(swf::Movie& m, std::uint16_t id) {
    for (auto& tag : m.tags)
        if (auto* s = std::get_if<swf::DefineSprite>(&tag); s && s->id == id) return *s;
    throw std::runtime_error("the built library defines no sprite " + std::to_string(id));
}

// The largest character id defined at the top level: one past it is free.
inline std::uint16_t largestId(const swf::Movie& m) {
    std::uint16_t id = 0;
    for (const auto& tag : m.tags)
        std::visit(
            [&](const auto& t) {
                if constexpr (requires { t.id; })
                    if constexpr (std::is_same_v<std::remove_cvref_t<decltype(t.id)>, std::uint16_t>) id = std::max(id, t.id);
            },
            static_cast<const swf::TagVariant&>(tag));
    return id;
}

// A test with a folder of its own, named by `prefix`, the process and the test, emptied before and removed after.
class FolderTest : public ::testing::Test {
protected:
    explicit FolderTest(std::string prefix) : prefix_(std::move(prefix)) {}

    void SetUp() override {
        dir = fs::temp_directory_path() / (prefix_ + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string file(const std::string& name, const std::string& text) {
        std::ofstream(dir / name) << text;
        return (dir / name).string();
    }

    // The built library with one change, written into the test's folder.
    std::string mutatedLibrary(const std::string& name, const std::function<void(swf::Movie&)>& change) {
        swf::Movie movie = swf::read(builtLibrary());
        change(movie);
        return writeBytes(dir / name, swf::write(movie));
    }

    fs::path dir;

private:
    std::string prefix_;
};

}  // namespace cli
