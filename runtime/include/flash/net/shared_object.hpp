// The local store: one file per name in the Player's store folder, or memory.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "flash/events/event_dispatcher.hpp"

namespace flash::net {

struct SharedObjectFlushStatus {
    static inline const std::string FLUSHED = "flushed";
    static inline const std::string PENDING = "pending";
};

class SharedObject : public events::EventDispatcher {
public:
    // The same object for the same name within a Player. ArgumentError for a bad
    // name (empty, path separators, "..").
    static Ref<SharedObject> getLocal(const std::string& name, const std::string& localPath = "",
                                      bool secure = false);

    explicit SharedObject(std::string name);
    ~SharedObject() override;
    std::string className() const override { return "SharedObject"; }

    const std::string& name() const { return name_; }
    const Ref<DynamicObject>& data() const { return data_; }
    // Writes the store; throws flash::Error when that fails.
    std::string flush(int minDiskSpace = 0);
    // Empties the data and deletes the stored copy.
    void clear();
    std::size_t size() const;

    void breakCycles() override;

    // The calls that sync, lock and set aside the store's files; tests put in ones that fail as a
    // faulty disk, a network folder or a sandbox does. Returns the ones replaced.
    struct SystemCalls {
        int (*fsync)(int fd);
        int (*flock)(int fd, int operation);
        int (*renameat2)(int fromDir, const char* from, int toDir, const char* to, unsigned flags) = ::renameat2;
    };
    static SystemCalls replaceSystemCalls(SystemCalls calls);

private:
    // Whether this program holds the store, decided once when it opens: only the holder writes.
    enum class Lock { Held, InUse, Unavailable };

    // The data as the store file holds it; `values` says how many it counts (see sol::encode).
    std::vector<std::uint8_t> encoded(std::size_t* values = nullptr) const;
    // Locks and reads <dir>/<name>.sol; decides whether this run may write it.
    void openFile(const std::filesystem::path& dir);
    // Takes the store's lock; says when another program holds it.
    void lock(const std::filesystem::path& dir, const std::string& shown);
    bool writable() const { return lock_ == Lock::Held && !leaveFile_; }
    // Why a store of these bytes and values would not be read back whole; empty when it would.
    static std::string overCap(std::size_t bytes, std::size_t values);
    // The values this program has set: those not as the store held them when it opened.
    std::map<std::string, Value> ownValues() const;
    // The data does not fit the store (`overCapBy` says why): when this program's own values do, the
    // store is kept aside as a damaged one is and they are written alone. Returns why not.
    std::string makeRoom(const std::filesystem::path& file, const std::string& overCapBy);
    // Says a failed write, once for the same failure.
    void reportFailure(const std::filesystem::path& file, const std::string& err);

    std::string name_;
    Ref<DynamicObject> data_;
    // The store as it opened: what of the data is the store's rather than this program's.
    std::vector<std::uint8_t> opened_;
    std::string lastFailure_;
    Lock lock_ = Lock::Held;
    int lockFd_ = -1;
    std::string lockFailure_;  // why no lock could be had
    // What is in the store file's place cannot be read or kept aside: it is never written over.
    bool leaveFile_ = false;
};

}  // namespace flash::net
