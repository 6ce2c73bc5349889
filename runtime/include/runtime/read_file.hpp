// Reading a whole file that the user names: the asset library, the local store, an input script.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace runtime {

// What reading a file found.
struct FileContents {
    enum class What { Bytes, Missing, Folder, NotAFile, TooLarge, Unreadable } what = What::Missing;
    std::vector<std::uint8_t> bytes;  // Bytes, or TooLarge read for its first bytes
    int error = 0;                    // Unreadable: the errno of the failed call
    std::size_t limit = 0;            // the most bytes that were to be read

    // Why there are no bytes, to follow "<file>: " in a message ("it is a folder").
    std::string problem() const;
};

// What a file larger than the limit gives: nothing, or its first `maxBytes` bytes (to read what
// can still be read of it).
enum class Larger { Refused, FirstBytes };

// Reads a regular file of at most `maxBytes`; a larger one reads as TooLarge. A FIFO, a device or a
// socket is never opened for waiting nor read, and no more than maxBytes + 1 bytes are ever held.
FileContents readRegularFile(const std::string& path, std::size_t maxBytes, Larger larger = Larger::Refused);

// The call that reads a file's bytes; tests put in one that answers as some file systems do.
// Returns the one replaced.
struct ReadCalls {
    ssize_t (*read)(int fd, void* buffer, std::size_t count);
};
ReadCalls replaceReadCalls(ReadCalls calls);

}  // namespace runtime
