// What the library check counts is what the game makes: a class bound to the main timeline beside
// the document, a clip that goes round again, and a clip too short to reach the frame whose script
// takes it away, each seen from outside: refused at load with what it is, or played with no cap
// reached.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli_support.hpp"
#include "game/game_objects.hpp"
#include "game/register.hpp"
#include "swf/swf.hpp"

namespace {

using namespace cli;

const std::string kCapSaid = "display objects alive, as many as it may";

// The game's own figures for a class it makes by name.
runtime::LibraryRequirements::Class asked(const std::string& name) {
    const auto needs = game::libraryRequirements();
    const auto it =
        std::find_if(needs.classes.begin(), needs.classes.end(), [&](const auto& c) { return c.name == name; });
    if (it == needs.classes.end()) throw std::runtime_error("the game does not make " + name);
    return *it;
}

// Adds a sprite of `frames` frames whose first places `what` at depths 1..n, in front of the
// class table (so after everything it may place), and returns its id.
std::uint16_t addClip(swf::Movie& m, std::uint16_t what, int n, int frames) {
    swf::DefineSprite s;
    s.frame_count = static_cast<std::uint16_t>(frames);
    for (int depth = 1; depth <= n; ++depth) {
        swf::PlaceObject p;
        p.depth = static_cast<std::uint16_t>(depth);
        p.character_id = what;
        s.tags.push_back(p);
    }
    for (int f = 0; f < frames; ++f) s.tags.push_back(swf::ShowFrame{});
    return defineBeforeClassTable(m, std::move(s));
}

// Places `what` on the main timeline's first frame, in front of all it holds there.
void placeOnMainTimeline(swf::Movie& m, std::uint16_t what) {
    const auto shown = std::find_if(m.tags.begin(), m.tags.end(),
                                    [](const swf::Tag& t) { return std::holds_alternative<swf::ShowFrame>(t); });
    swf::PlaceObject p;
    p.depth = 1000;
    p.character_id = what;
    m.tags.insert(shown, p);
}

class CliFit : public FolderTest {
protected:
    CliFit() : FolderTest("quarnyx-fit-") {}

    // The title for `ms`, play pressed at 6.1 s when it lasts that long.
    Result play(const std::string& library, int ms) {
        const std::string script = file("play.txt", "6100 down 574 396\n6150 up 574 396\n");
        return runQuarnyx("--headless --seed 1 --run-ms " + std::to_string(ms) + " --input " + script +
                          " --store-dir " + (dir / "store").string() + " --library " + library);
    }
};

// Bound to the main timeline beside the document, each star rebuilds all of it: the stars are
// counted at what the main timeline makes, and here that is too many.
TEST_F(CliFit, ClassBoundToTheMainTimelineBesideTheDocumentCostsWhatItMakes) {
    const auto stars = asked("StarSmall").atOnce;
    const std::string library = mutatedLibrary("star-on-main.swf", [](swf::Movie& m) {
        placeOnMainTimeline(m, addClip(m, firstShapeId(m), 500, 1));
        rebind(m, "StarSmall", 0);
    });
    const auto r = play(library, 7000);
    EXPECT_EQ(r.code, 3) << r.output;
    EXPECT_NE(r.output.find(library + ": does not fit the game: the game would keep "), std::string::npos) << r.output;
    std::smatch said;
    ASSERT_TRUE(std::regex_search(r.output, said,
                                  std::regex("(\\d+) of them for " + std::to_string(stars) +
                                             " StarSmall \\(the main timeline makes (\\d+)\\)")))
        << r.output;
    const long each = std::stol(said[2]);
    EXPECT_EQ(std::stol(said[1]), stars * each);
    EXPECT_GT(each, 500);  // the clip of 500 and all else the document holds
    EXPECT_EQ(r.output.find(kCapSaid), std::string::npos) << r.output;
}

// A clip that goes round holds what its first frame makes once: the old frame goes before the
// new one is made. Twelve thousand fit beside the game; twice that would not.
TEST_F(CliFit, ClipThatGoesRoundNeedsNoMoreThanTheCheckCounts) {
    const std::string library = mutatedLibrary("looping-clip.swf", [](swf::Movie& m) {
        placeOnMainTimeline(m, addClip(m, firstShapeId(m), 12000, 2));
    });
    const auto r = play(library, 1000);
    EXPECT_EQ(r.code, 0) << r.output;
    EXPECT_EQ(r.output.find(kCapSaid), std::string::npos) << r.output;
}

// The explosions take themselves away by a script on a frame of their own: a clip too short
// never gets there, and each one would stay for good.
TEST_F(CliFit, ClipTooShortForTheFrameItsCodeNeedsIsRefused) {
    struct Case {
        const char* cls;
        int frames;
    };
    const int needed = game::Explosion::kFramesNeeded;
    ASSERT_EQ(asked("Explosion").frames, needed);
    ASSERT_EQ(asked("SeismicExplosion").frames, game::SeismicExplosion::kFramesNeeded);
    const Case cases[] = {{"Explosion", 1}, {"SeismicExplosion", 1}, {"Explosion", needed - 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.cls) + " of " + std::to_string(c.frames));
        std::uint16_t clip = 0;
        const std::string library =
            mutatedLibrary(std::string(c.cls) + "-" + std::to_string(c.frames) + ".swf", [&](swf::Movie& m) {
                clip = addClip(m, firstShapeId(m), 190, c.frames);  // 91 of them at once fit
                rebind(m, c.cls, clip);
            });
        const auto r = play(library, 7000);
        EXPECT_EQ(r.code, 3) << r.output;
        EXPECT_NE(r.output.find(library + ": does not fit the game: " + c.cls + " is bound to character " +
                                std::to_string(clip) + ", a clip of " + std::to_string(c.frames) +
                                (c.frames == 1 ? " frame" : " frames") + ", but its code needs frame " +
                                std::to_string(needed)),
                  std::string::npos)
            << r.output;
    }
}

}  // namespace
