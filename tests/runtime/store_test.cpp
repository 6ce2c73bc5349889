/*
 * Tests the disk-backed SharedObject store. Each test points a Player's storeDir at a per-test
 * temporary folder, writes or damages .sol files with hand-built AMF0 bytes, opens the store
 * through SharedObject::getLocal, and checks the values read, the files left on disk and the
 * warnings a WarningLog captured. FailingCalls swaps the store's system calls for the lifetime of
 * a scope, and AsOrdinaryUser drops root's filesystem rights for a scope. The cases cover locking
 * between programs, damaged, oversized or non-regular files set aside or left alone, failed syncs
 * and renames, and the byte cap and value budget on both reading and writing.
 */
#include <gtest/gtest.h>

#include <sys/file.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <vector>

#include "flash/flash.hpp"
#include "runtime/player.hpp"
#include "runtime/sol.hpp"
#include "runtime/warnings.hpp"

using namespace flash;
using flash::net::SharedObject;
namespace fs = std::filesystem;

namespace {

using runtime::sol::Bytes;

// Reads the whole file as bytes. A file that cannot be opened yields an empty string.
std::string readText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
void writeBytes(const fs::path& file, const Bytes& bytes) {
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
Bytes readBytes(const fs::path& file) {
    const std::string text = readText(file);
    return Bytes(text.begin(), text.end());
}

// AMF0 pieces, big-endian, for files the game itself would never write.
void put(Bytes& out, std::uint64_t v, int n) {
    // Appends the low n bytes of v, most significant first. For example, put(out, 0x0102, 2)
    // appends 0x01 and then 0x02.
    for (int s = 8 * (n - 1); s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
}
// A two-byte length followed by the name's bytes.
void putName(Bytes& out, const std::string& name) {
    put(out, name.size(), 2);
    out.insert(out.end(), name.begin(), name.end());
}
// A marker byte, then the double's bits in big-endian order: 9 bytes. memcpy reads the bits
// without breaking type aliasing rules.
Bytes number(double d) {
    std::uint64_t bits;
    std::memcpy(&bits, &d, 8);
    Bytes out{0x00};
    put(out, bits, 8);
    return out;
}
// Reuses number's 9 bytes with a different marker, then appends a two-byte zone, giving 11 bytes.
Bytes date(double ms, std::uint16_t zone) {
    Bytes out = number(ms);
    out[0] = 0x0B;
    put(out, zone, 2);
    return out;
}
// A marker, a four-byte count, then the items back to back.
Bytes strictArray(const std::vector<Bytes>& items) {
    Bytes out{0x0A};
    put(out, items.size(), 4);
    for (const auto& item : items) out.insert(out.end(), item.begin(), item.end());
    return out;
}
// A store file named "s" of raw values, in the order given.
Bytes storeOf(const std::vector<std::pair<std::string, Bytes>>& entries) {
    // A fixed header, the name "s", and four zero bytes. Each entry then adds its name, its value
    // and a trailing 0x00.
    Bytes body{'T', 'C', 'S', 'O', 0x00, 0x04, 0x00, 0x00, 0x00, 0x00};
    putName(body, "s");
    put(body, 0, 4);
    for (const auto& [key, value] : entries) {
        putName(body, key);
        body.insert(body.end(), value.begin(), value.end());
        body.push_back(0x00);
    }
    // Two leading bytes and the body's length in four bytes come before the body, so the file is
    // body.size() + 6 bytes.
    Bytes out{0x00, 0xBF};
    put(out, body.size(), 4);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// A strict array of n nulls, a byte each.
Bytes nulls(std::size_t n) {
    // nulls(n) takes n + 5 bytes, so a million nulls fit in 1,000,005 bytes, under the 1 MiB byte
    // cap.
    Bytes out{0x0A};
    put(out, n, 4);
    out.insert(out.end(), n, 0x05);
    return out;
}
Bytes text(const std::string& s) {
    Bytes out{0x02};
    putName(out, s);
    return out;
}
// A long string: a 32-bit length, so that it may pass the store's size cap.
Bytes longText(std::size_t n) {
    // longText(n) takes exactly 5 + n bytes, which lets filled() below hit a chosen file size to
    // the byte.
    Bytes out{0x0C};
    put(out, n, 4);
    out.insert(out.end(), n, 'n');
    return out;
}

// Calls that fail as a network folder's locks or a faulty disk's syncs do, for as long as this lives.
struct FailingCalls {
    // Installs the given calls and restores the previous ones on destruction, so a failing call
    // cannot outlive its test.
    explicit FailingCalls(SharedObject::SystemCalls calls) : previous(SharedObject::replaceSystemCalls(calls)) {}
    ~FailingCalls() { SharedObject::replaceSystemCalls(previous); }
    SharedObject::SystemCalls previous;
};

class Store : public ::testing::Test {
protected:
    // The process id and test name keep concurrent runs, and the tests of one run, out of each
    // other's folders.
    fs::path dir = fs::temp_directory_path() / ("quarnyx-store-" + std::to_string(::getpid()) + "-" +
                                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    runtime::PlayerConfig cfg() const {
        runtime::PlayerConfig c;
        // The store folder does not exist yet, so the store has to create it.
        c.storeDir = dir / "nested";
        return c;
    }
    void TearDown() override {
        std::error_code ec;
        // Rights are given back before removal, since a test may change them, and errors are
        // ignored because the folder may already be gone.
        fs::permissions(dir, fs::perms::owner_all, ec);
        fs::remove_all(dir, ec);
    }
};

// flush(0) writes at once. Within a player, getLocal returns one object per name, and a later
// player reads 100 back as a number.
TEST_F(Store, AValueWrittenByOnePlayerIsReadByTheNext) {
    {
        runtime::Player p(cfg());
        auto so = SharedObject::getLocal("quarnyxSharedObjectID");
        EXPECT_TRUE(so->data()->getProperty("highScore").isUndefined());
        so->data()->setProperty("highScore", 100u);
        EXPECT_EQ(so->flush(0), "flushed");
        EXPECT_EQ(SharedObject::getLocal("quarnyxSharedObjectID"), so);  // one object per name
    }
    EXPECT_TRUE(fs::exists(dir / "nested" / "quarnyxSharedObjectID.sol"));
    runtime::Player p(cfg());
    auto v = SharedObject::getLocal("quarnyxSharedObjectID")->data()->getProperty("highScore");
    ASSERT_TRUE(v.isNumber());
    EXPECT_EQ(v.toUint32(), 100u);
}

// With no storeDir, clearing the player's objects makes getLocal rebuild from the flushed copy,
// which holds "v" rather than "changed". A new player starts empty.
TEST_F(Store, WithoutAFolderTheStoreIsInMemoryPerPlayer) {
    {
        runtime::Player p;
        auto so = SharedObject::getLocal("s");
        so->data()->setProperty("k", "v");
        so->flush();
        so->data()->setProperty("k", "changed");
        p.sharedObjects().clear();
        EXPECT_EQ(SharedObject::getLocal("s")->data()->getProperty("k").toString(), "v");
    }
    runtime::Player p;
    EXPECT_TRUE(SharedObject::getLocal("s")->data()->getProperty("k").isUndefined());
}

TEST_F(Store, BadNamesAreRefused) {
    runtime::Player p(cfg());
    for (const char* bad : {"", "../x", "a/b", "a\\b", ".."}) EXPECT_THROW(SharedObject::getLocal(bad), ArgumentError) << bad;
}

// The unreadable file is renamed to .sol.corrupt rather than deleted, the store opens empty, and
// one warning names the file.
TEST_F(Store, ACorruptFileIsKeptAsideAndTheStoreOpensEmpty) {
    fs::create_directories(dir / "nested");
    std::ofstream(dir / "nested" / "s.sol") << "not a store";
    runtime::Player p(cfg());
    runtime::WarningLog warnings;
    auto so = SharedObject::getLocal("s");
    ASSERT_EQ(warnings.lines().size(), 1u);
    EXPECT_NE(warnings.lines()[0].find("s.sol"), std::string::npos);
    EXPECT_FALSE(so->data()->hasProperty("highScore"));
    EXPECT_TRUE(fs::exists(dir / "nested" / "s.sol.corrupt"));
    EXPECT_FALSE(fs::exists(dir / "nested" / "s.sol"));
}

// The folder cannot be created, so flush throws after one "not saved" warning. The value stays in
// memory.
TEST_F(Store, AnUnwritableFolderIsReportedAndTheProgramGoesOn) {
    // A plain file where the folder should be: no one, not even root, can write below it.
    fs::create_directories(dir);
    std::ofstream(dir / "blocker") << "x";
    runtime::PlayerConfig c;
    c.storeDir = dir / "blocker" / "store";
    runtime::Player p(c);
    auto so = SharedObject::getLocal("s");
    so->data()->setProperty("highScore", 200);
    runtime::WarningLog warnings;
    EXPECT_THROW(so->flush(0), Error);
    ASSERT_EQ(warnings.lines().size(), 1u);
    EXPECT_NE(warnings.lines()[0].find("not saved"), std::string::npos);
    EXPECT_EQ(so->data()->getProperty("highScore").toNumber(), 200);
}

// Something other than a store file where the store should be: reported, left alone, the game
// starts empty and saves nothing; nothing waits on a FIFO and nothing unbounded is read.
TEST_F(Store, OnlyARegularFileOfSaneSizeIsRead) {
    // said is the fragment of the single warning. setAside marks the cases where the file is moved
    // to .corrupt and the store can then be written.
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        const char* said;
        bool setAside;
    };
    // "huge" is one byte past the 1 MiB cap. Symlinks count by what they are, so the links to a
    // device and to a folder are refused too.
    const Case cases[] = {
        {"folder", [](const fs::path& f) { fs::create_directories(f / "inside"); }, "not a regular file", false},
        {"fifo", [](const fs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0644), 0); }, "not a regular file", false},
        {"device link", [](const fs::path& f) { fs::create_symlink("/dev/zero", f); }, "not a regular file", false},
        {"folder link", [](const fs::path& f) { fs::create_symlink(f.parent_path(), f); }, "not a regular file", false},
        {"huge", [](const fs::path& f) { fs::resize_file((std::ofstream(f) << "x", f), (1 << 20) + 1); }, "too large", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir);
        const fs::path file = dir / "nested" / "s.sol";
        fs::create_directories(file.parent_path());
        c.make(file);
        // The file type is recorded before the store opens, so the check below can show the store
        // changed nothing.
        const auto type = fs::symlink_status(file).type();
        runtime::Player p(cfg());
        runtime::WarningLog warnings;
        auto so = SharedObject::getLocal("s");
        ASSERT_EQ(warnings.lines().size(), 1u);
        EXPECT_NE(warnings.lines()[0].find(c.said), std::string::npos) << warnings.lines()[0];
        EXPECT_TRUE(so->data()->getProperty("highScore").isUndefined());
        so->data()->setProperty("highScore", 5);
        if (c.setAside) {
            EXPECT_TRUE(fs::exists(dir / "nested" / "s.sol.corrupt"));
            EXPECT_EQ(so->flush(0), "flushed");
        } else {
            EXPECT_THROW(so->flush(0), Error);
            so->clear();
            EXPECT_EQ(fs::symlink_status(file).type(), type);  // left as it was
        }
        // The later flushes added no warnings.
        EXPECT_EQ(warnings.lines().size(), 1u);  // reported once, when the store opened
    }
}

// The first player holds the store. A second one reads the best and shows it, warns once that the
// store is in use, and cannot flush.
TEST_F(Store, ASecondPlayerOnTheSameStorePlaysWithoutWriting) {
    runtime::Player first(cfg());
    auto held = SharedObject::getLocal("s");
    held->data()->setProperty("highScore", 9000);
    held->flush(0);
    {
        runtime::Player second(cfg());
        runtime::WarningLog warnings;
        auto so = SharedObject::getLocal("s");
        ASSERT_EQ(warnings.lines().size(), 1u);
        EXPECT_NE(warnings.lines()[0].find("in use"), std::string::npos) << warnings.lines()[0];
        EXPECT_EQ(so->data()->getProperty("highScore").toNumber(), 9000);  // the best is shown
        so->data()->setProperty("highScore", 300);
        EXPECT_THROW(so->flush(0), Error);
        so->clear();
    }
    // Makes first the current player for the calls below. It can still flush because it still
    // holds the store.
    runtime::Player::Scope scope(first);
    held->data()->setProperty("highScore", 9100);
    EXPECT_EQ(held->flush(0), "flushed");  // the first still holds the store
    // Both the player's entry and held are dropped so nothing of first's stays open under this
    // name.
    first.sharedObjects().clear();
    held.reset();
    runtime::Player third(cfg());
    EXPECT_EQ(SharedObject::getLocal("s")->data()->getProperty("highScore").toNumber(), 9100);
}

TEST_F(Store, LeftoversOfAKilledWriteAreClearedWhenTheStoreOpens) {
    const fs::path d = dir / "nested";
    fs::create_directories(d);
    {
        runtime::Player p(cfg());
        auto so = SharedObject::getLocal("s");
        so->data()->setProperty("highScore", 700);
        so->flush(0);
    }
    // Only files named after this store with a .tmp suffix are leftovers. Another store's .tmp
    // file and unrelated files are kept.
    for (const char* left : {"s.sol.tmp123", "s.sol.tmp99999"}) std::ofstream(d / left) << "half";
    for (const char* other : {"t.sol.tmp123", "notes.txt"}) std::ofstream(d / other) << "keep";
    runtime::Player p(cfg());
    EXPECT_EQ(SharedObject::getLocal("s")->data()->getProperty("highScore").toNumber(), 700);
    EXPECT_FALSE(fs::exists(d / "s.sol.tmp123"));
    EXPECT_FALSE(fs::exists(d / "s.sol.tmp99999"));
    EXPECT_TRUE(fs::exists(d / "t.sol.tmp123"));
    EXPECT_TRUE(fs::exists(d / "notes.txt"));
}

// Root passes permission bits: while this lives, files are opened as an ordinary user.
struct AsOrdinaryUser {
    // Only root changes its filesystem uid, to an unprivileged one, and it restores 0 on
    // destruction. For others the guard does nothing.
    AsOrdinaryUser() : root(::geteuid() == 0) {
        if (root) ::setfsuid(65534);
    }
    ~AsOrdinaryUser() {
        if (root) ::setfsuid(0);
    }
    bool root;
};

// With every permission bit cleared, the ordinary user cannot read the file, so one warning says
// so. Even later, as root, flush refuses, the file keeps its size, and nothing is set aside.
TEST_F(Store, AFileThatCannotBeReadIsNeverWrittenOver) {
    {
        runtime::Player p(cfg());
        auto so = SharedObject::getLocal("s");
        so->data()->setProperty("highScore", 9000);
        so->flush(0);
    }
    const fs::path file = dir / "nested" / "s.sol";
    const auto before = fs::file_size(file);
    fs::permissions(file, fs::perms::none);
    runtime::Player p(cfg());
    runtime::WarningLog warnings;
    Ref<SharedObject> so;
    {
        AsOrdinaryUser user;
        so = SharedObject::getLocal("s");
    }
    ASSERT_EQ(warnings.lines().size(), 1u);
    EXPECT_NE(warnings.lines()[0].find("cannot be read"), std::string::npos) << warnings.lines()[0];
    so->data()->setProperty("highScore", 3300);
    EXPECT_THROW(so->flush(0), Error);  // even with the rights to write
    so->clear();
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::file_size(file), before);
    EXPECT_FALSE(fs::exists(dir / "nested" / "s.sol.corrupt"));
}

// Whatever is in the lock file's place, one program at a time writes the store; one that can take
// no lock at all writes nothing and says why, once, when it first would.
TEST_F(Store, OneProgramAtATimeWritesWhateverIsInTheLockFilesPlace) {
    // calls defaults to the real fsync and flock. An empty said means the program on its own is
    // expected to write.
    struct Case {
        const char* name;
        std::function<void(const fs::path& lock)> make;
        const char* said;  // by a program on its own when it writes, after "no lock"; empty: it writes
        SharedObject::SystemCalls calls{::fsync, ::flock};
    };
    const Case cases[] = {
        {"none yet", [](const fs::path&) {}, ""},
        // Left by a run as root: an ordinary user may only read it.
        {"not writable",
         [](const fs::path& l) {
             std::ofstream(l) << "";
             fs::permissions(l, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
         },
         ""},
        {"folder", [](const fs::path& l) { fs::create_directory(l); }, ""},
        {"dangling link", [](const fs::path& l) { fs::create_symlink(l.parent_path() / "nowhere", l); }, "is a symbolic link"},
        {"link to a file",
         [](const fs::path& l) {
             std::ofstream(l.parent_path() / "elsewhere") << "";
             fs::create_symlink(l.parent_path() / "elsewhere", l);
         },
         "is a symbolic link"},
        {"folder without locks (ENOLCK)", [](const fs::path&) {}, "No locks available",
         {::fsync, [](int, int) {
              errno = ENOLCK;
              return -1;
          }}},
    };
    const fs::path d = dir / "nested", file = d / "s.sol";
    // Decodes the file as it stands and returns its highScore.
    auto best = [&] { return runtime::sol::decode(readBytes(file))->values["highScore"]; };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir);
        fs::create_directories(d);
        fs::permissions(d, fs::perms::all);  // an ordinary user may write here
        // Each case starts from a store whose best is 100.
        writeBytes(file, runtime::sol::encode("s", {{"highScore", 100.0}}));
        c.make(d / "s.sol.lock");
        FailingCalls calls(c.calls);
        // The store is opened as an ordinary user, so root cannot get past a lock file left
        // read-only.
        auto open = [] {
            AsOrdinaryUser user;
            return SharedObject::getLocal("s");
        };
        {
            runtime::Player alone(cfg());
            runtime::WarningLog warnings;
            auto so = open();
            so->data()->setProperty("highScore", 300);
            // No lock: nothing is said at open. The first flush throws and warns once, naming both
            // the missing lock and the cause. A second flush throws silently, and the file keeps
            // 100.
            if (*c.said) {
                EXPECT_EQ(warnings.lines().size(), 0u);
                EXPECT_THROW(so->flush(0), Error);
                ASSERT_EQ(warnings.lines().size(), 1u);
                EXPECT_NE(warnings.lines()[0].find("was not saved: no lock can be had"), std::string::npos)
                    << warnings.lines()[0];
                EXPECT_NE(warnings.lines()[0].find(c.said), std::string::npos) << warnings.lines()[0];
                EXPECT_THROW(so->flush(0), Error);
                so->clear();
                EXPECT_EQ(warnings.lines().size(), 1u);
                EXPECT_EQ(best(), Value(100.0));
                EXPECT_FALSE(fs::exists(d / "nowhere"));  // no link is followed
                continue;
            }
            // With a lock, the program on its own warns of nothing and writes 300.
            EXPECT_EQ(warnings.lines(), std::vector<std::string>());
            EXPECT_EQ(so->flush(0), "flushed");
        }
        // Beside a first program that holds it, a second one plays without writing.
        runtime::Player first(cfg());
        auto held = open();
        {
            runtime::Player second(cfg());
            runtime::WarningLog warnings;
            auto so = open();
            ASSERT_EQ(warnings.lines().size(), 1u);
            EXPECT_NE(warnings.lines()[0].find("is in use by another program"), std::string::npos) << warnings.lines()[0];
            so->data()->setProperty("highScore", 200);
            EXPECT_THROW(so->flush(0), Error);
            so->clear();
        }
        EXPECT_EQ(best(), Value(300.0));
        runtime::Player::Scope scope(first);
        held->data()->setProperty("highScore", 400);
        EXPECT_EQ(held->flush(0), "flushed");
        EXPECT_EQ(best(), Value(400.0));
    }
}

