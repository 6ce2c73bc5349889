// Byte and bit cursors shared by the reader and the writer.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "swf/swf.hpp"

namespace swf::detail {

// A problem inside one tag body; the tag loop adds the tag's name and offset.
class BodyError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One visitor from several lambdas, for std::visit over the tag and record variants.
template <class... F>
struct Overload : F... {
    using F::operator()...;
};
// Deduction guide so that Overload{lambda1, lambda2} takes its base classes from the lambdas given
// to it, e.g. std::visit(Overload{[](const ShowFrame&) {}, [](const auto&) {}}, tag).
template <class... F>
Overload(F...) -> Overload<F...>;

// Bits needed to hold v as an unsigned field.
inline int ubits(std::uint32_t v) { return static_cast<int>(std::bit_width(v)); }
// Bits needed to hold v as a signed field (0 for 0, which a zero-width field encodes).
inline int sbits(std::int32_t v) {
    // Zero gets width 0 because a signed field of zero bits reads back as 0 (see Reader::sb).
    if (v == 0) return 0;
    // For negative v, ~v has one less magnitude, so both signs share one width, plus one sign bit:
    // 5 → m 5 → 3+1 = 4 bits (0101); -5 → m 4 → 3+1 = 4 bits (1011); -1 → m 0 → 1 bit.
    const std::uint32_t m = v < 0 ? ~static_cast<std::uint32_t>(v) : static_cast<std::uint32_t>(v);
    return static_cast<int>(std::bit_width(m)) + 1;
}

// What one read has spent so far, against the budgets of a file (kMaxTags, kMaxRecordMemory).
struct Spent {
    // Reader keeps only a pointer to this, so every Reader built on the same Spent adds to the
    // same totals.
    std::size_t tags = 0;
    std::size_t record_memory = 0;
};

// Cursor over one byte span that mixes byte reads and bit fields; bitpos_ counts bits from the
// start, byte reads align first, and every read is checked against the span and throws BodyError
// instead of reading past it.
class Reader {
public:
    // The Spent is held by pointer, so it must outlive the Reader.
    Reader(std::span<const std::uint8_t> data, Spent& spent) : data_(data), spent_(&spent) {}

    // A partly read byte counts as used: after 3 bits of byte 0, pos() is 1, so remaining()
    // already leaves out the rest of that byte.
    std::size_t pos() const { return (bitpos_ + 7) / 8; }
    std::size_t size() const { return data_.size(); }
    std::size_t remaining() const { return data_.size() - pos(); }
    bool at_end() const { return pos() >= data_.size(); }
    // Moves to a byte boundary and drops any bit offset.
    void seek(std::size_t byte) { bitpos_ = byte * 8; }
    std::span<const std::uint8_t> data() const { return data_; }

    // Names what is being read, for error messages.
    const char* context = "record";

    // Rounds bitpos_ up to a multiple of 8 (13 → 16, 16 stays 16), skipping the padding after
    // bit-packed fields.
    void align() { bitpos_ = (bitpos_ + 7) & ~std::size_t{7}; }

    void need(std::size_t n) {
        align();
        if (n > remaining()) {
            throw BodyError(std::string(context) + " runs past the end of the record (needs " + std::to_string(n) +
                            " bytes, " + std::to_string(remaining()) + " left)");
        }
    }

    // Refuses a count whose smallest possible encoding would not fit in what is left.
    void check_count(std::uint64_t count, std::uint64_t min_size, const char* what) {
        // Example: 300 fill styles of at least 1 byte each with 12 bytes left gives 300 > 12 and
        // throws before any vector is sized from the count.
        align();
        if (count * min_size > remaining()) {
            throw BodyError(std::string(what) + " count " + std::to_string(count) + " exceeds the " +
                            std::to_string(remaining()) + " bytes left");
        }
    }

