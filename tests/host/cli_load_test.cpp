// Libraries whose read form would cost far more than their bytes: refused at load,
// naming what and how much, before they cost it.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli_support.hpp"
#include "swf/swf.hpp"

namespace {

using namespace cli;

// Counts each tag once, and a DefineSprite also adds the tags of its own timeline, recursively, so
// the result is the whole-file total checked against swf::kMaxTags.
std::size_t countTags(const std::vector<swf::Tag>& tags) {
    std::size_t n = tags.size();
    for (const auto& t : tags)
        if (auto* s = std::get_if<swf::DefineSprite>(&t)) n += countTags(s->tags);
    return n;
}

void appendTag(Bytes& out, std::uint16_t code, const Bytes& body) {
    // Writes the long record header: the low six bits all set (0x3F) say a 32-bit little-endian
    // length follows. For example, code 39 gives 39 << 6 | 63 = 0x09FF, written as FF 09.
    const auto word = static_cast<std::uint16_t>(code << 6 | 0x3F);
    out.insert(out.end(), {static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8)});
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(body.size() >> (8 * i)));
    out.insert(out.end(), body.begin(), body.end());
}

// `count` copies of a short tag (body below 63 bytes).
Bytes repeated(std::uint16_t code, const Bytes& body, std::size_t count) {
    // Writes the short header, with the length in the low six bits and the code in the upper ten.
    // For example, code 28 with a two-byte body gives 0x0702, written as 02 07; a body of 63 bytes
    // or more would spill into the code bits.
    Bytes one = {static_cast<std::uint8_t>(code << 6 | body.size()), static_cast<std::uint8_t>(code >> 2)};
    one.insert(one.end(), body.begin(), body.end());
    Bytes out;
    out.reserve(one.size() * count);
    for (std::size_t i = 0; i < count; ++i) out.insert(out.end(), one.begin(), one.end());
    return out;
}

class CliLoad : public FolderTest {
protected:
    CliLoad() : FolderTest("quarnyx-cli-load-") {}

    void SetUp() override {
        FolderTest::SetUp();
        const Bytes& lib = builtLibrary();
        // The library must be uncompressed ('F'), because craft copies its bytes straight from
        // offset 8.
        ASSERT_GT(lib.size(), 5000u);
        ASSERT_EQ(lib[0], 'F');
        libraryTags = countTags(swf::read(lib).tags);
    }

    // The built library with `tags` added at the end of its main timeline, compressed as a small file.
    std::string craft(const std::string& name, const Bytes& tags) {
        const Bytes& lib = builtLibrary();
        // Offset 8 skips the signature, the version and the 32-bit length; the last two bytes are
        // the End tag, which is added back after the new tags.
        Bytes body(lib.begin() + 8, lib.end() - 2);  // without the End tag
        body.insert(body.end(), tags.begin(), tags.end());
        body.insert(body.end(), {0, 0});
        // The length field counts the uncompressed file, including its 8-byte header, and not the
        // compressed bytes that follow.
        const auto length = static_cast<std::uint32_t>(body.size() + 8);
        // 'C' marks everything after the first eight bytes as zlib-compressed, and the version
        // byte is kept from the built library.
        Bytes file = {'C', 'W', 'S', lib[3]};
        for (int i = 0; i < 4; ++i) file.push_back(static_cast<std::uint8_t>(length >> (8 * i)));
        const Bytes packed = swf::zlib_compress(body, 6);
        file.insert(file.end(), packed.begin(), packed.end());
        return writeBytes(dir / name, file);
    }

    static Result load(const std::string& library) {
        return runQuarnyx("--headless --run-ms 200 --library " + library);
    }

    std::size_t libraryTags = 0;
};

