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

// One AMF0 value; objects become anonymous AMF0 objects of their dynamic values, and a date or an
// array read from a store is written back as it was read.
void writeAmf0(Bytes& out, const flash::Value& v, int depth = 0);
// Reads one value at `pos`; none on bad or truncated input (never reads past the end).
std::optional<flash::Value> readAmf0(const Bytes& in, std::size_t& pos, int depth = 0);

Bytes encode(const std::string& name, const std::map<std::string, flash::Value>& values);
struct Decoded {
    std::string name;
    std::map<std::string, flash::Value> values;
};
std::optional<Decoded> decode(const Bytes& bytes);

}  // namespace runtime::sol