// Counts this process's open descriptors. The iterator's own descriptor is counted each time, so
// two counts compare fairly.
int openFiles() {
    return static_cast<int>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

// Every fsync fails with EIO. Five flushes each throw, but the warning is given once. No
// descriptor or .tmp file is left behind, and the store keeps its bytes from before.
TEST_F(Store, AFailedSyncIsReportedOnceAndClosesItsFile) {
    runtime::Player p(cfg());
    auto so = SharedObject::getLocal("s");
    so->data()->setProperty("highScore", 100);
    so->flush(0);
    const auto before = readBytes(dir / "nested" / "s.sol");
    FailingCalls calls({[](int) {
                            errno = EIO;
                            return -1;
                        },
                        ::flock});
    runtime::WarningLog warnings;
    const int open = openFiles();
    for (int i = 1; i <= 5; ++i) {
        so->data()->setProperty("highScore", 100 + i);
        EXPECT_THROW(so->flush(0), Error);
    }
    EXPECT_EQ(openFiles(), open);
    ASSERT_EQ(warnings.lines().size(), 1u);
    EXPECT_NE(warnings.lines()[0].find("cannot sync"), std::string::npos) << warnings.lines()[0];
    EXPECT_NE(warnings.lines()[0].find("Input/output error"), std::string::npos) << warnings.lines()[0];
    EXPECT_EQ(readBytes(dir / "nested" / "s.sol"), before);
    for (const auto& e : fs::directory_iterator(dir / "nested"))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

// Each of three damaged stores is set aside under a name not used before. The name is parsed from
// the warning.
TEST_F(Store, EveryDamagedStoreIsKeptUnderANameOfItsOwn) {
    const fs::path d = dir / "nested";
    fs::create_directories(d);
    std::map<std::string, std::string> kept;  // file, what it held
    for (int i = 1; i <= 3; ++i) {
        const std::string damage = "damaged store " + std::to_string(i);
        std::ofstream(d / "s.sol") << damage;
        runtime::Player p(cfg());
        runtime::WarningLog warnings;
        SharedObject::getLocal("s");
        ASSERT_EQ(warnings.lines().size(), 1u);
        const std::string line = warnings.lines()[0];
        const auto at = line.find("kept as \"");
        ASSERT_NE(at, std::string::npos) << line;
        // at + 9 skips the nine characters of `kept as "`, and the name runs to the next quote.
        const std::string name = line.substr(at + 9, line.find('"', at + 9) - at - 9);
        EXPECT_EQ(readText(name), damage) << line;  // the message names the file that holds it
        EXPECT_TRUE(kept.emplace(name, damage).second) << line;
    }
    // After all three runs, each kept copy still holds its own damage, so none was written over.
    for (const auto& [name, damage] : kept) EXPECT_EQ(readText(name), damage) << name;
}

TEST_F(Store, AWriteThatWouldPassTheSizeCapIsRefusedAndTheFileKept) {
    // A store of a best, to which this program adds a value that alone takes more than the cap.
    constexpr std::size_t kCap = 1 << 20;
    const auto bytes = storeOf({{"highScore", number(100)}});
    const fs::path file = dir / "nested" / "s.sol";
    fs::create_directories(file.parent_path());
    writeBytes(file, bytes);
    runtime::Player p(cfg());
    runtime::WarningLog warnings;
    auto so = SharedObject::getLocal("s");
    EXPECT_EQ(warnings.lines().size(), 0u);
    // frame is the store's overhead around a notes string. 0x10000 characters is past a two-byte
    // length, so this measures the same long-string form the 1 MiB string takes.
    const std::size_t frame = runtime::sol::encode("s", {{"notes", std::string(0x10000, 'n')}}).size() - 0x10000;
    // Notes alone make a store of kCap − 10 bytes. The highScore entry adds 11 bytes of name, 9 of
    // number and 1 closing byte, giving 1048566 + 21 = 1048587.
    so->data()->setProperty("notes", std::string(kCap - 10 - frame, 'n'));
    so->data()->setProperty("highScore", 200);
    EXPECT_THROW(so->flush(0), Error);
    EXPECT_THROW(so->flush(0), Error);
    ASSERT_EQ(warnings.lines().size(), 1u);
    EXPECT_NE(warnings.lines()[0].find("not saved: it would take 1048587 bytes, more than the 1048576"), std::string::npos)
        << warnings.lines()[0];
    // The refused write left the file byte for byte as it was and did not set it aside.
    EXPECT_EQ(readBytes(file), bytes);
    EXPECT_FALSE(fs::exists(file.string() + ".corrupt"));
    so->data()->deleteProperty("notes");
    EXPECT_EQ(so->flush(0), "flushed");
    EXPECT_EQ(runtime::sol::decode(readBytes(file))->values["highScore"], Value(200.0));
}

// However a store is set aside, when it opens or when the best cannot fit beside what it holds,
// the copy is kept whole, it is said once, and the best it held carries over where it can be read.
TEST_F(Store, ASetAsideStoreKeepsTheBestItCanStillRead) {
    constexpr std::size_t kCap = 1 << 20;
    // A store of `size` bytes: `before`, then notes of a long string to fill it.
    auto filled = [](std::vector<std::pair<std::string, Bytes>> before, std::size_t size) {
        auto entries = before;
        entries.emplace_back("notes", longText(0));
        const std::size_t frame = storeOf(entries).size();
        entries.back().second = longText(size - frame);
        return storeOf(entries);
    };
    // Cutting the last five bytes breaks the notes entry and leaves the highScore before it whole.
    Bytes cut = storeOf({{"highScore", number(9000)}, {"notes", text("a note cut short")}});
    cut.erase(cut.end() - 5, cut.end());
    struct Case {
        const char* name;
        Bytes store;
        const char* said;  // before the kept copy's name
        const char* after;
        // A best of 9000 carried over beats both 300 and 400, so nothing new is written. Starting
        // empty gives a best of 0, which 300 and then 400 beat.
        double best;  // once the game has written 300 and then 400 where they beat the best
    };
    const char* const carried = ", starting with the 1 entry that could still be read";
    // "at the byte cap": kCap − 1 bytes plus the 21-byte highScore entry is 1048596. "a best as a
    // string near the byte cap": text("1") makes a 16-byte entry, and a number entry is 21, so
    // kCap − 4 + 5 = 1048577.
    const Case cases[] = {
        {"past the value budget", storeOf({{"highScore", number(9000)}, {"nulls", nulls(1'000'000)}}),
         "holds more than the 262144 values a store may hold; kept as", carried, 9000},
        {"past the byte cap", storeOf({{"highScore", number(9000)}, {"notes", longText(2 * kCap)}}),
         "is too large; kept as", carried, 9000},
        {"damaged after the best", storeOf({{"highScore", number(9000)}, {"odd", Bytes{0x42}}}),
         "is unreadable; kept as", carried, 9000},
        {"cut short after the best", cut, "is unreadable; kept as", carried, 9000},
        {"damaged before the best", storeOf({{"odd", Bytes{0x42}}, {"highScore", number(9000)}}),
         "is unreadable; kept as", ", starting empty", 400},
        {"at the value budget", storeOf({{"nulls", nulls(runtime::sol::kMaxValues - 1)}}),
         "has no room for this program's values beside what it holds (it would hold more than the 262144 values a "
         "store may hold); kept as",
         ", saving this program's values alone", 400},
        {"at the byte cap", filled({}, kCap - 1),
         "has no room for this program's values beside what it holds (it would take 1048596 bytes, more than the "
         "1048576 a store may hold); kept as",
         ", saving this program's values alone", 400},
        {"a best as a string near the byte cap", filled({{"highScore", text("1")}}, kCap - 4),
         "(it would take 1048577 bytes, more than the 1048576 a store may hold); kept as",
         ", saving this program's values alone", 400},
    };
    const fs::path d = dir / "nested", file = d / "s.sol";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir);
        fs::create_directories(d);
        writeBytes(file, c.store);
        {
            runtime::Player p(cfg());
            runtime::WarningLog warnings;
            auto so = SharedObject::getLocal("s");
            // As the game does: it starts from the best stored, and writes each score that beats it.
            std::uint32_t best = so->data()->getProperty("highScore").toUint32();
            for (std::uint32_t score : {300u, 400u})
                if (score > best) {
                    so->data()->setProperty("highScore", best = score);
                    EXPECT_NO_THROW(so->flush(0));
                }
            ASSERT_EQ(warnings.lines().size(), 1u);
            // The warning is said, then the quoted path of the kept copy, then what the store
            // starts with.
            EXPECT_NE(warnings.lines()[0].find(c.said + std::string(" \"") + (d / "s.sol.corrupt").string() + "\"" +
                                               c.after),
                      std::string::npos)
                << warnings.lines()[0];
        }
        // The kept copy is the original byte for byte. The live file holds only highScore, and
        // reopening it warns of nothing.
        EXPECT_EQ(readBytes(d / "s.sol.corrupt"), c.store);
        const auto stored = runtime::sol::decode(readBytes(file));
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->values, (std::map<std::string, Value>{{"highScore", Value(c.best)}}));
        runtime::Player p(cfg());
        runtime::WarningLog warnings;
        EXPECT_EQ(SharedObject::getLocal("s")->data()->getProperty("highScore"), Value(c.best));
        EXPECT_EQ(warnings.lines().size(), 0u);
    }
}

