// What the library check counts a symbol as making: the most display objects its timeline
// holds at once, nested clips at their own most; not every placement of every frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/player.hpp"
#include "runtime/swf_library.hpp"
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

// The message of a check that asks for `atOnce` of "Thing", bound to character 10.
std::string check(std::vector<swf::Tag> tags, int atOnce) {
    tags.insert(tags.begin(), rect(1, 0, 0, 1, 1));
    tags.push_back(swf::ShowFrame{});
    tags.push_back(symbols({{0, "Main"}, {10, "Thing"}}));
    auto lib = runtime::SwfLibrary::loadFromBytes(file(tags), "test.swf");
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
        // A clip of four replaces the shape on frame 2.
        {"a shape replaced by a clip",
         {sprite(5, 1, {place(1, 1), place(2, 1), place(3, 1), show}), sprite(10, 2, {place(1, 1), show, replace(1, 5), show})},
         5},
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

}  // namespace
