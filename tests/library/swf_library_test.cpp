/*
 * Checks how SwfLibrary turns SWF bytes into a runtime library and how display objects use it. The
 * tags are built with the swf_build helpers and written to bytes. The areas covered are header
 * values, the characters a file defines, sprite timelines and the clips that play them, symbol
 * bindings and the class registry, rejection of unusable files, and checks of a loaded library
 * against what the program needs. Most tests go through the fixture: load writes and loads the
 * tags and installs the library on the fixture's player, and mainClip builds a clip from the main
 * timeline. Errors are checked through LibraryError's file, tag, offset and message.
 */
#include "runtime/swf_library.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include "fl/controls/label.hpp"
#include "flash/display/movie_clip.hpp"
#include "flash/display/shape.hpp"
#include "flash/filters/bitmap_filter.hpp"
#include "flash/text/text_field.hpp"
#include "flash/utils/get_definition_by_name.hpp"
#include "runtime/characters.hpp"
#include "runtime/player.hpp"
#include "swf_build.hpp"

using namespace libtest;
using flash::Ref;
using flash::display::DisplayObject;
using flash::display::MovieClip;
using flash::display::Shape;
using runtime::SwfLibrary;

namespace {

// The scope member is declared after the player, so it is built from a fully constructed player
// and torn down before it.
class Library : public ::testing::Test {
protected:
    runtime::Player player;
    runtime::Player::Scope scope{player};

    // The library is loaded under the name "test.swf", which its warnings and error messages then
    // carry. It is also made the player's library, so linkage names passed to make<MovieClip> or
    // the class registry resolve through it.
    std::shared_ptr<SwfLibrary> load(std::vector<swf::Tag> tags, int frames = 1) {
        auto lib = SwfLibrary::loadFromBytes(file(std::move(tags), frames), "test.swf");
        player.setLibrary(lib);
        return lib;
    }
    // The main timeline as the document clip would show it.
    Ref<MovieClip> mainClip(const std::shared_ptr<SwfLibrary>& lib) {
        // Character id 0 is the main timeline. The symbol tables below bind names to id 0 for the
        // same timeline.
        return flash::make<MovieClip>(lib->timeline(0), lib, "Main");
    }
};

// Returns the names in child index order. The timeline tests expect this order to follow depth.
std::vector<std::string> childNames(const flash::display::DisplayObjectContainer& c) {
    std::vector<std::string> names;
    for (int i = 0; i < c.numChildren(); ++i) names.push_back(c.getChildAt(i)->name());
    return names;
}

// ----------------------------------------------------------------- file level

TEST_F(Library, HeaderGivesStageFrameRateAndBackground) {
    swf::Movie m;
    // The frame size is in twips: 16000 / 20 gives 800 and 9600 / 20 gives 480.
    m.header.frame_size = {0, 16000, 0, 9600};
    m.header.frame_rate = 0x1800;
    m.tags = {swf::FileAttributes{}, swf::SetBackgroundColor{{0x99, 0x99, 0x99, 255}}};
    // The file is loaded directly rather than through the fixture, so the name given here is the
    // one fileName must report.
    auto lib = SwfLibrary::loadFromBytes(swf::write(m), "stage.swf");
    EXPECT_DOUBLE_EQ(lib->stageWidth(), 800);
    EXPECT_DOUBLE_EQ(lib->stageHeight(), 480);
    EXPECT_DOUBLE_EQ(lib->frameRate(), 24);
    // The colour is expected as a packed 0xRRGGBB value, without the alpha byte.
    EXPECT_EQ(lib->backgroundColor(), 0x999999u);
    EXPECT_EQ(lib->fileName(), "stage.swf");
}

TEST_F(Library, CompressedAndPlainFilesLoadAlike) {
    // The same tag list is written once plain and once compressed; both must give the same single
    // child named "s".
    std::vector<swf::Tag> tags = {rect(1, -5.7, 2.15, 5.3, 18.4), place(1, 1, 10, 20, "s"), swf::ShowFrame{}};
    for (bool compressed : {false, true}) {
        // The frame count is passed explicitly only because the compression flag comes after it.
        auto lib = SwfLibrary::loadFromBytes(file(tags, 1, compressed), "c.swf");
        auto root = mainClip(lib);
        ASSERT_EQ(root->numChildren(), 1) << compressed;
        EXPECT_EQ(root->getChildAt(0)->name(), "s");
    }
}

TEST_F(Library, LoadsFromDisk) {
    // Named by the process: another run of the suite may be loading its own at the same time.
    auto path = std::filesystem::temp_directory_path() / ("library_test_disk-" + std::to_string(::getpid()) + ".swf");
    auto bytes = file({rect(1, 0, 0, 10, 10), swf::ShowFrame{}});
    // The temporary stream is closed at the end of this statement, which flushes the bytes before
    // load opens the path.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    auto lib = SwfLibrary::load(path.string());
    EXPECT_EQ(lib->fileName(), path.string());
    // EXPECT rather than ASSERT keeps the test running to the removal below when a check fails.
    EXPECT_NE(lib->character(1), nullptr);
    std::filesystem::remove(path);
}

// ----------------------------------------------------------------- characters

TEST_F(Library, ShapeBoundsAreTheStoredBoundsInPixels) {
    // This rectangle is 5.3 - (-5.7) = 11 wide and 18.4 - 2.15 = 16.25 high, and it is placed at
    // (100, 50).
    auto lib = load({rect(1, -5.7, 2.15, 5.3, 18.4), place(1, 1, 100, 50, "shot"), swf::ShowFrame{}});
    auto c = lib->character(1);
    ASSERT_NE(c, nullptr);
    // The argument is a morph ratio from 0 to 1. A plain shape is asked only at 0 here.
    auto b = c->bounds(0);
    EXPECT_NEAR(b.x, -5.7, 1e-9);
    EXPECT_NEAR(b.y, 2.15, 1e-9);
    EXPECT_NEAR(b.width, 11, 1e-9);
    EXPECT_NEAR(b.height, 16.25, 1e-9);

    auto root = mainClip(lib);
    auto shape = flash::ref_cast<Shape>(root->getChildAt(0));
    ASSERT_TRUE(shape);
    EXPECT_EQ(shape->character().get(), c.get());
    EXPECT_DOUBLE_EQ(shape->x(), 100);
    // Measured in the root's space, the shape's left edge is 100 + (-5.7) = 94.3 and its bottom is
    // 50 + 18.4 = 68.4. The 1e-9 tolerance means the twip values must convert back to these pixel
    // values.
    auto sb = shape->getBounds(root.get());
    EXPECT_NEAR(sb.x, 94.3, 1e-9);
    EXPECT_NEAR(sb.bottom(), 68.4, 1e-9);
}

// Builds a morph from a 47.2 square starting at (-23, -23.75) to a 1000 x 500 rectangle starting
// at (-498.15, -250.25). Each set of bounds matches its own outline.
swf::DefineMorphShape morph(int id) {
    swf::DefineMorphShape m;
    m.id = static_cast<std::uint16_t>(id);
    // The start bounds are 24.2 - (-23) = 47.2 wide and 23.45 - (-23.75) = 47.2 high.
    m.start_bounds = {tw(-23), tw(24.2), tw(-23.75), tw(23.45)};
    m.end_bounds = {tw(-498.15), tw(501.85), tw(-250.25), tw(249.75)};
    swf::MorphFillStyle fill;
    fill.start_color = {255, 255, 255, 255};
    fill.end_color = {0, 0, 0, 255};
    m.fills.push_back(fill);
    swf::StyleChange s0;
    s0.move_to = swf::StyleChange::Point{tw(-23), tw(-23.75)};
    s0.fill0 = 1;
    m.start_records = {s0, swf::StraightEdge{tw(47.2), 0}, swf::StraightEdge{0, tw(47.2)},
                       swf::StraightEdge{-tw(47.2), 0}, swf::StraightEdge{0, -tw(47.2)}};
    swf::StyleChange e0;
    e0.move_to = swf::StyleChange::Point{tw(-498.15), tw(-250.25)};
    m.end_records = {e0, swf::StraightEdge{tw(1000), 0}, swf::StraightEdge{0, tw(500)}, swf::StraightEdge{-tw(1000), 0},
                     swf::StraightEdge{0, -tw(500)}};
    return m;
}

TEST_F(Library, MorphBoundsFollowTheRatioOfThePlacement) {
    auto p = place(1, 7);
    p.ratio = 40437;
    auto lib = load({morph(7), p, swf::ShowFrame{}});
    auto c = lib->character(7);
    ASSERT_NE(c, nullptr);
    EXPECT_NEAR(c->bounds(0).width, 47.2, 1e-9);
    EXPECT_NEAR(c->bounds(1).width, 1000, 1e-9);
    EXPECT_NEAR(c->bounds(1).y, -250.25, 1e-9);
    // At ratio 0.5 the left edge is the mean of the two starts: (-23 - 498.15) / 2 = -260.575.
    EXPECT_NEAR(c->bounds(0.5).x, (-23 - 498.15) / 2, 1e-9);

    auto shape = mainClip(lib)->getChildAt(0);
    // The placement's 16-bit ratio is read as a fraction of 65535, here about 0.617.
    EXPECT_NEAR(shape->ratio(), 40437 / 65535.0, 1e-12);
    // About 635 x 327 at this ratio.
    EXPECT_NEAR(shape->width(), 47.2 + (1000 - 47.2) * 40437 / 65535.0, 0.05);
    // The height grows from 47.2 to 500: 47.2 + 452.8 * 0.617 is about 326.6, so the test allows 1
    // pixel around 327.
    EXPECT_NEAR(shape->height(), 327, 1);
}

TEST_F(Library, StaticTextAndFontsKeepTheirRecordsAndNames) {
    swf::DefineFont3 font;
    font.id = 3;
    font.name = "Times";
    font.glyphs.push_back(swf::Glyph{'n', {}});
    swf::DefineText text;
    text.id = 4;
    text.bounds = {tw(-65.3), tw(102.1), tw(-15.1), tw(9.15)};
    swf::TextRecord rec;
    rec.font_id = 3;
    rec.text_height = tw(30);
    rec.color = swf::Rgba{0, 0, 255, 255};
    rec.glyphs.push_back({0, tw(15)});
    text.records.push_back(rec);
    // The font-name tag that follows the font must replace the font's own name "Times" in what the
    // library reports.
    auto lib = load({font, swf::DefineFontName{3, "Times New Roman", "(c)"}, text, place(1, 4), swf::ShowFrame{}});

    ASSERT_NE(lib->font(3), nullptr);
    EXPECT_EQ(lib->font(3)->name, "Times New Roman");
    EXPECT_EQ(lib->font(3)->def->glyphs.size(), 1u);
    // Id 4 is the text, not a font, so the font lookup must find nothing.
    EXPECT_EQ(lib->font(4), nullptr);
    auto t = std::dynamic_pointer_cast<const runtime::StaticTextCharacter>(lib->character(4));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->library, lib.get());
    EXPECT_NEAR(t->bounds(0).right(), 102.1, 1e-9);
    // The static text is placed as a Shape display object.
    EXPECT_NE(flash::ref_cast<Shape>(mainClip(lib)->getChildAt(0)), nullptr);
}

