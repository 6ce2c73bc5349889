/*
 * Checks that writing and reading undo each other. Each sample record is written as a tag body,
 * read back under its own code, compared and rewritten to the same bytes; whole movies go through
 * the same cycle under both signatures. Further cases check that compression keeps the
 * uncompressed length field, that a sprite keeps its nested timeline in order, and that unknown
 * codes keep their code and body.
 */
#include <gtest/gtest.h>

#include "samples.hpp"
#include "swf/swf.hpp"

namespace {

using swf::Tag;

class RecordRoundTrip : public ::testing::TestWithParam<std::pair<std::string, Tag>> {};

TEST_P(RecordRoundTrip, ReadOfWriteGivesTheRecordAndWritesTheSameBytes) {
    const Tag& tag = GetParam().second;
    const auto body = swf::write_tag_body(tag);
    // Reads under the tag's own code, so each variant must map back to the same kind.
    const Tag back = swf::read_tag(tag.code(), body);
    EXPECT_EQ(back, tag);
    // Rewriting checks that the encoding is stable, not only the decoded values.
    EXPECT_EQ(swf::write_tag_body(back), body);
}

INSTANTIATE_TEST_SUITE_P(AllKinds, RecordRoundTrip, ::testing::ValuesIn(swf::samples::record_table()),
                         [](const auto& info) { return info.param.first; });

class FileRoundTrip : public ::testing::TestWithParam<bool> {};

TEST_P(FileRoundTrip, WholeFileReadsBackEqualAndRewritesByteForByte) {
    const swf::Movie movie = swf::samples::movie(GetParam());
    const auto bytes = swf::write(movie);
    // The first three bytes carry the signature, CWS when compressed.
    ASSERT_EQ(std::string(bytes.begin(), bytes.begin() + 3), GetParam() ? "CWS" : "FWS");
    const swf::Movie back = swf::read(bytes);
    EXPECT_EQ(back, movie);
    EXPECT_EQ(swf::write(back), bytes);
}

INSTANTIATE_TEST_SUITE_P(Signatures, FileRoundTrip, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "CWS" : "FWS"; });

TEST(FileRoundTrip, CompressedAndPlainCarryTheSameBody) {
    const auto plain = swf::write(swf::samples::movie(false));
    const auto packed = swf::write(swf::samples::movie(true));
    EXPECT_LT(packed.size(), plain.size());
    // The length field counts the uncompressed file in both.
    EXPECT_TRUE(std::equal(plain.begin() + 4, plain.begin() + 8, packed.begin() + 4));
}

TEST(FileRoundTrip, SpriteKeepsItsNestedTimelineInOrder) {
    swf::Movie m;
    swf::DefineSprite clip;
    clip.id = 9;
    clip.frame_count = 3;
    for (std::uint16_t frame = 1; frame <= 3; ++frame) {
        swf::PlaceObject p;
        p.move = frame > 1;
        p.depth = 1;
        if (frame == 1) p.character_id = 8;
        p.ratio = static_cast<std::uint16_t>(frame * 1394);
        clip.tags.push_back(p);
        clip.tags.push_back(swf::ShowFrame{});
    }
    m.tags.push_back(clip);
    const swf::Movie back = swf::read(swf::write(m));
    ASSERT_EQ(back.tags.size(), 1u);
    const auto* sprite = std::get_if<swf::DefineSprite>(&back.tags[0]);
    ASSERT_NE(sprite, nullptr);
    ASSERT_EQ(sprite->tags.size(), 6u);
    // tags[4] is the third frame's PlaceObject, with ratio 3 x 1394 = 4182.
    EXPECT_EQ(std::get<swf::PlaceObject>(sprite->tags[4]).ratio, 4182);
    EXPECT_EQ(back, m);
}

TEST(FileRoundTrip, UnknownTagsKeepCodeAndBody) {
    swf::Movie m;
    m.tags.push_back(swf::UnknownTag{1000, std::vector<std::uint8_t>(100, 7)});
    // Code 63 with no body checks that an empty unknown tag survives as well.
    m.tags.push_back(swf::UnknownTag{63, {}});
    const auto bytes = swf::write(m);
    const swf::Movie back = swf::read(bytes);
    EXPECT_EQ(back, m);
    EXPECT_EQ(back.tags[0].code(), 1000);
}

}  // namespace