// A strict array takes a byte per null; as index names of an object it would take nine.
TEST_F(Store, AStoreThatOpensIsWrittenBackWithinTheCap) {
    const fs::path file = dir / "nested" / "s.sol";
    fs::create_directories(file.parent_path());
    // 200000 nulls of one byte each. Decoded as names and values, they would not fit the cap when
    // written back.
    writeBytes(file, storeOf({{"highScore", number(100)}, {"nulls", strictArray(std::vector<Bytes>(200000, Bytes{0x05}))}}));
    const auto size = fs::file_size(file);
    {
        runtime::Player p(cfg());
        auto so = SharedObject::getLocal("s");
        so->data()->setProperty("highScore", 300);
        EXPECT_EQ(so->flush(0), "flushed");
    }
    // The same size shows the array was written back as a strict array and the new number took the
    // old one's 9 bytes.
    EXPECT_EQ(fs::file_size(file), size);
    runtime::Player p(cfg());
    runtime::WarningLog warnings;
    auto so = SharedObject::getLocal("s");
    EXPECT_EQ(warnings.lines().size(), 0u);
    EXPECT_EQ(so->data()->getProperty("highScore"), Value(300.0));
}

// A date keeps its marker, its milliseconds and its time-zone field, to the bit, wherever it is.
TEST_F(Store, ADateBesideTheBestIsWrittenBackByteForByte) {
    // The values test the sign of −0.0 and zone fields whose high bits are set.
    const Bytes when = date(1781234567890.25, 0xFF88), never = date(-0.0, 0x8001);
    // An object holding one date named "at". The three bytes appended next close the object.
    Bytes inside{0x03};
    putName(inside, "at");
    inside.insert(inside.end(), never.begin(), never.end());
    inside.insert(inside.end(), {0x00, 0x00, 0x09});
    auto store = [&](double best) {
        return storeOf({{"highScore", number(best)}, {"list", strictArray({when, inside})}, {"when", when}});
    };
    const fs::path file = dir / "nested" / "s.sol";
    fs::create_directories(file.parent_path());
    writeBytes(file, store(100));
    {
        runtime::Player p(cfg());
        runtime::WarningLog warnings;
        auto so = SharedObject::getLocal("s");
        EXPECT_EQ(warnings.lines().size(), 0u);
        EXPECT_EQ(so->data()->getProperty("highScore"), Value(100.0));
        so->data()->setProperty("highScore", 300);
        EXPECT_EQ(so->flush(0), "flushed");
    }
    // Only the highScore bytes differ from the original, so both dates, inside the array and at
    // top level, came back bit for bit.
    EXPECT_EQ(readBytes(file), store(300));
}

