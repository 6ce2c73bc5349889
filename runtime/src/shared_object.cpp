#include "flash/net/shared_object.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "runtime/player.hpp"
#include "runtime/read_file.hpp"
#include "runtime/sol.hpp"
#include "runtime/warnings.hpp"

namespace flash::net {

namespace fs = std::filesystem;

namespace {
// A store holds one small object; anything bigger is not one of ours.
constexpr std::size_t kMaxStoreBytes = 1 << 20;

bool validName(const std::string& n) {
    if (n.empty() || n.find("..") != std::string::npos) return false;
    for (char c : n)
        if (c == '/' || c == '\\' || c == '\0' || c == ':') return false;
    return true;
}

void fill(DynamicObject& data, const std::map<std::string, Value>& values) {
    for (auto& [k, v] : values) data.setProperty(k, v);
}

SharedObject::SystemCalls& systemCalls() {
    static SharedObject::SystemCalls calls{::fsync, ::flock, ::renameat2};
    return calls;
}

fs::path storeFile(const fs::path& dir, const std::string& name) { return dir / (name + ".sol"); }
fs::path withSuffix(fs::path p, const std::string& suffix) { return p += suffix; }
std::string tmpPrefix(const fs::path& target) { return target.filename().string() + ".tmp"; }

// Writes to a temporary file beside the target, syncs it and renames it over.
std::string writeAtomically(const fs::path& target, const runtime::sol::Bytes& bytes) {
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    if (ec) return "cannot create " + target.parent_path().string() + ": " + ec.message();
    fs::path tmp = withSuffix(target, ".tmp" + std::to_string(::getpid()));
    ::unlink(tmp.c_str());
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return "cannot write " + tmp.string() + ": " + std::strerror(errno);
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            std::string err = n < 0 ? std::strerror(errno) : "nothing written";
            ::close(fd);
            ::unlink(tmp.c_str());
            return "cannot write " + tmp.string() + ": " + err;
        }
        done += static_cast<std::size_t>(n);
    }
    std::string err;
    if (systemCalls().fsync(fd) != 0) err = std::strerror(errno);
    if (::close(fd) != 0 && err.empty()) err = std::strerror(errno);
    if (!err.empty()) {
        ::unlink(tmp.c_str());
        return "cannot sync " + tmp.string() + ": " + err;
    }
    if (::rename(tmp.c_str(), target.c_str()) != 0) {
        err = std::strerror(errno);
        ::unlink(tmp.c_str());
        return "cannot replace " + target.string() + ": " + err;
    }
    // The new name lasts only once the folder is synced. A file system that cannot sync a folder
    // at all says EINVAL: the rename is then as lasting as it can be made.
    if (int dfd = ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dfd >= 0) {
        if (systemCalls().fsync(dfd) != 0 && errno != EINVAL) err = std::strerror(errno);
        ::close(dfd);
        if (!err.empty()) return "cannot sync " + target.parent_path().string() + ": " + err;
    }
    return {};
}

// Moves an unreadable store out of the way under a name that no kept copy has yet; empty when it
// cannot (errno says why).
fs::path keepAside(const fs::path& file) {
    for (int n = 1; n <= 1000; ++n) {
        const fs::path aside = withSuffix(file, ".corrupt" + (n > 1 ? std::to_string(n) : ""));
        if (systemCalls().renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0)
            return aside;
        // A folder that cannot rename without replacing (a network one says EINVAL), or a kernel or
        // sandbox without the call (ENOSYS, EPERM), may still make a second name.
        const bool noReplaceRefused = errno == EINVAL || errno == ENOSYS || errno == EPERM;
        if (noReplaceRefused && ::link(file.c_str(), aside.c_str()) == 0) {
            ::unlink(file.c_str());
            return aside;
        }
        if (errno != EEXIST) break;
    }
    return {};
}

}  // namespace

SharedObject::SharedObject(std::string name) : name_(std::move(name)), data_(make<DynamicObject>()) {}

SharedObject::~SharedObject() {
    if (lockFd_ >= 0) ::close(lockFd_);
}

