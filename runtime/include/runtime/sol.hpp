// The platform's local shared-object file (.sol) with AMF0 values.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "flash/object.hpp"

namespace runtime::sol {

using Bytes = std::vector<std::uint8_t>;

// A store holds a best and perhaps a few settings, yet one byte is a whole value (a null) and a
// parsed value costs some 110 bytes or more: a 1 MiB store of nulls would take 120 MB at every
// start. Past this many values a store is not one of ours; at it, its parsed form takes about
// 30 MB.
inline constexpr std::size_t kMaxValues = 1 << 18;

// One AMF0 value; objects become anonymous AMF0 objects of their dynamic values, and a date or an
// array read from a store is written back as it was read.
void writeAmf0(Bytes& out, const flash::Value& v, int depth = 0);
// Reads one value at `pos`; none on bad or truncated input (never reads past the end) or past
// kMaxValues values.
std::optional<flash::Value> readAmf0(const Bytes& in, std::size_t& pos, int depth = 0);

// `count`, when given, is set to how many values the store holds as decode counts them; past
// kMaxValues it is kMaxValues + 1 and the bytes are not a whole store (the writing stops there).
Bytes encode(const std::string& name, const std::map<std::string, flash::Value>& values,
             std::size_t* count = nullptr);
struct Decoded {
    std::string name;
    std::map<std::string, flash::Value> values;
};
// None when the bytes are not a whole store of ours; `tooMany` is then set when they hold more than
// kMaxValues values (read up to there only), and `readable` holds what can still be read of them: the
// entries read whole, within the length the header gives, before the first damage (none when the
// header is not ours).
std::optional<Decoded> decode(const Bytes& bytes, bool* tooMany = nullptr,
                              std::map<std::string, flash::Value>* readable = nullptr);

}  // namespace runtime::sol