// The name of a store is lasting only once its folder is synced: a failure there is reported as any
// other, but a folder that cannot be synced at all (EINVAL) is as lasting as it gets.
int folderSyncError = 0;
// Fails only when fd is a folder, setting the chosen errno. Files sync as usual.
int failingFolderSync(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        errno = folderSyncError;
        return -1;
    }
    return ::fsync(fd);
}

TEST_F(Store, AFailedSyncOfTheFolderIsReported) {
    // EIO is reported once and fails every flush. EINVAL counts as success and gives no warning.
    for (const int error : {EIO, EINVAL}) {
        SCOPED_TRACE(std::strerror(error));
        fs::remove_all(dir);
        runtime::Player p(cfg());
        auto so = SharedObject::getLocal("s");
        folderSyncError = error;
        FailingCalls calls({failingFolderSync, ::flock});
        runtime::WarningLog warnings;
        so->data()->setProperty("highScore", 100);
        if (error == EINVAL) {
            EXPECT_EQ(so->flush(0), "flushed");
            EXPECT_EQ(warnings.lines(), std::vector<std::string>());
            continue;
        }
        EXPECT_THROW(so->flush(0), Error);
        EXPECT_THROW(so->flush(0), Error);
        ASSERT_EQ(warnings.lines().size(), 1u);
        EXPECT_NE(warnings.lines()[0].find("was not saved: cannot sync " + (dir / "nested").string() +
                                           ": Input/output error"),
                  std::string::npos)
            << warnings.lines()[0];
    }
}

