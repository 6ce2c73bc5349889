// The two explosion clips, frame by frame.
#include <gtest/gtest.h>

#include <array>

#include "built_library.hpp"

namespace quarnyx::test {
namespace {

const BuiltLibrary& lib() { return BuiltLibrary::get(); }

// The placement at `depth` on each frame, or nullptr where the frame leaves it alone.
std::vector<const swf::PlaceObject*> placementsAt(const swf::DefineSprite& clip, std::uint16_t depth) {
    // Holds one entry per frame in order, so index n - 1 is frame n.
    std::vector<const swf::PlaceObject*> out;
    for (const auto& frame : frames(clip.tags)) {
        const swf::PlaceObject* found = nullptr;
        for (const auto* tag : frame)
            if (auto* p = std::get_if<swf::PlaceObject>(tag); p && p->depth == depth) found = p;
        out.push_back(found);
    }
    return out;
}

// One flag per frame, true where a RemoveObject2 clears the depth in that frame.
std::vector<bool> removalsAt(const swf::DefineSprite& clip, std::uint16_t depth) {
    std::vector<bool> out;
    for (const auto& frame : frames(clip.tags)) {
        bool removed = false;
        for (const auto* tag : frame)
            if (auto* r = std::get_if<swf::RemoveObject2>(tag); r && r->depth == depth) removed = true;
        out.push_back(removed);
    }
    return out;
}

// Filter 0 must be the bevel and filter 1 the blur. at() throws when there are too few filters,
// and std::get throws bad_variant_access when a slot holds another kind.
const swf::BevelFilter& bevelOf(const swf::PlaceObject& p) { return std::get<swf::BevelFilter>(p.filters->at(0)); }
const swf::BlurFilter& blurOf(const swf::PlaceObject& p) { return std::get<swf::BlurFilter>(p.filters->at(1)); }
// Packs a colour as 0xRRGGBB, dropping alpha.
std::uint32_t hex(const swf::Rgba& c) { return (c.r << 16) | (c.g << 8) | c.b; }

TEST(Explosion, ThirtyFramesOfOneDisc) {
    const auto& clip = lib().clip("Explosion");
    EXPECT_EQ(clip.frame_count, 30);
    EXPECT_EQ(frames(clip.tags).size(), 30u);
    const auto disc = placementsAt(clip, 1);
    ASSERT_NE(disc[0], nullptr);
    ASSERT_TRUE(disc[0]->character_id);
    // Frame 1 must bring in a new character, not modify one already at the depth.
    EXPECT_FALSE(disc[0]->move);
    // The disc is a clip of its own (filters need a clip), holding one circle of radius 14.75 px.
    const auto& discClip = lib().as<swf::DefineSprite>(*disc[0]->character_id);
    // 295 twips on each side is the 14.75 px radius.
    const Box b = lib().bounds(discClip.id);
    EXPECT_EQ(b.xMin, -295);
    EXPECT_EQ(b.xMax, 295);
    EXPECT_EQ(b.yMin, -295);
    EXPECT_EQ(b.yMax, 295);
    // Frames 2 to 30 only modify the disc already at depth 1 and never name a character.
    for (int n = 2; n <= 30; ++n) {
        ASSERT_NE(disc[n - 1], nullptr) << n;
        EXPECT_TRUE(disc[n - 1]->move);
        EXPECT_FALSE(disc[n - 1]->character_id);
    }
}

TEST(Explosion, GrowsThenGreysAndBlursThenFades) {
    // Frames 1 to 10 grow in even steps of about 0.15466, from 0.60811 to 2.0; later frames hold
    // 2.0.
    const std::array<double, 10> growth = {0.60811, 0.76277, 0.91743, 1.07207, 1.22673,
                                           1.38138, 1.53604, 1.69067, 1.84534, 2.0};
    // Alpha multipliers for frames 21 to 30, where 256 is full. Each is 256 * (30 - n) / 10
    // rounded, so frame 21 gives 230.4, stored as 230, and frame 25 gives 128.
    const std::array<int, 10> fade = {230, 205, 179, 154, 128, 102, 77, 51, 26, 0};
    const auto disc = placementsAt(lib().clip("Explosion"), 1);
    for (int n = 1; n <= 30; ++n) {
        SCOPED_TRACE("frame " + std::to_string(n));
        const swf::PlaceObject& p = *disc[n - 1];
        ASSERT_TRUE(p.matrix && p.filters);
        const double scale = n <= 10 ? growth[n - 1] : 2.0;
        EXPECT_EQ(p.matrix->scale_x.raw, fixed16(scale));
        EXPECT_EQ(p.matrix->scale_y.raw, fixed16(scale));
        EXPECT_EQ(p.matrix->translate_x, 0);
        EXPECT_EQ(p.matrix->translate_y, 0);
        // The bevel blur holds 15 through frame 10, then rises 1.5 per frame to 30 at frame 20.
        // The plain blur goes from 0 to 30 in steps of 3 over the same frames.
        const double bevelBlur = n <= 10 ? 15 : n <= 20 ? 15 + 1.5 * (n - 10) : 30;
        const double blur = n <= 10 ? 0 : n <= 20 ? 3.0 * (n - 10) : 30;
        EXPECT_EQ(bevelOf(p).blur_x.raw, fixed16(bevelBlur));
        EXPECT_EQ(bevelOf(p).blur_y.raw, fixed16(bevelBlur));
        EXPECT_EQ(blurOf(p).blur_x.raw, fixed16(blur));
        EXPECT_EQ(blurOf(p).blur_y.raw, fixed16(blur));
        const int alpha = n <= 20 ? 256 : fade[n - 21];
        // A placement without a colour transform counts as full alpha, 256.
        EXPECT_EQ(p.color_transform ? p.color_transform->mult_a : 256, alpha);
        if (p.color_transform) {
            EXPECT_EQ(p.color_transform->mult_r, 256);
            EXPECT_FALSE(p.color_transform->has_add);
        }
    }
}

TEST(Explosion, BevelRecordAndColourSteps) {
    const auto disc = placementsAt(lib().clip("Explosion"), 1);
    const swf::BevelFilter& first = bevelOf(*disc[0]);
    EXPECT_TRUE(first.inner_shadow);
    EXPECT_FALSE(first.knockout);
    EXPECT_TRUE(first.composite_source);
    EXPECT_FALSE(first.on_top);
    EXPECT_EQ(first.passes, 1);
    // Raw 256 and 10 << 16 are 1.0 and 10.0 in their fixed-point forms. The angle is about pi / 2
    // radians.
    EXPECT_EQ(first.strength.raw, 256);
    EXPECT_EQ(first.distance.raw, 10 << 16);
    EXPECT_EQ(first.angle.raw, fixed16(1.5707855));
    EXPECT_EQ(blurOf(*disc[0]).passes, 1);
    ASSERT_EQ(disc[0]->filters->size(), 2u);

    struct Step {
        int frame;
        std::uint32_t first, second;
    };
    // Between frames 10 and 20 the highlight goes from 0xFF9900 to 0x666666 and the shadow from
    // 0x666600 to 0x999999. Each colour holds its end value before and after that span.
    for (const Step& s : {Step{1, 0xFF9900, 0x666600}, Step{10, 0xFF9900, 0x666600}, Step{11, 0xF0940A, 0x6B6B0F},
                          Step{20, 0x666666, 0x999999}, Step{30, 0x666666, 0x999999}}) {
        SCOPED_TRACE(s.frame);
        EXPECT_EQ(hex(bevelOf(*disc[s.frame - 1]).highlight_color), s.first);
        EXPECT_EQ(hex(bevelOf(*disc[s.frame - 1]).shadow_color), s.second);
    }
    // Frames 11 to 20 move every channel in even steps.
    for (int n = 12; n <= 20; ++n) {
        const swf::Rgba a = bevelOf(*disc[n - 2]).highlight_color, b = bevelOf(*disc[n - 1]).highlight_color;
        // Red falls (255 - 102) / 10 = 15.3 per frame and blue rises 102 / 10 = 10.2. Frame 11's
        // 0xF0 and 0x0A are 255 - 15 and 10.
        EXPECT_NEAR(b.r - a.r, -15.3, 1.0);
        EXPECT_NEAR(b.b - a.b, 10.2, 1.0);
    }
}

TEST(SeismicExplosion, FortyEightFramesAndTheBlastMorph) {
    const auto& clip = lib().clip("SeismicExplosion");
    EXPECT_EQ(clip.frame_count, 48);
    EXPECT_EQ(frames(clip.tags).size(), 48u);
    const auto blast = placementsAt(clip, 1);
    ASSERT_NE(blast[0], nullptr);
    const auto& morph = lib().as<swf::DefineMorphShape>(*blast[0]->character_id);
    // Rect fields run x min, x max, y min, y max, here given in pixels and converted to twips.
    EXPECT_EQ(morph.start_bounds, (swf::Rect{twips(-23), twips(24.2), twips(-23.75), twips(23.45)}));
    EXPECT_EQ(morph.end_bounds, (swf::Rect{twips(-498.15), twips(501.85), twips(-250.25), twips(249.75)}));
    ASSERT_EQ(morph.fills.size(), 1u);
    EXPECT_EQ(morph.fills[0].type, swf::FillType::RadialGradient);
    ASSERT_EQ(morph.start_records.size(), morph.end_records.size());
    // The first record is left out; every later start and end record pair must be the same kind of
    // record.
    for (std::size_t i = 1; i < morph.start_records.size(); ++i)
        EXPECT_EQ(morph.start_records[i].index(), morph.end_records[i].index()) << i;

    for (int n = 1; n <= 47; ++n) {
        ASSERT_NE(blast[n - 1], nullptr) << n;
        // Frame n's ratio is (n - 1) / 47 of 65536, rounded, so frame 2 gives 1394.4, stored as
        // 1394. Frame 48 would reach 65536, beyond uint16_t, and holds the plain shape instead.
        EXPECT_EQ(blast[n - 1]->ratio, std::optional<std::uint16_t>(std::lround((n - 1) / 47.0 * 65536.0))) << n;
    }
    EXPECT_EQ(blast[1]->ratio, std::optional<std::uint16_t>(1394));
    EXPECT_EQ(blast[2]->ratio, std::optional<std::uint16_t>(2789));
    EXPECT_EQ(blast[29]->ratio, std::optional<std::uint16_t>(40437));

    // Frame 48 swaps the morph for the end ellipse as a plain shape.
    EXPECT_TRUE(removalsAt(clip, 1)[47]);
    ASSERT_NE(blast[47], nullptr);
    const auto& end = lib().as<swf::DefineShape>(*blast[47]->character_id);
    EXPECT_EQ(end.bounds, morph.end_bounds);
}

TEST(SeismicExplosion, FlashOnFrameNineOnly) {
    const auto& clip = lib().clip("SeismicExplosion");
    const auto flash = placementsAt(clip, 2);
    const auto removed = removalsAt(clip, 2);
    for (int n = 1; n <= 48; ++n) {
        // The flash at depth 2 exists on frame 9 only and is cleared on frame 10.
        EXPECT_EQ(flash[n - 1] != nullptr, n == 9) << n;
        EXPECT_EQ(removed[n - 1], n == 10) << n;
    }
    const auto& shape = lib().as<swf::DefineShape>(*flash[8]->character_id);
    // The ellipse itself spans -261.3 to 260.9 across; the grey fleck reaches further up and left.
    EXPECT_EQ(shape.bounds.x_max, twips(260.9));
    EXPECT_EQ(shape.bounds.y_max, twips(120.6));
    // About 588 by 278 px overall, wider than the ellipse alone because of the fleck.
    EXPECT_NEAR((shape.bounds.x_max - shape.bounds.x_min) / 20.0, 588, 1.0);
    EXPECT_NEAR((shape.bounds.y_max - shape.bounds.y_min) / 20.0, 278, 1.0);
    ASSERT_EQ(shape.styles.fills.size(), 2u);
    EXPECT_EQ(shape.styles.fills[1].color, (swf::Rgba{0xA3, 0xA3, 0xA3, 255}));
}

TEST(SeismicExplosion, DiscStretchesSwellsAndLeavesAtFrameThirtyOne) {
    const auto& clip = lib().clip("SeismicExplosion");
    const auto disc = placementsAt(clip, 3);
    const auto hit = placementsAt(lib().clip("Explosion"), 1);
    // The seismic clip reuses the hit explosion's disc character, here at depth 3.
    EXPECT_EQ(disc[0]->character_id, hit[0]->character_id);
    // Index 30 is frame 31.
    EXPECT_TRUE(removalsAt(clip, 3)[30]);
    for (int n = 31; n <= 48; ++n) EXPECT_EQ(disc[n - 1], nullptr) << n;

    struct Scale {
        int frame;
        double sx, sy;
        double x, y;  // pixels
    };
    // Frames 2 to 9 stretch the disc wide and flat, and frame 10 is back at 2.0. Frames 11 to 20
    // swell it to 5.22, and frames 21 to 30 shrink it back. The tolerance of 2e-5 is a little over
    // one 1/65536 step.
    for (const Scale& s : {Scale{1, 0.60811, 0.60811, 0, 0}, Scale{2, 2.95142, 0.7229, 0, -0.15},
                           Scale{9, 19.35455, 1.52647, -0.2, -1.35}, Scale{10, 2.0, 2.0, 0, 0},
                           Scale{11, 2.32205, 2.32205, 0, 0}, Scale{20, 5.22034, 5.22034, 0, 0},
                           Scale{21, 4.89828, 4.89828, 0, 0}, Scale{30, 2.0, 2.0, 0, 0}}) {
        SCOPED_TRACE(s.frame);
        const swf::PlaceObject& p = *disc[s.frame - 1];
        EXPECT_NEAR(p.matrix->scale_x.to_double(), s.sx, 2e-5);
        EXPECT_NEAR(p.matrix->scale_y.to_double(), s.sy, 2e-5);
        EXPECT_EQ(p.matrix->translate_x, twips(s.x));
        EXPECT_EQ(p.matrix->translate_y, twips(s.y));
    }
    // Looks and fading follow the hit explosion frame for frame.
    for (int n = 1; n <= 30; ++n) {
        SCOPED_TRACE(n);
        // Compares as optionals, so both placements must lack filters or carry equal ones.
        EXPECT_EQ(disc[n - 1]->filters, hit[n - 1]->filters);
        EXPECT_EQ(disc[n - 1]->color_transform, hit[n - 1]->color_transform);
    }
}

}  // namespace
}  // namespace quarnyx::test