TEST_F(Library, EditTextBecomesATextFieldOfItsBox) {
    swf::DefineEditText t;
    t.id = 5;
    t.bounds = {0, tw(120), 0, tw(30)};
    t.word_wrap = true;
    t.initial_text = "hello";
    // The field is placed at (10, 10). Its box size must still come from the tag's 120 x 30
    // bounds.
    auto lib = load({t, place(1, 5, 10, 10, "field"), swf::ShowFrame{}});
    auto field = flash::ref_cast<flash::text::TextField>(mainClip(lib)->getChildByName("field"));
    ASSERT_TRUE(field);
    EXPECT_EQ(field->text(), "hello");
    EXPECT_TRUE(field->wordWrap());
    EXPECT_DOUBLE_EQ(field->boxWidth(), 120);
    EXPECT_DOUBLE_EQ(field->boxHeight(), 30);
}

// A baseline JPEG cut down to its markers: an EOI/SOI pair up front as older
// writers left it, an APP0, then a SOF0 of 320 x 240.
std::vector<std::uint8_t> tinyJpeg(int w = 320, int h = 240) {
    std::vector<std::uint8_t> j = {0xFF, 0xD9, 0xFF, 0xD8, 0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J',  'F',  'I',  'F', 0,
                                   1,    1,    0,    0,    1,    0,    1,    0,    0,    0xFF, 0xC0, 0x00, 0x11, 8};
    // The height is written before the width, each as two big-endian bytes, followed by the
    // component count.
    j.insert(j.end(), {static_cast<std::uint8_t>(h >> 8), static_cast<std::uint8_t>(h),
                       static_cast<std::uint8_t>(w >> 8), static_cast<std::uint8_t>(w), 3});
    for (int c = 0; c < 3; ++c) j.insert(j.end(), {static_cast<std::uint8_t>(c + 1), 0x11, 0});
    j.insert(j.end(), {0xFF, 0xD9});
    return j;
}

TEST(JpegSize, ReadsTheFrameHeaderAndOtherPictureKinds) {
    // The odd size 147 x 228 makes sure both fields are really read from the header, not taken
    // from the defaults.
    auto size = runtime::jpegSize(tinyJpeg(147, 228));
    ASSERT_TRUE(size);
    EXPECT_EQ(size->width, 147);
    EXPECT_EQ(size->height, 228);

    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13,
                                     'I',  'H', 'D', 'R', 0,    0,    3,    32,   0, 0, 1, 224};
    // jpegSize also accepts this PNG header and must report the size it holds.
    ASSERT_TRUE(runtime::jpegSize(png));
    EXPECT_EQ(runtime::jpegSize(png)->width, 800);
    EXPECT_EQ(runtime::jpegSize(png)->height, 480);

    auto cut = tinyJpeg();
    cut.resize(30);  // inside the frame header
    EXPECT_FALSE(runtime::jpegSize(cut));
    // Unrecognised or empty input gives an empty result, not an exception.
    EXPECT_FALSE(runtime::jpegSize(std::vector<std::uint8_t>{1, 2, 3, 4}));
    EXPECT_FALSE(runtime::jpegSize(std::vector<std::uint8_t>{}));
}

TEST_F(Library, BitmapsKeepTheirRecordAndSize) {
    // The alpha data has one byte per pixel of the 72 x 90 picture.
    swf::DefineBitsJPEG3 j3{9, tinyJpeg(72, 90), swf::zlib_compress(std::vector<std::uint8_t>(72 * 90, 255))};
    swf::DefineBitsLossless ll;
    ll.id = 10;
    ll.width = 3;
    ll.height = 2;
    // The lossless data has 4 bytes for each of the 3 x 2 pixels.
    ll.data_zlib = swf::zlib_compress(std::vector<std::uint8_t>(3 * 2 * 4, 0xFF));
    auto lib = load({swf::DefineBitsJPEG2{8, tinyJpeg()}, j3, ll, place(1, 9, 5, 5, "pic"), swf::ShowFrame{}});

    ASSERT_NE(lib->bitmap(8), nullptr);
    EXPECT_EQ(lib->bitmap(8)->width, 320);
    EXPECT_EQ(lib->bitmap(8)->height, 240);
    // The bitmap keeps a pointer to the tag it was read from, typed by which tag defined it.
    EXPECT_TRUE(std::holds_alternative<std::shared_ptr<const swf::DefineBitsJPEG2>>(lib->bitmap(8)->source));
    EXPECT_EQ(lib->bitmap(9)->width, 72);
    auto* j3src = std::get_if<std::shared_ptr<const swf::DefineBitsJPEG3>>(&lib->bitmap(9)->source);
    ASSERT_NE(j3src, nullptr);
    EXPECT_FALSE((*j3src)->alpha_zlib.empty());
    EXPECT_EQ(lib->bitmap(10)->width, 3);
    EXPECT_EQ(lib->bitmap(10)->height, 2);
    // Nothing with id 4 is defined, so the lookup must give nothing.
    EXPECT_EQ(lib->bitmap(4), nullptr);

    // A bitmap placed by itself shows one pixel per pixel.
    auto pic = mainClip(lib)->getChildByName("pic");
    ASSERT_TRUE(pic);
    EXPECT_DOUBLE_EQ(pic->width(), 72);
    EXPECT_DOUBLE_EQ(pic->height(), 90);
}

