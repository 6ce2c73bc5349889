// The parallax star field: counts, traces, motion in twips, wrapping, steering,
// starting and stopping, and the star box.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "flash/display/movie_clip.hpp"
#include "flash/display/shape.hpp"
#include "runtime/player.hpp"
#include "starfield/parallax_field.hpp"
#include "starfield/stars.hpp"

namespace starfield {
// Reaches the field's private star box builder.
struct ParallaxFieldProbe {
    // Used only by StarBoxCoversTheAreaAndShowsNothing, which calls the builder on a field that
    // `gameSetUp` has already filled.
    static void createStarBox(ParallaxField& f) { f.createStarBox(); }
};
}  // namespace starfield

namespace {

using flash::Ref;
using flash::display::MovieClip;
using starfield::ParallaxField;

// The three star symbols: squares of 1, 2 and 3 pixels, origin at the top left.
class StarLibrary : public runtime::Library {
public:
    // Builds one symbol for each size from 1 to 3, indexed by size - 1, so StarSmall is 1 pixel
    // square and StarLarge is 3. The width bounds and wrap limits checked below depend on these
    // sizes.
    StarLibrary() {
        for (int size = 1; size <= 3; ++size) {
            auto character = std::make_shared<Box>(size);
            auto dict = std::make_shared<Dict>(character);
            auto timeline = std::make_shared<runtime::Timeline>();
            // The single frame has to exist before `frames[0]` is indexed on the next lines.
            timeline->frames.emplace_back();
            runtime::PlaceCommand pc;
            pc.depth = 1;
            // `Dict::instantiate` ignores the id, so this placement always yields a Shape of this
            // symbol's Box.
            pc.characterId = 1;
            timeline->frames[0].commands.emplace_back(pc);
            const char* names[] = {"StarSmall", "StarNormal", "StarLarge"};
            symbols_[names[size - 1]] = runtime::SymbolDefinition{timeline, dict};
        }
    }
    std::optional<runtime::SymbolDefinition> findSymbol(const std::string& name) const override {
        auto it = symbols_.find(name);
        if (it == symbols_.end()) return std::nullopt;
        return it->second;
    }
    // The library holds no sounds, so every lookup gets null.
    std::shared_ptr<const runtime::SoundAsset> findSound(const std::string&) const override { return nullptr; }

private:
    struct Box : runtime::Character {
        explicit Box(int s) : size(s) {}
        // The argument is ignored; the bounds are a size-by-size square at the origin, so a star's
        // width equals its size.
        flash::geom::Rectangle bounds(double) const override { return {0, 0, double(size), double(size)}; }
        int size;
    };
    struct Dict : runtime::CharacterDictionary {
        explicit Dict(std::shared_ptr<Box> b) : box(std::move(b)) {}
        Ref<flash::display::DisplayObject> instantiate(int) const override {
            return flash::make<flash::display::Shape>(box);
        }
        std::shared_ptr<Box> box;
    };
    std::map<std::string, runtime::SymbolDefinition> symbols_;
};

// Each test gets a fresh player with seed 7, so star placement repeats from run to run. The player
// gathers trace lines into `traces`, and an empty container sits on its stage for the field to
// fill.
class Field : public ::testing::Test {
protected:
    Field() {
        runtime::PlayerConfig config;
        config.seed = 7;
        player = std::make_unique<runtime::Player>(config);
        player->setLibrary(std::make_shared<StarLibrary>());
        player->setTraceSink([this](const std::string& l) { traces.push_back(l); });
        starfield::registerClasses(player->classes());
        container = flash::make<MovieClip>();
        player->stage().addChild(container);
        field = flash::make<ParallaxField>();
    }
    // Teardown runs in the reverse order of setup: field first, then the container, and the player
    // last.
    ~Field() override {
        field.reset();
        container.reset();
        player.reset();
    }
    // The area runs from (10, 10) and is 800 by 480, so every star must lie within x 10..810 and y
    // 10..490. The amount is 40.
    void gameSetUp() { field->createField(container, 10, 10, 800, 480, 40, 0, 2); }
    // The first star of a size (they are made small, normal, large).
    Ref<MovieClip> star(const std::string& cls) {
        // This is a linear scan in creation order, and it returns null when no star has that
        // class.
        for (auto& s : field->stars())
            if (s->className() == cls) return s;
        return nullptr;
    }

