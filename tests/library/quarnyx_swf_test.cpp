// The game's own asset library, as the builder writes it.
#include <gtest/gtest.h>

#include <cmath>

#include "fl/controls/label.hpp"
#include "flash/display/movie_clip.hpp"
#include "flash/display/shape.hpp"
#include "flash/filters/bitmap_filter.hpp"
#include "flash/utils/get_definition_by_name.hpp"
#include "runtime/characters.hpp"
#include "runtime/player.hpp"
#include "runtime/swf_library.hpp"

using flash::Ref;
using flash::display::DisplayObject;
using flash::display::MovieClip;
using runtime::SwfLibrary;

namespace {

// One twip in pixels. Edges are compared within half a twip, and widths and heights within a whole
// twip, because each is the difference of two edges.
constexpr double kTwip = 0.05;

// The library is loaded once for the whole suite and shared through the static lib_, while each
// test gets a fresh Player. scope is declared after player, so it is built after it and destroyed
// before it.
class GameLibrary : public ::testing::Test {
protected:
    static void SetUpTestSuite() { lib_ = SwfLibrary::load(QUARNYX_LIBRARY_FILE); }
    static void TearDownTestSuite() { lib_.reset(); }

    // Registers the library's classes with this test's player, which symbol() needs for its
    // lookups by name.
    void SetUp() override {
        player.setLibrary(lib_);
        lib_->registerClasses(player.classes());
    }
    Ref<MovieClip> symbol(const std::string& name) {
        return flash::utils::getDefinitionByName(name)->constructAs<MovieClip>();
    }
    // Builds the main timeline, timeline 0, directly as a clip named "Quarnyx" instead of looking
    // it up as a class. symbolId("Quarnyx") is 0.
    Ref<MovieClip> document() { return flash::make<MovieClip>(lib_->timeline(0), lib_, "Quarnyx"); }

    static inline std::shared_ptr<SwfLibrary> lib_;
    runtime::Player player;
    runtime::Player::Scope scope{player};
};

// Measures o's bounds in the coordinates of space and checks each of the four edges to within half
// a twip.
void expectBounds(const DisplayObject& o, const DisplayObject* space, double x0, double x1, double y0, double y1) {
    auto b = o.getBounds(space);
    EXPECT_NEAR(b.x, x0, kTwip / 2);
    EXPECT_NEAR(b.right(), x1, kTwip / 2);
    EXPECT_NEAR(b.y, y0, kTwip / 2);
    EXPECT_NEAR(b.bottom(), y1, kTwip / 2);
}

TEST_F(GameLibrary, StageFrameRateBackgroundAndNoComplaints) {
    EXPECT_DOUBLE_EQ(lib_->stageWidth(), 800);
    EXPECT_DOUBLE_EQ(lib_->stageHeight(), 480);
    EXPECT_DOUBLE_EQ(lib_->frameRate(), 24);
    EXPECT_EQ(lib_->backgroundColor(), 0x999999u);
    EXPECT_EQ(lib_->timeline(0)->frames.size(), 1u);
    // The streamed front() runs only when the expectation fails, that is, when the list is not
    // empty.
    EXPECT_TRUE(lib_->warnings().empty()) << lib_->warnings().front();
}

struct SymbolCase {
    const char* name;
    int frames;
    double x0, x1, y0, y1;
};

TEST_F(GameLibrary, EachSymbolHasItsBoundsAndSize) {
    // Each row is a class name, its frame count and its bounds in its own coordinates. For
    // example, PlayButton_2 spans -143..187, so it is 330 wide.
    const SymbolCase cases[] = {
        {"Brennik", 1, 0, 800, 0, 480},
        {"Brennik_2", 1, 0, 1024, 0, 600},
        {"TheGame", 1, 0.05, 805.9, 0.15, 481.35},
        {"PlayButton_2", 1, -143, 187, -72, 78},
        {"PlayButton", 1, -80, 211, 0, 178},
        {"GameOver", 1, 0, 313, 0, 193},
        {"YouWon", 1, 0, 284, 0, 148},
        {"NextLevel", 1, -178, 179, -73.3, 73.5},
        {"Spaceship", 1, -24.5, 24.5, -1.3, 74.7},
        {"Enemy", 1, -24.35, 25.15, -30.6, 31.3},
        {"Shot", 1, -5.7, 5.3, 2.15, 18.4},
        {"Shot2", 1, -2.2, 6.75, -6.35, 4.5},
        {"Ship", 1, -27.75, 27.55, 0.45, 34.25},
        {"Backgroung_Space_1", 1, 0, 800, 0, 480},
        {"Backgroung_Space_2", 1, 0, 800, 0, 480},
        {"Backgroung_Space_3", 1, 0, 800, 0, 480},
        {"Backgroung_Space_4", 1, 0, 800, 0, 480},
        {"StarSmall", 1, 0, 1, 0, 1},
        {"StarNormal", 1, 0, 2, 0, 2},
        {"StarLarge", 1, 0, 3, 0, 3},
        {"Explosion", 30, -8.97, 8.97, -8.97, 8.97},
        {"SeismicExplosion", 48, -23, 24.2, -23.75, 23.45},
    };
    // Each symbol is built with no parent at x 0, so its bounds in its own space are those of its
    // drawing.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto clip = symbol(c.name);
        EXPECT_EQ(clip->className(), c.name);
        EXPECT_EQ(clip->totalFrames(), c.frames);
        EXPECT_EQ(clip->x(), 0);
        EXPECT_EQ(clip->parent(), nullptr);
        expectBounds(*clip, clip.get(), c.x0, c.x1, c.y0, c.y1);
        EXPECT_NEAR(clip->width(), c.x1 - c.x0, kTwip);
        EXPECT_NEAR(clip->height(), c.y1 - c.y0, kTwip);
    }
}

