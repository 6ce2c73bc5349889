// What a file may make the reader spend: tags and the memory of their records.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "swf/swf.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

// FWS header with a zero rectangle: the first tag starts at offset 13.
constexpr std::size_t kFirstTag = 13;

Bytes file_with(const Bytes& tags) {
    Bytes f = {'F', 'W', 'S', 12, 0, 0, 0, 0, 0x00, 0x00, 0x18, 1, 0};
    f.resize(kFirstTag + tags.size());
    std::copy(tags.begin(), tags.end(), f.begin() + kFirstTag);
    const auto n = static_cast<std::uint32_t>(f.size());
    for (int i = 0; i < 4; ++i) f[4 + i] = static_cast<std::uint8_t>(n >> (8 * i));
    return f;
}

Bytes long_tag(std::uint16_t code, const Bytes& body) {
    const auto word = static_cast<std::uint16_t>(code << 6 | 0x3F);
    Bytes t = {static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8)};
    for (int i = 0; i < 4; ++i) t.push_back(static_cast<std::uint8_t>(body.size() >> (8 * i)));
    t.insert(t.end(), body.begin(), body.end());
    return t;
}

// `count` empty tags of `code`, two bytes each.
Bytes empty_tags(std::uint16_t code, std::size_t count) {
    Bytes out;
    out.reserve(2 * count);
    for (std::size_t i = 0; i < count; ++i) {
        out.push_back(static_cast<std::uint8_t>(code << 6));
        out.push_back(static_cast<std::uint8_t>(code >> 2));
    }
    return out;
}

// A sprite whose timeline holds `count` ShowFrame tags.
Bytes sprite_of(std::size_t count) {
    Bytes body = {7, 0, 1, 0};
    const Bytes frames = empty_tags(1, count);
    body.insert(body.end(), frames.begin(), frames.end());
    body.insert(body.end(), {0, 0});
    return long_tag(39, body);
}

// A DefineShape3 of `edges` vertical edges, ten bits each.
Bytes shape_of(std::size_t edges, std::uint16_t id = 1) {
    Bytes body = {static_cast<std::uint8_t>(id), static_cast<std::uint8_t>(id >> 8), 0x00, 0, 0, 0x00};
    for (std::size_t i = 0; i < edges / 4; ++i) body.insert(body.end(), {0xC1, 0x70, 0x5C, 0x17, 0x05});
    body.push_back(0x00);  // end record
    return long_tag(32, body);
}

// A DefineText of `records` records of `glyphs` glyphs whose fields are zero bits wide: two bytes a record.
Bytes text_of(std::size_t records, std::uint8_t glyphs = 255) {
    Bytes body = {1, 0, 0x00, 0x00, 0, 0};
    for (std::size_t i = 0; i < records; ++i) body.insert(body.end(), {0x80, glyphs});
    body.push_back(0x00);
    return long_tag(11, body);
}

Bytes cat(const std::vector<Bytes>& pieces) {
    Bytes out;
    for (const auto& p : pieces) out.insert(out.end(), p.begin(), p.end());
    return out;
}

swf::ParseError read_error(const Bytes& file) {
    try {
        swf::read(file);
    } catch (const swf::ParseError& e) {
        return e;
    }
    ADD_FAILURE() << "the file was read";
    return swf::ParseError("", -1, 0, "");
}

std::string tags_over(std::size_t count) {
    return std::to_string(count) + " tags, more than the " + std::to_string(swf::kMaxTags) + " one file may hold";
}

TEST(TagBudget, FilesUpToTheBudgetRead) {
    EXPECT_EQ(swf::read(file_with(empty_tags(1, swf::kMaxTags))).tags.size(), swf::kMaxTags);
    // The sprite itself counts as one.
    const swf::Movie m = swf::read(file_with(sprite_of(swf::kMaxTags - 1)));
    EXPECT_EQ(std::get<swf::DefineSprite>(m.tags.at(0)).tags.size(), swf::kMaxTags - 1);
}