// One program at a time holds the store: the lock lives as long as this object. Any open file
// carries a lock, so one that cannot be opened for writing (left by another user, or a folder in
// its place) is locked as read; a link is never followed.
void SharedObject::lock(const fs::path& dir, const std::string& shown) {
    const fs::path lockFile = withSuffix(storeFile(dir, name_), ".lock");
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) {
        lockFailure_ = "cannot create " + dir.string() + ": " + ec.message();
    } else {
        constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
        int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | kFlags, 0644);
        int err = errno;
        if (fd < 0 && err != ELOOP) {
            fd = ::open(lockFile.c_str(), O_RDONLY | kFlags);
            if (fd < 0 && errno != ENOENT) err = errno;  // else: why it could not be made
        }
        if (fd >= 0) {
            int locked;
            while ((locked = systemCalls().flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
            }
            err = errno;
            if (locked == 0) {
                lock_ = Lock::Held;
                lockFd_ = fd;
                return;
            }
            ::close(fd);
            if (err == EWOULDBLOCK) {
                lock_ = Lock::InUse;
                runtime::warn("the local store " + shown + " is in use by another program; this one plays without saving");
                return;
            }
        }
        lockFailure_ = runtime::quoted(lockFile.string(), 200) +
                       (err == ELOOP ? " is a symbolic link" : ": " + std::string(std::strerror(err)));
    }
    // Said by the first write, which cannot be made.
    lock_ = Lock::Unavailable;
}

void SharedObject::openFile(const fs::path& dir) {
    const fs::path file = storeFile(dir, name_);
    const std::string shown = runtime::quoted(file.string(), 200);
    lock(dir, shown);
    if (lock_ == Lock::Held) {
        // Ours alone now: temporary files left by a write that was killed can go.
        const std::string prefix = tmpPrefix(file);
        std::error_code ec;
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
            if (it->path().filename().string().rfind(prefix, 0) == 0) fs::remove(it->path(), ec);
    }

    using Found = runtime::FileContents::What;
    runtime::FileContents found = runtime::readRegularFile(file.string(), kMaxStoreBytes, runtime::Larger::FirstBytes);
    switch (found.what) {
        case Found::Missing: return;
        case Found::Unreadable:
            leaveFile_ = true;
            runtime::warn("the local store " + shown + " cannot be read (" + std::strerror(found.error) +
                          "); it is left as it is and this run saves nothing");
            return;
        case Found::Folder:
        case Found::NotAFile:
            leaveFile_ = true;
            runtime::warn("the local store " + shown +
                          " is not a regular file; it is left as it is, the game starts empty and saves nothing");
            return;
        case Found::TooLarge:
        case Found::Bytes: break;
    }
    bool tooMany = false;
    std::map<std::string, Value> readable;
    auto decoded = runtime::sol::decode(found.bytes, &tooMany, &readable);
    if (decoded && found.what == Found::Bytes) {
        fill(*data_, decoded->values);
        opened_ = std::move(found.bytes);
        return;
    }
    // The first bytes of a file too large may make a whole store: that is what can be read of it.
    if (decoded) readable = std::move(decoded->values);
    const std::string damage = found.what == Found::TooLarge ? " is too large"
                               : tooMany ? " holds more than the " + std::to_string(runtime::sol::kMaxValues) +
                                               " values a store may hold"
                                         : " is unreadable";
    if (!writable()) {
        runtime::warn("the local store " + shown + damage + "; starting empty");
        return;
    }
    const fs::path aside = keepAside(file);
    if (aside.empty()) {
        // The only copy stays where it is and is never written over.
        leaveFile_ = true;
        runtime::warn("the local store " + shown + damage + " and cannot be kept aside (" + std::strerror(errno) +
                      "); starting empty and saving nothing");
        return;
    }
    const std::string kept = "the local store " + shown + damage + "; kept as " + runtime::quoted(aside.string(), 200);
    if (readable.empty()) {
        runtime::warn(kept + ", starting empty");
        return;
    }
    runtime::warn(kept + ", starting with the " + std::to_string(readable.size()) +
                  (readable.size() == 1 ? " entry" : " entries") + " that could still be read");
    // They are the store's: the new store holds them from now on, whatever the game writes.
    fill(*data_, readable);
    std::size_t values = 0;
    opened_ = runtime::sol::encode(name_, readable, &values);
    std::string err = overCap(opened_.size(), values);
    if (err.empty()) err = writeAtomically(file, opened_);
    if (!err.empty()) reportFailure(file, err);
}

Ref<SharedObject> SharedObject::getLocal(const std::string& name, const std::string&, bool) {
    if (!validName(name)) throw ArgumentError(2134, "Cannot create SharedObject.");
    auto* p = runtime::Player::current();
    if (!p) throw IllegalOperationError("SharedObject needs a running Player.");
    auto& cache = p->sharedObjects();
    if (auto it = cache.find(name); it != cache.end()) return it->second;
    auto so = make<SharedObject>(name);
    if (const auto& dir = p->config().storeDir) {
        so->openFile(*dir);
    } else if (auto it = p->memoryStore().find(name); it != p->memoryStore().end()) {
        if (auto decoded = runtime::sol::decode(it->second)) fill(*so->data_, decoded->values);
    }
    cache[name] = so;
    return so;
}

runtime::sol::Bytes SharedObject::encoded(std::size_t* values) const {
    static const std::map<std::string, Value> none;
    const auto* props = data_->dynamicProperties();
    return runtime::sol::encode(name_, props ? *props : none, values);
}