TEST_F(GameLibrary, BombButtonPanelSpansItsWidth) {
    auto button = symbol("Quarnyx_fla.commandButton_bomb_5");
    auto b = button->getBounds(button.get());
    EXPECT_NEAR(b.x, -55.45, kTwip / 2);
    EXPECT_NEAR(b.right(), 55.5, kTwip / 2);
    EXPECT_NEAR(b.y, -32, kTwip / 2);
    auto label = flash::ref_cast<fl::controls::Label>(button->getChildByName("label"));
    ASSERT_TRUE(label);
    EXPECT_DOUBLE_EQ(label->boxWidth(), 30);
    EXPECT_DOUBLE_EQ(label->boxHeight(), 30);
    EXPECT_DOUBLE_EQ(label->x(), -5.75);
    EXPECT_DOUBLE_EQ(label->y(), 4.25);
    EXPECT_DOUBLE_EQ(label->colorTransform().redMultiplier, 0.359375);
    EXPECT_DOUBLE_EQ(label->colorTransform().blueOffset, 131);
}

TEST_F(GameLibrary, TitleWithItsButtonKeepsItsHeightWhenTheButtonMoves) {
    // Adding the button stretches the title from -143 to 805.9, a width of 948.9, and from -72 to
    // 481.35, a height of 553.35. Moving the button along x to 574.45 leaves that vertical span
    // unchanged.
    auto title = symbol("TheGame");
    auto button = symbol("PlayButton_2");
    title->addChild(button);
    EXPECT_NEAR(title->width(), 948.9, kTwip);
    EXPECT_NEAR(title->height(), 553.35, kTwip);
    expectBounds(*title, title.get(), -143, 805.9, -72, 481.35);
    button->setX(574.45);
    EXPECT_NEAR(title->height(), 553.35, kTwip);
}

// A clip placed on a parent has its own bounds moved by its position. For example, Spaceship's
// -24.5..24.5 and -1.3..74.7 at (400, 360) become 375.5..424.5 and 358.7..434.7.
TEST_F(GameLibrary, PlacedClipsCoverTheirAreas) {
    auto stage = flash::make<MovieClip>();
    auto ship = symbol("Spaceship");
    ship->setX(400);
    ship->setY(360);
    stage->addChild(ship);
    expectBounds(*ship, stage.get(), 375.5, 424.5, 358.7, 434.7);

    auto enemy = symbol("Enemy");
    enemy->setY(1);
    stage->addChild(enemy);
    auto eb = enemy->getBounds(stage.get());
    EXPECT_NEAR(eb.y, -29.6, kTwip / 2);
    EXPECT_NEAR(eb.bottom(), 32.3, kTwip / 2);

    auto shot = symbol("Shot");
    shot->setX(100);
    shot->setY(200);
    stage->addChild(shot);
    expectBounds(*shot, stage.get(), 94.3, 105.3, 202.15, 218.4);

    auto shot2 = symbol("Shot2");
    shot2->setX(100);
    shot2->setY(200);
    stage->addChild(shot2);
    expectBounds(*shot2, stage.get(), 97.8, 106.75, 193.65, 204.5);

    auto over = symbol("GameOver");
    over->setX(50);
    over->setY(143.5);
    stage->addChild(over);
    expectBounds(*over, stage.get(), 50, 363, 143.5, 336.5);
    // 143.5 + 193 / 2 = 240, half of the 480-pixel stage height.
    EXPECT_NEAR(over->y() + over->height() / 2, 240, kTwip);  // centred on a 480 stage

    auto won = symbol("YouWon");
    won->setX(50);
    won->setY(166);
    stage->addChild(won);
    expectBounds(*won, stage.get(), 50, 334, 166, 314);
    EXPECT_NEAR(won->y() + won->height() / 2, 240, kTwip);
}

