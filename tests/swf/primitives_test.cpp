// Bit-exact encodings of the basic fields, checked against hand-built bit strings.
#include <gtest/gtest.h>

#include <string>

#include "samples.hpp"
#include "swf/swf.hpp"

namespace {

// "0111 1..." -> bytes, zero-padded to a whole byte; spaces are ignored.
std::vector<std::uint8_t> bits(const std::string& s) {
    std::vector<std::uint8_t> out;
    int n = 0;
    std::uint8_t acc = 0;
    // Any character other than a space or '1' counts as a zero bit.
    for (char c : s) {
        if (c == ' ') continue;
        acc = static_cast<std::uint8_t>(acc << 1 | (c == '1'));
        if (++n == 8) {
            out.push_back(acc);
            acc = 0;
            n = 0;
        }
    }
    // A trailing partial byte is shifted to the top, so "101" gives 0xA0.
    if (n) out.push_back(static_cast<std::uint8_t>(acc << (8 - n)));
    return out;
}

// Takes its first argument by value, so nested calls chain without touching the caller's vectors.
std::vector<std::uint8_t> cat(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(Header, StageOf800By480At24FpsIsEncodedWithFifteenBitRect) {
    swf::Movie m;  // defaults: FWS, version 12, 800 x 480, 24 fps, 1 frame
    // The length 23 is the 8-byte header, a 9-byte rectangle (5 + 4 x 15 = 65 bits, padded to 72),
    // two bytes of frame rate, two of frame count and the 2-byte end tag; 16000 and 9600 are 800
    // and 480 times 20, and 16000 needs 15 signed bits.
    const auto expected = cat(cat(swf::samples::bytes({'F', 'W', 'S', 12, 23, 0, 0, 0}),
                                  bits("01111 000000000000000 011111010000000 000000000000000 010010110000000")),
                              swf::samples::bytes({0x00, 0x18, 1, 0, 0, 0}));
    EXPECT_EQ(swf::write(m), expected);
    EXPECT_EQ(swf::read(expected), m);
}

TEST(Header, ZeroRectTakesOneByte) {
    swf::Movie m;
    m.header.frame_size = {};
    // Eight header bytes, one for the empty rectangle, four for rate and count, and two for the
    // end tag.
    EXPECT_EQ(swf::write(m).size(), 8u + 1 + 4 + 2);
}

TEST(TagHeader, LongFormFromSixtyThreeBytesAndAlwaysForBitmaps) {
    struct Case {
        swf::Tag tag;
        std::size_t header;
    };
    // A 6-bit short length holds at most 62, because 63 marks the long form; the two bitmap tags
    // take the long form whatever their size.
    const std::vector<Case> cases = {
        {swf::UnknownTag{200, std::vector<std::uint8_t>(62)}, 2},
        {swf::UnknownTag{200, std::vector<std::uint8_t>(63)}, 6},
        {swf::DefineBitsJPEG2{1, {0xFF, 0xD8}}, 6},
        {swf::DefineBitsLossless{2, 1, 5, 1, 1, 0, {}}, 6},
        {swf::ShowFrame{}, 2},
    };
    for (const auto& c : cases) {
        swf::Movie m;
        m.header.frame_size = {};
        m.tags = {c.tag};
        const auto body = swf::write_tag_body(c.tag);
        // 8 + 5 is the header with a one-byte zero rectangle plus frame rate and count, then come
        // the tag header, the body and the 2-byte end tag.
        EXPECT_EQ(swf::write(m).size(), 8u + 5 + c.header + body.size() + 2) << "tag " << c.tag.code();
    }
    swf::Movie m;
    m.header.frame_size = {};
    m.tags = {swf::UnknownTag{200, std::vector<std::uint8_t>(63)}};
    const auto bytes = swf::write(m);
    // 200 << 6 leaves no bits in the low byte, so the first byte is just the 0x3F marker and the
    // second is 200 >> 2 = 50; the 32-bit length follows low byte first.
    EXPECT_EQ(bytes[13], 0x3F | (200 << 6 & 0xFF));
    EXPECT_EQ(bytes[14], 200 >> 2);
    EXPECT_EQ(bytes[15], 63);
}

TEST(Matrix, MinimalBitsPerPart) {
    swf::PlaceObject p;
    p.depth = 1;
    p.matrix = swf::Matrix{};
    // Flag 0x04 marks a matrix and the depth is 1; an identity matrix is seven zero bits: no
    // scale, no rotation and a translation width of 0.
    EXPECT_EQ(swf::write_tag_body(p), cat(swf::samples::bytes({0x04, 1, 0}), bits("0 0 00000")));
    // Scale by 20: 20.0 in 16.16 needs 22 signed bits; translation (-20, 20) needs 6.
    p.matrix = swf::Matrix::scale(20.0, 20.0, -20, 20);
    // 20.0 is 0x140000 in 16.16 and needs 22 signed bits (10110); -20 and 20 fit in 6 bits as
    // 101100 and 010100.
    EXPECT_EQ(swf::write_tag_body(p),
              cat(swf::samples::bytes({0x04, 1, 0}),
                  bits("1 10110 0101000000000000000000 0101000000000000000000 0 00110 101100 010100")));
}

TEST(ColorTransform, SharedBitCountCoversWidestTerm) {
    swf::PlaceObject p;
    p.depth = 1;
    // Flag 0x08 marks only the colour transform, so after the depth no matrix bits come before it.
    p.color_transform = swf::ColorTransform{true, 92, 92, 92, 256, true, 131, 131, 131, 0};
    // Multipliers need 8 bits (92), 256 needs 10, adds need 9 (131): 10 bits each.
    EXPECT_EQ(swf::write_tag_body(p),
              cat(swf::samples::bytes({0x08, 1, 0}),
                  bits("1 1 1010 0001011100 0001011100 0001011100 0100000000 0010000011 0010000011 0010000011 "
                       "0000000000")));
}

TEST(ShapeRecords, EdgesUseTheShortestForm) {
    swf::DefineShape s;
    s.version = 1;
    s.id = 1;
    s.styles.fills = {swf::FillStyle{}};
    swf::StyleChange start;
    start.fill1 = 1;
    s.records = {start, swf::StraightEdge{0, 20}, swf::StraightEdge{-3, 0}, swf::StraightEdge{1, -1},
                 swf::CurvedEdge{1, 0, 0, -200}};
    const auto body = swf::write_tag_body(s);
    // Version 1 writes the solid fill colour as three bytes with no alpha: id, zero rectangle,
    // fill count 1, type 0, colour 0 0 0, then line count 0.
    const auto expected = cat(swf::samples::bytes({1, 0, 0x00, 1, 0x00, 0, 0, 0, 0}),
                              bits("0001 0000"                    // one fill bit, no line bits
                                   "0 00100 1"                    // style change: fill1 = 1
                                   "11 0100 0 1 010100"           // vertical +20 in 6 bits
                                   "11 0001 0 0 101"              // horizontal -3 in 3 bits
                                   "11 0000 1 01 11"              // general (1, -1) in the 2-bit floor
                                   "10 0111 000000001 000000000 000000000 100111000"  // curve in 9 bits
                                   "0 00000"));                   // end
    EXPECT_EQ(body, expected);
    // Code 2 reads the body back as a version-1 shape equal to the one written.
    EXPECT_EQ(swf::read_tag(2, body), swf::Tag{s});
}

TEST(ShapeRecords, EdgeDeltaBeyondSeventeenBitsIsRefused) {
    swf::DefineShape s;
    // 65536 needs 18 signed bits, one past the 17 that a straight edge may use.
    s.records = {swf::StraightEdge{65536, 0}};
    EXPECT_THROW(swf::write_tag_body(s), swf::WriteError);
    // A style change with nothing set would be a zero type bit and five zero flags, the same six
    // bits as the end record above, and the writer refuses it.
    s.records = {swf::StyleChange{}};
    EXPECT_THROW(swf::write_tag_body(s), swf::WriteError);
}

TEST(Text, GlyphAndAdvanceBitsAreMinimal) {
    swf::DefineText t;
    t.records.resize(1);
    t.records[0].glyphs = {{5, 300}, {0, -1}};
    const auto body = swf::write_tag_body(t);
    // Index 5 needs 3 unsigned bits and advance 300 needs 10 signed bits, since 300 < 512; bytes 4
    // and 5 hold the widths for glyph index and advance.
    EXPECT_EQ(body[4], 3);   // index 5
    EXPECT_EQ(body[5], 10);  // advance 300 as a signed field
}

TEST(Fixed, ConversionsRoundToNearestUnit) {
    // 0.3333282 x 65536 is about 21844.9994, so rounding gives 21845 where truncating would give
    // 21844; likewise 0.9 x 256 = 230.4 becomes 230.
    EXPECT_EQ(swf::Fixed16::from_double(0.3333282).raw, 21845);
    EXPECT_EQ(swf::Fixed16::from_double(-1.5).raw, -98304);
    EXPECT_DOUBLE_EQ(swf::Fixed16{83443}.to_double(), 83443 / 65536.0);
    EXPECT_EQ(swf::Fixed8::from_double(24.0).raw, 0x1800);
    EXPECT_EQ(swf::Fixed8::from_double(0.9).raw, 230);
}

TEST(Scenes, EncodedU32UsesSevenBitGroups) {
    const swf::DefineSceneAndFrameLabelData d{{{300000, "S"}}, {}};
    // 300000 splits into 7-bit groups, low first: 96 with the continuation bit is 0xE0, 39 with it
    // is 0xA7, and 18 ends the value as 0x12; then come S and its zero byte, then a frame label
    // count of 0.
    EXPECT_EQ(swf::write_tag_body(d), swf::samples::bytes({1, 0xE0, 0xA7, 0x12, 'S', 0, 0}));
}

TEST(Sound, Mp3SeekSamplesPrecedesTheFrames) {
    swf::DefineSound s;
    s.id = 3;
    s.rate = 1;
    s.sample_count = 13035;
    s.seek_samples = 1661;
    s.data = {0xFF, 0xE3};
    // format 2, rate 1, 16-bit, mono: 0010 01 1 0
    EXPECT_EQ(swf::write_tag_body(s),
              swf::samples::bytes({3, 0, 0x26, 0xEB, 0x32, 0, 0, 0x7D, 0x06, 0xFF, 0xE3}));
}

TEST(Strings, ZeroByteInsideIsRefused) {
    // A zero byte inside would end the string early when read back, and the writer throws instead.
    EXPECT_THROW(swf::write_tag_body(swf::Metadata{std::string("a\0b", 3)}), swf::WriteError);
}

TEST(Zlib, DecompressRefusesOutputBeyondTheCap) {
    const std::vector<std::uint8_t> zeros(1000);
    const auto packed = swf::zlib_compress(zeros);
    // A cap of exactly the output size passes; a cap one byte short, or a stream cut in half,
    // throws.
    EXPECT_EQ(swf::zlib_decompress(packed, 1000), zeros);
    EXPECT_THROW(swf::zlib_decompress(packed, 999), std::runtime_error);
    EXPECT_THROW(swf::zlib_decompress(std::span(packed).first(packed.size() / 2), 1000), std::runtime_error);
}

}  // namespace

namespace {

TEST(PlaceObject, Version2RefusesWhatOnlyVersion3Carries) {
    swf::PlaceObject p;
    p.depth = 1;
    p.filters = std::vector<swf::Filter>{swf::BlurFilter{}};
    // The default version cannot carry filters, so writing throws.
    EXPECT_THROW(swf::write_tag_body(p), swf::WriteError);
    p.version = 3;
    // As version 3 the filter is written: second flag byte 0x01, depth, filter count 1, id 1, two
    // zero 16.16 blur sizes, and 0x08, which holds one pass in its top five bits.
    EXPECT_EQ(swf::write_tag_body(p), swf::samples::bytes({0x00, 0x01, 1, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0x08}));
}

}  // namespace