TEST_F(Library, SoundsCarryFormatRateChannelsAndData) {
    swf::DefineSound s;
    s.id = 5;
    s.format = swf::SoundFormat::Mp3;
    s.rate = 1;
    s.stereo = false;
    s.sample_count = 2818656;
    s.seek_samples = 1669;
    s.data = {0xFF, 0xE3, 0x18, 0xC4, 1, 2, 3};
    // e starts as a copy of s, so only the fields set below differ between the two sounds.
    swf::DefineSound e = s;
    e.id = 6;
    e.rate = 3;
    e.stereo = true;
    e.sample_count = 92160;
    e.seek_samples = 0;
    auto lib = load({s, e, symbols({{5, "MusicIsMyLife"}, {6, "SoundExplosion"}}), swf::ShowFrame{}});

    auto music = lib->findSound("MusicIsMyLife");
    ASSERT_NE(music, nullptr);
    EXPECT_EQ(music->format, 2);
    EXPECT_EQ(music->rateHz, 11025);
    EXPECT_FALSE(music->stereo);
    EXPECT_TRUE(music->is16Bit);
    EXPECT_EQ(music->sampleCount, 2818656u);
    EXPECT_EQ(music->seekSamples, 1669);
    EXPECT_EQ(music->data, s.data);
    // 2818656 samples at 11025 Hz last about 255.66 seconds, which is 255660 ms.
    EXPECT_NEAR(music->lengthMs(), 255660, 1);

    auto boom = lib->findSound("SoundExplosion");
    ASSERT_NE(boom, nullptr);
    EXPECT_EQ(boom->rateHz, 44100);
    EXPECT_TRUE(boom->stereo);
    EXPECT_EQ(lib->findSound("BadRomance"), nullptr);
    // Looking the sound up by id must give the same object as looking it up by linkage name.
    EXPECT_EQ(lib->sound(5), music);
}

// ----------------------------------------------------------------- timelines

// Sprite 2: frame 1 places "a" and "c"; frame 2 moves "a" and adds "b"
// between them; frame 3 removes "c".
std::vector<swf::Tag> threeFrameSprite() {
    // Rectangle 1 is 10 x 10 and serves all three children. The main timeline places sprite 2
    // once, as "clip".
    return {rect(1, 0, 0, 10, 10),
            sprite(2, 3,
                   {place(1, 1, 0, 0, "a"), place(3, 1, 50, 0, "c"), swf::ShowFrame{}, move(1, 10, 5),
                    place(2, 1, 20, 0, "b"), swf::ShowFrame{}, swf::RemoveObject2{3}, swf::ShowFrame{}}),
            place(1, 2, 0, 0, "clip"), swf::ShowFrame{}};
}

TEST_F(Library, SpriteTimelineHasOneFramePerShowFrame) {
    auto lib = load(threeFrameSprite());
    auto tl = lib->timeline(2);
    ASSERT_NE(tl, nullptr);
    ASSERT_EQ(tl->frames.size(), 3u);
    // The first frame holds two placements, the second a move and a placement, and the third only
    // the removal.
    EXPECT_EQ(tl->frames[0].commands.size(), 2u);
    EXPECT_EQ(tl->frames[1].commands.size(), 2u);
    ASSERT_EQ(tl->frames[2].commands.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<runtime::RemoveCommand>(tl->frames[2].commands[0]));
    const auto& moved = std::get<runtime::PlaceCommand>(tl->frames[1].commands[0]);
    EXPECT_TRUE(moved.move);
    // The move carries no character id, and its matrix translation is already in pixels.
    EXPECT_FALSE(moved.characterId);
    EXPECT_DOUBLE_EQ(moved.matrix->tx, 10);
    EXPECT_EQ(lib->timeline(0)->frames.size(), 1u);
    // Only sprites and the main timeline have timelines.
    EXPECT_EQ(lib->timeline(1), nullptr);  // a shape has no timeline
}

TEST_F(Library, SpritePlaysItsFramesAndLoops) {
    auto lib = load(threeFrameSprite());
    auto clip = flash::ref_cast<MovieClip>(mainClip(lib)->getChildByName("clip"));
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->className(), "MovieClip");
    EXPECT_EQ(clip->totalFrames(), 3);
    EXPECT_EQ(childNames(*clip), (std::vector<std::string>{"a", "c"}));

    clip->stepFrame();
    EXPECT_EQ(clip->currentFrame(), 2);
    EXPECT_EQ(childNames(*clip), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_DOUBLE_EQ(clip->getChildByName("a")->x(), 10);
    EXPECT_DOUBLE_EQ(clip->getChildByName("a")->y(), 5);

    clip->stepFrame();
    EXPECT_EQ(childNames(*clip), (std::vector<std::string>{"a", "b"}));

    // Stepping past the last of the three frames wraps to frame 1. That rebuilds frame 1's state:
    // "c" comes back and "a" returns to x 0.
    clip->stepFrame();
    EXPECT_EQ(clip->currentFrame(), 1);
    EXPECT_EQ(childNames(*clip), (std::vector<std::string>{"a", "c"}));
    EXPECT_DOUBLE_EQ(clip->getChildByName("a")->x(), 0);
    // "a" at 0 and "c" at 50, each 10 wide, span 0 to 60.
    EXPECT_DOUBLE_EQ(clip->width(), 60);
}

TEST_F(Library, FrameCountPadsOrCutsTheShowFrames) {
    // Two ShowFrames but five frames declared: the rest are empty frames.
    // One frame declared but three shown: the extra ones go, with a warning.
    auto lib = load({rect(1, 0, 0, 1, 1), sprite(2, 5, {place(1, 1), swf::ShowFrame{}, swf::ShowFrame{}}),
                     sprite(3, 1, {place(1, 1), swf::ShowFrame{}, move(1, 3, 3), swf::ShowFrame{}, swf::ShowFrame{}}),
                     swf::ShowFrame{}});
    EXPECT_EQ(lib->timeline(2)->frames.size(), 5u);
    EXPECT_EQ(lib->timeline(3)->frames.size(), 1u);
    // Only sprite 3's surplus frames should warn.
    EXPECT_FALSE(lib->warnings().empty());
}

TEST_F(Library, FrameLabelsNameTheirFrames) {
    // This tag's body is the zero-terminated text "boom". Placed after the first ShowFrame, it
    // must label the second frame.
    swf::UnknownTag label{43, {'b', 'o', 'o', 'm', 0}};
    auto lib = load({rect(1, 0, 0, 1, 1), sprite(2, 2, {place(1, 1), swf::ShowFrame{}, label, swf::ShowFrame{}}),
                     swf::ShowFrame{}});
    auto tl = lib->timeline(2);
    // A frame with no label tag has an empty optional.
    EXPECT_FALSE(tl->frames[0].label);
    EXPECT_EQ(tl->frames[1].label, "boom");
}

