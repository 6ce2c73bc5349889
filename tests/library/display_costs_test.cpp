// What the library check counts a symbol as making: the most display objects its timeline
// holds at once, nested clips at their own most; not every placement of every frame.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "flash/display/movie_clip.hpp"
#include "runtime/player.hpp"
#include "runtime/swf_library.hpp"
#include "runtime/warnings.hpp"
#include "swf_build.hpp"

namespace {

using namespace libtest;
using Kind = runtime::LibraryRequirements::Kind;

swf::PlaceObject replace(int depth, int id) {
    swf::PlaceObject p = place(depth, id);
    p.move = true;
    return p;
}

swf::RemoveObject2 remove(int depth) { return swf::RemoveObject2{static_cast<std::uint16_t>(depth)}; }

// The library of `tags` after a shape (character 1), with "Thing" bound to character 10.
std::shared_ptr<runtime::SwfLibrary> library(std::vector<swf::Tag> tags) {
    tags.insert(tags.begin(), rect(1, 0, 0, 1, 1));
    tags.push_back(swf::ShowFrame{});
    tags.push_back(symbols({{0, "Main"}, {10, "Thing"}}));
    return runtime::SwfLibrary::loadFromBytes(file(tags), "test.swf");
}

// The message of a check that asks for `atOnce` of "Thing", bound to character 10.
std::string check(std::vector<swf::Tag> tags, int atOnce) {
    auto lib = library(std::move(tags));
    runtime::LibraryRequirements needs;
    needs.classes = {{"Thing", Kind::Clip, atOnce, false}};
    try {
        lib->require(needs);
    } catch (const runtime::LibraryError& e) {
        return e.what();
    }
    return "";
}

TEST(DisplayCosts, ASymbolCostsTheMostItsTimelineHoldsAtOnce) {
    const swf::ShowFrame show;
    struct Case {
        const char* name;
        std::vector<swf::Tag> tags;
        int makes;
    };
    const Case cases[] = {
        {"three shapes", {sprite(10, 1, {place(1, 1), place(2, 1), place(3, 1), show})}, 4},
        // Five frames of one shape swapped for the next: one at a time.
        {"a shape a frame",
         {sprite(10, 5,
                 {place(1, 1), show, remove(1), place(1, 1), show, remove(1), place(1, 1), show, remove(1), place(1, 1),
                  show, remove(1), place(1, 1), show})},
         2},
        // Frame 3 holds two of the three after the removal, then one more: three at the most.
        {"removed, then more",
         {sprite(10, 3, {place(1, 1), place(2, 1), place(3, 1), show, remove(2), show, place(4, 1), show})}, 4},
        // A clip of four replaces the shape on frame 2; going back to frame 1, the player still
        // holds it (it steps every clip it found on the stage) while the shape is made again.
        {"a shape replaced by a clip",
         {sprite(5, 1, {place(1, 1), place(2, 1), place(3, 1), show}), sprite(10, 2, {place(1, 1), show, replace(1, 5), show})},
         6},
        // Each of the two clips holds four at its most (frame 2), counted so whenever that comes.
        {"nested",
         {sprite(5, 2, {place(1, 1), show, place(2, 1), place(3, 1), place(4, 1), show}),
          sprite(10, 1, {place(1, 5), place(2, 5), show})},
         11},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // So many of it that any cost passes the budget, and the message says the cost.
        const int many = static_cast<int>(runtime::kMaxDisplayObjects);
        const std::string says = check(c.tags, many);
        EXPECT_NE(says.find("test.swf: does not fit the game: the game would keep " +
                            std::to_string(1 + static_cast<long>(many) * c.makes) + " display objects alive at once"),
                  std::string::npos)
            << says;
        EXPECT_NE(says.find(std::to_string(static_cast<long>(many) * c.makes) + " of them for " + std::to_string(many) +
                            " Thing (character 10 makes " + std::to_string(c.makes) + ")"),
                  std::string::npos)
            << says;
        // As many as fit pass.
        EXPECT_EQ(check(c.tags, (many - 1) / c.makes), "");
    }
}

// Another class bound to the main timeline makes all of it each time it is made; the document's
// own binding is counted once.
TEST(DisplayCosts, AClassBoundToTheMainTimelineBesideTheDocumentCostsWhatItHolds) {
    auto lib = runtime::SwfLibrary::loadFromBytes(file({rect(1, 0, 0, 1, 1), place(1, 1), place(2, 1), place(3, 1),
                                                        swf::ShowFrame{}, symbols({{0, "Main"}, {0, "Thing"}})}),
                                                  "test.swf");
    const auto needs = [](int atOnce) {
        runtime::LibraryRequirements n;
        n.documentClass = "Main";
        n.classes = {{"Main", Kind::Clip, 1, false}, {"Thing", Kind::Clip, atOnce, false}};
        return n;
    };
    const int many = static_cast<int>(runtime::kMaxDisplayObjects) / 4;
    try {
        lib->require(needs(many));
        ADD_FAILURE() << "accepted";
    } catch (const runtime::LibraryError& e) {
        const std::string says = e.what();
        EXPECT_NE(says.find("the game would keep " + std::to_string(4 + 4 * many) + " display objects alive"),
                  std::string::npos)
            << says;
        EXPECT_NE(says.find(std::to_string(4 * many) + " of them for " + std::to_string(many) +
                            " Thing (the main timeline makes 4)"),
                  std::string::npos)
            << says;
    }
    EXPECT_NO_THROW(lib->require(needs(many - 1)));
}

// What a clip holds at its most is what it holds when it goes round to frame 1 again, or swaps
// the character at a depth: what stood there goes before the new is made, but for the clips the
// player holds while it steps them. A player that may hold the stage and what the check counts
// plays it round and round; one that may hold one fewer cannot.
TEST(DisplayCosts, AClipGoingRoundHoldsNoMoreThanItsCost) {
    const swf::ShowFrame show;
    struct Case {
        const char* name;
        std::vector<swf::Tag> tags;
        int makes;
        int onFrame2;  // children
    };
    const Case cases[] = {
        {"three shapes, then none more", {sprite(10, 2, {place(1, 1), place(2, 1), place(3, 1), show, show})}, 4, 3},
        // Frame 2 swaps a shape for a clip of four; going round, the player holds that clip to
        // the end of the frame while the two shapes are made again.
        {"a shape swapped for a clip",
         {sprite(5, 1, {place(1, 1), place(2, 1), place(3, 1), show}),
          sprite(10, 2, {place(1, 1), place(2, 1), show, replace(1, 5), show})},
         7, 2},
        // The clip taken off on frame 2 is held to the end of it, beside the one placed then.
        {"a clip taken off for another", {sprite(5, 1, {place(1, 1), place(2, 1), place(3, 1), show}),
                                          sprite(10, 2, {place(1, 5), show, remove(1), place(2, 5), show})},
         9, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int many = static_cast<int>(runtime::kMaxDisplayObjects);
        ASSERT_NE(check(c.tags, many).find("(character 10 makes " + std::to_string(c.makes) + ")"), std::string::npos);
        const auto lib = library(c.tags);
        for (const std::size_t room : {std::size_t{1}, std::size_t{0}}) {
            SCOPED_TRACE(room ? "room for the stage and the clip" : "one fewer");
            runtime::WarningLog warnings;
            runtime::PlayerConfig config;
            config.maxDisplayObjects = room + static_cast<std::size_t>(c.makes);
            runtime::Player player(config);
            runtime::Player::Scope scope(player);
            auto thing = flash::ref_cast<flash::display::MovieClip>(lib->instantiate(10));
            ASSERT_TRUE(thing);
            player.stage().addChild(thing);
            for (int frame = 0; frame < 7; ++frame) player.runFrame();
            EXPECT_EQ(thing->currentFrame(), 2);
            if (room) {
                EXPECT_EQ(thing->numChildren(), c.onFrame2);
            }
            EXPECT_EQ(warnings.lines().empty(), room == 1) << (warnings.lines().empty() ? "" : warnings.lines()[0]);
        }
    }
}

}  // namespace