    // Counts `count` records of `size` bytes each against the file's record memory,
    // before they are made.
    void charge(std::size_t count, std::size_t size, const char* what) {
        // The total is raised before the check, so the failing charge itself is counted.
        spent_->record_memory += count * size;
        if (spent_->record_memory > kMaxRecordMemory) {
            throw BodyError(std::string(what) + " take the file's records past the " +
                            std::to_string(kMaxRecordMemory >> 20) + " MiB of memory one file's records may take");
        }
    }
    // Makes room in `records`, whose count the file does not give, for one more: the room
    // is what the vector holds, so that is what is charged, doubling as a vector grows.
    template <class T>
    void make_room(std::vector<T>& records, const char* what) {
        // Spare capacity costs nothing; otherwise as much again as the current capacity (at least
        // 1) is charged and reserved, so capacities go 0 → 1 → 2 → 4 and the total charged equals
        // the capacity requested, at most twice the records held.
        if (records.size() < records.capacity()) return;
        const std::size_t more = std::max<std::size_t>(records.capacity(), 1);
        charge(more, sizeof(T), what);
        records.reserve(records.capacity() + more);
    }
    Spent& spent() const { return *spent_; }

    std::uint8_t u8() {
        need(1);
        // advance returns the byte index before moving, so this reads the byte need(1) just
        // checked.
        return data_[advance(1)];
    }
    std::uint16_t u16() {
        need(2);
        const std::size_t p = advance(2);
        // Little-endian: bytes 0x34 0x12 read as 0x1234.
        return static_cast<std::uint16_t>(data_[p] | (data_[p + 1] << 8));
    }
    std::int16_t s16() { return static_cast<std::int16_t>(u16()); }
    std::uint32_t u32() {
        need(4);
        const std::size_t p = advance(4);
        return static_cast<std::uint32_t>(data_[p]) | (static_cast<std::uint32_t>(data_[p + 1]) << 8) |
               (static_cast<std::uint32_t>(data_[p + 2]) << 16) | (static_cast<std::uint32_t>(data_[p + 3]) << 24);
    }
    std::int32_t s32() { return static_cast<std::int32_t>(u32()); }
    float f32() { return std::bit_cast<float>(u32()); }

    // Seven bits per byte, low group first, high bit set while more follow: 0xAC 0x02 → 0x2C | (2
    // << 7) = 300; a fifth byte ends the value whatever its high bit.
    std::uint32_t eu32() {
        std::uint32_t v = 0;
        for (int i = 0; i < 5; ++i) {
            const std::uint8_t b = u8();
            v |= static_cast<std::uint32_t>(b & 0x7F) << (7 * i);
            if (!(b & 0x80)) return v;
        }
        return v;
    }

    // Takes bytes up to the first zero within the span and consumes that zero too; a lone zero
    // byte gives "" and advances by one.
    std::string str() {
        align();
        const std::size_t p = pos();
        if (p >= data_.size()) throw BodyError(std::string(context) + ": string runs past the end of the record");
        const auto* begin = data_.data() + p;
        const auto* nul = static_cast<const std::uint8_t*>(std::memchr(begin, 0, data_.size() - p));
        if (nul == nullptr) throw BodyError(std::string(context) + ": string has no terminating zero byte");
        std::string s(reinterpret_cast<const char*>(begin), static_cast<std::size_t>(nul - begin));
        advance(s.size() + 1);
        return s;
    }

    // bytes copies; span below only views data_, so it lives no longer than the buffer behind it.
    std::vector<std::uint8_t> bytes(std::size_t n) {
        need(n);
        const std::size_t p = advance(n);
        return {data_.begin() + static_cast<std::ptrdiff_t>(p), data_.begin() + static_cast<std::ptrdiff_t>(p + n)};
    }
    std::vector<std::uint8_t> rest() { return bytes(remaining()); }
    std::span<const std::uint8_t> span(std::size_t n) {
        need(n);
        return data_.subspan(advance(n), n);
    }

