#include "flash/net/shared_object.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "runtime/player.hpp"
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
    static SharedObject::SystemCalls calls{::fsync, ::flock};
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
    if (systemCalls().fsync(fd) != 0 || ::close(fd) != 0) {
        std::string err = std::strerror(errno);
        ::unlink(tmp.c_str());
        return "cannot sync " + tmp.string() + ": " + err;
    }
    if (::rename(tmp.c_str(), target.c_str()) != 0) {
        std::string err = std::strerror(errno);
        ::unlink(tmp.c_str());
        return "cannot replace " + target.string() + ": " + err;
    }
    if (int dfd = ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return {};
}

// What reading the store file found.
struct Found {
    enum class What { Nothing, Bytes, Unreadable, NotAFile, TooLarge } what = What::Nothing;
    runtime::sol::Bytes bytes;
    std::string why;
};

// Reads at most kMaxStoreBytes + 1 bytes of a regular file; a FIFO or a device is never waited on.
Found readStore(const fs::path& file) {
    Found f;
    int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return f;
        f.what = Found::What::Unreadable;
        f.why = std::strerror(errno);
        return f;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        f.what = Found::What::NotAFile;
        return f;
    }
    f.bytes.resize(kMaxStoreBytes + 1);
    std::size_t got = 0;
    while (got < f.bytes.size()) {
        ssize_t n = ::read(fd, f.bytes.data() + got, f.bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            f.why = std::strerror(errno);
            ::close(fd);
            f.what = Found::What::Unreadable;
            f.bytes.clear();
            return f;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    f.bytes.resize(got);
    f.what = got > kMaxStoreBytes ? Found::What::TooLarge : Found::What::Bytes;
    return f;
}
}  // namespace

SharedObject::SharedObject(std::string name) : name_(std::move(name)), data_(make<DynamicObject>()) {}

SharedObject::~SharedObject() {
    if (lockFd_ >= 0) ::close(lockFd_);
}

void SharedObject::openFile(const fs::path& dir) {
    const fs::path file = storeFile(dir, name_);
    const std::string shown = runtime::quoted(file.string(), 200);
    // One program at a time holds the store: the lock lives as long as this object.
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (!ec) {
        int fd = ::open(withSuffix(file, ".lock").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0 && systemCalls().flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            writable_ = false;
            runtime::warn("the local store " + shown + " is in use by another program; this one plays without saving");
        } else if (fd >= 0) {
            lockFd_ = fd;
            // Ours alone now: temporary files left by a write that was killed can go.
            const std::string prefix = tmpPrefix(file);
            for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
                if (it->path().filename().string().rfind(prefix, 0) == 0) fs::remove(it->path(), ec);
        }
        // Without a lock file (a folder that cannot be written) no write can succeed either; the
        // first one reports why.
    }

    Found found = readStore(file);
    switch (found.what) {
        case Found::What::Nothing: return;
        case Found::What::Unreadable:
            writable_ = false;
            runtime::warn("the local store " + shown + " cannot be read (" + found.why +
                          "); it is left as it is and this run saves nothing");
            return;
        case Found::What::NotAFile:
            writable_ = false;
            runtime::warn("the local store " + shown +
                          " is not a regular file; it is left as it is, the game starts empty and saves nothing");
            return;
        case Found::What::TooLarge:
        case Found::What::Bytes: break;
    }
    if (found.what == Found::What::Bytes) {
        if (auto decoded = runtime::sol::decode(found.bytes)) {
            fill(*data_, decoded->values);
            return;
        }
    }
    if (!writable_) {
        runtime::warn("the local store " + shown + " is unreadable; starting empty");
        return;
    }
    const fs::path aside = withSuffix(file, ".corrupt");
    if (::rename(file.c_str(), aside.c_str()) != 0) {
        // The only copy stays where it is and is never written over.
        writable_ = false;
        runtime::warn("the local store " + shown + " is unreadable and cannot be kept aside (" +
                      std::strerror(errno) + "); starting empty and saving nothing");
        return;
    }
    runtime::warn("the local store " + shown + (found.what == Found::What::TooLarge ? " is too large" : " is unreadable") +
                  "; kept as " + runtime::quoted(aside.string(), 200) + ", starting empty");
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

runtime::sol::Bytes SharedObject::encoded() const {
    static const std::map<std::string, Value> none;
    const auto* props = data_->dynamicProperties();
    return runtime::sol::encode(name_, props ? *props : none);
}

std::string SharedObject::flush(int) {
    auto* p = runtime::Player::current();
    auto bytes = encoded();
    if (!p) return SharedObjectFlushStatus::FLUSHED;
    if (!p->config().storeDir) {
        p->memoryStore()[name_] = std::move(bytes);
        return SharedObjectFlushStatus::FLUSHED;
    }
    // Why was reported when the store opened.
    if (!writable_) throw Error(Error::numbered(2130, "Unable to flush SharedObject."), 2130);
    const fs::path file = storeFile(*p->config().storeDir, name_);
    std::string err = writeAtomically(file, bytes);
    if (!err.empty()) {
        // Every hit that beats the best writes again: the same failure is reported once.
        if (err != lastFailure_)
            runtime::warn("the local store " + runtime::quoted(file.string(), 200) + " was not saved: " + err);
        lastFailure_ = err;
        throw Error(Error::numbered(2130, "Unable to flush SharedObject."), 2130);
    }
    return SharedObjectFlushStatus::FLUSHED;
}

void SharedObject::clear() {
    data_ = make<DynamicObject>();
    auto* p = runtime::Player::current();
    if (!p) return;
    if (p->config().storeDir) {
        if (!writable_) return;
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
