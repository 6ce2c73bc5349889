// Malformed files: each error names the tag, its code and offset, and the problem.
#include <gtest/gtest.h>

#include "samples.hpp"
#include "swf/swf.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Fixture of static helpers with no state: they build small uncompressed files by hand and check
// the swf::ParseError that reading them throws.
class BadFile : public ::testing::Test {
protected:
    // FWS header with a zero rectangle, so the first tag starts at offset 13.
    static constexpr std::size_t kFirstTag = 13;

    // Starts from a version-12 FWS header whose rectangle is one zero byte, then frame rate bytes
    // 0x00 0x18 and a frame count of 1. It appends the tags and patches bytes 4..7 with the total
    // size, little-endian, so the length field is always consistent and errors come from the tags;
    // no tags gives a 13-byte file whose length field says 13.
    static Bytes file_with(const Bytes& tags) {
        Bytes f = {'F', 'W', 'S', 12, 0, 0, 0, 0, 0x00, 0x00, 0x18, 1, 0};
        f.insert(f.end(), tags.begin(), tags.end());
        const auto n = static_cast<std::uint32_t>(f.size());
        for (int i = 0; i < 4; ++i) f[4 + i] = static_cast<std::uint8_t>(n >> (8 * i));
        return f;
    }

    // Always writes the long form, even for tiny bodies: the code in the top ten bits with 0x3F
    // below it, then a 32-bit little-endian length, so every header here is 6 bytes; code 32 gives
    // the word 0x083F, written 0x3F 0x08.
    static Bytes tag(std::uint16_t code, const Bytes& body) {
        Bytes t = {0x3F, 0, 0, 0, 0, 0};
        const auto word = static_cast<std::uint16_t>(code << 6 | 0x3F);
        t[0] = static_cast<std::uint8_t>(word);
        t[1] = static_cast<std::uint8_t>(word >> 8);
        const auto n = static_cast<std::uint32_t>(body.size());
        for (int i = 0; i < 4; ++i) t[2 + i] = static_cast<std::uint8_t>(n >> (8 * i));
        t.insert(t.end(), body.begin(), body.end());
        return t;
    }

    static Bytes cat_tags(const std::vector<Bytes>& parts) {
        Bytes out;
        for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    }

    // If the read succeeds, this records a non-fatal failure and returns a placeholder with code
    // -1, so the caller's checks still run and fail visibly.
    static swf::ParseError error_of(const Bytes& f) {
        try {
            swf::read(f);
        } catch (const swf::ParseError& e) {
            return e;
        }
        ADD_FAILURE() << "no ParseError";
        return swf::ParseError("none", -1, 0, "");
    }

    // The problem is matched as a substring, so tests pass only a telling fragment, and an empty
    // fragment checks tag, code and offset alone; what() is printed with each failure for context.
    static void expect_error(const Bytes& f, const std::string& name, int code, std::size_t offset,
                             const std::string& problem) {
        const auto e = error_of(f);
        EXPECT_EQ(e.tag_name(), name) << e.what();
        EXPECT_EQ(e.tag_code(), code) << e.what();
        EXPECT_EQ(e.offset(), offset) << e.what();
        EXPECT_NE(e.problem().find(problem), std::string::npos) << e.what();
    }
};

TEST_F(BadFile, TruncatedHeader) {
    expect_error({'F', 'W', 'S', 12, 30}, "header", -1, 0, "a header needs 8");
    // The length field claims 200 bytes but only 9 exist, so the error points at the field itself,
    // offset 4.
    expect_error({'F', 'W', 'S', 12, 200, 0, 0, 0, 0}, "header", -1, 4, "exceeds the 9 bytes present");
    // Rectangle claims 31-bit fields but the file ends.
    expect_error({'F', 'W', 'S', 12, 10, 0, 0, 0, 0xF8, 0}, "header", -1, 8, "rectangle runs past the end");
    expect_error({'Q', 'W', 'S', 12, 8, 0, 0, 0}, "header", -1, 0, "signature");
}

TEST_F(BadFile, TagLengthBeyondTheEnd) {
    Bytes tags = {0x72, 0x13};  // Metadata (77), short length 50
    // Ten filler bytes follow the two-byte short header, against the 50 that the word 0x1372
    // claims for code 77.
    tags.resize(12, 'x');
    expect_error(file_with(tags), "Metadata", 77, kFirstTag, "length 50 runs past the end of the data (10 bytes left)");
    const auto e = error_of(file_with(tags));
    // The full message joins the name, the code in brackets, the offset and the problem.
    EXPECT_STREQ(e.what(), "Metadata (tag 77) at offset 13: length 50 runs past the end of the data (10 bytes left)");
}

TEST_F(BadFile, BitFieldPastItsRecord) {
    auto body = swf::write_tag_body(swf::samples::rich_shape(3));
    body.resize(body.size() - 3);
    const auto f = file_with(cat_tags({tag(2, swf::write_tag_body(swf::samples::star_square(1, 2, 3))), tag(32, body)}));
    // The first tag is built again only to measure it; the bad tag starts right after it, so the
    // expected offset is absolute, not relative to the tag.
    const auto first = tag(2, swf::write_tag_body(swf::samples::star_square(1, 2, 3))).size();
    expect_error(f, "DefineShape3", 32, kFirstTag + first, "shape record runs past the end of the record");
}