// Where renaming without replacing is refused (a network folder says EINVAL, an old kernel ENOSYS,
// a sandbox EPERM), a damaged store is still kept aside under a second name of its own.
int renameError = 0;
// Stands in for the rename that must not replace its target, and always fails with renameError.
int refusedRename(int, const char*, int, const char*, unsigned) {
    errno = renameError;
    return -1;
}

TEST_F(Store, ADamagedStoreIsKeptAsideWhereRenamingWithoutReplacingIsRefused) {
    const fs::path d = dir / "nested";
    // Since s.sol.corrupt already exists, EINVAL, ENOSYS and EPERM lead to a second name,
    // s.sol.corrupt2. EIO gets no fallback: the damaged file stays in place and flush throws.
    for (const int error : {EINVAL, ENOSYS, EPERM, EIO}) {
        SCOPED_TRACE(std::strerror(error));
        fs::remove_all(dir);
        fs::create_directories(d);
        std::ofstream(d / "s.sol.corrupt") << "kept before";
        std::ofstream(d / "s.sol") << "damaged";
        renameError = error;
        FailingCalls calls({::fsync, ::flock, refusedRename});
        runtime::Player p(cfg());
        runtime::WarningLog warnings;
        auto so = SharedObject::getLocal("s");
        ASSERT_EQ(warnings.lines().size(), 1u);
        so->data()->setProperty("highScore", 100);
        EXPECT_EQ(readText(d / "s.sol.corrupt"), "kept before");
        if (error == EIO) {
            EXPECT_NE(warnings.lines()[0].find("is unreadable and cannot be kept aside (Input/output error)"),
                      std::string::npos)
                << warnings.lines()[0];
            EXPECT_THROW(so->flush(0), Error);
            EXPECT_EQ(readText(d / "s.sol"), "damaged");
            continue;
        }
        EXPECT_NE(warnings.lines()[0].find("is unreadable; kept as \"" + (d / "s.sol.corrupt2").string() + "\""),
                  std::string::npos)
            << warnings.lines()[0];
        EXPECT_EQ(readText(d / "s.sol.corrupt2"), "damaged");
        EXPECT_EQ(so->flush(0), "flushed");
        EXPECT_EQ(runtime::sol::decode(readBytes(d / "s.sol"))->values["highScore"], Value(100.0));
    }
}

