// The built library's file-level records, symbol table, symbol bounds and main timeline.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "built_library.hpp"

namespace quarnyx::test {
namespace {

// Every test shares the one library that BuiltLibrary::get parses on first use.
const BuiltLibrary& lib() { return BuiltLibrary::get(); }

// frame_size 16000 by 9600 twips is an 800 by 480 px stage; frame_rate is 8.8 fixed point, so
// 0x1800 is 24 frames per second.
TEST(LibraryFile, HeaderDescribesTheStage) {
    const swf::Header& h = lib().movie.header;
    EXPECT_FALSE(h.compressed);
    EXPECT_EQ(std::string(lib().bytes.begin(), lib().bytes.begin() + 3), "FWS");
    EXPECT_EQ(h.version, 12);
    EXPECT_EQ(h.frame_size, (swf::Rect{0, 16000, 0, 9600}));
    EXPECT_EQ(h.frame_rate, 0x1800);
    EXPECT_EQ(h.frame_count, 1);
}

// Checks the first four tags by position, so any tag inserted before the scene data breaks the
// test.
TEST(LibraryFile, OpensWithAttributesMetadataBackgroundAndScene) {
    const auto& tags = lib().movie.tags;
    ASSERT_GE(tags.size(), 4u);
    ASSERT_TRUE(std::holds_alternative<swf::FileAttributes>(tags[0]));
    EXPECT_EQ(std::get<swf::FileAttributes>(tags[0]).flags, 0x18u);
    ASSERT_TRUE(std::holds_alternative<swf::Metadata>(tags[1]));
    EXPECT_NE(std::get<swf::Metadata>(tags[1]).xml.find("x:xmpmeta"), std::string::npos);
    ASSERT_TRUE(std::holds_alternative<swf::SetBackgroundColor>(tags[2]));
    EXPECT_EQ(std::get<swf::SetBackgroundColor>(tags[2]).color, (swf::Rgba{0x99, 0x99, 0x99, 255}));
    ASSERT_TRUE(std::holds_alternative<swf::DefineSceneAndFrameLabelData>(tags[3]));
    const auto& scenes = std::get<swf::DefineSceneAndFrameLabelData>(tags[3]);
    ASSERT_EQ(scenes.scenes.size(), 1u);
    EXPECT_EQ(scenes.scenes[0].offset, 0u);
    EXPECT_EQ(scenes.scenes[0].name, "Scene 1");
    EXPECT_TRUE(scenes.frame_labels.empty());
}

// An UnknownTag stands for a tag code the parser does not model; each one is reported with its
// code.
TEST(LibraryFile, HasNoScriptsNoSoundStartsAndNoStreams) {
    for (const auto& tag : lib().movie.tags) {
        EXPECT_FALSE(std::holds_alternative<swf::DoABC>(tag));
        if (auto* u = std::get_if<swf::UnknownTag>(&tag)) ADD_FAILURE() << "unexpected tag " << u->code;
    }
}

// Inserting into sets catches a name or an id bound twice, and the set comparison then rejects
// both missing and extra names. Id 0 binds the main timeline's class.
TEST(SymbolTable, BindsExactlyTheFiftyTwoNames) {
    const std::set<std::string> expected = {
        "Quarnyx", "Brennik", "Brennik_2", "TheGame", "PlayButton_2", "PlayButton", "GameOver", "YouWon",
        "NextLevel", "Spaceship", "Enemy", "Shot", "Shot2", "Ship", "Explosion", "SeismicExplosion",
        "Backgroung_Space_1", "Backgroung_Space_2", "Backgroung_Space_3", "Backgroung_Space_4",
        "Quarnyx_fla.commandButton_bomb_5", "StarSmall", "StarNormal", "StarLarge", "TIE_Fly3", "TIE_Fly2",
        "SW_Blaster", "SeismicCharge", "MusicIsMyLife", "SoundExplosion", "ATST_ChinGuns", "fl.controls.Button",
        "fl.controls.Label", "fl.controls.TextArea", "fl.controls.UIScrollBar", "fl.core.ComponentShim",
        "focusRectSkin", "ScrollTrack_skin", "ScrollArrowUp_upSkin", "ScrollArrowUp_overSkin",
        "ScrollArrowUp_downSkin", "ScrollArrowUp_disabledSkin", "ScrollArrowDown_upSkin",
        "ScrollArrowDown_overSkin", "ScrollArrowDown_downSkin", "ScrollArrowDown_disabledSkin",
        "ScrollThumb_upSkin", "ScrollThumb_overSkin", "ScrollThumb_downSkin", "ScrollBar_thumbIcon",
        "TextArea_upSkin", "TextArea_disabledSkin"};
    // Guards the literal itself: a repeated name in it would shrink the set below 52.
    ASSERT_EQ(expected.size(), 52u);
    std::set<std::string> names;
    std::set<std::uint16_t> ids;
    for (const auto& s : lib().symbols) {
        EXPECT_TRUE(names.insert(s.name).second) << "bound twice: " << s.name;
        EXPECT_TRUE(ids.insert(s.id).second) << "id bound twice: " << s.id;
    }
    EXPECT_EQ(names, expected);
    EXPECT_EQ(lib().idOf("Quarnyx"), 0);
}

// Id 0 is skipped because it names the main timeline rather than a defined character; the seven
// sound names must bind DefineSound, all others DefineSprite.
TEST(SymbolTable, EveryNameBindsADefinedClipOrSound) {
    static const std::set<std::string> sounds = {"TIE_Fly3", "TIE_Fly2", "SW_Blaster", "SeismicCharge",
                                                 "MusicIsMyLife", "SoundExplosion", "ATST_ChinGuns"};
    for (const auto& s : lib().symbols) {
        if (s.id == 0) continue;
        if (sounds.count(s.name))
            EXPECT_TRUE(lib().is<swf::DefineSound>(s.id)) << s.name;
        else
            EXPECT_TRUE(lib().is<swf::DefineSprite>(s.id)) << s.name;
    }
}

TEST(SymbolTable, FixedCharacterIds) {
    const std::vector<std::pair<std::string, std::uint16_t>> fixed = {
        {"TIE_Fly3", 1}, {"TIE_Fly2", 2}, {"SW_Blaster", 3}, {"SeismicCharge", 4}, {"MusicIsMyLife", 5},
        {"SoundExplosion", 6}, {"ATST_ChinGuns", 7}, {"StarSmall", 53}, {"StarNormal", 56}, {"StarLarge", 59}};
    for (const auto& [name, id] : fixed) EXPECT_EQ(lib().idOf(name), id) << name;
}

// For size 1 to 3 the bitmap sits at 48 + 3 x size (51, 54, 57), its shape one id later and its
// sprite two later, matching the StarSmall, StarNormal and StarLarge ids 53, 56 and 59 checked
// above. A JPEG stream begins with the FF D8 start-of-image marker.
TEST(Stars, SpriteShapeAndBitmapAtTheirIds) {
    for (int size = 1; size <= 3; ++size) {
        SCOPED_TRACE(size);
        const std::uint16_t bitmapId = static_cast<std::uint16_t>(48 + 3 * size);
        const auto& bitmap = lib().as<swf::DefineBitsJPEG2>(bitmapId);
        ASSERT_GE(bitmap.jpeg.size(), 4u);
        EXPECT_EQ(bitmap.jpeg[0], 0xFF);
        EXPECT_EQ(bitmap.jpeg[1], 0xD8);

        const auto& shape = lib().as<swf::DefineShape>(bitmapId + 1);
        EXPECT_EQ(shape.version, 1);
        // A side of 20 x size twips is size px, and the fill matrix scaled by 20 maps one bitmap
        // pixel onto 20 twips, one stage pixel.
        const std::int32_t side = 20 * size;
        EXPECT_EQ(shape.bounds, (swf::Rect{0, side, 0, side}));
        EXPECT_TRUE(shape.styles.lines.empty());
        ASSERT_EQ(shape.styles.fills.size(), 1u);
        const swf::FillStyle& fill = shape.styles.fills[0];
        EXPECT_EQ(fill.type, swf::FillType::NonSmoothedClippedBitmap);
        EXPECT_EQ(fill.bitmap_id, bitmapId);
        EXPECT_EQ(fill.matrix, swf::Matrix::scale(20, 20));
        ASSERT_EQ(shape.records.size(), 5u);
        const auto& select = std::get<swf::StyleChange>(shape.records[0]);
        EXPECT_EQ(select.fill1, std::optional<std::uint16_t>(1));
        // Accepts either no move at all or a move to the origin, so the square starts at (0, 0)
        // either way.
        EXPECT_FALSE(select.move_to.has_value() && (select.move_to->x != 0 || select.move_to->y != 0));
        // The four edges go right, down, left and up by one side, closing the square.
        EXPECT_EQ(std::get<swf::StraightEdge>(shape.records[1]), (swf::StraightEdge{side, 0}));
        EXPECT_EQ(std::get<swf::StraightEdge>(shape.records[2]), (swf::StraightEdge{0, side}));
        EXPECT_EQ(std::get<swf::StraightEdge>(shape.records[3]), (swf::StraightEdge{-side, 0}));
        EXPECT_EQ(std::get<swf::StraightEdge>(shape.records[4]), (swf::StraightEdge{0, -side}));

        const auto& clip = lib().as<swf::DefineSprite>(bitmapId + 2);
        EXPECT_EQ(clip.frame_count, 1);
        ASSERT_EQ(clip.tags.size(), 2u);
        const auto& p = std::get<swf::PlaceObject>(clip.tags[0]);
        EXPECT_EQ(p.version, 2);
        EXPECT_EQ(p.depth, 1);
        EXPECT_EQ(p.character_id, std::optional<std::uint16_t>(bitmapId + 1));
        EXPECT_EQ(p.matrix, std::optional<swf::Matrix>(swf::Matrix{}));
    }
}

// Stated in pixels and turned into twips with twips(), so each side is compared exactly against
// the rounded twip.
struct BoundsCase {
    const char* linkage;
    double x0, x1, y0, y1;  // pixels
};

class SymbolBounds : public testing::TestWithParam<BoundsCase> {};

TEST_P(SymbolBounds, MatchTheStatedBox) {
    const BoundsCase& c = GetParam();
    const Box b = lib().bounds(lib().idOf(c.linkage));
    EXPECT_EQ(b.xMin, twips(c.x0));
    EXPECT_EQ(b.xMax, twips(c.x1));
    EXPECT_EQ(b.yMin, twips(c.y0));
    EXPECT_EQ(b.yMax, twips(c.y1));
}

// The name generator swaps every non-alphanumeric character for an underscore, since gtest
// parameter names allow only letters, digits and underscores: fl.controls.Label becomes
// fl_controls_Label.
INSTANTIATE_TEST_SUITE_P(
    Library, SymbolBounds,
    testing::Values(BoundsCase{"Brennik", 0, 800, 0, 480}, BoundsCase{"Brennik_2", 0, 1024, 0, 600},
                    BoundsCase{"TheGame", 0.05, 805.9, 0.15, 481.35}, BoundsCase{"PlayButton_2", -143, 187, -72, 78},
                    BoundsCase{"PlayButton", -80, 211, 0, 178}, BoundsCase{"GameOver", 0, 313, 0, 193},
                    BoundsCase{"YouWon", 0, 284, 0, 148}, BoundsCase{"NextLevel", -178, 179, -73.3, 73.5},
                    BoundsCase{"Spaceship", -24.5, 24.5, -1.3, 74.7}, BoundsCase{"Enemy", -24.35, 25.15, -30.6, 31.3},
                    BoundsCase{"Shot", -5.7, 5.3, 2.15, 18.4}, BoundsCase{"Shot2", -2.2, 6.75, -6.35, 4.5},
                    BoundsCase{"Ship", -27.75, 27.55, 0.45, 34.25},
                    BoundsCase{"Backgroung_Space_1", 0, 800, 0, 480}, BoundsCase{"Backgroung_Space_2", 0, 800, 0, 480},
                    BoundsCase{"Backgroung_Space_3", 0, 800, 0, 480}, BoundsCase{"Backgroung_Space_4", 0, 800, 0, 480},
                    BoundsCase{"fl.controls.Label", 0, 100, 0, 22},
                    BoundsCase{"SeismicExplosion", -23, 24.2, -23.75, 23.45}),
    [](const testing::TestParamInfo<BoundsCase>& info) {
        std::string name = info.param.linkage;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

// Width and height must be within 0.06 px of 17.94 px; a sum of xMin and xMax within one twip of
// zero puts the centre within half a twip of the origin.
TEST(SymbolBounds, ExplosionStartsAsASmallCentredDisc) {
    const Box b = lib().bounds(lib().idOf("Explosion"));
    EXPECT_NEAR((b.xMax - b.xMin) / 20.0, 17.94, 0.06);
    EXPECT_NEAR((b.yMax - b.yMin) / 20.0, 17.94, 0.06);
    EXPECT_NEAR(b.xMin + b.xMax, 0, 1);
    EXPECT_NEAR(b.yMin + b.yMax, 0, 1);
}

// A main-timeline instance as the document clip sees it.
struct Placement {
    const char* name;  // nullptr: the unnamed name clip
    double x, y;
    double sx, sy;
    // Found by carrying the character's first-frame bounds through the placement matrix, not read
    // from the file.
    double coverX0, coverX1;  // stage x range it covers (pixels)
};

// all returns top-level PlaceObject tags in file order, so these are the main timeline's
// placements, and strictly rising depths make that order the stacking order. Trace for btn_left:
// bounds -55.45 to 55.5 px scaled by 1.2732391 and moved by 77.05 give 6.45 to 147.71 px.
TEST(MainTimeline, TenInstancesInStackingOrder) {
    const std::vector<Placement> expected = {
        {nullptr, -77.85, 173.55, 1, 1, -131.8, -66.0},
        {"btn_left", 77.05, 441.3, 1.2732391, 1, 6.45, 147.71},
        {"btn_right", 265.9, 441.3, 1.2733002, 1, 195.3, 336.57},
        {"btn_fire", 713.9, 440.8, 1.2733002, 1, 643.3, 784.57},
        {"btn_charge", 508.85, 440.8, 1, 1, 453.4, 564.35},
        {"txt_score", 221.2, 10, 1.5, 2.2727051, 221.2, 371.2},
        {"txt_life", 706.3, 10, 0.899994, 2.2727051, 706.3, 796.3},
        {"txt_level", 7.8, 10, 1.5, 2.2727051, 7.8, 157.8},
        {"exagon_1", -102.85, 81, 1, 1, -113.15, -60.85},
        {"txt_high_score", 380.4, 10, 2.299988, 2.2727051, 380.4, 610.4},
    };
    std::vector<const swf::PlaceObject*> placed;
    for (const auto* p : lib().all<swf::PlaceObject>()) placed.push_back(p);
    ASSERT_EQ(placed.size(), expected.size());
    std::uint16_t lastDepth = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const Placement& e = expected[i];
        const swf::PlaceObject& p = *placed[i];
        SCOPED_TRACE(e.name ? e.name : "name clip");
        EXPECT_GT(p.depth, lastDepth);
        lastDepth = p.depth;
        EXPECT_FALSE(p.move);
        ASSERT_TRUE(p.character_id && p.matrix);
        EXPECT_EQ(p.name, e.name ? std::optional<std::string>(e.name) : std::nullopt);
        EXPECT_EQ(p.matrix->translate_x, twips(e.x));
        EXPECT_EQ(p.matrix->translate_y, twips(e.y));
        // Scales are compared as raw 16.16 fixed values, so the rounded fixed16 result must equal
        // the stored number exactly.
        EXPECT_EQ(p.matrix->scale_x.raw, fixed16(e.sx));
        EXPECT_EQ(p.matrix->scale_y.raw, fixed16(e.sy));
        EXPECT_FALSE(p.matrix->has_rotate);
        EXPECT_FALSE(p.clip_depth.has_value());
        EXPECT_FALSE(p.filters.has_value());
        EXPECT_FALSE(p.blend_mode.has_value());
        const Box onStage = transformed(lib().bounds(*p.character_id), *p.matrix);
        EXPECT_NEAR(onStage.xMin / 20.0, e.coverX0, 0.06);
        EXPECT_NEAR(onStage.xMax / 20.0, e.coverX1, 0.06);
    }
    EXPECT_EQ(*placed[4]->character_id, lib().idOf("Quarnyx_fla.commandButton_bomb_5"));
    for (std::size_t i : {5u, 6u, 7u, 9u}) EXPECT_EQ(*placed[i]->character_id, lib().idOf("fl.controls.Label"));
    // Only the first placement, the unnamed clip, carries a colour transform.
    for (std::size_t i = 0; i < placed.size(); ++i) EXPECT_EQ(placed[i]->color_transform.has_value(), i == 0);
    const swf::ColorTransform& dim = *placed[0]->color_transform;
    EXPECT_TRUE(dim.has_mult);
    EXPECT_FALSE(dim.has_add);
    // Multipliers are 8.8 fixed point with 256 meaning unchanged, so 92 scales each colour channel
    // to about 0.36.
    EXPECT_EQ(dim.mult_r, 92);
    EXPECT_EQ(dim.mult_g, 92);
    EXPECT_EQ(dim.mult_b, 92);
}

// table ends at the last SymbolClass index and firstPlace at the first PlaceObject; both start at
// tags.size(), so a file with placements but no SymbolClass fails the comparison.
TEST(MainTimeline, PlacementsFollowTheSymbolTableAndEndTheFile) {
    const auto& tags = lib().movie.tags;
    std::size_t table = tags.size(), firstPlace = tags.size();
    for (std::size_t i = 0; i < tags.size(); ++i) {
        if (std::holds_alternative<swf::SymbolClass>(tags[i])) table = i;
        if (std::holds_alternative<swf::PlaceObject>(tags[i]) && firstPlace == tags.size()) firstPlace = i;
    }
    EXPECT_LT(table, firstPlace);
    EXPECT_TRUE(std::holds_alternative<swf::ShowFrame>(tags.back()));
}

// Stage placements 1 and 2 are btn_left and btn_right; each first frame places a panel and then an
// icon whose raw rotate_skew0 is 65536 (1.0) on the left button and -65536 on the right.
TEST(Buttons, DirectionButtonsTurnTheArrowEachWay) {
    const auto& stage = lib().all<swf::PlaceObject>();
    for (std::size_t i : {1u, 2u}) {
        const auto& button = lib().as<swf::DefineSprite>(*stage[i]->character_id);
        const auto placed = frames(button.tags).at(0);
        ASSERT_EQ(placed.size(), 2u);
        const auto& icon = std::get<swf::PlaceObject>(*placed[1]);
        ASSERT_TRUE(icon.matrix && icon.matrix->has_rotate);
        EXPECT_EQ(icon.matrix->rotate_skew0.raw, i == 1 ? 65536 : -65536);
        const Box b = lib().bounds(*stage[i]->character_id);
        EXPECT_EQ(b.xMin, twips(-55.45));
        EXPECT_EQ(b.xMax, twips(55.5));
        EXPECT_EQ(b.yMin, twips(-53));
        EXPECT_EQ(b.yMax, twips(47));
        const Box iconBox = transformed(lib().bounds(*icon.character_id), *icon.matrix);
        EXPECT_EQ(iconBox.xMin, twips(-27.7));
        EXPECT_EQ(iconBox.xMax, twips(22.3));
    }
    // Both direction buttons and the fire button share one blue panel; the bomb button's is green.
    auto panelOf = [&](std::size_t i) {
        // Reads the panel from the button's first tag, so each button must place its panel before
        // anything else.
        const auto& button = lib().as<swf::DefineSprite>(*stage[i]->character_id);
        return *std::get<swf::PlaceObject>(button.tags[0]).character_id;
    };
    EXPECT_EQ(panelOf(1), panelOf(2));
    EXPECT_EQ(panelOf(1), panelOf(3));
    EXPECT_NE(panelOf(1), panelOf(4));
    const auto& blue = lib().as<swf::DefineShape>(panelOf(1));
    const auto& green = lib().as<swf::DefineShape>(panelOf(4));
    // Gradient record 0 is the fill's starting colour; a line width of 20 twips is a 1 px outline.
    EXPECT_EQ(blue.bounds, (swf::Rect{twips(-55.45), twips(55.5), twips(-32), twips(32)}));
    EXPECT_EQ(green.bounds, blue.bounds);
    EXPECT_EQ(blue.styles.fills.at(0).gradient.records.at(0).color, (swf::Rgba{0, 0, 255, 255}));
    EXPECT_EQ(green.styles.fills.at(0).gradient.records.at(0).color, (swf::Rgba{0, 255, 0, 255}));
    EXPECT_EQ(blue.styles.lines.at(0).width, 20);
}

// The label placement is found by instance name among the first frame's tags; if several share the
// name, the last one is kept.
TEST(Buttons, BombButtonHoldsTheLabelComponent) {
    const auto& button = lib().clip("Quarnyx_fla.commandButton_bomb_5");
    EXPECT_EQ(button.frame_count, 1);
    const swf::PlaceObject* label = nullptr;
    for (const auto* tag : firstFrame(button.tags))
        if (auto* p = std::get_if<swf::PlaceObject>(tag); p && p->name == "label") label = p;
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->character_id, std::optional<std::uint16_t>(lib().idOf("fl.controls.Label")));
    ASSERT_TRUE(label->matrix);
    EXPECT_EQ(label->matrix->translate_x, twips(-5.75));
    EXPECT_EQ(label->matrix->translate_y, twips(4.25));
    EXPECT_EQ(label->matrix->scale_x.raw, fixed16(0.300003));
    EXPECT_EQ(label->matrix->scale_y.raw, fixed16(1.363632));
    ASSERT_TRUE(label->color_transform);
    const swf::ColorTransform& c = *label->color_transform;
    // mult_a 256 and add_a 0 leave alpha unchanged, while red and blue are scaled by 92/256 and
    // green and blue raised by 131.
    EXPECT_TRUE(c.has_mult && c.has_add);
    EXPECT_EQ(c.mult_r, 92);
    EXPECT_EQ(c.mult_b, 92);
    EXPECT_EQ(c.add_g, 131);
    EXPECT_EQ(c.add_b, 131);
    EXPECT_EQ(c.mult_a, 256);
    EXPECT_EQ(c.add_a, 0);
}

TEST(Pentagon, CornersAndBounds) {
    // Placement 8 is exagon_1; the shape placed by its sprite's first tag must have a linear
    // gradient fill and exactly five straight edges.
    const auto& pentagon = lib().as<swf::DefineSprite>(*lib().all<swf::PlaceObject>()[8]->character_id);
    const auto& shape = lib().as<swf::DefineShape>(*std::get<swf::PlaceObject>(pentagon.tags[0]).character_id);
    EXPECT_EQ(shape.bounds, (swf::Rect{twips(-10.3), twips(42), twips(-12.2), twips(43.85)}));
    EXPECT_EQ(shape.styles.fills.at(0).type, swf::FillType::LinearGradient);
    std::size_t edges = 0;
    for (const auto& r : shape.records) edges += std::holds_alternative<swf::StraightEdge>(r);
    EXPECT_EQ(edges, 5u);
}

// ---- shape records: bounds that agree with the edges and fills that close

std::optional<double> extremum(double p0, double p1, double p2) {
    // Finds the interior turning point of one coordinate of a quadratic Bézier, where B'(t) is
    // zero at t = (p0 - p1) / (p0 - 2p1 + p2). A zero denominator means the coordinate is linear
    // in t, and a t outside (0, 1) lies beyond the arc, so neither gives a point. Example: 0, 10,
    // 0 gives t = 0.5 and a peak of 5.
    const double d = p0 - 2 * p1 + p2;
    if (d == 0) return std::nullopt;
    const double t = (p0 - p1) / d;
    if (t <= 0 || t >= 1) return std::nullopt;
    return (1 - t) * (1 - t) * p0 + 2 * t * (1 - t) * p1 + t * t * p2;
}

// Result of walk: the box of all edges in twips, and one message per filled run that fails to
// close.
struct Walk {
    Box bounds;
    std::vector<std::string> problems;
};

// Walks the records: bounds of edges (strokes widened), and every filled run of edges
// between moves must end where it began.
Walk walk(const std::vector<swf::ShapeRecord>& records, std::vector<swf::LineStyle> lines) {
    // The pen starts at the origin with no styles; lines is taken by value because a StyleChange
    // with new styles replaces it mid-walk.
    Walk w;
    std::int32_t x = 0, y = 0, startX = 0, startY = 0;
    std::uint16_t fill0 = 0, fill1 = 0, line = 0;
    bool open = false;
    auto closeRun = [&] {
        // Only runs with a fill on either side must close; a stroke-only run may stay open.
        if (open && (fill0 || fill1) && (x != startX || y != startY))
            w.problems.push_back("filled path from (" + std::to_string(startX) + "," + std::to_string(startY) +
                                 ") ends at (" + std::to_string(x) + "," + std::to_string(y) + ")");
        open = false;
    };
    auto add = [&](double px, double py) {
        // Line styles are numbered from 1 with 0 meaning none; each point is widened by half the
        // current stroke width on each axis, so a 20-twip line through x = 0 reaches x = -10.
        const double half = line ? lines.at(line - 1).width / 2.0 : 0.0;
        w.bounds.add(px - half, py - half);
        w.bounds.add(px + half, py + half);
    };
    for (const auto& r : records) {
        if (auto* s = std::get_if<swf::StyleChange>(&r)) {
            if (s->move_to) {
                // The run before the move is checked against its own start before the pen jumps.
                closeRun();
                x = startX = s->move_to->x;
                y = startY = s->move_to->y;
            }
            if (s->new_styles) lines = s->new_styles->lines;
            if (s->fill0) fill0 = *s->fill0;
            if (s->fill1) fill1 = *s->fill1;
            if (s->line) line = *s->line;
        } else if (auto* e = std::get_if<swf::StraightEdge>(&r)) {
            // The first edge after a move opens a run at the pen's position.
            if (!open) startX = x, startY = y, open = true;
            add(x, y);
            x += e->dx;
            y += e->dy;
            add(x, y);
        } else if (auto* c = std::get_if<swf::CurvedEdge>(&r)) {
            if (!open) startX = x, startY = y, open = true;
            const double cx = x + c->control_dx, cy = y + c->control_dy;
            const double ax = cx + c->anchor_dx, ay = cy + c->anchor_dy;
            add(x, y);
            // An arc stays inside the box of its endpoints and its per-axis extremes, so those
            // points give its exact bounds; each extreme is paired with the start's other
            // coordinate, which is already inside the box.
            if (auto ex = extremum(x, cx, ax)) add(*ex, y);
            if (auto ey = extremum(y, cy, ay)) add(x, *ey);
            // Control and anchor are integer sums, so the cast loses nothing.
            x = static_cast<std::int32_t>(ax);
            y = static_cast<std::int32_t>(ay);
            add(x, y);
        }
    }
    // Checks the last run, which no move closes.
    closeRun();
    return w;
}

TEST(Shapes, StoredBoundsAgreeWithTheirEdgesAndFillsClose) {
    const auto shapes = lib().all<swf::DefineShape>();
    ASSERT_GT(shapes.size(), 20u);
    for (const auto* s : shapes) {
        SCOPED_TRACE("shape " + std::to_string(s->id));
        const Walk w = walk(s->records, s->styles.lines);
        // gtest builds the streamed message only on failure, so front() is read only when problems
        // is not empty.
        EXPECT_TRUE(w.problems.empty()) << w.problems.front();
        ASSERT_FALSE(w.bounds.empty);
        // Stored bounds must equal the walked box rounded outward, min down and max up; the 1e-6
        // keeps a value that is an integer up to rounding error from moving by one twip.
        EXPECT_EQ(s->bounds.x_min, static_cast<std::int32_t>(std::floor(w.bounds.xMin + 1e-6)));
        EXPECT_EQ(s->bounds.x_max, static_cast<std::int32_t>(std::ceil(w.bounds.xMax - 1e-6)));
        EXPECT_EQ(s->bounds.y_min, static_cast<std::int32_t>(std::floor(w.bounds.yMin + 1e-6)));
        EXPECT_EQ(s->bounds.y_max, static_cast<std::int32_t>(std::ceil(w.bounds.yMax - 1e-6)));
        for (const auto& fill : s->styles.fills)
            if (fill.type >= swf::FillType::RepeatingBitmap) {
                EXPECT_TRUE(lib().byId.count(fill.bitmap_id));
            }
    }
}

TEST(Shapes, EverythingPlacedIsDefinedFirst) {
    std::set<std::uint16_t> defined;
    // A recursive lambda that passes itself as self; defined grows in file order, so a placement
    // inside a sprite sees ids defined before that point at any level.
    auto check = [&](const std::vector<swf::Tag>& tags, auto& self) -> void {
        for (const auto& tag : tags) {
            if (auto* p = std::get_if<swf::PlaceObject>(&tag); p && p->character_id) {
                EXPECT_TRUE(defined.count(*p->character_id)) << "character " << *p->character_id;
            }
            // A sprite's own id is inserted only after its tags are checked, so a sprite placing
            // itself fails.
            if (auto* sp = std::get_if<swf::DefineSprite>(&tag)) self(sp->tags, self);
            std::visit(
                [&](const auto& t) {
                    if constexpr (requires { t.id; }) defined.insert(t.id);
                },
                static_cast<const swf::TagVariant&>(tag));
        }
    };
    check(lib().movie.tags, check);
}

// ---- determinism

TEST(Builder, WritesTheSameBytesEveryTime) {
    // Named by process id so concurrent test runs don't share files; the builder runs twice and
    // each output is read back.
    const auto dir = std::filesystem::temp_directory_path() / ("quarnyx_builder_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::vector<std::vector<std::uint8_t>> runs;
    for (int i = 0; i < 2; ++i) {
        const auto out = dir / ("run" + std::to_string(i) + ".swf");
        // Quotes both paths so spaces in them survive the shell.
        const std::string cmd = std::string("\"") + QUARNYX_ASSETS_BUILDER + "\" \"" + out.string() + "\"";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        runs.push_back(readBytes(out.string()));
    }
    std::filesystem::remove_all(dir);
    // The two runs must match each other and the library file the other tests read.
    EXPECT_EQ(runs[0], runs[1]);
    EXPECT_EQ(runs[0], lib().bytes);
}

TEST(Builder, RefusesAMissingOutputArgument) {
    // Runs the builder with no output path, discarding its error text; std::system reports a
    // non-zero status when the command fails.
    const std::string cmd = std::string("\"") + QUARNYX_ASSETS_BUILDER + "\" 2>/dev/null";
    const int status = std::system(cmd.c_str());
    EXPECT_NE(status, 0);
}

}  // namespace
}  // namespace quarnyx::test
