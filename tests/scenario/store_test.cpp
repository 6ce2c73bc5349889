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
#include <iterator>
#include <map>
#include <ostream>
#include <vector>

#include "runtime/sol.hpp"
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

// The lock a first program holds, taken here as that program would, on a lock file or a folder.
struct HeldLock {
    int fd = -1;
    ~HeldLock() {
        if (fd >= 0) ::close(fd);
    }
} heldLock;
void hold(const fs::path& lock) {
    heldLock.fd = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC);
    if (heldLock.fd < 0) heldLock.fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    EXPECT_EQ(::flock(heldLock.fd, LOCK_EX | LOCK_NB), 0);
}

// Root passes permission bits: the program runs as an ordinary user, who may write the run's files.
std::string asOrdinaryUser(const fs::path& run) {
    if (::geteuid() != 0) return std::string();
    fs::permissions(run, fs::perms::all);
    return "setpriv --reuid=65534 --regid=65534 --clear-groups";
}

// A store with a low best, in a folder anyone may write, beside a lock file that no one may write
// (as one left by a run as root, for a program run by an ordinary user).
std::string besideAReadOnlyLock(const fs::path& s, const fs::path& run) {
    writeHighScore(s, 100);
    fs::permissions(s, fs::perms::all);
    std::ofstream(s / (kStoreName + ".lock")) << "";
    fs::permissions(s / (kStoreName + ".lock"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    return asOrdinaryUser(run);
}
std::string besideALockFolder(const fs::path& s) {
    writeHighScore(s, 100);
    fs::create_directory(s / (kStoreName + ".lock"));
    return std::string();
}

// A store written by another program `under` bytes under the 1 MiB cap: `values`, and notes to fill it.
runtime::sol::Bytes nearTheCap(std::size_t under, std::map<std::string, flash::Value> values = {}) {
    values["notes"] = std::string(0x10000, 'n');
    const auto frame = runtime::sol::encode("quarnyxSharedObjectID", values).size() - 0x10000;
    values["notes"] = std::string((1 << 20) - under - frame, 'n');
    return runtime::sol::encode("quarnyxSharedObjectID", values);
}
std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
void writeFile(const fs::path& file, const runtime::sol::Bytes& bytes) {
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
// Prepares a store of these bytes; checks that a copy of them is kept aside as the first damaged one.
std::string prepared(const fs::path& s, const runtime::sol::Bytes& bytes) {
    writeFile(s / kStoreName, bytes);
    return std::string();
}
void keptAside(const fs::path& s, const runtime::sol::Bytes& bytes) {
    EXPECT_TRUE(readFile(s / (kStoreName + ".corrupt")) == std::string(bytes.begin(), bytes.end()));
}

// A name and its AMF0 value as raw bytes.
runtime::sol::Bytes entry(const std::string& name, const runtime::sol::Bytes& value) {
    runtime::sol::Bytes out;
    runtime::sol::writeAmf0(out, flash::Value(name));
    out.erase(out.begin());  // a name is a string without its marker
    out.insert(out.end(), value.begin(), value.end());
    return out;
}
runtime::sol::Bytes best(double score) {
    runtime::sol::Bytes value;
    runtime::sol::writeAmf0(value, flash::Value(score));
    return entry("highScore", value);
}
// A name whose value has a marker no store has.
const runtime::sol::Bytes kDamaged = entry("odd", {0x42});
// A store of raw entries, in the order given.
runtime::sol::Bytes storeOf(const std::vector<runtime::sol::Bytes>& entries) {
    auto bytes = runtime::sol::encode("quarnyxSharedObjectID", {});
    for (const auto& e : entries) {
        bytes.insert(bytes.end(), e.begin(), e.end());
        bytes.push_back(0x00);
    }
    const std::size_t body = bytes.size() - 6;
    for (int i = 0; i < 4; ++i) bytes[2 + i] = static_cast<std::uint8_t>(body >> (24 - 8 * i));
    return bytes;
}
// A best of `score` beside `other`, in the order the game writes.
runtime::sol::Bytes highScoreBeside(const runtime::sol::Bytes& other, double score = 100) {
    return storeOf({best(score), other});
}
// "nulls": a strict array of n nulls, a byte each.
runtime::sol::Bytes nulls(std::uint32_t n) {
    runtime::sol::Bytes value{0x0A, static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16),
                              static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)};
    value.resize(value.size() + n, 0x05);
    return entry("nulls", value);
}
// A million nulls beside a best: the whole store is under 1 MiB.
runtime::sol::Bytes millionNulls(double score = 100) { return highScoreBeside(nulls(1'000'000), score); }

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
     "is too large; kept as", StoreCase::After::Kept,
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
         return asOrdinaryUser(run);
     },
     "cannot be read", StoreCase::After::Kept,
     [](const fs::path& s) { EXPECT_FALSE(fs::exists(s / (kStoreName + ".corrupt"))); }},
    {"InUse",
     [](const fs::path& s, const fs::path&) {
         writeHighScore(s, 9000);
         hold(s / (kStoreName + ".lock"));
         return std::string();
     },
     "is in use by another program", StoreCase::After::Kept, [](const fs::path&) {}},
    // Whatever is in the lock file's place, a second program never writes over the first.
    {"ReadOnlyLockFileHeld",
     [](const fs::path& s, const fs::path& run) {
         const std::string prefix = besideAReadOnlyLock(s, run);
         hold(s / (kStoreName + ".lock"));
         return prefix;
     },
     "is in use by another program", StoreCase::After::Kept, [](const fs::path&) {}},
    {"ReadOnlyLockFileFree", besideAReadOnlyLock, "", StoreCase::After::Game, [](const fs::path&) {}},
    {"FolderAsTheLockFileHeld",
     [](const fs::path& s, const fs::path&) {
         const std::string prefix = besideALockFolder(s);
         hold(s / (kStoreName + ".lock"));
         return prefix;
     },
     "is in use by another program", StoreCase::After::Kept,
     [](const fs::path& s) { EXPECT_TRUE(fs::is_directory(s / (kStoreName + ".lock"))); }},
    {"FolderAsTheLockFileFree", [](const fs::path& s, const fs::path&) { return besideALockFolder(s); }, "",
     StoreCase::After::Game, [](const fs::path& s) { EXPECT_TRUE(fs::is_directory(s / (kStoreName + ".lock"))); }},
    {"DanglingLinkAsTheLockFile",
     [](const fs::path& s, const fs::path&) {
         writeHighScore(s, 100);
         fs::create_symlink(s / "nowhere", s / (kStoreName + ".lock"));
         return std::string();
     },
     "was not saved: no lock can be had", StoreCase::After::Kept,
     [](const fs::path& s) { EXPECT_FALSE(fs::exists(s / "nowhere")); }},
    {"StoreFolderNotWritable",
     [](const fs::path& s, const fs::path& run) {
         writeHighScore(s, 100);
         fs::permissions(s, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
         return asOrdinaryUser(run);
     },
     "was not saved: no lock can be had", StoreCase::After::Kept, [](const fs::path&) {}},
    {"AMillionNulls",
     [](const fs::path& s, const fs::path&) {
         writeFile(s / kStoreName, millionNulls());
         return std::string();
     },
     "holds more than the 262144 values a store may hold; kept as", StoreCase::After::Game,
     [](const fs::path& s) {
         const auto bytes = millionNulls();
         EXPECT_TRUE(readFile(s / (kStoreName + ".corrupt")) == std::string(bytes.begin(), bytes.end()));
     }},
    // Set aside, a store gives the new one the best that can still be read of it.
    {"PastTheValueBudgetAfterTheBest",
     [](const fs::path& s, const fs::path&) { return prepared(s, millionNulls(9000)); },
     "holds more than the 262144 values a store may hold; kept as", StoreCase::After::Kept,
     [](const fs::path& s) { keptAside(s, millionNulls(9000)); }},
    {"DamagedAfterTheBest",
     [](const fs::path& s, const fs::path&) { return prepared(s, storeOf({best(9000), kDamaged})); },
     "is unreadable; kept as", StoreCase::After::Kept,
     [](const fs::path& s) { keptAside(s, storeOf({best(9000), kDamaged})); }},
    {"DamagedBeforeTheBest",
     [](const fs::path& s, const fs::path&) { return prepared(s, storeOf({kDamaged, best(9000)})); },
     "is unreadable; kept as", StoreCase::After::Game,
     [](const fs::path& s) { keptAside(s, storeOf({kDamaged, best(9000)})); }},
    // A store too full to take the game's best beside what it holds is set aside for it.
    {"AtTheValueBudget",
     [](const fs::path& s, const fs::path&) { return prepared(s, storeOf({nulls(runtime::sol::kMaxValues - 1)})); },
     "has no room for this program's values beside what it holds (it would hold more than the 262144 values a "
     "store may hold); kept as",
     StoreCase::After::Game, [](const fs::path& s) { keptAside(s, storeOf({nulls(runtime::sol::kMaxValues - 1)})); }},
    {"WouldOutgrowTheCap", [](const fs::path& s, const fs::path&) { return prepared(s, nearTheCap(1)); },
     "has no room for this program's values beside what it holds (it would take 1048596 bytes, more than the "
     "1048576 a store may hold); kept as",
     StoreCase::After::Game, [](const fs::path& s) { keptAside(s, nearTheCap(1)); }},
    // A best of 1 stored as a string: the game's number takes five bytes more.
    {"AStringBestNearTheCap",
     [](const fs::path& s, const fs::path&) { return prepared(s, nearTheCap(4, {{"highScore", "1"}})); },
     "has no room for this program's values beside what it holds (it would take 1048577 bytes, more than the "
     "1048576 a store may hold); kept as",
     StoreCase::After::Game, [](const fs::path& s) { keptAside(s, nearTheCap(4, {{"highScore", "1"}})); }},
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

// The kept copy of a damaged store is never replaced by the next one, and each message names the
// file that holds what it found.
TEST(DamagedStores, TwoInARowAreBothKeptAndNamed) {
    Workdir w;
    const fs::path store = w.path() / "store";
    fs::create_directories(store);
    std::vector<fs::path> kept;
    for (const std::string damage : {"first damage", "second damage"}) {
        std::ofstream(store / kStoreName) << damage;
        const Outcome r = w.run(RunSpec(1000).store(store).named(damage.substr(0, damage.find(' '))));
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        const std::string said = "is unreadable; kept as \"";
        const auto at = r.err.find(said);
        ASSERT_NE(at, std::string::npos) << r.err;
        kept.emplace_back(r.err.substr(at + said.size(), r.err.find('"', at + said.size()) - at - said.size()));
        EXPECT_EQ(readFile(kept.back()), damage) << r.err;
    }
    EXPECT_NE(kept[0], kept[1]);
    EXPECT_EQ(readFile(kept[0]), "first damage");
}

// A store that opens is written back in the form it was read in: a strict array of nulls beside
// the best stays one and the store stays within the cap, so that the next start finds the best.
TEST(StoreWithAStrictArray, IsWrittenBackAsOneAndTheBestIsFoundNextTime) {
    Workdir w;
    const fs::path store = w.path() / "store";
    fs::create_directories(store);
    // A best of 100, then "nulls": a strict array of 150,000 nulls, a byte each.
    auto bytes = runtime::sol::encode("quarnyxSharedObjectID", {{"highScore", 100.0}});
    const runtime::sol::Bytes entry{0x00, 0x05, 'n', 'u', 'l', 'l', 's', 0x0A, 0x00, 0x02, 0x49, 0xF0};  // 150000
    bytes.insert(bytes.end(), entry.begin(), entry.end());
    bytes.insert(bytes.end(), 150000, 0x05);
    bytes.push_back(0x00);
    const std::size_t body = bytes.size() - 6;
    for (int i = 0; i < 4; ++i) bytes[2 + i] = static_cast<std::uint8_t>(body >> (24 - 8 * i));
    writeFile(store / kStoreName, bytes);

    const Outcome game = w.run(RunSpec(20000, startScript() + parkBelow(6200) + sweepAndFire(6300, 20000)).store(store));
    ASSERT_EQ(game.code, 0) << game.err;
    EXPECT_EQ(game.err, "");
    const double best = 100.0 * static_cast<double>(game.soundsOf("SoundExplosion").size());
    ASSERT_GT(best, 100);
    EXPECT_EQ(fs::file_size(store / kStoreName), bytes.size());

    const Outcome next = w.run(RunSpec(1000).store(store).named("next"));
    ASSERT_EQ(next.code, 0) << next.err;
    EXPECT_EQ(next.err, "");
    EXPECT_EQ(storedHighScore(store), best);
}

// A date beside the best keeps its marker, its milliseconds and its time-zone field through a game
// that writes a new best.
TEST(StoreWithADate, KeepsItByteForByte) {
    Workdir w;
    const fs::path store = w.path() / "store";
    fs::create_directories(store);
    // "when": 1781234567890.25 ms, time zone 0xFF88.
    const runtime::sol::Bytes when{0x00, 0x04, 'w',  'h',  'e',  'n',  0x0B, 0x42,
                                   0x79, 0xEB, 0x9D, 0xA8, 0xAD, 0x24, 0x00, 0xFF, 0x88};
    writeFile(store / kStoreName, highScoreBeside(when));

    const Outcome r = w.run(RunSpec(20000, startScript() + parkBelow(6200) + sweepAndFire(6300, 20000)).store(store));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const double best = 100.0 * static_cast<double>(r.soundsOf("SoundExplosion").size());
    ASSERT_GT(best, 100);
    EXPECT_EQ(storedHighScore(store), best);
    const std::string bytes = readFile(store / kStoreName);
    EXPECT_NE(bytes.find(std::string(when.begin(), when.end()) + '\0'), std::string::npos);
}

// A million nulls fill under 1 MiB of store; parsed whole they would take over 100 MB at every
// start. The store's values have a budget, so the program starting on it costs a few tens of MB
// more than on a store of one best (about 30 MB, 55 under the sanitizers).
TEST(StoreOfAMillionNulls, CostsABoundedSumAtStart) {
    Workdir w;
    const fs::path plain = w.path() / "plain", nulls = w.path() / "nulls";
    writeHighScore(plain, 100);
    fs::create_directories(nulls);
    writeFile(nulls / kStoreName, millionNulls());

    const Outcome first = w.run(RunSpec(1000).store(plain).named("plain"));
    ASSERT_EQ(first.code, 0) << first.err;
    const long base = first.peakKiB;
    const Outcome r = w.run(RunSpec(1000).store(nulls).named("nulls"));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("holds more than the 262144 values"), std::string::npos) << r.err;
    const long peak = r.peakKiB;
    EXPECT_LT(peak - base, 80 * 1024) << "a store of one best: " << base << " KiB, of a million nulls: " << peak << " KiB";
}

}  // namespace
}  // namespace scenario
