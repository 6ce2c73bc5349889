// The seed maker marks its files to be played and drawn in depth: a last tag whose body is a digest of
// the file's content before it. Any change to that content (every mutant) loses the mark, so the loader
// target takes mutants through a cheap run and only the seeds' own content through the long one. The
// mark is read from the file's bytes, without parsing it: most inputs are told apart by their last bytes.
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "swf/swf.hpp"

namespace fuzzlib {

inline constexpr std::uint16_t kSeedMarkCode = 1023;  // the last code a tag may have; no reader knows it
inline constexpr std::size_t kSeedMarkSize = 2 + 8;   // a short tag header and the digest
inline constexpr std::size_t kHeaderSize = 8;        // signature, version and file length

// A compressed file as its reader sees it: uncompressed, header first. Nullopt when it cannot be.
inline std::optional<std::vector<std::uint8_t>> uncompressed(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kHeaderSize || bytes[1] != 'W' || bytes[2] != 'S') return std::nullopt;
    if (bytes[0] != 'C') return std::nullopt;
    std::vector<std::uint8_t> file(bytes.begin(), bytes.begin() + kHeaderSize);
    try {
        const auto body = swf::zlib_decompress(bytes.subspan(kHeaderSize), swf::kMaxFileSize);
        file.insert(file.end(), body.begin(), body.end());
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return file;
}

// FNV-1a over the content after the header (whose length field counts the mark) up to the mark.
inline std::uint64_t digestOf(std::span<const std::uint8_t> file) {
    std::uint64_t h = 14695981039346656037ull;
    for (std::size_t i = kHeaderSize; i + kSeedMarkSize + 2 < file.size(); ++i) h = (h ^ file[i]) * 1099511628211ull;
    return h;
}

inline swf::Movie markedAsSeed(swf::Movie movie) {
    movie.tags.emplace_back(swf::UnknownTag{.code = kSeedMarkCode, .body = std::vector<std::uint8_t>(8)});
    swf::Movie plain = movie;
    plain.header.compressed = false;
    const std::uint64_t digest = digestOf(swf::write(plain));
    auto& body = std::get<swf::UnknownTag>(movie.tags.back()).body;
    for (std::size_t i = 0; i < 8; ++i) body[i] = static_cast<std::uint8_t>(digest >> (8 * i));
    return movie;
}

// Whether these bytes are a file the seed maker marked, unchanged: its last tag before the End tag is
// the mark, and the mark holds the digest of what comes before it.
inline bool isMarkedSeed(std::span<const std::uint8_t> bytes) {
    std::optional<std::vector<std::uint8_t>> inflated;
    if (!bytes.empty() && bytes[0] == 'C') {
        inflated = uncompressed(bytes);
        if (!inflated) return false;
        bytes = *inflated;
    }
    if (bytes.size() < kHeaderSize + kSeedMarkSize + 2 || bytes[bytes.size() - 1] != 0 || bytes[bytes.size() - 2] != 0)
        return false;
    const std::uint8_t* mark = bytes.data() + bytes.size() - kSeedMarkSize - 2;
    if ((mark[0] | mark[1] << 8) != (kSeedMarkCode << 6 | 8)) return false;
    std::uint64_t digest = 0;
    for (std::size_t i = 0; i < 8; ++i) digest |= static_cast<std::uint64_t>(mark[2 + i]) << (8 * i);
    return digestOf(bytes) == digest;
}

}  // namespace fuzzlib