// Beside a program that holds the store, a damaged one is left alone and said for what it is.
TEST_F(Store, AStoreThatCannotBeWrittenSaysWhatIsWrongWithIt) {
    // The first player opens the store and so holds it. The file is damaged only afterwards, and
    // the second player warns twice: once that the store is in use, then what is wrong with the
    // file, which it leaves untouched.
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        const char* said;
    };
    const Case cases[] = {
        {"damaged", [](const fs::path& f) { std::ofstream(f) << "damaged"; }, "is unreadable; starting empty"},
        {"too large", [](const fs::path& f) { fs::resize_file((std::ofstream(f) << "x", f), 2 << 20); },
         "is too large; starting empty"},
        {"too many values", [](const fs::path& f) { writeBytes(f, storeOf({{"nulls", nulls(1'000'000)}})); },
         "holds more than the 262144 values a store may hold; starting empty"},
    };
    const fs::path file = dir / "nested" / "s.sol";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir);
        runtime::Player first(cfg());
        SharedObject::getLocal("s");
        c.make(file);
        const auto before = readBytes(file);
        runtime::Player second(cfg());
        runtime::WarningLog warnings;
        auto so = SharedObject::getLocal("s");
        ASSERT_EQ(warnings.lines().size(), 2u);
        EXPECT_NE(warnings.lines()[0].find("in use by another program"), std::string::npos) << warnings.lines()[0];
        EXPECT_NE(warnings.lines()[1].find(c.said), std::string::npos) << warnings.lines()[1];
        EXPECT_FALSE(so->data()->hasProperty("nulls"));
        EXPECT_EQ(readBytes(file), before);
    }
}

