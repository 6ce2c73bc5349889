// Reading and writing whole SWF files.
//
//   swf::Movie movie = swf::read(bytes);          // throws swf::ParseError on a bad file
//   std::vector<std::uint8_t> out = swf::write(movie);  // throws swf::WriteError on unwritable values
//
// The reader is meant for untrusted input: every count and length is checked
// against the bytes left, nesting and decompressed size are bounded. The writer
// emits the smallest encoding (minimal bit counts, short tag headers below 63
// bytes except for bitmap tags), so write(read(f)) == f for files it wrote.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "swf/tags.hpp"
#include "swf/types.hpp"

namespace swf {

struct Header {
    bool compressed = false;        // "CWS" (zlib body) instead of "FWS"
    std::uint8_t version = 12;
    Rect frame_size{0, 16000, 0, 9600};
    std::uint16_t frame_rate = 0x1800;  // 8.8 fixed point frames per second
    std::uint16_t frame_count = 1;
    bool operator==(const Header&) const = default;
};

struct Movie {
    Header header;
    std::vector<Tag> tags;  // main timeline, without the End tag
    bool operator==(const Movie&) const = default;
};

// Limits the reader enforces.
inline constexpr std::size_t kMaxFileSize = 64u << 20;  // after decompression
inline constexpr int kMaxSpriteDepth = 16;               // sprites inside sprites
// Tags of all timelines together, sprites' tags included. Every tag read costs a
// Tag (a few hundred bytes) however short it is in the file, so a file of tiny
// tags would cost a hundred times its size; the game's library holds about 400.
inline constexpr std::size_t kMaxTags = 100'000;
// Memory the records inside the tags of one file may take once read (shape
// records, styles, text glyphs, names, ...): a record of a few bits in the file
// takes up to a hundred bytes read. The game's library needs well under 1 MiB.
// Byte data (bitmaps, sounds, strings) is not counted: it takes what it takes in the file.
inline constexpr std::size_t kMaxRecordMemory = 16u << 20;

// A malformed file. what() reads e.g.
// "DefineShape3 (tag 32) at offset 1234: fill style count 300 exceeds the 12 bytes left";
// the offset is that of the tag's header in the (decompressed) file, and for
// errors outside any tag the name is "header".
class ParseError : public std::runtime_error {
public:
    ParseError(std::string tag_name, int tag_code, std::size_t offset, std::string problem);

    const std::string& tag_name() const { return tag_name_; }
    int tag_code() const { return tag_code_; }  // -1 outside any tag
    std::size_t offset() const { return offset_; }
    const std::string& problem() const { return problem_; }

private:
    std::string tag_name_;
    int tag_code_;
    std::size_t offset_;
    std::string problem_;
};

// A record that cannot be encoded (a value too wide for its field, a string with a NUL, ...).
class WriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

Movie read(std::span<const std::uint8_t> file);
std::vector<std::uint8_t> write(const Movie& movie);

// Read or write one tag body as it appears inside a file (no tag header).
// `code` selects the record; used by tests and tools.
Tag read_tag(std::uint16_t code, std::span<const std::uint8_t> body);
std::vector<std::uint8_t> write_tag_body(const Tag& tag);

// zlib helpers for bitmap data and alpha planes. zlib_decompress refuses
// output beyond max_size and throws std::runtime_error on corrupt data.
std::vector<std::uint8_t> zlib_compress(std::span<const std::uint8_t> data, int level = 9);
std::vector<std::uint8_t> zlib_decompress(std::span<const std::uint8_t> data, std::size_t max_size);

}  // namespace swf