struct ChildCase {
    const char* name;  // "" for the off-stage name clip
    const char* className;
    double x, y, scaleX, scaleY;
    double boxW, boxH;  // labels only
};

TEST_F(GameLibrary, MainTimelineHoldsTenInstancesInOrder) {
    // One row per child in depth order. A name of "" skips the name check, and a box size of 0
    // marks a child that is not a Label.
    const ChildCase cases[] = {
        {"", "MovieClip", -77.85, 173.55, 1, 1, 0, 0},
        {"btn_left", "MovieClip", 77.05, 441.3, 1.2732391, 1, 0, 0},
        {"btn_right", "MovieClip", 265.9, 441.3, 1.2733002, 1, 0, 0},
        {"btn_fire", "MovieClip", 713.9, 440.8, 1.2733002, 1, 0, 0},
        {"btn_charge", "Quarnyx_fla.commandButton_bomb_5", 508.85, 440.8, 1, 1, 0, 0},
        {"txt_score", "Label", 221.2, 10, 1, 1, 150, 50},
        {"txt_life", "Label", 706.3, 10, 1, 1, 90, 50},
        {"txt_level", "Label", 7.8, 10, 1, 1, 150, 50},
        {"exagon_1", "MovieClip", -102.85, 81, 1, 1, 0, 0},
        {"txt_high_score", "Label", 380.4, 10, 1, 1, 230, 50},
    };
    auto doc = document();
    // Exactly ten children are required before the loop indexes cases[0..9].
    ASSERT_EQ(doc->numChildren(), 10);
    for (int i = 0; i < 10; ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(i);
        auto child = doc->getChildAt(i);
        if (*c.name) {
            EXPECT_EQ(child->name(), c.name);
        }
        EXPECT_EQ(child->className(), c.className);
        EXPECT_DOUBLE_EQ(child->x(), c.x);
        EXPECT_DOUBLE_EQ(child->y(), c.y);
        // Scales are compared to 1e-5 rather than exactly.
        EXPECT_NEAR(child->scaleX(), c.scaleX, 1e-5);
        EXPECT_NEAR(child->scaleY(), c.scaleY, 1e-5);
        EXPECT_TRUE(child->filtersView().empty());
        EXPECT_FALSE(child->clipDepth());
        if (c.boxW > 0) {
            auto label = flash::ref_cast<fl::controls::Label>(child);
            ASSERT_TRUE(label);
            EXPECT_DOUBLE_EQ(label->boxWidth(), c.boxW);
            EXPECT_DOUBLE_EQ(label->boxHeight(), c.boxH);
        }
    }
    // Where the buttons and the off-stage clips stand.
    auto coversX = [&](int i, double x0, double x1) {
        SCOPED_TRACE(i);
        auto b = doc->getChildAt(i)->getBounds(doc.get());
        EXPECT_NEAR(b.x, x0, kTwip);
        EXPECT_NEAR(b.right(), x1, kTwip);
    };
    coversX(1, 6.45, 147.71);
    coversX(2, 195.3, 336.57);
    coversX(3, 643.3, 784.57);
    coversX(4, 453.4, 564.35);
    coversX(8, -113.15, -60.85);
    // Child 0 ends left of x 0, so it lies wholly off the stage.
    EXPECT_LT(doc->getChildAt(0)->getBounds(doc.get()).right(), 0);
    EXPECT_DOUBLE_EQ(doc->getChildAt(0)->colorTransform().redMultiplier, 0.359375);
}