TEST(TagBudget, PastTheBudgetTheErrorNamesEveryTagTheFileHolds) {
    struct Case {
        const char* name;
        Bytes tags;
        std::size_t count;   // tags the file holds
        const char* first;   // the tag read past the budget
        int code;
        std::size_t offset;  // of that tag
    };
    const std::size_t n = swf::kMaxTags;
    const std::vector<Case> cases = {
        {"one tag too many", empty_tags(1, n + 1), n + 1, "ShowFrame", 1, kFirstTag + 2 * n},
        {"of a code nobody knows", empty_tags(1000, 3 * n + 5), 3 * n + 5, "Tag1000", 1000, kFirstTag + 2 * n},
        // Sprite header 6 + 4 bytes, then the frames.
        {"inside one sprite", sprite_of(n), n + 1, "ShowFrame", 1, kFirstTag + 10 + 2 * (n - 1)},
        {"the sprite and the main timeline together", cat({sprite_of(n / 2), empty_tags(1000, n / 2 + 7)}),
         1 + n / 2 + n / 2 + 7, "Tag1000", 1000, kFirstTag + 10 + 2 * (n / 2) + 2 + 2 * (n / 2 - 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto e = read_error(file_with(c.tags));
        EXPECT_EQ(e.problem(), tags_over(c.count));
        EXPECT_EQ(e.tag_name(), c.first);
        EXPECT_EQ(e.tag_code(), c.code);
        EXPECT_EQ(e.offset(), c.offset);
    }
}

TEST(TagBudget, OneSpriteReadAloneCountsItsTags) {
    Bytes body = {7, 0, 1, 0};
    const Bytes frames = empty_tags(1, swf::kMaxTags + 2);
    body.insert(body.end(), frames.begin(), frames.end());
    try {
        swf::read_tag(39, body);
        FAIL() << "the sprite was read";
    } catch (const swf::ParseError& e) {
        EXPECT_EQ(e.problem(), tags_over(swf::kMaxTags + 2));
    }
}

TEST(RecordMemory, RecordsThatWouldTakeTooMuchAreRefused) {
    const std::size_t shape_records = swf::kMaxRecordMemory / sizeof(swf::ShapeRecord);
    const std::size_t text_records = swf::kMaxRecordMemory / (255 * sizeof(swf::GlyphEntry));
    const std::string past = " take the file's records past the 16 MiB of memory one file's records may take";

    // Half the budget reads, however small the file.
    EXPECT_NO_THROW(swf::read(file_with(shape_of(shape_records / 2))));
    EXPECT_NO_THROW(swf::read(file_with(text_of(text_records / 2))));

    struct Case {
        const char* name;
        Bytes tags;
        std::string problem;
        const char* tag;
        std::size_t offset;
    };
    const Bytes half_shape = shape_of(shape_records * 3 / 5);
    const std::vector<Case> cases = {
        {"a shape of small edges", shape_of(2 * shape_records), "shape records" + past, "DefineShape3", kFirstTag},
        {"a text of glyphs of no bits", text_of(2 * text_records), "text glyphs" + past, "DefineText", kFirstTag},
        // The budget is the file's, not one tag's.
        {"two shapes", cat({half_shape, shape_of(shape_records * 3 / 5, 2)}), "shape records" + past, "DefineShape3",
         kFirstTag + half_shape.size()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = file_with(c.tags);
        EXPECT_LT(file.size(), swf::kMaxRecordMemory / 10);
        const auto e = read_error(file);
        EXPECT_EQ(e.problem(), c.problem);
        EXPECT_EQ(e.tag_name(), c.tag);
        EXPECT_EQ(e.offset(), c.offset);
    }
}

// Records whose count the file does not give are kept in a vector that doubles as it grows: what
// is charged is the room it holds, up to twice what the records take. The most records whose
// room fits read; a few more, which alone would fit, need twice the room and are refused.
TEST(RecordMemory, RecordsOfNoGivenCountAreChargedTheRoomTheyHold) {
    const std::string past = " take the file's records past the 16 MiB of memory one file's records may take";
    struct Case {
        const char* name;
        std::size_t size;  // of one record read
        std::function<Bytes(std::size_t)> tags;
        const char* what;
    };
    const Case cases[] = {
        {"shape records", sizeof(swf::ShapeRecord), [](std::size_t n) { return shape_of(n); }, "shape records"},
        {"text records", sizeof(swf::TextRecord), [](std::size_t n) { return text_of(n, 0); }, "text records"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::size_t fits = 4;
        while (2 * fits * c.size <= swf::kMaxRecordMemory) fits *= 2;
        EXPECT_NO_THROW(swf::read(file_with(c.tags(fits))));
        ASSERT_LT((fits + 4) * c.size, swf::kMaxRecordMemory);
        const auto e = read_error(file_with(c.tags(fits + 4)));
        EXPECT_EQ(e.problem(), c.what + past);
    }
}

}  // namespace