TEST_F(BadFile, HugeCounts) {
    // DefineShape3: id, zero rect, fill style count 300 (extended) and nothing else.
    expect_error(file_with(tag(32, {1, 0, 0, 0xFF, 44, 1, 0, 0, 0})), "DefineShape3", 32, kFirstTag,
                 "fill style count 300 exceeds the 3 bytes left");
    // DefineBitsJPEG3 whose JPEG size is 0xFFFFFFFF (-1 as a signed field).
    expect_error(file_with(tag(35, {1, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xD8})), "DefineBitsJPEG3", 35, kFirstTag,
                 "JPEG size 4294967295 exceeds the 2 bytes left");
    // The first two bytes, 0xFF 0xFF little-endian, give a symbol count of 65535, and four bytes
    // remain after them.
    expect_error(file_with(tag(76, {0xFF, 0xFF, 1, 0, 'A', 0})), "SymbolClass", 76, kFirstTag,
                 "symbol count 65535 exceeds the 4 bytes left");
    // DefineFont3 with 1000 glyphs and no offset table.
    expect_error(file_with(tag(75, {1, 0, 0x04, 0, 1, 'F', 0xE8, 0x03})), "DefineFont3", 75, kFirstTag,
                 "glyph offset count 1001 exceeds the 0 bytes left");
}

TEST_F(BadFile, InvalidValues) {
    // Fill type 0x20 does not exist.
    expect_error(file_with(tag(32, {1, 0, 0, 1, 0x20, 0, 0, 0, 0})), "DefineShape3", 32, kFirstTag,
                 "unknown fill style type 0x20");
    swf::DefineText t;
    auto text = swf::write_tag_body(t);
    // Byte 4 of a default DefineText body is the glyph-bits field, after the two-byte id and the
    // one-byte zero rectangle and matrix.
    text[4] = 40;  // glyph bits
    expect_error(file_with(tag(11, text)), "DefineText", 11, kFirstTag, "glyph bits 40 exceed 32");
    // Laid out like the blur-filter body in the PlaceObject test of the primitives file, with
    // filter id 9 in place of 1.
    expect_error(file_with(tag(70, {0, 0x01, 1, 0, 1, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0})), "PlaceObject3", 70, kFirstTag, "unknown filter id 9");
}

TEST_F(BadFile, FillIndexBeyondTheStyles) {
    // id, zero rect, one solid fill, no lines, 2 fill bits, style change fill1 = 3, end.
    const Bytes body = {1, 0, 0, 1, 0, 1, 2, 3, 4, 0, 0x20, 0b00010011, 0};
    expect_error(file_with(tag(32, body)), "DefineShape3", 32, kFirstTag, "fill style index 3 exceeds the 1 fill styles");
}

TEST_F(BadFile, SpritesNestedBeyondTheBound) {
    // Builds a chain of `levels` sprites with a ShowFrame at the bottom; each outer sprite holds
    // the previous one as its only tag.
    auto nest = [](int levels) {
        swf::DefineSprite s;
        s.tags = {swf::ShowFrame{}};
        for (int i = 1; i < levels; ++i) {
            swf::DefineSprite outer;
            outer.id = static_cast<std::uint16_t>(i);
            outer.tags = {s};
            s = outer;
        }
        swf::Movie m;
        m.header.frame_size = {};
        m.tags = {s};
        return swf::write(m);
    };
    EXPECT_NO_THROW(swf::read(nest(swf::kMaxSpriteDepth)));
    const auto f = nest(swf::kMaxSpriteDepth + 1);
    // Walk down to the sprite that is one level too deep.
    std::size_t pos = kFirstTag;
    // Each sprite's tag header is 2 or 6 bytes, depending on whether its low six length bits are
    // 0x3F, and its id and frame count take 4 more, so after kMaxSpriteDepth steps pos is the
    // header of the sprite one level past the bound.
    for (int level = 0; level < swf::kMaxSpriteDepth; ++level) {
        pos += ((f[pos] & 0x3F) == 0x3F ? 6 : 2) + 4;
    }
    expect_error(f, "DefineSprite", 39, pos, "sprites nested deeper than 16");
}

TEST_F(BadFile, CompressedBodyProblems) {
    auto f = swf::write(swf::samples::movie(true));
    auto truncated = f;
    // Cutting the file in half ends the zlib stream early; the expected offset 8 is where the
    // compressed body begins.
    truncated.resize(f.size() / 2);
    expect_error(truncated, "header", -1, 8, "compressed body");
    auto huge = f;
    huge[7] = 0x7F;  // claims about 2 GiB
    expect_error(huge, "header", -1, 4, "exceeds the limit");
    auto longer = f;
    // Byte 4 is the low byte of the length, so the file now claims one byte more than the stream
    // inflates to; the empty fragment leaves the wording unchecked.
    longer[4] = static_cast<std::uint8_t>(longer[4] + 1);  // one byte more than the stream holds
    expect_error(longer, "header", -1, 8, "");
    // A Z signature with version 13 is refused with a message naming LZMA.
    expect_error({'Z', 'W', 'S', 13, 8, 0, 0, 0}, "header", -1, 0, "LZMA");
}

}  // namespace
