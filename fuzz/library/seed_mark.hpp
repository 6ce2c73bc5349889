// The seed maker marks its files to be played and drawn in depth: a last tag whose body is a digest of
// the rest of the movie. Any change to the movie (every mutant) loses the mark, so the loader target
// takes mutants through a cheap run and only the seeds' own content through the long one.
#pragma once

#include <cstdint>
#include <exception>
#include <span>
#include <utility>
#include <variant>

#include "swf/swf.hpp"

namespace fuzzlib {

inline constexpr std::uint16_t kSeedMarkCode = 1023;  // the last code a tag may have; no reader knows it

// FNV-1a over the movie as written uncompressed, so that compressing the file does not change it.
inline std::uint64_t digestOf(swf::Movie movie) {
    movie.header.compressed = false;
    std::uint64_t h = 14695981039346656037ull;
    for (const std::uint8_t b : swf::write(movie)) h = (h ^ b) * 1099511628211ull;
    return h;
}

inline swf::Movie markedAsSeed(swf::Movie movie) {
    const std::uint64_t digest = digestOf(movie);
    swf::UnknownTag mark{.code = kSeedMarkCode, .body = {}};
    for (int i = 0; i < 8; ++i) mark.body.push_back(static_cast<std::uint8_t>(digest >> (8 * i)));
    movie.tags.emplace_back(std::move(mark));
    return movie;
}

// Whether these bytes are a movie the seed maker marked, unchanged.
inline bool isMarkedSeed(std::span<const std::uint8_t> bytes) {
    swf::Movie movie;
    try {
        movie = swf::read(bytes);
    } catch (const std::exception&) {
        return false;
    }
    if (movie.tags.empty()) return false;
    const auto* mark = std::get_if<swf::UnknownTag>(&movie.tags.back());
    if (!mark || mark->code != kSeedMarkCode || mark->body.size() != 8) return false;
    std::uint64_t digest = 0;
    for (int i = 0; i < 8; ++i) digest |= static_cast<std::uint64_t>(mark->body[static_cast<std::size_t>(i)]) << (8 * i);
    movie.tags.pop_back();
    try {
        return digestOf(std::move(movie)) == digest;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace fuzzlib
