// The local store against what a hostile or unlucky user leaves in its place: the real program,
// one scoring game each, and the best before and after.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <ostream>

#include "scenario.hpp"

namespace scenario {
namespace {

const std::string kStoreName = "quarnyxSharedObjectID.sol";

struct StoreCase {
    const char* name;
    // Prepares the store folder; returns what to put in front of the program.
    std::function<std::string(const fs::path& store, const fs::path& run)> prepare;
    const char* said;  // in the one line on standard error; empty: nothing said
    // The best after the game: the one before, the game's own, or none at all.
    enum class After { Kept, Game, None } after;
    std::function<void(const fs::path& store)> check;
};

// The lock a first program holds, taken here as that program would.
struct HeldLock {
    int fd = -1;
    ~HeldLock() {
        if (fd >= 0) ::close(fd);
    }
} heldLock;

const StoreCase kCases[] = {
    {"Corrupt",
     [](const fs::path& s, const fs::path&) {
         std::ofstream(s / kStoreName) << "this is no store";
         return std::string();
     },
     "is unreadable; kept as", StoreCase::After::Game,
     [](const fs::path& s) { EXPECT_TRUE(fs::is_regular_file(s / (kStoreName + ".corrupt"))); }},
    {"TooLarge",
     [](const fs::path& s, const fs::path&) {
         writeHighScore(s, 9000);
         fs::resize_file(s / kStoreName, 2 << 20);
         return std::string();
     },
     "is too large; kept as", StoreCase::After::Game,
     [](const fs::path& s) { EXPECT_EQ(fs::file_size(s / (kStoreName + ".corrupt")), 2u << 20); }},
    {"Folder",
     [](const fs::path& s, const fs::path&) {
         fs::create_directories(s / kStoreName / "inside");
         return std::string();
     },
     "is not a regular file", StoreCase::After::None,
     [](const fs::path& s) { EXPECT_TRUE(fs::is_directory(s / kStoreName / "inside")); }},
    {"Fifo",
     [](const fs::path& s, const fs::path&) {
         EXPECT_EQ(::mkfifo((s / kStoreName).c_str(), 0644), 0);
         return std::string();
     },
     "is not a regular file", StoreCase::After::None,
     [](const fs::path& s) { EXPECT_EQ(fs::symlink_status(s / kStoreName).type(), fs::file_type::fifo); }},
    {"LinkToADevice",
     [](const fs::path& s, const fs::path&) {
         fs::create_symlink("/dev/zero", s / kStoreName);
         return std::string();
     },
     "is not a regular file", StoreCase::After::None,
     [](const fs::path& s) { EXPECT_EQ(fs::read_symlink(s / kStoreName), "/dev/zero"); }},
    {"NoPermission",
     [](const fs::path& s, const fs::path& run) {
         writeHighScore(s, 9000);
         fs::permissions(s / kStoreName, fs::perms::none);
         if (::geteuid() != 0) return std::string();
         // Root reads anything: the program runs as an ordinary user, who may write the run's files.
         fs::permissions(run, fs::perms::all);
         return std::string("setpriv --reuid=65534 --regid=65534 --clear-groups");
     },
     "cannot be read", StoreCase::After::Kept,
     [](const fs::path& s) { EXPECT_FALSE(fs::exists(s / (kStoreName + ".corrupt"))); }},
    {"InUse",
     [](const fs::path& s, const fs::path&) {
         writeHighScore(s, 9000);
         heldLock.fd = ::open((s / (kStoreName + ".lock")).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
         EXPECT_EQ(::flock(heldLock.fd, LOCK_EX | LOCK_NB), 0);
         return std::string();
     },
     "is in use by another program", StoreCase::After::Kept, [](const fs::path&) {}},
    {"LeftoversOfAKilledWrite",
     [](const fs::path& s, const fs::path&) {
         writeHighScore(s, 100);
         for (int pid : {123, 4567, 89012}) std::ofstream(s / (kStoreName + ".tmp" + std::to_string(pid))) << "half";
         return std::string();
     },
     "", StoreCase::After::Game,
     [](const fs::path& s) {
         for (const auto& e : fs::directory_iterator(s))
             EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
     }},
};

void PrintTo(const StoreCase& c, std::ostream* os) { *os << c.name; }

class BadStore : public ::testing::TestWithParam<StoreCase> {};

TEST_P(BadStore, IsReportedOnceAndNoBestIsLost) {
    const StoreCase& c = GetParam();
    Workdir w;
    const fs::path store = w.path() / "store";
    fs::create_directories(store);
    const std::string prefix = c.prepare(store, w.path());
    std::optional<double> before;
    if (fs::is_regular_file(store / kStoreName)) {
        fs::permissions(store / kStoreName, fs::perms::owner_read, fs::perm_options::add);
        before = storedHighScore(store);
    }

    const std::string script = startScript() + parkBelow(6200) + sweepAndFire(6300, 20000);
    const Outcome r = w.run(RunSpec(20000, script).store(store).through(prefix));
    if (heldLock.fd >= 0) ::close(std::exchange(heldLock.fd, -1));
    ASSERT_EQ(r.code, 0) << r.err;
    if (*c.said) {
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(r.err.rfind("quarnyx: the local store ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    } else {
        EXPECT_EQ(r.err, "");
    }
    // The game is the same whatever the store: it scores, and writes only where it may.
    const double game = 100.0 * static_cast<double>(r.soundsOf("SoundExplosion").size());
    ASSERT_GT(game, 0);
    ASSERT_LT(game, 9000);
    fs::permissions(store, fs::perms::owner_all, fs::perm_options::add);
    if (fs::is_regular_file(store / kStoreName))
        fs::permissions(store / kStoreName, fs::perms::owner_read, fs::perm_options::add);
    switch (c.after) {
        case StoreCase::After::Kept: EXPECT_EQ(storedHighScore(store), before); break;
        case StoreCase::After::Game: EXPECT_EQ(storedHighScore(store), game); break;
        case StoreCase::After::None: EXPECT_FALSE(fs::is_regular_file(store / kStoreName)); break;
    }
    c.check(store);
}

INSTANTIATE_TEST_SUITE_P(Stores, BadStore, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace scenario