TEST_F(GameLibrary, ExplosionGrowsThenFadesOutByFrameThirty) {
    auto boom = symbol("Explosion");
    auto disc = boom->getChildAt(0);
    // The disc carries two filters, a bevel first and a blur second.
    ASSERT_EQ(disc->filtersView().size(), 2u);
    auto* bevel = dynamic_cast<flash::filters::BevelFilter*>(disc->filtersView()[0].get());
    ASSERT_NE(bevel, nullptr);
    EXPECT_EQ(bevel->highlightColor(), 0xFF9900u);
    EXPECT_EQ(bevel->shadowColor(), 0x666600u);
    EXPECT_NEAR(bevel->blurX(), 15, 1e-4);
    EXPECT_NEAR(bevel->distance(), 10, 1e-4);
    EXPECT_NEAR(bevel->angle(), 90, 1e-3);
    EXPECT_NE(dynamic_cast<flash::filters::BlurFilter*>(disc->filtersView()[1].get()), nullptr);

    // Frame numbers start at 1, so 30 is the Explosion's last frame.
    boom->gotoAndStop(10);
    EXPECT_NEAR(boom->width(), 59, 0.1);
    boom->gotoAndStop(21);
    EXPECT_NEAR(boom->getChildAt(0)->colorTransform().alphaMultiplier, 230 / 256.0, 1e-9);
    // At frame 30 the disc is fully transparent but still present as the only child.
    boom->gotoAndStop(30);
    ASSERT_EQ(boom->numChildren(), 1);
    EXPECT_DOUBLE_EQ(boom->getChildAt(0)->colorTransform().alphaMultiplier, 0);
}

TEST_F(GameLibrary, SeismicBlastStillShowsAtFrameThirty) {
    auto blast = symbol("SeismicExplosion");
    blast->gotoAndStop(30);
    auto ellipse = flash::ref_cast<flash::display::Shape>(blast->getChildAt(0));
    ASSERT_TRUE(ellipse);
    // With 48 frames, frame 30 is step 29 of the 47 between frame 1 and frame 48, which gives a
    // ratio of 29/47. The tolerance is two steps of a 16-bit ratio.
    EXPECT_NEAR(ellipse->ratio(), 29 / 47.0, 2 / 65535.0);
    EXPECT_NEAR(ellipse->width(), 635, 1);
    EXPECT_NEAR(ellipse->height(), 327, 1);
    EXPECT_EQ(ellipse->colorTransform().alphaMultiplier, 1);
    blast->gotoAndStop(48);
    EXPECT_EQ(blast->numChildren(), 1);  // the end shape alone
}

TEST_F(GameLibrary, SymbolClassTableHasFiftyTwoEntriesAndTheSevenLookups) {
    const auto& table = lib_->symbolClasses();
    // 52 class bindings, with the document Quarnyx bound to character 0.
    EXPECT_EQ(table.size(), 52u);
    EXPECT_EQ(lib_->symbolId("Quarnyx"), 0);
    EXPECT_EQ(lib_->symbolId("StarSmall"), 53);
    EXPECT_EQ(lib_->symbolId("StarNormal"), 56);
    EXPECT_EQ(lib_->symbolId("StarLarge"), 59);
    for (const char* name : {"Backgroung_Space_1", "Backgroung_Space_2", "Backgroung_Space_3", "Backgroung_Space_4",
                             "StarSmall", "StarNormal", "StarLarge"}) {
        SCOPED_TRACE(name);
        auto clip = flash::utils::getDefinitionByName(name)->constructAs<MovieClip>();
        // Each of these seven classes builds a clip with one child.
        EXPECT_EQ(clip->numChildren(), 1);
    }
    // A name that is not bound gives no id.
    EXPECT_FALSE(lib_->symbolId("Backgroung_Space_5"));
    // Every bound name is a registered class, except the binding of character 0, the document.
    for (const auto& [id, name] : table) EXPECT_TRUE(player.classes().has(name) || id == 0) << name;
}

struct SoundCase {
    const char* name;
    int rate;
    bool stereo;
    std::uint32_t samples;
};

TEST_F(GameLibrary, SoundsHaveTheirFormatRateChannelsAndLength) {
    // Each row is a sound's name, sample rate, channel layout and sample count.
    const SoundCase cases[] = {
        {"TIE_Fly3", 11025, false, 13613},        {"TIE_Fly2", 11025, false, 17764},
        {"SW_Blaster", 11025, false, 13035},      {"SeismicCharge", 11025, false, 34962},
        {"MusicIsMyLife", 11025, false, 2818656}, {"SoundExplosion", 44100, true, 92160},
        {"ATST_ChinGuns", 22050, false, 21323},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = lib_->findSound(c.name);
        ASSERT_NE(s, nullptr);
        // Every sound shares the same format and is 16-bit; the rows differ only in rate, channels
        // and length.
        EXPECT_EQ(s->format, 2);
        EXPECT_TRUE(s->is16Bit);
        EXPECT_EQ(s->rateHz, c.rate);
        EXPECT_EQ(s->stereo, c.stereo);
        EXPECT_EQ(s->sampleCount, c.samples);
        EXPECT_FALSE(s->data.empty());
    }
}

}  // namespace
