/*
 * Reads and writes AMF0 values and the whole .sol store that wraps them. Reader parses one value
 * at a time and counts every value it makes, so a store of many tiny values fails at kMaxValues
 * instead of filling memory; Writer counts the same way, so encode's count matches what decode
 * would see. StoredArray and StoredDate keep a store's arrays and dates in the form they were
 * read, so a store loaded and saved again gets those values back in the same encoding. decode
 * checks the header, then reads name/value entries each closed by a zero byte, and on damage hands
 * back the entries read whole before it.
 */
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <vector>

#include "runtime/sol.hpp"

namespace runtime::sol {

namespace {
// Both Reader and Writer stop here: the reader fails deeper input, and the writer puts a null in
// place of an object at this depth.
constexpr int kMaxDepth = 64;

// Big-endian, n bytes.
void be(Bytes& o, std::uint64_t v, int n) {
    // Most significant byte first: be(o, 0x1234, 2) pushes 0x12 when s is 8, then 0x34 when s is
    // 0.
    for (int s = 8 * (n - 1); s >= 0; s -= 8) o.push_back(std::uint8_t(v >> s));
}
void u16(Bytes& o, std::size_t v) { be(o, v, 2); }
void u32(Bytes& o, std::size_t v) { be(o, v, 4); }
// Strings past 0xFFFF bytes are cut to that length, so the two-byte length always matches the
// bytes that follow.
void utf8(Bytes& o, const std::string& s) {
    u16(o, std::min<std::size_t>(s.size(), 0xFFFF));
    o.insert(o.end(), s.begin(), s.begin() + std::min<std::size_t>(s.size(), 0xFFFF));
}
// Testing pos <= size first keeps size - pos from wrapping when pos is already past the end.
bool need(const Bytes& in, std::size_t pos, std::size_t n) { return pos <= in.size() && in.size() - pos >= n; }
std::optional<std::uint64_t> readU(const Bytes& in, std::size_t& pos, int n) {
    if (!need(in, pos, n)) return std::nullopt;
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | in[pos++];
    return v;
}
std::optional<std::string> readStr(const Bytes& in, std::size_t& pos, int lenBytes) {
    auto len = readU(in, pos, lenBytes);
    if (!len || !need(in, pos, *len)) return std::nullopt;
    std::string s(in.begin() + pos, in.begin() + pos + *len);
    pos += *len;
    return s;
}
std::optional<double> readDouble(const Bytes& in, std::size_t& pos) {
    auto bits = readU(in, pos, 8);
    if (!bits) return std::nullopt;
    double d;
    // readU has already assembled the big-endian bytes into a host integer, so copying its bits
    // gives the double whatever the host byte order.
    std::memcpy(&d, &*bits, 8);
    return d;
}
// An array as the file held it, so that it is written back in the same form: a strict array as
// index names of an object takes about nine times the room.
class StoredArray final : public flash::DynamicObject {
public:
    explicit StoredArray(bool strict) : strict(strict) {}
    const bool strict;
};

// A date as the file held it: its milliseconds and its time-zone field, written back to the bit.
class StoredDate final : public flash::Object {
public:
    StoredDate(double ms, std::uint16_t zone) : ms(ms), zone(zone) {}
    std::string className() const override { return "Date"; }
    const double ms;
    const std::uint16_t zone;
};

// The values named 0 to n-1 in index order, when those are all the names there are.
std::optional<std::vector<const flash::Value*>> inIndexOrder(const std::map<std::string, flash::Value>* props) {
    // Sized to the number of names, so the names can be exactly 0 to n-1 only when each parses
    // below n.
    std::vector<const flash::Value*> items(props ? props->size() : 0);
    if (props)
        for (auto& [k, v] : *props) {
            std::size_t i = 0;
            const char* end = k.data() + k.size();
            const auto [stop, ec] = std::from_chars(k.data(), end, i);
            // An empty name fails from_chars before k[0] is read. With three names, "0", "1" and
            // "2" pass; "01" fails on its leading zero and "3" fails as out of range, sending the
            // array back to the ECMA form.
            if (ec != std::errc() || stop != end || (k[0] == '0' && k.size() > 1) || i >= items.size())
                return std::nullopt;
            items[i] = &v;  // names are distinct, so every index is filled once
        }
    return items;
}

void putDouble(Bytes& out, double d) {
    std::uint64_t bits;
    std::memcpy(&bits, &d, 8);
    be(out, bits, 8);
}

// Counts the values it reads; fails past kMaxValues, before the next one is made.
struct Reader {
    const Bytes& in;
    std::size_t& pos;
    std::size_t values = 0;