TEST_F(Library, PlacementCarriesFiltersTransformsCacheAndMasks) {
    swf::PlaceObject disc = place(2, 1, 0, 0, "disc");
    disc.version = 3;
    swf::BevelFilter bevel;
    bevel.highlight_color = {0xFF, 0x99, 0x00, 255};
    bevel.shadow_color = {0x66, 0x66, 0x00, 255};
    bevel.blur_x = bevel.blur_y = swf::Fixed16::from_double(15);
    bevel.strength = swf::Fixed8::from_double(1);
    bevel.distance = swf::Fixed16::from_double(10);
    bevel.angle = swf::Fixed16::from_double(1.5707855);
    bevel.inner_shadow = true;
    bevel.composite_source = true;
    disc.filters = std::vector<swf::Filter>{bevel, swf::BlurFilter{{}, {}, 1}};
    disc.bitmap_cache = 1;
    disc.blend_mode = 8;
    swf::ColorTransform ct;
    ct.has_mult = true;
    ct.mult_r = ct.mult_g = ct.mult_b = 92;
    ct.mult_a = 26;
    ct.has_add = true;
    ct.add_r = ct.add_g = ct.add_b = 131;
    disc.color_transform = ct;
    swf::PlaceObject mask = place(1, 1, 0, 0, "mask");
    // The mask at depth 1 is given clip depth 3. The disc at depth 2 is given none and must report
    // none.
    mask.clip_depth = 3;

    auto lib = load({rect(1, -14.75, -14.75, 14.75, 14.75), mask, disc, swf::ShowFrame{}});
    auto root = mainClip(lib);
    EXPECT_EQ(root->getChildByName("mask")->clipDepth(), 3);
    auto d = root->getChildByName("disc");
    ASSERT_TRUE(d);
    EXPECT_FALSE(d->clipDepth());
    EXPECT_TRUE(d->cacheAsBitmap());
    EXPECT_EQ(d->blendMode(), "add");
    // The multiplier 92 is read as 92 / 256 = 0.359375.
    EXPECT_DOUBLE_EQ(d->colorTransform().redMultiplier, 0.359375);
    EXPECT_DOUBLE_EQ(d->colorTransform().redOffset, 131);
    // 26 / 256 is about 0.1016, inside the 0.002 allowed around 0.1.
    EXPECT_NEAR(d->colorTransform().alphaMultiplier, 0.1, 0.002);

    const auto& f = d->filtersView();
    ASSERT_EQ(f.size(), 2u);
    auto* b = dynamic_cast<flash::filters::BevelFilter*>(f[0].get());
    ASSERT_NE(b, nullptr);
    // The colour bytes are packed as 0xRRGGBB and the alpha byte is dropped.
    EXPECT_EQ(b->highlightColor(), 0xFF9900u);
    EXPECT_EQ(b->shadowColor(), 0x666600u);
    // 1.5707855 radians is about 89.9994 degrees, within 1e-3 of 90, even after the fixed-point
    // storage.
    EXPECT_NEAR(b->angle(), 90, 1e-3);
    EXPECT_NEAR(b->distance(), 10, 1e-4);
    EXPECT_NEAR(b->blurX(), 15, 1e-4);
    EXPECT_DOUBLE_EQ(b->strength(), 1);
    EXPECT_EQ(b->quality(), 1);
    // The inner_shadow flag is expected to give the type "inner".
    EXPECT_EQ(b->type, "inner");
    EXPECT_FALSE(b->knockout);
    auto* blur = dynamic_cast<flash::filters::BlurFilter*>(f[1].get());
    ASSERT_NE(blur, nullptr);
    // The blur's x value is left zero-initialised in the tag, so it must read back as 0.
    EXPECT_DOUBLE_EQ(blur->blurX(), 0);
}

// A placement's filter list is held once, by the placement and every instance it makes, so a library's filters cost
// what it stores however often it is shown. Code still sets and reads copies: a filter it keeps and changes later
// changes no display object.
TEST_F(Library, InstancesOfAPlacementShareItsFiltersAndCodeWorksOnCopies) {
    swf::PlaceObject glowing = place(1, 1, 0, 0, "glowing");
    glowing.version = 3;
    swf::GlowFilter glow;
    glow.color = {0x00, 0xFF, 0xFF, 255};
    // The blur is given an x of 3. The test below watches that value to tell the shared list from
    // the copies.
    glowing.filters = std::vector<swf::Filter>{swf::BlurFilter{swf::Fixed16::from_double(3), {}, 1}, glow};
    auto lib = load({rect(1, 0, 0, 10, 10), sprite(2, 1, {glowing, swf::ShowFrame{}}), place(1, 2, 0, 0, "a"),
                     place(2, 2, 20, 0, "b"), swf::ShowFrame{}});
    auto root = mainClip(lib);
    auto inside = [](const Ref<DisplayObject>& clip) {
        return dynamic_cast<MovieClip&>(*clip).getChildByName("glowing");
    };
    const auto a = inside(root->getChildByName("a")), b = inside(root->getChildByName("b"));
    // A third instance is made directly from the library, apart from any placement in a timeline.
    const auto made = inside(lib->instantiate(2));
    ASSERT_TRUE(a && b && made);
    const auto& shared = a->filtersView();
    ASSERT_EQ(shared.size(), 2u);
    // The same address means b uses the very list object a uses, not an equal copy.
    EXPECT_EQ(&b->filtersView(), &shared);
    EXPECT_EQ(&made->filtersView(), &shared);
    // The placement sets no bitmap_cache flag, yet the test expects cacheAsBitmap to be on while
    // filters are set and off once b's filters are cleared.
    EXPECT_TRUE(b->cacheAsBitmap());

    // Read by code: copies, whose changes stay with the code.
    auto read = a->filters();
    ASSERT_EQ(read.size(), 2u);
    // filters() must give new objects, so this pointer differs from the shared one.
    EXPECT_NE(read[0].get(), shared[0].get());
    auto* readBlur = dynamic_cast<flash::filters::BlurFilter*>(read[0].get());
    ASSERT_NE(readBlur, nullptr);
    readBlur->setBlurX(40);
    // Changing the copy to 40 must leave the shared blur at 3.
    EXPECT_DOUBLE_EQ(dynamic_cast<flash::filters::BlurFilter&>(*shared[0]).blurX(), 3);

    // Set by code: the object takes copies of its own; the other instances keep the placement's list.
    a->setFilters(read);
    ASSERT_EQ(a->filtersView().size(), 2u);
    EXPECT_NE(&a->filtersView(), &shared);
    // setFilters copies again, so changing read to 90 afterwards must leave a's own blur at 40.
    EXPECT_NE(a->filtersView()[0].get(), read[0].get());
    readBlur->setBlurX(90);
    EXPECT_DOUBLE_EQ(dynamic_cast<flash::filters::BlurFilter&>(*a->filtersView()[0]).blurX(), 40);
    EXPECT_EQ(&b->filtersView(), &shared);
    EXPECT_DOUBLE_EQ(dynamic_cast<flash::filters::BlurFilter&>(*b->filtersView()[0]).blurX(), 3);

    b->setFilters({});
    EXPECT_TRUE(b->filtersView().empty());
    EXPECT_FALSE(b->cacheAsBitmap());
    // Clearing b's filters must not touch the list the other instances share.
    EXPECT_EQ(&made->filtersView(), &shared);
}

// ----------------------------------------------------------------- symbols and classes