    std::unique_ptr<runtime::Player> player;
    Ref<MovieClip> container;
    Ref<ParallaxField> field;
    std::vector<std::string> traces;
};

TEST_F(Field, GameSetUpTracesAndMakesSeventySixStars) {
    gameSetUp();
    const std::vector<std::string> expected = {
        "createField",    "Adding stars...", " type:   StarSmall",  " amount: 40",
        "Stars Added \n", "Adding stars...", " type:   StarNormal", " amount: 24",
        "Stars Added \n", "Adding stars...", " type:   StarLarge",  " amount: 12",
        "Stars Added \n", "Starting parallax effect..."};
    EXPECT_EQ(traces, expected);
    // Amount 40 makes 40 small, 24 normal and 12 large stars, which is 76 in all.
    ASSERT_EQ(field->stars().size(), 76u);
    EXPECT_EQ(container->numChildren(), 76);
    EXPECT_TRUE(field->started());
    for (auto& s : field->stars()) {
        const double w = s->width();
        EXPECT_GE(s->x(), 10);
        // Subtracting the width keeps the whole square inside the area; w is 1, 2 or 3.
        EXPECT_LE(s->x(), 810 - w);
        EXPECT_GE(s->y(), 10);
        EXPECT_LE(s->y(), 490 - w);
        EXPECT_EQ(s->parent(), container.get());
    }
    // Stars are stored small, normal, large. Index 0 is the first small star, index 40 the first
    // normal one, and the last entry is a large one.
    EXPECT_DOUBLE_EQ(field->stars().front()->getProperty("speedModifier").toNumber(), 0.33);
    EXPECT_DOUBLE_EQ(field->stars()[40]->getProperty("speedModifier").toNumber(), 0.66);
    EXPECT_DOUBLE_EQ(field->stars().back()->getProperty("speedModifier").toNumber(), 1.0);
}

struct CountCase {
    int amount;
    const char* small;
    const char* normal;
    const char* large;
    std::size_t stars;
};

class StarCounts : public Field, public ::testing::WithParamInterface<CountCase> {};

TEST_P(StarCounts, RoundedFromTheAmount) {
    const CountCase c = GetParam();
    // The traces are "createField" followed by four lines per type, which puts the " amount: "
    // lines at indices 3, 7 and 11.
    field->createField(container, 10, 10, 800, 480, c.amount, 0, 2);
    EXPECT_EQ(traces.at(3), std::string(" amount: ") + c.small);
    EXPECT_EQ(traces.at(7), std::string(" amount: ") + c.normal);
    EXPECT_EQ(traces.at(11), std::string(" amount: ") + c.large);
    EXPECT_EQ(field->stars().size(), c.stars);
    // The counts the library check weighs the star symbols by are those the field made.
    for (const auto& made : starfield::ParallaxField::starsOf(c.amount)) {
        const auto& stars = field->stars();
        const std::string& cls = made.first;
        EXPECT_EQ(std::count_if(stars.begin(), stars.end(), [&cls](const auto& star) { return star->className() == cls; }),
                  made.second)
            << cls;
    }
}

// The counts follow the values: 45 gives 45, 27 and 14, totalling 86; 5 gives 5, 3 and 2; 1 gives
// 1, 1 and 0. Negative amounts are traced as -5, -3 and -1, but no star is made.
INSTANTIATE_TEST_SUITE_P(Table, StarCounts,
                         ::testing::Values(CountCase{40, "40", "24", "12", 76}, CountCase{5, "5", "3", "2", 10},
                                           CountCase{45, "45", "27", "14", 86}, CountCase{1, "1", "1", "0", 2},
                                           CountCase{0, "0", "0", "0", 0}, CountCase{-5, "-5", "-3", "-1", 0}));

TEST_F(Field, UnknownTypeMakesNoStar) {
    gameSetUp();
    traces.clear();
    // An unknown type traces null and NaN and adds nothing, so the count stays at 76.
    field->addStars(10, "huge");
    EXPECT_EQ(traces, (std::vector<std::string>{"Adding stars...", " type:   null", " amount: NaN", "Stars Added \n"}));
    EXPECT_EQ(field->stars().size(), 76u);
}

struct FallCase {
    const char* cls;
    int twipsPerFrame;
    // Each wrap limit is 490 minus the star's size, so the square's bottom edge stays inside the
    // area.
    int wrapAtPixels;  // the stored y that wraps
};

class Falling : public Field, public ::testing::WithParamInterface<FallCase> {};

TEST_P(Falling, StarsFallWholeTwipsAndWrapAtTheBottomLimit) {
    const FallCase c = GetParam();
    gameSetUp();
    Ref<MovieClip> s = star(c.cls);
    s->setX(100);
    s->setY(100);
    // Positions are 20 twips per pixel, so 100 px is 2000 twips. Nothing is steered, so x stays
    // put.
    player->runFrame();
    EXPECT_EQ(s->xTwips(), 2000);
    EXPECT_EQ(s->yTwips(), 2000 + c.twipsPerFrame);

    // One twip short of the limit after the move: stays.
    s->setY((c.wrapAtPixels * 20 - c.twipsPerFrame - 1) / 20.0);
    player->runFrame();
    EXPECT_EQ(s->yTwips(), c.wrapAtPixels * 20 - 1);
    // Exactly on the limit after the move: back at the top with a new x.
    s->setY((c.wrapAtPixels * 20 - c.twipsPerFrame) / 20.0);
    player->runFrame();
    EXPECT_EQ(s->y(), 10);
    EXPECT_GE(s->x(), 10);
    EXPECT_LT(s->x(), 810 - s->width());
}

INSTANTIATE_TEST_SUITE_P(Sizes, Falling,
                         ::testing::Values(FallCase{"StarSmall", 13, 489}, FallCase{"StarNormal", 26, 488},
                                           FallCase{"StarLarge", 40, 487}));

// A large star at x 10 jumps to 807 (810 - 3) and back on alternate frames, while still falling.
TEST_F(Field, StarOnTheLeftEdgeAlternatesBetweenTheSides) {
    gameSetUp();
    Ref<MovieClip> s = star("StarLarge");
    s->setX(10);
    s->setY(200);
    player->runFrame();
    EXPECT_EQ(s->x(), 807);
    player->runFrame();
    EXPECT_EQ(s->x(), 10);
    player->runFrame();
    EXPECT_EQ(s->x(), 807);
    EXPECT_GT(s->y(), 10);
}

// Four frames with down held bring the vertical speed to 3, and releasing keeps it there. With up
// and down held, eight frames bring it to 1 (0.25 a frame) and eight more to -1. One frame with
// right and left held sets the horizontal speed to 0.25.
TEST_F(Field, SteeringAcceleratesAndTheSpeedStays) {
    gameSetUp();
    field->setDownPressed(true);
    for (int i = 0; i < 4; ++i) player->runFrame();
    EXPECT_EQ(field->currentSpeedY(), 3);
    field->setDownPressed(false);
    player->runFrame();
    EXPECT_EQ(field->currentSpeedY(), 3);
    field->setUpPressed(true);
    field->setDownPressed(true);  // up wins
    for (int i = 0; i < 8; ++i) player->runFrame();
    EXPECT_EQ(field->currentSpeedY(), 1);
    for (int i = 0; i < 8; ++i) player->runFrame();
    EXPECT_EQ(field->currentSpeedY(), -1);
    field->setRightPressed(true);
    field->setLeftPressed(true);  // right wins
    player->runFrame();
    EXPECT_EQ(field->currentSpeedX(), 0.25);
}

// While disabled, a small star stays at 2000 twips. After `enable` it resumes from the same place
// with one 13-twip step.
TEST_F(Field, EnableAndDisableAreIdempotentAndResumeInPlace) {
    gameSetUp();
    traces.clear();
    field->enable();
    EXPECT_EQ(traces.back(), "Parallax effect already running.");
    field->disable();
    EXPECT_EQ(traces.back(), "Stopping parallax effect...");
    field->disable();
    EXPECT_EQ(traces.back(), "Parallax effect is not running.");
    Ref<MovieClip> s = star("StarSmall");
    s->setY(100);
    player->runFrame();
    EXPECT_EQ(s->yTwips(), 2000);
    field->enable();
    player->runFrame();
    EXPECT_EQ(s->yTwips(), 2013);
}

// A second setup appends another 76 stars. Index 100 falls in the second set, and a single step of
// the right size shows that the frame moved it once.
TEST_F(Field, SecondSetUpAddsAFullSetAndKeepsOneListener) {
    gameSetUp();
    field->createField(container, 10, 10, 800, 480, 40, 0, 2);
    EXPECT_EQ(field->stars().size(), 152u);
    EXPECT_EQ(traces.back(), "Parallax effect already running.");
    Ref<MovieClip> s = field->stars()[100];
    s->setY(100);
    s->setX(100);
    player->runFrame();
    EXPECT_EQ(s->yTwips(), 2000 + (s->className() == "StarSmall" ? 13 : s->className() == "StarNormal" ? 26 : 40));
}

// The box must be the container's top child, with its mask directly beneath it. The mask's bounds
// match the area, and the box has no drawn graphics.
TEST_F(Field, StarBoxCoversTheAreaAndShowsNothing) {
    gameSetUp();
    traces.clear();
    starfield::ParallaxFieldProbe::createStarBox(*field);
    EXPECT_EQ(traces, (std::vector<std::string>{"Creating star container...", " path:   [object MovieClip]",
                                                " x:      10", " y:      10", " width:  800", " height: 480",
                                                " Container Created \n"}));
    ASSERT_TRUE(field->box());
    EXPECT_EQ(container->getChildAt(container->numChildren() - 1), field->box());
    auto mask = field->box()->mask();
    ASSERT_TRUE(mask);
    EXPECT_EQ(container->getChildAt(container->numChildren() - 2), mask);
    auto bounds = mask->getBounds(container.get());
    EXPECT_EQ(bounds, flash::geom::Rectangle(10, 10, 800, 480));
    EXPECT_FALSE(field->box()->graphics().bounds());
    EXPECT_EQ(field->box()->x(), 10);
}

}  // namespace