    // Above, not at, kMaxValues: value() counts a value before it fails, so a failure from too
    // many leaves the count at kMaxValues + 1.
    bool tooMany() const { return values > kMaxValues; }

    // Name/value pairs up to the 00 00 09 end marker.
    bool props(flash::Object& obj, int depth) {
        for (;;) {
            auto key = readStr(in, pos, 2);
            if (!key) return false;
            // An empty key begins the end marker; a byte other than 0x09 after it makes the object
            // bad input.
            if (key->empty()) {
                if (!need(in, pos, 1) || in[pos] != 0x09) return false;
                ++pos;
                return true;
            }
            auto v = value(depth + 1);
            if (!v) return false;
            obj.setProperty(*key, *v);
        }
    }

    std::optional<flash::Value> value(int depth) {
        // The count goes up before the marker is read, so every value tried counts, even one that
        // then fails.
        if (depth > kMaxDepth || !need(in, pos, 1) || ++values > kMaxValues) return std::nullopt;
        std::uint8_t marker = in[pos++];
        switch (marker) {
            case 0x00: {
                auto d = readDouble(in, pos);
                if (!d) return std::nullopt;
                return flash::Value(*d);
            }
            case 0x01:
                if (!need(in, pos, 1)) return std::nullopt;
                return flash::Value(in[pos++] != 0);
            case 0x02: {
                auto s = readStr(in, pos, 2);
                if (!s) return std::nullopt;
                return flash::Value(*s);
            }
            case 0x0C: {
                auto s = readStr(in, pos, 4);
                if (!s) return std::nullopt;
                return flash::Value(*s);
            }
            case 0x03: {
                auto o = flash::make<flash::DynamicObject>();
                if (!props(*o, depth)) return std::nullopt;
                return flash::Value(o);
            }
            case 0x08: {  // ECMA array: a count, then pairs like an object
                // The ECMA count is read and not used; the pairs end at the end marker, and the
                // writer writes the number of names it actually has.
                if (!readU(in, pos, 4)) return std::nullopt;
                auto o = flash::make<StoredArray>(false);
                if (!props(*o, depth)) return std::nullopt;
                return flash::Value(o);
            }
            case 0x0A: {  // strict array: index names
                auto n = readU(in, pos, 4);
                if (!n) return std::nullopt;
                auto o = flash::make<StoredArray>(true);
                // A count larger than the bytes left is not trusted ahead: each item needs at
                // least one byte, so the loop fails when the input runs out or the value count
                // passes kMaxValues.
                for (std::uint64_t i = 0; i < *n; ++i) {
                    auto v = value(depth + 1);
                    if (!v) return std::nullopt;
                    o->setProperty(std::to_string(i), *v);
                }
                return flash::Value(o);
            }
            case 0x0B: {  // date: ms, then a time zone
                auto d = readDouble(in, pos);
                auto zone = d ? readU(in, pos, 2) : std::nullopt;
                if (!zone) return std::nullopt;
                return flash::Value(flash::make<StoredDate>(*d, static_cast<std::uint16_t>(*zone)));
            }
            case 0x05: return flash::Value(flash::null);
            case 0x06: return flash::Value();
            default: return std::nullopt;
        }
    }
};

// Counts the values it writes as Reader counts them, and stops writing past kMaxValues: a value
// graph that passes it (one object under many names) is not walked to its end.
struct Writer {
    Bytes& out;
    std::size_t values = 0;