TEST_F(Library, SymbolClassTableBindsNamesToCharacters) {
    auto lib = load({rect(1, 0, 0, 5, 5), sprite(2, 1, {place(1, 1), swf::ShowFrame{}}),
                     sprite(3, 1, {place(1, 2), swf::ShowFrame{}}), swf::ShowFrame{},
                     symbols({{2, "StarSmall"}, {3, "Backgroung_Space_1"}, {0, "Quarnyx"}})});
    // The table keeps every entry in file order, including the one bound to id 0.
    ASSERT_EQ(lib->symbolClasses().size(), 3u);
    EXPECT_EQ(lib->symbolClasses()[2], (std::pair<int, std::string>{0, "Quarnyx"}));
    EXPECT_EQ(lib->symbolId("StarSmall"), 2);
    // symbolId gives an empty optional for an unbound name, and linkageName gives null for an
    // unbound id.
    EXPECT_FALSE(lib->symbolId("StarHuge"));
    ASSERT_NE(lib->linkageName(3), nullptr);
    EXPECT_EQ(*lib->linkageName(3), "Backgroung_Space_1");
    EXPECT_EQ(lib->linkageName(1), nullptr);

    auto main = lib->findSymbol("Quarnyx");
    ASSERT_TRUE(main);
    // A symbol bound to id 0 resolves to the main timeline, with this library as its dictionary.
    EXPECT_EQ(main->timeline, lib->timeline(0));
    EXPECT_EQ(main->dictionary.get(), lib.get());
    EXPECT_FALSE(lib->findSymbol("Nothing"));

    // The game's classes build their symbol by linkage name.
    auto star = flash::make<MovieClip>("StarSmall");
    EXPECT_DOUBLE_EQ(star->width(), 5);
    EXPECT_EQ(star->x(), 0);
}

TEST_F(Library, RegisteredNamesFindEverySymbolByName) {
    swf::DefineSound snd;
    snd.id = 4;
    auto lib = load({rect(1, 0, 0, 3, 3), sprite(2, 1, {place(1, 1), swf::ShowFrame{}}),
                     sprite(3, 1, {place(1, 1), swf::ShowFrame{}}), snd, swf::ShowFrame{},
                     symbols({{2, "Backgroung_Space_1"}, {3, "StarLarge"}, {4, "SW_Blaster"}, {0, "Quarnyx"}})});
    player.classes().registerClass("StarLarge", [] {
        auto c = flash::make<MovieClip>("StarLarge");
        c->setName("the game's own");
        return Ref<flash::Object>(c);
    });
    // Two names are registered: Backgroung_Space_1 and SW_Blaster. StarLarge already has a
    // factory, and the id-0 name is bound to the main timeline, so neither is registered.
    EXPECT_EQ(lib->registerClasses(player.classes()), 2);  // not the game's StarLarge, not the main timeline
    EXPECT_FALSE(player.classes().has("Quarnyx"));

    auto bg = flash::utils::getDefinitionByName("Backgroung_Space_1")->constructAs<MovieClip>();
    EXPECT_EQ(bg->className(), "Backgroung_Space_1");
    EXPECT_EQ(bg->numChildren(), 1);
    EXPECT_DOUBLE_EQ(bg->width(), 3);
    auto star = flash::utils::getDefinitionByName("StarLarge")->constructAs<MovieClip>();
    // The factory registered first wins, which shows the library did not replace it.
    EXPECT_EQ(star->name(), "the game's own");
    // A sound symbol is constructed too, and carries its linkage name as its class name.
    auto blaster = flash::utils::getDefinitionByName("SW_Blaster")->construct();
    EXPECT_EQ(blaster->className(), "SW_Blaster");
}

class BombButton : public MovieClip {
public:
    // The linkage name passed to the base constructor gives the clip its symbol's content: the
    // test expects two children. The class name is a different string from the linkage name.
    BombButton() : MovieClip("Quarnyx_fla.commandButton_bomb_5") {}
    std::string className() const override { return "Quarnyx_fla::commandButton_bomb_5"; }
};

// A label component symbol with its 100 x 22 placeholder.
std::vector<swf::Tag> labelSymbol(int shapeId, int id) {
    return {rect(shapeId, 0, 0, 100, 22), sprite(id, 1, {place(1, shapeId), swf::ShowFrame{}})};
}

// Replaces the translation-only matrix with a scale and translation; the offset is still converted
// to twips.
swf::PlaceObject scaled(int depth, int id, double sx, double sy, double x, double y, std::string name) {
    auto p = place(depth, id, x, y, std::move(name));
    p.matrix = swf::Matrix::scale(sx, sy, tw(x), tw(y));
    return p;
}

TEST_F(Library, BoundClassIsConstructedThroughTheRegistry) {
    auto tags = labelSymbol(20, 21);
    std::vector<swf::Tag> more = {
        rect(1, -55.45, -32, 55.5, 32),
        sprite(2, 1, {place(1, 1), scaled(2, 21, 0.300003, 1.363632, -5.75, 4.25, "label"), swf::ShowFrame{}}),
        place(1, 2, 508.85, 440.8, "btn_charge"), swf::ShowFrame{},
        symbols({{21, "fl.controls.Label"}, {2, "Quarnyx_fla.commandButton_bomb_5"}, {0, "Quarnyx"}})};
    tags.insert(tags.end(), more.begin(), more.end());
    auto lib = load(tags);
    player.classes().registerClass<BombButton>("Quarnyx_fla.commandButton_bomb_5");

    auto root = mainClip(lib);
    auto button = root->getChildByName("btn_charge");
    ASSERT_TRUE(button);
    ASSERT_NE(dynamic_cast<BombButton*>(button.get()), nullptr);
    EXPECT_DOUBLE_EQ(button->x(), 508.85);
    auto* bomb = static_cast<BombButton*>(button.get());
    ASSERT_EQ(bomb->numChildren(), 2);
    auto label = flash::ref_cast<fl::controls::Label>(bomb->getChildByName("label"));
    ASSERT_TRUE(label);
    // The placement scale becomes the box: 100 * 0.300003 and 22 * 1.363632 both come to 30, with
    // scale reset to 1.
    EXPECT_DOUBLE_EQ(label->boxWidth(), 30);
    EXPECT_DOUBLE_EQ(label->boxHeight(), 30);
    EXPECT_DOUBLE_EQ(label->scaleX(), 1);
    EXPECT_DOUBLE_EQ(label->x(), -5.75);
    EXPECT_DOUBLE_EQ(label->y(), 4.25);

    // Without the game's class the symbol still shows, named after its linkage.
    player.classes().registerClass("Quarnyx_fla.commandButton_bomb_5", [] { return Ref<flash::Object>(); });
    auto plain = mainClip(lib)->getChildByName("btn_charge");
    // The fallback uses the linkage name's dotted form, unlike the "::" name BombButton reports.
    EXPECT_EQ(plain->className(), "Quarnyx_fla.commandButton_bomb_5");
}

// A bound class that refuses to be made by a timeline (it needs arguments) stops the clip
// that places it with the platform's error, and nothing is left half made (found by
// fuzzing the loader: the program now reports such a library instead of crashing on it).
TEST_F(Library, ABoundClassThatCannotBeMadeStopsThePlacingClipWithItsError) {
    auto lib = load({rect(1, 0, 0, 10, 10), sprite(2, 1, {place(1, 1), swf::ShowFrame{}}),
                     sprite(3, 1, {place(1, 2, 0, 0, "inner"), swf::ShowFrame{}}), place(1, 3, 0, 0, "outer"),
                     swf::ShowFrame{}, symbols({{2, "Shot"}, {0, "Main"}})});
    // Throws the same error as a constructor that needs four arguments.
    player.classes().registerClass("Shot", []() -> Ref<flash::Object> {
        throw flash::ArgumentError(1063, "Argument count mismatch on Shot(). Expected 4, got 0.");
    });
    // The count taken before must match the count after, so every object made before the throw
    // must be released.
    const std::size_t before = player.liveObjects();
    try {
        mainClip(lib);
        ADD_FAILURE() << "made";
    } catch (const flash::ArgumentError& e) {
        EXPECT_EQ(e.errorID(), 1063);
    }
    EXPECT_EQ(player.liveObjects(), before);
}