// A null is one byte of the file: a store holds no more values than its budget, so that its
// parsed form follows its bytes. Past it, the store is damaged: kept aside, said once, and the best
// read before the budget was passed carries over.
TEST_F(Store, AStoreOfMoreValuesThanItsBudgetIsKeptAside) {
    // 2^18 = 262144 values. The million-null store stays under the byte cap, so only the value
    // budget catches it, and decode reports that through tooMany.
    constexpr std::size_t kBudget = 1 << 18;
    ASSERT_EQ(runtime::sol::kMaxValues, kBudget);
    const fs::path d = dir / "nested", file = d / "s.sol";
    fs::create_directories(d);
    const auto million = storeOf({{"highScore", number(9000)}, {"nulls", nulls(1'000'000)}});
    ASSERT_LE(million.size(), 1u << 20);
    bool tooMany = false;
    EXPECT_FALSE(runtime::sol::decode(million, &tooMany));
    EXPECT_TRUE(tooMany);
    writeBytes(file, million);
    {
        runtime::Player p(cfg());
        runtime::WarningLog warnings;
        auto so = SharedObject::getLocal("s");
        ASSERT_EQ(warnings.lines().size(), 1u);
        EXPECT_NE(warnings.lines()[0].find("holds more than the 262144 values a store may hold; kept as \"" +
                                           (d / "s.sol.corrupt").string() + "\", starting with the 1 entry"),
                  std::string::npos)
            << warnings.lines()[0];
        EXPECT_EQ(so->data()->getProperty("highScore"), Value(9000.0));
        so->data()->setProperty("highScore", 9300);
        EXPECT_EQ(so->flush(0), "flushed");
        EXPECT_EQ(warnings.lines().size(), 1u);
    }
    // The set-aside copy is the original, and the live file holds the best of 9300 written on top
    // of the 9000 carried over.
    EXPECT_EQ(readBytes(d / "s.sol.corrupt"), million);
    EXPECT_EQ(runtime::sol::decode(readBytes(file))->values["highScore"], Value(9300.0));

    // At the budget a store opens; a value of this program's that alone would pass it is refused,
    // and the store stays as it is.
    const auto full = storeOf({{"nulls", nulls(kBudget - 1)}});
    writeBytes(file, full);
    runtime::Player p(cfg());
    runtime::WarningLog warnings;
    auto so = SharedObject::getLocal("s");
    EXPECT_EQ(warnings.lines().size(), 0u);
    // One object under two names at every level. Encoding it counts past the budget, so the write
    // is refused once with a warning and the file stays as it was.
    auto loop = make<DynamicObject>();
    loop->setProperty("a", Value(loop));
    loop->setProperty("b", Value(loop));
    so->data()->setProperty("loop", Value(loop));
    so->data()->setProperty("highScore", 400);
    EXPECT_THROW(so->flush(0), Error);
    EXPECT_THROW(so->flush(0), Error);
    ASSERT_EQ(warnings.lines().size(), 1u);
    EXPECT_NE(warnings.lines()[0].find("was not saved: it would hold more than the 262144 values a store may hold"),
              std::string::npos)
        << warnings.lines()[0];
    EXPECT_EQ(readBytes(file), full);
    // s.sol.corrupt already exists from the first part, so a set-aside now would have made
    // corrupt2. Its absence shows the full store was not set aside.
    EXPECT_FALSE(fs::exists(d / "s.sol.corrupt2"));
}