    void value(const flash::Value& v, int depth) {
        // Once past the limit every further value, nested ones included, is skipped, so the output
        // is cut short; encode reports this through its count.
        if (++values > kMaxValues) return;
        using K = flash::Value::Kind;
        switch (v.kind()) {
            case K::Undefined: out.push_back(0x06); return;
            case K::Null: out.push_back(0x05); return;
            case K::Boolean:
                out.push_back(0x01);
                out.push_back(v.asBoolean() ? 1 : 0);
                return;
            case K::Number:
                out.push_back(0x00);
                putDouble(out, v.asNumber());
                return;
            case K::String: {
                const auto& s = v.asString();
                // Strings up to 0xFFFF bytes take the short form with a two-byte length; longer
                // ones take 0x0C with a four-byte length.
                if (s.size() <= 0xFFFF) {
                    out.push_back(0x02);
                    utf8(out, s);
                } else {
                    out.push_back(0x0C);
                    u32(out, s.size());
                    out.insert(out.end(), s.begin(), s.end());
                }
                return;
            }
            case K::Object: {
                const auto* props = v.asObject()->dynamicProperties();
                // Past the depth the reader accepts, an object is written as null, so the output
                // still reads back.
                if (depth >= kMaxDepth) {
                    out.push_back(0x05);
                    return;
                }
                if (const auto* date = dynamic_cast<const StoredDate*>(v.asObject().get())) {
                    out.push_back(0x0B);
                    putDouble(out, date->ms);
                    u16(out, date->zone);
                    return;
                }
                if (const auto* array = dynamic_cast<const StoredArray*>(v.asObject().get())) {
                    // A strict array holds its indexes only; with other names it stays an array.
                    if (auto items = array->strict ? inIndexOrder(props) : std::nullopt) {
                        out.push_back(0x0A);
                        u32(out, items->size());
                        for (const auto* item : *items) value(*item, depth + 1);
                        return;
                    }
                    out.push_back(0x08);
                    u32(out, props ? props->size() : 0);
                } else {
                    out.push_back(0x03);
                }
                if (props)
                    for (auto& [k, val] : *props) {
                        utf8(out, k);
                        value(val, depth + 1);
                    }
                u16(out, 0);
                out.push_back(0x09);
                return;
            }
        }
    }
};
}  // namespace

void writeAmf0(Bytes& out, const flash::Value& v, int depth) { Writer{out}.value(v, depth); }

std::optional<flash::Value> readAmf0(const Bytes& in, std::size_t& pos, int depth) {
    return Reader{in, pos}.value(depth);
}

Bytes encode(const std::string& name, const std::map<std::string, flash::Value>& values, std::size_t* count) {
    // decode checks only the TCSO tag here and skips all ten bytes.
    Bytes body{'T', 'C', 'S', 'O', 0x00, 0x04, 0x00, 0x00, 0x00, 0x00};
    utf8(body, name);
    // decode refuses any value other than zero in this field.
    u32(body, 0);  // AMF0
    Writer writer{body};
    for (auto& [k, v] : values) {
        // Stops at the first entry after the limit; the entry that crossed it may already be cut
        // short inside.
        if (writer.values > kMaxValues) break;
        utf8(body, k);
        writer.value(v, 0);
        // Each entry ends with a zero byte; decode treats a missing one as damage.
        body.push_back(0x00);
    }
    if (count) *count = std::min(writer.values, kMaxValues + 1);
    Bytes out;
    out.reserve(body.size() + 6);
    out.push_back(0x00);
    out.push_back(0xBF);
    // The length counts the body only, not these six leading bytes, so decode expects it to equal
    // the file size minus six.
    u32(out, body.size());
    std::copy(body.begin(), body.end(), std::back_inserter(out));
    return out;
}

std::optional<Decoded> decode(const Bytes& in, bool* tooMany, std::map<std::string, flash::Value>* readable) {
    std::size_t pos = 0;
    if (tooMany) *tooMany = false;
    if (readable) readable->clear();
    if (!need(in, 0, 6) || in[0] != 0x00 || in[1] != 0xBF) return std::nullopt;
    pos = 2;
    auto len = readU(in, pos, 4);
    if (!len) return std::nullopt;
    // A length that does not match makes the store damaged; what it says it holds may still be read.
    const bool whole = *len == in.size() - 6;
    const std::size_t end = std::min<std::uint64_t>(in.size(), 6 + *len);
    if (!need(in, pos, 10) || std::memcmp(&in[pos], "TCSO", 4) != 0) return std::nullopt;
    pos += 10;
    Decoded d;
    auto name = readStr(in, pos, 2);
    if (!name) return std::nullopt;
    d.name = *name;
    auto version = readU(in, pos, 4);
    if (!version || *version != 0) return std::nullopt;  // AMF3 stores are not ours
    Reader reader{in, pos};
    bool damaged = !whole;
    while (pos < end) {
        auto key = readStr(in, pos, 2);
        auto v = key ? reader.value(0) : std::nullopt;
        // Set after every entry, so after a break it tells whether the limit caused the failure.
        if (tooMany) *tooMany = reader.tooMany();
        // An entry must close with a zero byte inside the stated length; reading stops at the
        // first that does not.
        if (!v || pos >= end || in[pos] != 0x00) {
            damaged = true;
            break;
        }
        ++pos;
        // A key that appears twice keeps the later value.
        d.values[*key] = *v;
    }
    if (damaged) {
        // Only entries that were read whole, with their closing byte, are in d.values, so a partly
        // read entry never reaches readable.
        if (readable) *readable = std::move(d.values);
        return std::nullopt;
    }
    return d;
}

}  // namespace runtime::sol
