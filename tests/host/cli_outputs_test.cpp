// The program's outputs when their reader goes away: `quarnyx --headless ... --trace - | head -1`.
// The write that fails is reported once, the game plays on and stores its best, and the exit
// code says that an output was lost.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cli_support.hpp"
#include "scenario/scenario.hpp"

namespace {

namespace fs = std::filesystem;

struct Ended {
    int status = 0;
    std::string firstLine;  // what the reader took before it went away
    std::string err;
};

// Runs the program with its standard output into a pipe whose reader takes one line and closes it,
// as `head -1` does. The program starts with SIGPIPE as a shell leaves it (default, unblocked), so
// whatever it does about the signal it does itself.
Ended runIntoClosingPipe(const std::vector<std::string>& args, const fs::path& errFile) {
    Ended r;
    int fds[2];
    if (::pipe(fds) != 0) return r;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::signal(SIGPIPE, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::dup2(fds[1], STDOUT_FILENO);
        const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(err, STDERR_FILENO);
        ::close(fds[0]);
        ::close(fds[1]);
        ::close(err);
        std::vector<char*> argv{const_cast<char*>(QUARNYX_EXE)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(QUARNYX_EXE, argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    char c;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') r.firstLine += c;
    ::close(fds[0]);
    ::waitpid(pid, &r.status, 0);
    std::ifstream in(errFile);
    r.err.assign(std::istreambuf_iterator<char>(in), {});
    return r;
}

long count(const std::string& text, const std::string& what) {
    long n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

class Outputs : public cli::FolderTest {
protected:
    Outputs() : FolderTest("quarnyx-outputs-") {}
};

// A game that scores well past the stored best of 100, with the trace or the sound log read by a
// reader that leaves after the first line, by name ("-") or through a path to the pipe.
TEST_F(Outputs, AReaderThatGoesAwayLosesItsOutputButNotTheGame) {
    using namespace scenario;
    const fs::path script = dir / "play.txt";
    std::ofstream(script) << startScript() + parkBelow(6200) + sweepAndFire(6300, 20000);
    struct Case {
        const char* option;
        const char* target;
        const char* says;
    };
    auto check = [&](const Case& c) {
        SCOPED_TRACE(std::string(c.option) + " " + c.target);
        const fs::path store = dir / (std::string(c.option + 2) + (c.target[0] == '-' ? "-dash" : "-path"));
        writeHighScore(store, 100);
        const Ended r = runIntoClosingPipe({"--headless", "--library", QUARNYX_LIBRARY, "--seed", "1", "--run-ms", "20000",
                                            "--input", script.string(), "--store-dir", store.string(), c.option, c.target},
                                           dir / "stderr.txt");
        EXPECT_FALSE(r.firstLine.empty()) << "the reader got nothing";
        EXPECT_GT(storedHighScore(store).value_or(0), 100) << "the game's best was not stored";
        ASSERT_FALSE(WIFSIGNALED(r.status)) << "killed by signal " << WTERMSIG(r.status) << "; said:\n" << r.err;
        ASSERT_TRUE(WIFEXITED(r.status));
        EXPECT_EQ(WEXITSTATUS(r.status), 1) << r.err;
        EXPECT_EQ(count(r.err, "quarnyx: "), 1) << r.err;
        EXPECT_EQ(count(r.err, std::string("quarnyx: ") + c.says + "\n"), 1) << r.err;
    };
    for (const Case& c : {Case{"--trace", "-", "cannot write the trace to standard output: Broken pipe"},
                          Case{"--sound-log", "-", "cannot write the sound log to standard output: Broken pipe"},
                          Case{"--trace", "/dev/stdout", "cannot write the trace to /dev/stdout: Broken pipe"}})
        check(c);
}

}  // namespace