// 4294967295 is the largest uint32, and it must come back exact as a double. The checks read the
// two leading bytes and the marker at offsets 6 to 10 that storeOf also writes.
TEST(Sol, RoundTripsAmf0Values) {
    runtime::Player p;
    auto nested = make<DynamicObject>();
    nested->setProperty("n", -2.5);
    std::map<std::string, Value> values{{"num", 4294967295.0}, {"yes", true},     {"text", "héllo"},
                                        {"nil", null},         {"undef", Value()}, {"obj", Value(nested)}};
    auto bytes = runtime::sol::encode("name", values);
    ASSERT_GE(bytes.size(), 16u);
    EXPECT_EQ(bytes[0], 0x00);
    EXPECT_EQ(bytes[1], 0xBF);
    EXPECT_EQ(std::string(bytes.begin() + 6, bytes.begin() + 10), "TCSO");
    auto back = runtime::sol::decode(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->name, "name");
    EXPECT_EQ(back->values["num"], Value(4294967295.0));
    EXPECT_EQ(back->values["yes"], Value(true));
    EXPECT_EQ(back->values["text"], Value("héllo"));
    EXPECT_TRUE(back->values["nil"].isNull());
    EXPECT_TRUE(back->values["undef"].isUndefined());
    EXPECT_EQ(back->values["obj"].asObject()->getProperty("n").toNumber(), -2.5);
}

// A strict array mixing a number, a string, a null, an object, a named array and an empty strict
// array, plus a top-level named array. It encodes back to the same bytes it was read from.
TEST(Sol, ArraysAreWrittenBackInTheFormTheyWereReadIn) {
    runtime::Player p;
    Bytes object{0x03};
    putName(object, "n");
    const auto two = number(2);
    object.insert(object.end(), two.begin(), two.end());
    object.insert(object.end(), {0x00, 0x00, 0x09});
    Bytes ecma{0x08, 0x00, 0x00, 0x00, 0x01};
    putName(ecma, "x");
    ecma.insert(ecma.end(), {0x01, 0x01, 0x00, 0x00, 0x09});
    Bytes text{0x02};
    putName(text, "a");
    const auto file = storeOf({{"list", strictArray({number(1), text, Bytes{0x05}, object, ecma, strictArray({})})},
                               {"map", ecma}});
    auto back = runtime::sol::decode(file);
    ASSERT_TRUE(back);
    EXPECT_EQ(runtime::sol::encode("s", back->values), file);
    const auto& list = back->values["list"].asObject();
    EXPECT_EQ(list->getProperty("1"), Value("a"));
    EXPECT_EQ(list->getProperty("3").asObject()->getProperty("n"), Value(2.0));
    EXPECT_EQ(list->getProperty("4").asObject()->getProperty("x"), Value(true));

    // Given a name that is no index, or a hole, a strict array is written as an array of names.
    for (const bool named : {true, false}) {
        SCOPED_TRACE(named ? "a name" : "a hole");
        auto again = runtime::sol::decode(file);
        const auto& a = again->values["list"].asObject();
        if (named)
            a->setProperty("name", "v");
        else
            a->deleteProperty("2");
        const auto bytes = runtime::sol::encode("s", again->values);
        // The explicit length keeps the NUL at the start of the name's two-byte length, which
        // would end a C string.
        const std::string listed = std::string("\x00\x04list", 6) + '\x08';
        EXPECT_NE(std::search(bytes.begin(), bytes.end(), listed.begin(), listed.end()), bytes.end());
        auto read = runtime::sol::decode(bytes);
        ASSERT_TRUE(read);
        auto names = [](const Value& v) {
            std::vector<std::string> out;
            for (const auto& [k, _] : *v.asObject()->dynamicProperties()) out.push_back(k);
            return out;
        };
        EXPECT_EQ(names(read->values["list"]), names(a));
        EXPECT_EQ(runtime::sol::encode("s", read->values), bytes);
    }
}

// One object under two names at every level would be walked 2^64 times to the depth cap: the
// writer stops once it has counted past the budget.
TEST(Sol, AValueGraphPastTheBudgetIsNotWalkedToItsEnd) {
    runtime::Player p;
    auto loop = make<DynamicObject>();
    loop->setProperty("a", Value(loop));
    loop->setProperty("b", Value(loop));
    std::size_t count = 0;
    const auto bytes = runtime::sol::encode("s", {{"loop", Value(loop)}}, &count);
    // The count stops one past the budget, and the output stays under 8 bytes per budgeted value
    // instead of growing with the 2^64 walk. A number and an empty object count as 2.
    EXPECT_EQ(count, runtime::sol::kMaxValues + 1);
    EXPECT_LT(bytes.size(), 8 * runtime::sol::kMaxValues);
    std::size_t one = 0;
    runtime::sol::encode("s", {{"highScore", 100.0}, {"o", Value(make<DynamicObject>())}}, &one);
    EXPECT_EQ(one, 2u);
}

TEST(Sol, NeverCrashesOnDamagedBytes) {
    runtime::Player p;
    auto good = runtime::sol::encode("s", {{"highScore", 1200.0}, {"o", Value(make<DynamicObject>())}});
    // Every strict prefix of a valid store fails to decode.
    for (std::size_t cut = 0; cut < good.size(); ++cut) {
        runtime::sol::Bytes part(good.begin(), good.begin() + cut);
        EXPECT_FALSE(runtime::sol::decode(part)) << cut;
    }
    // Each byte is replaced in turn with four values; only the absence of a crash is checked.
    for (std::size_t i = 0; i < good.size(); ++i)
        for (std::uint8_t v : {0x00, 0x03, 0x7F, 0xFF}) {
            auto bad = good;
            bad[i] = v;
            (void)runtime::sol::decode(bad);  // any answer, no crash
        }
    runtime::sol::Bytes deep{0x00, 0xBF, 0, 0, 0, 0, 'T', 'C', 'S', 'O', 0, 4, 0, 0, 0, 0, 0, 1, 's', 0, 0, 0, 0, 0, 1, 'k'};
    // 5000 nested objects.
    deep.insert(deep.end(), 5000, 0x03);  // objects nested past any sane depth
    std::uint32_t len = deep.size() - 6;
    // Writes size − 6 big-endian into bytes 2 to 5, as storeOf does for its length, so decode
    // stops at the nesting and not at the length.
    deep[2] = len >> 24, deep[3] = len >> 16, deep[4] = len >> 8, deep[5] = len;
    EXPECT_FALSE(runtime::sol::decode(deep));
}

}  // namespace
