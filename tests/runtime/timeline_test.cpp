/*
 * Tests how movie clips bound to a library symbol play their timeline. The fixture installs a
 * Library whose findSymbol maps only "Blink" to a four-frame timeline and a Boxes dictionary that
 * builds the placed shapes. A clip made with that name shows frame 1's content at once, even
 * before it is on the stage. Each player.runFrame advances the clips on stage, applies that
 * frame's place, move and remove commands, runs its frame script, and loops from frame 4 back to
 * frame 1.
 */
#include <gtest/gtest.h>

#include "flash/flash.hpp"
#include "runtime/player.hpp"

using namespace flash;
using namespace flash::display;

namespace {

// Character 1: a 10 x 10 box; character 2: a 20 x 5 box.
struct Boxes : runtime::CharacterDictionary {
    // Any other id still yields a Shape, just an empty one, never null.
    Ref<DisplayObject> instantiate(int id) const override {
        auto s = make<Shape>();
        if (id == 1) s->graphics().drawRect(0, 0, 10, 10);
        if (id == 2) s->graphics().drawRect(0, 0, 20, 5);
        return s;
    }
};

// move is left false, so the command puts a new instance of the character at this depth.
runtime::PlaceCommand place(int depth, int id, std::optional<std::string> name = {}) {
    runtime::PlaceCommand p;
    p.depth = depth;
    p.characterId = id;
    p.name = std::move(name);
    return p;
}

// move = true changes the object already at this depth instead of placing a new one; the matrix
// only translates along x.
runtime::PlaceCommand moveTo(int depth, double x) {
    runtime::PlaceCommand p;
    p.depth = depth;
    p.move = true;
    p.matrix = geom::Matrix(1, 0, 0, 1, x, 0);
    return p;
}

// Four frames: a box placed, moved, a second box added, the first removed.
struct Library : runtime::Library {
    std::shared_ptr<runtime::Timeline> timeline = std::make_shared<runtime::Timeline>();
    Library() {
        // Frame indices are zero-based, so frames[0] is what currentFrame() reports as 1.
        timeline->frames.resize(4);
        timeline->frames[0].commands = {place(1, 1, "disc")};
        timeline->frames[1].commands = {moveTo(1, 5)};
        timeline->frames[2].commands = {place(2, 2)};
        timeline->frames[3].commands = {runtime::RemoveCommand{1}};
    }
    std::optional<runtime::SymbolDefinition> findSymbol(const std::string& name) const override {
        if (name != "Blink") return std::nullopt;
        return runtime::SymbolDefinition{timeline, std::make_shared<Boxes>()};
    }
    std::shared_ptr<const runtime::SoundAsset> findSound(const std::string&) const override { return nullptr; }
};

struct Blink : MovieClip {
    std::vector<int>* log;
    explicit Blink(std::vector<int>* l) : MovieClip("Blink"), log(l) {
        // Index 2 is the third frame, so the log records 3, as the tests expect.
        addFrameScript(2, [this] { log->push_back(currentFrame()); });
    }
};

class Timeline : public ::testing::Test {
protected:
    runtime::Player player;
    std::vector<int> log;
    void SetUp() override { player.setLibrary(std::make_shared<Library>()); }
};

TEST_F(Timeline, ASymbolClipStartsOnFrameOneAtTheOrigin) {
    auto clip = make<Blink>(&log);
    EXPECT_EQ(clip->className(), "Blink");
    EXPECT_EQ(clip->currentFrame(), 1);
    EXPECT_EQ(clip->totalFrames(), 4);
    EXPECT_EQ(clip->x(), 0);
    ASSERT_EQ(clip->numChildren(), 1);
    EXPECT_TRUE(clip->getChildByName("disc"));
    EXPECT_EQ(clip->width(), 10);
}

TEST_F(Timeline, FramesApplyTheirCommandsScriptsRunAndClipsLoop) {
    auto clip = make<Blink>(&log);
    player.stage().addChild(clip);
    auto code = make<Sprite>();
    clip->addChild(code);  // added by code: stays above the timeline's children
    player.runFrame();
    EXPECT_EQ(clip->currentFrame(), 2);
    EXPECT_EQ(clip->getChildByName("disc")->x(), 5);
    player.runFrame();
    EXPECT_EQ(clip->currentFrame(), 3);
    EXPECT_EQ(log, (std::vector<int>{3}));
    // The children are disc, the box at depth 2, and the code-added sprite, which stays last at
    // index 2.
    EXPECT_EQ(clip->numChildren(), 3);
    EXPECT_EQ(clip->getChildAt(2), code);
    // Width 20: disc spans 5 to 15 and box 2 spans 0 to 20, so their union is 20 wide.
    EXPECT_EQ(clip->width(), 20);
    player.runFrame();
    EXPECT_FALSE(clip->getChildByName("disc"));
    player.runFrame();  // back to frame 1: frame 1's state again
    EXPECT_EQ(clip->currentFrame(), 1);
    ASSERT_TRUE(clip->getChildByName("disc"));
    EXPECT_EQ(clip->getChildByName("disc")->x(), 0);
    // Box 2 is gone because frame 1 never placed it, leaving disc and the code-added sprite.
    EXPECT_EQ(clip->numChildren(), 2);
}

// Like the explosions: stop and leave the parent from a frame script.
struct OneShot : MovieClip {
    OneShot() : MovieClip("Blink") {
        addFrameScript(2, [this] {
            stop();
            // The clip detaches itself from inside its own script; the test then checks that
            // nothing keeps it alive.
            parent()->removeChild(this);
        });
    }
};

TEST_F(Timeline, AFrameScriptMayStopAndRemoveItsClip) {
    auto doc = make<Sprite>();
    player.stage().addChild(doc);
    WeakRef<OneShot> weak;
    {
        auto clip = make<OneShot>();
        weak = WeakRef<OneShot>(clip);
        doc->addChild(clip);
    }
    player.runFrame();
    // The second advance reaches frame 3, where the script stops and removes the clip.
    player.runFrame();
    EXPECT_EQ(doc->numChildren(), 0);
    EXPECT_FALSE(weak.lock());  // nobody holds it any more
}

TEST_F(Timeline, GotoAndStopRunsTheScriptOfTheFrame) {
    auto clip = make<Blink>(&log);
    // The jump runs frame 3's script at once, though the clip is not yet on stage.
    clip->gotoAndStop(3);
    EXPECT_EQ(log, (std::vector<int>{3}));
    EXPECT_FALSE(clip->isPlaying());
    player.stage().addChild(clip);
    player.runFrame();
    // A stopped clip stays on its frame across runFrame.
    EXPECT_EQ(clip->currentFrame(), 3);
    clip->gotoAndPlay(1);
    // Going back to frame 1 restores its state, so box 2 is removed and only disc remains.
    EXPECT_EQ(clip->numChildren(), 1);
}

TEST_F(Timeline, UnknownSymbolsGiveAnEmptyClip) {
    // findSymbol returns nothing for this name, so the clip gets a single empty frame.
    auto clip = make<MovieClip>("Nowhere");
    EXPECT_EQ(clip->totalFrames(), 1);
    EXPECT_EQ(clip->numChildren(), 0);
}

}  // namespace