    // Reads n bits, most significant first, without aligning, so consecutive fields pack; the
    // bound is in bits, so it holds mid-byte.
    std::uint32_t ub(int n) {
        if (n == 0) return 0;
        if (static_cast<std::size_t>(n) > data_.size() * 8 - bitpos_) {
            throw BodyError(std::string(context) + " runs past the end of the record (needs " + std::to_string(n) +
                            " bits, " + std::to_string(data_.size() * 8 - bitpos_) + " left)");
        }
        std::uint64_t v = 0;
        while (n > 0) {
            // Each pass takes the rest of the current byte or the bits still wanted, whichever is
            // fewer: at bitpos_ 5 with n 5, three bits come from byte 0 and two from the top of
            // byte 1.
            const int off = static_cast<int>(bitpos_ & 7);
            const int take = std::min(8 - off, n);
            const std::uint32_t b = data_[bitpos_ >> 3];
            // Shifting right by 8 - off - take drops the bits after the field, and the mask keeps
            // take bits.
            v = (v << take) | ((b >> (8 - off - take)) & ((1u << take) - 1));
            bitpos_ += static_cast<std::size_t>(take);
            n -= take;
        }
        return static_cast<std::uint32_t>(v);
    }
    std::int32_t sb(int n) {
        if (n == 0) return 0;
        const std::uint32_t v = ub(n);
        // Sign-extends when the top of the n bits is set: n 4, v 0b1011 → 0xFFFFFFFB = -5; a
        // 32-bit field needs no extension.
        if (n < 32 && (v & (1u << (n - 1)))) return static_cast<std::int32_t>(v | ~((1u << n) - 1));
        return static_cast<std::int32_t>(v);
    }

private:
    // Callers align first (need, str), so bitpos_ / 8 is exactly the current byte.
    std::size_t advance(std::size_t n) {
        const std::size_t p = bitpos_ / 8;
        bitpos_ += n * 8;
        return p;
    }

    std::span<const std::uint8_t> data_;
    std::size_t bitpos_ = 0;
    Spent* spent_;
};

// Sets Reader::context for a scope.
class Context {
public:
    // Saves and restores the previous name, so nested scopes restore outer names on exit, also
    // when a BodyError unwinds; copying is deleted because two copies would restore twice.
    Context(Reader& r, const char* what) : r_(r), saved_(r.context) { r.context = what; }
    ~Context() { r_.context = saved_; }
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

private:
    Reader& r_;
    const char* saved_;
};

// Appends to out; bit fields collect in acc_ until eight make a byte, and each byte write calls
// align first, so a trailing bit field reaches out only after align or a later byte write.
class Writer {
public:
    std::vector<std::uint8_t> out;

    void align() {
        if (nbits_ > 0) {
            // Moves the pending bits to the top of the byte and pads with zeros: three bits 101
            // become 10100000.
            out.push_back(static_cast<std::uint8_t>(acc_ << (8 - nbits_)));
            acc_ = 0;
            nbits_ = 0;
        }
    }
    void u8(std::uint8_t v) {
        align();
        out.push_back(v);
    }
    void u16(std::uint16_t v) {
        align();
        out.push_back(static_cast<std::uint8_t>(v));
        out.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    void s16(std::int16_t v) { u16(static_cast<std::uint16_t>(v)); }
    void u32(std::uint32_t v) {
        align();
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    void s32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
    void f32(float v) { u32(std::bit_cast<std::uint32_t>(v)); }
    // Inverse of Reader::eu32: 300 → 0xAC 0x02; 0 writes the single byte 0x00 because the loop
    // body runs once.
    void eu32(std::uint32_t v) {
        align();
        do {
            std::uint8_t b = v & 0x7F;
            v >>= 7;
            if (v != 0) b |= 0x80;
            out.push_back(b);
        } while (v != 0);
    }
    void str(const std::string& s) {
        // A zero byte inside would end the string early when read back.
        if (s.find('\0') != std::string::npos) throw WriteError("string contains a zero byte: " + s);
        align();
        out.insert(out.end(), s.begin(), s.end());
        out.push_back(0);
    }
    void bytes(std::span<const std::uint8_t> b) {
        align();
        out.insert(out.end(), b.begin(), b.end());
    }
    // Writes the low n bits of v, most significant first; higher bits are dropped, and sb passes
    // two's complement bits, so a negative value keeps its sign when n is at least sbits(v).
    void ub(int n, std::uint32_t v) {
        for (int i = n - 1; i >= 0; --i) {
            acc_ = static_cast<std::uint8_t>((acc_ << 1) | ((v >> i) & 1u));
            if (++nbits_ == 8) {
                out.push_back(acc_);
                acc_ = 0;
                nbits_ = 0;
            }
        }
    }
    void sb(int n, std::int32_t v) { ub(n, static_cast<std::uint32_t>(v)); }

private:
    // Holds nbits_ pending bits (0 to 7 between calls) in its low end.
    std::uint8_t acc_ = 0;
    int nbits_ = 0;
};

}  // namespace swf::detail
