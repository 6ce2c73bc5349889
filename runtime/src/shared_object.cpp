#include "flash/net/shared_object.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "runtime/player.hpp"
#include "runtime/sol.hpp"
#include "runtime/warnings.hpp"

namespace flash::net {

namespace fs = std::filesystem;

namespace {
bool validName(const std::string& n) {
    if (n.empty() || n.find("..") != std::string::npos) return false;
    for (char c : n)
        if (c == '/' || c == '\\' || c == '\0' || c == ':') return false;
    return true;
}

void fill(DynamicObject& data, const std::map<std::string, Value>& values) {
    for (auto& [k, v] : values) data.setProperty(k, v);
}

fs::path storeFile(const fs::path& dir, const std::string& name) { return dir / (name + ".sol"); }

// Writes to a temporary file beside the target, syncs it and renames it over.
std::string writeAtomically(const fs::path& target, const runtime::sol::Bytes& bytes) {
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    if (ec) return "cannot create " + target.parent_path().string() + ": " + ec.message();
    fs::path tmp = target;
    tmp += ".tmp" + std::to_string(::getpid());
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return "cannot write " + tmp.string() + ": " + std::strerror(errno);
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            std::string err = std::strerror(errno);
            ::close(fd);
            ::unlink(tmp.c_str());
            return "cannot write " + tmp.string() + ": " + err;
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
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
}  // namespace

SharedObject::SharedObject(std::string name) : name_(std::move(name)), data_(make<DynamicObject>()) {}

Ref<SharedObject> SharedObject::getLocal(const std::string& name, const std::string&, bool) {
    if (!validName(name)) throw ArgumentError(2134, "Cannot create SharedObject.");
    auto* p = runtime::Player::current();
    if (!p) throw IllegalOperationError("SharedObject needs a running Player.");
    auto& cache = p->sharedObjects();
    if (auto it = cache.find(name); it != cache.end()) return it->second;
    auto so = make<SharedObject>(name);
    const auto& dir = p->config().storeDir;
    if (dir) {
        fs::path file = storeFile(*dir, name);
        std::error_code ec;
        if (fs::exists(file, ec)) {
            std::ifstream f(file, std::ios::binary);
            runtime::sol::Bytes bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
            auto decoded = f.bad() ? std::nullopt : runtime::sol::decode(bytes);
            if (decoded) {
                fill(*so->data_, decoded->values);
            } else {
                fs::path aside = file;
                aside += ".corrupt";
                fs::rename(file, aside, ec);
                runtime::warn("the local store " + file.string() + " is unreadable; kept as " + aside.string() +
                              ", starting empty");
            }
        }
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
    std::string err = writeAtomically(storeFile(*p->config().storeDir, name_), bytes);
    if (!err.empty()) {
        // Every hit that beats the best writes again: the same failure is reported once.
        if (err != lastFailure_) runtime::warn("the local store " + name_ + " was not saved: " + err);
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
        std::error_code ec;
        fs::remove(storeFile(*p->config().storeDir, name_), ec);
    } else {
        p->memoryStore().erase(name_);
    }
}

std::size_t SharedObject::size() const { return encoded().size(); }

void SharedObject::breakCycles() {
    if (data_) data_->breakCycles();
    EventDispatcher::breakCycles();
}

}  // namespace flash::net