std::string SharedObject::flush(int) {
    auto* p = runtime::Player::current();
    std::size_t values = 0;
    auto bytes = encoded(&values);
    if (!p) return SharedObjectFlushStatus::FLUSHED;
    if (!p->config().storeDir) {
        p->memoryStore()[name_] = std::move(bytes);
        return SharedObjectFlushStatus::FLUSHED;
    }
    // Why was reported when the store opened.
    if (lock_ == Lock::InUse || leaveFile_) throw Error(Error::numbered(2130, "Unable to flush SharedObject."), 2130);
    const fs::path file = storeFile(*p->config().storeDir, name_);
    std::string err;
    if (lock_ == Lock::Unavailable) {
        err = "no lock can be had (" + lockFailure_ + ")";
    } else if (err = overCap(bytes.size(), values); !err.empty()) {
        err = makeRoom(file, err);
    } else {
        err = writeAtomically(file, bytes);
    }
    if (!err.empty()) {
        reportFailure(file, err);
        throw Error(Error::numbered(2130, "Unable to flush SharedObject."), 2130);
    }
    return SharedObjectFlushStatus::FLUSHED;
}

std::string SharedObject::overCap(std::size_t bytes, std::size_t values) {
    // Read back, such a store would be set aside as holding too many values, or as too large.
    if (values > runtime::sol::kMaxValues)
        return "it would hold more than the " + std::to_string(runtime::sol::kMaxValues) + " values a store may hold";
    if (bytes > kMaxStoreBytes)
        return "it would take " + std::to_string(bytes) + " bytes, more than the " + std::to_string(kMaxStoreBytes) +
               " a store may hold";
    return {};
}

std::map<std::string, Value> SharedObject::ownValues() const {
    std::map<std::string, Value> own;
    const auto* props = data_->dynamicProperties();
    if (!props) return own;
    std::map<std::string, Value> stored;
    if (auto decoded = opened_.empty() ? std::nullopt : runtime::sol::decode(opened_))
        stored = std::move(decoded->values);
    // A value is written back as it was read: one the program has not set encodes to the same bytes.
    auto bytesOf = [](const Value& v) {
        runtime::sol::Bytes out;
        runtime::sol::writeAmf0(out, v);
        return out;
    };
    for (const auto& [name, value] : *props)
        if (auto it = stored.find(name); it == stored.end() || bytesOf(it->second) != bytesOf(value))
            own.emplace(name, value);
    return own;
}

std::string SharedObject::makeRoom(const fs::path& file, const std::string& overCapBy) {
    std::map<std::string, Value> own = ownValues();
    const auto* props = data_->dynamicProperties();
    // All of it is this program's, or none: there is nothing to make room for.
    if (!props || own.empty() || own.size() == props->size()) return overCapBy;
    std::size_t values = 0;
    const auto bytes = runtime::sol::encode(name_, own, &values);
    if (!overCap(bytes.size(), values).empty()) return overCapBy;
    const fs::path aside = keepAside(file);
    if (aside.empty() && errno != ENOENT)
        return overCapBy + ", and it cannot be kept aside (" + std::string(std::strerror(errno)) + ")";
    runtime::warn("the local store " + runtime::quoted(file.string(), 200) +
                  " has no room for this program's values beside what it holds (" + overCapBy + ")" +
                  (aside.empty() ? "" : "; kept as " + runtime::quoted(aside.string(), 200)) +
                  ", saving this program's values alone");
    std::vector<std::string> others;
    for (const auto& entry : *props)
        if (!own.count(entry.first)) others.push_back(entry.first);
    for (const auto& name : others) data_->deleteProperty(name);
    opened_.clear();
    return writeAtomically(file, bytes);
}

void SharedObject::reportFailure(const fs::path& file, const std::string& err) {
    // Every hit that beats the best writes again: the same failure is reported once.
    if (err != lastFailure_)
        runtime::warn("the local store " + runtime::quoted(file.string(), 200) + " was not saved: " + err);
    lastFailure_ = err;
}

void SharedObject::clear() {
    data_ = make<DynamicObject>();
    opened_.clear();
    auto* p = runtime::Player::current();
    if (!p) return;
    if (p->config().storeDir) {
        if (!writable()) return;
        std::error_code ec;
        fs::remove(storeFile(*p->config().storeDir, name_), ec);
    } else {
        p->memoryStore().erase(name_);
    }
}

std::size_t SharedObject::size() const { return encoded().size(); }

SharedObject::SystemCalls SharedObject::replaceSystemCalls(SystemCalls calls) {
    return std::exchange(systemCalls(), calls);
}

void SharedObject::breakCycles() {
    if (data_) data_->breakCycles();
    EventDispatcher::breakCycles();
}

}  // namespace flash::net