// A name bound both to the main timeline and to a sprite it places: a class made by that
// name builds the main timeline, which places the sprite, which is made by the same name...
// The making stops with the platform's stack overflow error, not with the stack.
TEST_F(Library, BindingsThatLeadBackIntoTheClipBeingMadeStopWithError1023) {
    auto lib = load({rect(1, 0, 0, 10, 10), sprite(2, 1, {place(1, 1), swf::ShowFrame{}}), place(1, 2, 0, 0, "button"),
                     swf::ShowFrame{}, symbols({{0, "Main"}, {2, "Main"}})});
    // As the game's classes do: a clip of the symbol its linkage name finds.
    player.classes().registerClass("Main", [] { return Ref<flash::Object>(flash::make<MovieClip>("Main")); });
    const std::size_t before = player.liveObjects();
    try {
        player.classes().construct("Main");
        ADD_FAILURE() << "made";
    } catch (const flash::Error& e) {
        EXPECT_EQ(e.errorID(), 1023);
        EXPECT_EQ(e.toString(), "Error: Error #1023: Stack overflow occurred.");
    }
    EXPECT_EQ(player.liveObjects(), before);
}

struct LabelCase {
    // sx and sy are the placement scale; width and height are the box the label must end with.
    double sx, sy, width, height;
};

TEST_F(Library, LabelTakesThePlacementScaleAsItsBox) {
    // For example 1.5 * 100 = 150 and 2.2727051 * 22 is about 50. DOUBLE_EQ against whole numbers
    // means 0.899994 must give exactly 90, not 89.9994.
    const LabelCase cases[] = {{1.5, 2.2727051, 150, 50},
                               {0.899994, 2.2727051, 90, 50},
                               {2.299988, 2.2727051, 230, 50},
                               {0.300003, 1.363632, 30, 30},
                               {1, 1, 100, 22}};
    auto tags = labelSymbol(1, 2);
    int depth = 1;
    for (const auto& c : cases) {
        // Each case gets its own depth and a name from l1 to l5, so child i matches case i.
        tags.push_back(scaled(depth, 2, c.sx, c.sy, 221.2, 10, "l" + std::to_string(depth)));
        ++depth;
    }
    tags.push_back(swf::ShowFrame{});
    tags.push_back(symbols({{2, "fl.controls.Label"}}));
    auto lib = load(tags);

    auto root = mainClip(lib);
    ASSERT_EQ(root->numChildren(), static_cast<int>(std::size(cases)));
    for (int i = 0; i < root->numChildren(); ++i) {
        SCOPED_TRACE(i);
        auto label = flash::ref_cast<fl::controls::Label>(root->getChildAt(i));
        ASSERT_TRUE(label);
        EXPECT_DOUBLE_EQ(label->boxWidth(), cases[i].width);
        EXPECT_DOUBLE_EQ(label->boxHeight(), cases[i].height);
        EXPECT_DOUBLE_EQ(label->scaleX(), 1);
        EXPECT_DOUBLE_EQ(label->scaleY(), 1);
        EXPECT_DOUBLE_EQ(label->x(), 221.2);
        EXPECT_DOUBLE_EQ(label->y(), 10);
        EXPECT_DOUBLE_EQ(label->width(), cases[i].width);
    }
}

TEST_F(Library, LibraryOutlivesItsHandleWhileClipsUseIt) {
    auto lib = load(threeFrameSprite());
    auto clip = flash::ref_cast<MovieClip>(mainClip(lib)->getChildByName("clip"));
    auto shape = flash::ref_cast<Shape>(clip->getChildAt(0));
    std::weak_ptr<SwfLibrary> weak = lib;
    // After both the player's handle and the local handle are dropped, the clips must still keep
    // the library alive.
    player.setLibrary(nullptr);
    lib.reset();
    EXPECT_FALSE(weak.expired());
    auto* sc = dynamic_cast<const runtime::ShapeCharacter*>(shape->character().get());
    ASSERT_NE(sc, nullptr);
    EXPECT_EQ(sc->library->fileName(), "test.swf");
    clip->stepFrame();
    // Stepping still works on the kept library: frame 2 holds "a", "b" and "c".
    EXPECT_EQ(clip->numChildren(), 3);
}

// ----------------------------------------------------------------- bad files

TEST_F(Library, MissingFileNamesTheFile) {
    try {
        SwfLibrary::load("/nonexistent/quarnyx.swf");
        FAIL() << "no error";
    } catch (const runtime::LibraryError& e) {
        EXPECT_EQ(e.file(), "/nonexistent/quarnyx.swf");
        // When the file cannot be opened, the error names "file" as its tag.
        EXPECT_EQ(e.tag(), "file");
        EXPECT_NE(std::string(e.what()).find("/nonexistent/quarnyx.swf"), std::string::npos);
    }
}

struct BadCase {
    const char* what;
    std::vector<swf::Tag> tags;
    std::size_t badTag;  // index of the tag the error points at
    const char* tagName;
    // A word that must appear in the error's problem text.
    const char* problem;
};