TEST_F(CliLoad, LibraryOfTooManyTagsIsRefusedNamingTheCount) {
    // The library's own tags plus `over` come to kMaxTags + 1, so the first tag read past the
    // budget is the last one added.
    const std::size_t over = swf::kMaxTags - libraryTags + 1;  // one tag past the budget
    // The sprite's id is little-endian (0xEA60), followed by a 16-bit frame count; it holds over -
    // 1 ShowFrames, so with its own tag it adds `over`.
    Bytes sprite = {0x60, 0xEA, 1, 0};                         // id 60000, one frame
    const Bytes frames = repeated(1, {}, over - 1);
    sprite.insert(sprite.end(), frames.begin(), frames.end());
    sprite.insert(sprite.end(), {0, 0});
    Bytes inSprite;
    appendTag(inSprite, 39, sprite);

    struct Case {
        const char* name;
        Bytes tags;
        std::size_t added;
        const char* says;  // the tag read past the budget
    };
    const std::vector<Case> cases = {
        {"unknown", repeated(1000, {}, over), over, "Tag1000 (tag 1000) at offset "},
        {"remove", repeated(28, {1, 0}, over), over, "RemoveObject2 (tag 28) at offset "},
        {"sprite", inSprite, over, "ShowFrame (tag 1) at offset "},
        // What a megabyte can hold: four million empty tags.
        {"unknown-4m", repeated(1000, {}, std::size_t{1} << 22), std::size_t{1} << 22, "Tag1000 (tag 1000) at offset "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string library = craft(std::string(c.name) + ".swf", c.tags);
        const Result r = load(library);
        // An exit code of 3 is what the refused libraries here get; the peak check shows the
        // refusal came before the tags were read out into memory.
        EXPECT_EQ(r.code, 3) << r.output;
        const std::string count = std::to_string(libraryTags + c.added) + " tags, more than the " +
                                  std::to_string(swf::kMaxTags) + " one file may hold";
        EXPECT_NE(r.output.find("cannot load the asset library: " + library + ": " + c.says), std::string::npos)
            << r.output;
        EXPECT_NE(r.output.find(count), std::string::npos) << r.output;
        EXPECT_LT(r.peakMiB, 300);
    }
}

TEST_F(CliLoad, LibraryAtTheTagBudgetPlays) {
    // Exactly kMaxTags in all must still load and play.
    const Result r = load(craft("full.swf", repeated(1000, {}, swf::kMaxTags - libraryTags)));
    EXPECT_EQ(r.code, 0) << r.output;
    EXPECT_LT(r.peakMiB, 300);
}

TEST_F(CliLoad, LibraryWhoseRecordsWouldTakeTooMuchIsRefused) {
    // A DefineShape3 of vertical edges ten bits long, each read into a record of about 88 bytes.
    Bytes shape = {0x60, 0xEA, 0x00, 0, 0, 0x00};
    // Each five-byte group is 40 bits, four edges of ten bits, so the shape holds kMaxRecordMemory
    // / 64 edges. At about 88 bytes each, reading them would take about 1.4 times the budget.
    for (std::size_t i = 0; i < swf::kMaxRecordMemory / 64 / 4; ++i)
        shape.insert(shape.end(), {0xC1, 0x70, 0x5C, 0x17, 0x05});
    // A zero byte ends the shape's records.
    shape.push_back(0x00);
    // A DefineText of records of 255 glyphs whose fields are no bits wide: two bytes a record.
    Bytes text = {0x60, 0xEA, 0x00, 0x00, 0, 0};
    // The records take only kMaxRecordMemory / 512 bytes in the file, but each yields 255 glyphs
    // when read.
    for (std::size_t i = 0; i < swf::kMaxRecordMemory / 1024; ++i) text.insert(text.end(), {0x80, 0xFF});
    text.push_back(0x00);

    struct Case {
        const char* name;
        std::uint16_t code;
        const Bytes& body;
        const char* says;
    };
    const std::vector<Case> cases = {
        {"edges", 32, shape, "DefineShape3 (tag 32) at offset "},
        {"glyphs", 11, text, "DefineText (tag 11) at offset "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes tags;
        appendTag(tags, c.code, c.body);
        const std::string library = craft(std::string(c.name) + ".swf", tags);
        const Result r = load(library);
        EXPECT_EQ(r.code, 3) << r.output;
        EXPECT_NE(r.output.find("cannot load the asset library: " + library + ": " + c.says), std::string::npos)
            << r.output;
        // Shifting by 20 turns the byte budget into whole MiB, as the message prints it.
        EXPECT_NE(r.output.find("past the " + std::to_string(swf::kMaxRecordMemory >> 20) +
                                " MiB of memory one file's records may take"),
                  std::string::npos)
            << r.output;
        EXPECT_LT(r.peakMiB, 300);
    }
}

}  // namespace
