#include "runtime/read_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace runtime {

namespace {

// Closes the descriptor on every way out.
struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

ReadCalls& readCalls() {
    static ReadCalls calls{::read};
    return calls;
}

}  // namespace

std::string FileContents::problem() const {
    switch (what) {
        case What::Bytes: return {};
        case What::Missing: return "there is no such file";
        case What::Folder: return "it is a folder";
        case What::NotAFile: return "it is not a regular file";
        case What::TooLarge: return "it is larger than " + std::to_string(limit) + " bytes";
        case What::Unreadable: return std::string("it cannot be read: ") + std::strerror(error);
    }
    return {};
}

FileContents readRegularFile(const std::string& path, std::size_t maxBytes, Larger larger) {
    using What = FileContents::What;
    FileContents f;
    f.limit = maxBytes;
    auto fail = [&f](What what, int error = 0) {
        f.what = what;
        f.error = error;
        f.bytes = {};
        return std::move(f);
    };
    auto tooLarge = [&] {
        if (larger == Larger::FirstBytes) {
            f.what = What::TooLarge;
            f.bytes.resize(maxBytes);
            return std::move(f);
        }
        return fail(What::TooLarge);
    };
    // Without O_NONBLOCK, opening a FIFO would wait for a writer that may never come.
    const Descriptor in{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
    if (in.fd < 0) return errno == ENOENT || errno == ENOTDIR ? fail(What::Missing) : fail(What::Unreadable, errno);
    struct stat st {};
    if (::fstat(in.fd, &st) != 0) return fail(What::Unreadable, errno);
    if (S_ISDIR(st.st_mode)) return fail(What::Folder);
    if (!S_ISREG(st.st_mode)) return fail(What::NotAFile);
    if (st.st_size < 0) return fail(What::TooLarge);
    if (static_cast<std::uint64_t>(st.st_size) > maxBytes && larger == Larger::Refused) return fail(What::TooLarge);
    // A regular file now: some FUSE file systems answer a non-blocking read with EAGAIN.
    if (const int flags = ::fcntl(in.fd, F_GETFL); flags < 0 || ::fcntl(in.fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        return fail(What::Unreadable, errno);

    // A file may grow while it is read, and files under /proc say they are empty: the size is a
    // first guess, and one byte past the limit tells a file too large.
    f.bytes.resize(std::min<std::uint64_t>(static_cast<std::uint64_t>(st.st_size), maxBytes) + 1);
    std::size_t got = 0;
    for (;;) {
        if (got == f.bytes.size()) {
            if (got > maxBytes) return tooLarge();
            f.bytes.resize(std::min(maxBytes + 1, std::max<std::size_t>(2 * got, 64 << 10)));
        }
        const ssize_t n = readCalls().read(in.fd, f.bytes.data() + got, f.bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(What::Unreadable, errno);
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    if (got > maxBytes) return tooLarge();
    f.what = What::Bytes;
    f.bytes.resize(got);
    return f;
}

ReadCalls replaceReadCalls(ReadCalls calls) { return std::exchange(readCalls(), calls); }

}  // namespace runtime
