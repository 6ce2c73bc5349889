// What the tests of the real program share: running it, a folder of its own for each test,
// and the built library read, changed and written back.
#pragma once

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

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
    double peakMiB = 0;  // the most resident memory of the run: the program, or the shell and all it ran
};

namespace detail {

// The words of a command that a shell would only split at spaces; empty when it needs a shell.
inline std::vector<std::string> plainWords(const std::string& command) {
    if (command.find_first_of("\\'\"`$&|;<>(){}[]*?~#=!\n\t") != std::string::npos) return {};
    std::vector<std::string> words;
    for (std::size_t at = command.find_first_not_of(' '); at != std::string::npos;) {
        const std::size_t end = command.find(' ', at);
        words.push_back(command.substr(at, end - at));
        at = command.find_first_not_of(' ', end);
    }
    return words;
}

}  // namespace detail

// Runs a command and takes all it says: the program itself when the command is plain words, else a shell.
// The peak is measured on that child alone (with what it waited for), however many runs this process makes.
inline Result run(const std::string& command) {
    Result r;
    std::vector<std::string> words = detail::plainWords(command);
    if (words.empty()) words = {"/bin/sh", "-c", command};
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    int out[2];
    if (pipe(out) != 0) return r;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    pid_t pid = -1;
    const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (failed == 0) {
        std::array<char, 4096> buf{};
        for (;;) {
            const ssize_t n = read(out[0], buf.data(), buf.size());
            if (n > 0) r.output.append(buf.data(), static_cast<std::size_t>(n));
            else if (n == 0 || errno != EINTR) break;
        }
    } else {
        r.output = "cannot run " + words.front() + "\n";
    }
    close(out[0]);
    if (failed != 0) return r;
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    return r;
}

// `env`, when given, goes in front of the program (e.g. "env -u DISPLAY ").
inline Result runQuarnyx(const std::string& args, const std::string& env = "") {
    return run(env + std::string(QUARNYX_EXE) + " " + args);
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

// Gives `sprite` the next free id and defines it in front of the class table (so after everything it may place);
// returns the id.
inline std::uint16_t defineBeforeClassTable(swf::Movie& m, swf::DefineSprite sprite) {
    sprite.id = static_cast<std::uint16_t>(largestId(m) + 1);
    const auto table = std::find_if(m.tags.begin(), m.tags.end(),
                                    [](const swf::Tag& t) { return std::holds_alternative<swf::SymbolClass>(t); });
    if (table == m.tags.end()) throw std::runtime_error("the built library has no class table");
    const auto id = sprite.id;
    m.tags.insert(table, std::move(sprite));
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