TEST_F(Library, UnusableFilesAreRejectedWithFileTagAndOffset) {
    std::vector<BadCase> cases;
    cases.push_back({"dangling symbol",
                     {rect(1, 0, 0, 1, 1), swf::ShowFrame{}, symbols({{9, "Enemy"}})},
                     2,
                     "SymbolClass",
                     "not defined"});
    cases.push_back(
        {"unknown placement", {rect(1, 0, 0, 1, 1), place(1, 7), swf::ShowFrame{}}, 1, "PlaceObject2", "not defined"});
    cases.push_back({"placed before defined",
                     {place(1, 1), rect(1, 0, 0, 1, 1), swf::ShowFrame{}},
                     0,
                     "PlaceObject2",
                     "not defined"});
    cases.push_back(
        {"twice defined", {rect(1, 0, 0, 1, 1), rect(1, 0, 0, 2, 2), swf::ShowFrame{}}, 1, "DefineShape3", "twice"});
    // Id 0 stands for the main timeline, so no tag may define it.
    cases.push_back({"id zero", {rect(0, 0, 0, 1, 1), swf::ShowFrame{}}, 0, "DefineShape3", "reserved"});
    cases.push_back({"absurd frame count",
                     {sprite(2, 60000, {swf::ShowFrame{}}), swf::ShowFrame{}},
                     0,
                     "DefineSprite",
                     "frame count"});
    std::vector<swf::Tag> manyFrames;
    // 13 sprites of 16000 frames each make 208000 frames. The thirteenth sprite, at index 12, is
    // the one blamed, so the total after twelve sprites (192000) still passes.
    for (int id = 1; id <= 13; ++id) manyFrames.push_back(sprite(id, 16000, {swf::ShowFrame{}}));
    manyFrames.push_back(swf::ShowFrame{});
    cases.push_back({"too many frames in all", manyFrames, 12, "DefineSprite", "frames"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto bytes = file(c.tags);
        // The bad tag starts where a file of the tags before it would end (less its End tag).
        auto before = file(std::vector<swf::Tag>(c.tags.begin(), c.tags.begin() + c.badTag));
        try {
            SwfLibrary::loadFromBytes(bytes, "bad.swf");
            ADD_FAILURE() << "no error";
        } catch (const runtime::LibraryError& e) {
            EXPECT_EQ(e.file(), "bad.swf");
            EXPECT_EQ(e.tag(), c.tagName);
            // The 2 subtracted is the End tag that file appends to the shorter file.
            EXPECT_EQ(e.offset(), before.size() - 2);
            EXPECT_NE(e.problem().find(c.problem), std::string::npos) << e.what();
            const std::string msg = e.what();
            EXPECT_NE(msg.find("bad.swf"), std::string::npos);
            EXPECT_NE(msg.find(c.tagName), std::string::npos);
            EXPECT_NE(msg.find(std::to_string(e.offset())), std::string::npos);
        }
    }
}

TEST_F(Library, SpritePlacingItselfIsRejectedAtTheInnerTag) {
    std::vector<swf::Tag> tags = {rect(1, 0, 0, 1, 1), sprite(2, 1, {place(1, 1), place(2, 2), swf::ShowFrame{}}),
                                  swf::ShowFrame{}};
    // Sprite body: tag header (6 bytes, long form for a body of 63 or more, else 2) + id + frame count.
    auto before = file({tags[0]});
    // Only the body of the first inner placement is written; its own header is counted separately
    // below.
    auto inner = swf::write_tag_body(swf::Tag{place(1, 1)});
    try {
        SwfLibrary::loadFromBytes(file(tags), "self.swf");
        FAIL() << "no error";
    } catch (const runtime::LibraryError& e) {
        EXPECT_EQ(e.tag(), "PlaceObject2");
        EXPECT_NE(e.problem().find("itself"), std::string::npos);
        const auto spriteAt = before.size() - 2;
        EXPECT_GT(e.offset(), spriteAt);
        // The sprite body is under 63 bytes, so the sprite has a 2-byte header. Then come 4 bytes
        // of id and frame count, and the first inner placement's 2-byte header and body. The error
        // must point at the second inner placement, the one placing sprite 2.
        EXPECT_EQ(e.offset(), spriteAt + 2 + 4 + 2 + inner.size());
    }
}

TEST_F(Library, DeepNestingIsRejected) {
    std::vector<swf::Tag> tags = {rect(1, 0, 0, 1, 1)};
    // Each of the 78 sprites, ids 2 to 79, places the one before it, so the nesting is 78 levels
    // deep.
    for (int id = 2; id < 80; ++id) tags.push_back(sprite(id, 1, {place(1, id - 1), swf::ShowFrame{}}));
    tags.push_back(swf::ShowFrame{});
    EXPECT_THROW(SwfLibrary::loadFromBytes(file(tags), "deep.swf"), runtime::LibraryError);
}

TEST_F(Library, ExplodingInstanceCountIsRejected) {
    std::vector<swf::Tag> tags = {rect(1, 0, 0, 1, 1)};
    for (int id = 2; id < 30; ++id)
        tags.push_back(sprite(id, 1, {place(1, id - 1), place(2, id - 1), place(3, id - 1), swf::ShowFrame{}}));
    tags.push_back(swf::ShowFrame{});
    try {
        SwfLibrary::loadFromBytes(file(tags), "wide.swf");
        FAIL() << "no error";
    } catch (const runtime::LibraryError& e) {
        EXPECT_EQ(e.tag(), "DefineSprite");
    }
}

TEST_F(Library, MalformedRecordsReportTheReadersPosition) {
    auto good = file({rect(1, 0, 0, 1, 1), place(1, 1), swf::ShowFrame{}});
    const std::vector<std::pair<std::string, std::vector<std::uint8_t>>> cases = {
        {"not a swf", {'X', 'Y', 'Z', 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"empty", {}},
        {"cut short", std::vector<std::uint8_t>(good.begin(), good.begin() + good.size() / 2)},
    };
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        try {
            SwfLibrary::loadFromBytes(bytes, "broken.swf");
            ADD_FAILURE() << "no error";
        } catch (const runtime::LibraryError& e) {
            EXPECT_EQ(e.file(), "broken.swf");
            // Even input rejected before any tag is read must name some tag in the error.
            EXPECT_FALSE(e.tag().empty());
            // The offset may not point past the input. The floor of 1 lets empty input report
            // offset 0 or 1.
            EXPECT_LE(e.offset(), std::max<std::size_t>(bytes.size(), 1));
        }
    }
}

TEST_F(Library, OddPlacementsAreSkippedWithAWarning) {
    swf::DefineFont3 font;
    font.id = 3;
    auto clip = place(3, 1);
    // Depth 0, depth 20000, a placed font and this clip depth should each warn. Of the four, only
    // this placement is expected to remain, with its clip depth dropped.
    clip.clip_depth = 2;  // below its own depth
    auto lib = load({rect(1, 0, 0, 1, 1), font, place(0, 1, 0, 0, "zero"), place(20000, 1, 0, 0, "deep"),
                     place(2, 3, 0, 0, "font"), clip, swf::ShowFrame{}});
    auto root = mainClip(lib);
    ASSERT_EQ(root->numChildren(), 1);
    EXPECT_FALSE(root->getChildAt(0)->clipDepth());
    EXPECT_GE(lib->warnings().size(), 4u);
    // Every warning must start with the file name given at load.
    for (const auto& w : lib->warnings()) EXPECT_EQ(w.rfind("test.swf: ", 0), 0u) << w;
}

// Mutated copies of a small but varied file either load or fail cleanly.
TEST_F(Library, MutatedFilesLoadOrFailCleanly) {
    auto tags = labelSymbol(30, 31);
    swf::DefineSound snd;
    snd.id = 40;
    snd.data = {0xFF, 0xFB, 0x90, 0x00};
    auto moreTags = threeFrameSprite();
    moreTags.pop_back();  // its ShowFrame
    tags.insert(tags.end(), moreTags.begin(), moreTags.end());
    auto p = place(5, 7);
    // This ratio is not 0 or 1, so the morph is read partway through its change.
    p.ratio = 30000;
    tags.push_back(morph(7));
    tags.push_back(p);
    tags.push_back(scaled(6, 31, 1.5, 2.27, 10, 10, "txt"));
    tags.push_back(snd);
    tags.push_back(swf::ShowFrame{});
    tags.push_back(symbols({{2, "Clip"}, {31, "fl.controls.Label"}, {40, "Snd"}, {0, "Main"}}));
    const auto original = file(tags);
    ASSERT_NO_THROW(SwfLibrary::loadFromBytes(original, "fuzz.swf"));

    // A fixed seed makes each run mutate the same bytes.
    std::mt19937 rng(1234);
    int loaded = 0, rejected = 0;
    for (int round = 0; round < 2000; ++round) {
        auto bytes = original;
        // Replaces 1 to 4 bytes at random positions. The copy is taken fresh each round, so the
        // size is never zero at the modulus.
        const int flips = 1 + static_cast<int>(rng() % 4);
        for (int k = 0; k < flips; ++k) {
            auto at = rng() % bytes.size();
            bytes[at] = static_cast<std::uint8_t>(rng());
        }
        // Every fifth round also cuts the file to a random shorter length.
        if (round % 5 == 0) bytes.resize(rng() % bytes.size());
        try {
            auto lib = SwfLibrary::loadFromBytes(bytes, "fuzz.swf");
            ++loaded;
            // A file that loads is used as well: the root and each bound symbol are built, clips
            // are stepped four frames, and the root's width is measured.
            auto root = flash::make<MovieClip>(lib->timeline(0), lib, "Main");
            for (const auto& [id, name] : lib->symbolClasses())
                if (auto obj = lib->instantiate(id))
                    if (auto mc = flash::ref_cast<MovieClip>(obj))
                        for (int f = 0; f < 4; ++f) mc->stepFrame();
            (void)root->width();
        } catch (const runtime::LibraryError&) {
            ++rejected;
        }
    }
    // Both outcomes must occur, which shows the mutations reach past the header and that some
    // still get rejected.
    EXPECT_GT(loaded, 0);
    EXPECT_GT(rejected, 0);
}

// A library that reads can still lack what a program looks up: every lack is named at once.
TEST_F(Library, RequirementsNameEveryMissingInstanceClassAndKind) {
    using Kind = runtime::LibraryRequirements::Kind;
    auto tags = labelSymbol(1, 2);
    std::vector<swf::Tag> more = {rect(3, 0, 0, 10, 10),
                                  sprite(4, 1, {scaled(1, 2, 1, 1, 0, 0, "count"), swf::ShowFrame{}}),
                                  place(1, 4, 0, 0, "button"),
                                  scaled(2, 2, 1.5, 1, 0, 0, "score"),
                                  place(3, 3, 0, 0, "plain"),
                                  swf::ShowFrame{},
                                  symbols({{2, "fl.controls.Label"}, {0, "Main"}})};
    tags.insert(tags.end(), more.begin(), more.end());
    auto lib = load(tags);

    runtime::LibraryRequirements fits;
    fits.documentClass = "Main";
    fits.classes = {{"fl.controls.Label", Kind::Label}};
    // A dotted name goes through an instance's children: "button.count" is the label inside sprite
    // 4.
    fits.instances = {{"button", Kind::Clip}, {"score", Kind::Label}, {"button.count", Kind::Label}};
    EXPECT_NO_THROW(lib->require(fits));

    struct Case {
        runtime::LibraryRequirements needs;
        const char* says;
    };
    const Case cases[] = {
        {{"Game", {}, {}}, "the main timeline is bound to \"Main\", not Game"},
        {{"", {{"Enemy", Kind::Clip}}, {}}, "no symbol is bound to Enemy"},
        {{"", {{"Main", Kind::Sound}}, {}}, "Main is bound to the main timeline, which is not a sound"},
        {{"", {{"fl.controls.Label", Kind::Sound}}, {}}, "fl.controls.Label is bound to character 2, which is not a sound"},
        {{"", {}, {{"ship", Kind::Clip}}}, "the main timeline has no instance named ship (a clip)"},
        {{"", {}, {{"plain", Kind::Clip}}}, "plain is not a clip"},
        {{"", {}, {{"button", Kind::Label}}}, "button is not a label"},
        {{"", {}, {{"score", Kind::Clip}}}, "score is not a clip"},
        {{"", {}, {{"button.total", Kind::Label}}}, "button has no instance named total (a label)"},
        {{"", {}, {{"score.count", Kind::Label}}}, "score is not a clip"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        try {
            lib->require(c.needs);
            ADD_FAILURE() << "accepted";
        } catch (const runtime::LibraryError& e) {
            EXPECT_EQ(e.tag(), "content");
            EXPECT_NE(std::string(e.what()).find("test.swf: does not fit the game: "), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
    // A clip missing for itself and for what it holds is said once.
    try {
        lib->require({"", {}, {{"ship", Kind::Clip}, {"ship.gun", Kind::Clip}}});
        ADD_FAILURE() << "accepted";
    } catch (const runtime::LibraryError& e) {
        EXPECT_EQ(std::string(e.what()), "test.swf: does not fit the game: the main timeline has no instance named ship (a clip)");
    }
    // Everything missing is said in one message.
    runtime::LibraryRequirements all{"Game", {{"Enemy", Kind::Clip}}, {{"ship", Kind::Clip}}};
    try {
        lib->require(all);
        ADD_FAILURE() << "accepted";
    } catch (const runtime::LibraryError& e) {
        // The problems are joined with "; " in the order document class, classes, instances.
        EXPECT_NE(std::string(e.what()).find("not Game; no symbol is bound to Enemy; the main timeline has no instance named ship"),
                  std::string::npos)
            << e.what();
    }

    // With no symbol table at all, even empty requirements fail, because nothing is bound to the
    // main timeline.
    auto unbound = load({rect(1, 0, 0, 10, 10), place(1, 1), swf::ShowFrame{}});
    try {
        unbound->require({});
        ADD_FAILURE() << "accepted";
    } catch (const runtime::LibraryError& e) {
        EXPECT_NE(std::string(e.what()).find("no class is bound to the main timeline"), std::string::npos) << e.what();
    }
}

// A class whose code runs on a frame of its clip needs a clip that gets there: one that stops or
// goes round before it would never run that code.
TEST_F(Library, RequirementsRefuseAClipTooShortForItsClassesCode) {
    using Kind = runtime::LibraryRequirements::Kind;
    struct Case {
        int frames;
        const char* says;  // null: it fits
    };
    const Case cases[] = {
        {1, "Boom is bound to character 2, a clip of 1 frame, but its code needs frame 30"},
        {29, "Boom is bound to character 2, a clip of 29 frames, but its code needs frame 30"},
        {30, nullptr},
        {31, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frames);
        std::vector<swf::Tag> frames = {place(1, 1)};
        // One placement followed by as many ShowFrames as the sprite declares frames.
        frames.insert(frames.end(), static_cast<std::size_t>(c.frames), swf::ShowFrame{});
        auto lib = load({rect(1, 0, 0, 10, 10), sprite(2, c.frames, frames), swf::ShowFrame{},
                         symbols({{0, "Main"}, {2, "Boom"}})});
        runtime::LibraryRequirements needs;
        // The last value is the frame the class's code needs: 30. A clip of 29 frames fails and a
        // clip of 30 fits.
        needs.classes = {{"Boom", Kind::Clip, 1, false, 30}};
        if (!c.says) {
            EXPECT_NO_THROW(lib->require(needs));
            continue;
        }
        try {
            lib->require(needs);
            ADD_FAILURE() << "accepted";
        } catch (const runtime::LibraryError& e) {
            EXPECT_EQ(std::string(e.what()), std::string("test.swf: does not fit the game: ") + c.says);
        }
    }
    // The main timeline is a clip too.
    auto lib = load({rect(1, 0, 0, 10, 10), swf::ShowFrame{}, symbols({{0, "Main"}})});
    try {
        // A one-frame main timeline cannot reach the frame 2 this code needs.
        lib->require({"Main", {{"Main", Kind::Clip, 1, false, 2}}, {}});
        ADD_FAILURE() << "accepted";
    } catch (const runtime::LibraryError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "test.swf: does not fit the game: Main is bound to the main timeline, a clip of 1 frame, but its "
                  "code needs frame 2");
    }
}

// Names are checked as the first frame leaves them: a later placement on the same depth
// replaces what stood there, and a move may rename it (found by fuzzing the loader).
TEST_F(Library, RequirementsFollowWhatTheFirstFrameLeavesStanding) {
    using Kind = runtime::LibraryRequirements::Kind;
    // A move at depth 3 with no character renames what stands there from "moved" to "other".
    auto renamed = place(3, 1, 0, 0, "other");
    renamed.move = true;
    // Clearing the character id leaves a pure move, with no replacement object.
    renamed.character_id.reset();
    auto lib = load({rect(1, 0, 0, 10, 10), sprite(2, 1, {place(1, 1), swf::ShowFrame{}}), place(1, 2, 0, 0, "first"),
                     place(1, 2, 0, 0, "second"), place(2, 2, 0, 0, "kept"), place(3, 2, 0, 0, "moved"), renamed,
                     swf::ShowFrame{}, symbols({{0, "Main"}})});
    const auto clip = [](const char* name) {
        runtime::LibraryRequirements needs;
        needs.instances = {{name, Kind::Clip}};
        return needs;
    };
    EXPECT_NO_THROW(lib->require(clip("second")));
    EXPECT_NO_THROW(lib->require(clip("kept")));
    EXPECT_NO_THROW(lib->require(clip("other")));
    // The names checked are those left standing after the first frame, not every name a placement
    // carries.
    EXPECT_THROW(lib->require(clip("first")), runtime::LibraryError);
    EXPECT_THROW(lib->require(clip("moved")), runtime::LibraryError);
    // The same names on the program's own clip.
    auto root = mainClip(lib);
    EXPECT_TRUE(root->getChildByName("second"));
    EXPECT_TRUE(root->getChildByName("other"));
    EXPECT_FALSE(root->getChildByName("first"));
    EXPECT_FALSE(root->getChildByName("moved"));
}

}  // namespace
