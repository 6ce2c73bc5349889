// The display objects the game makes from its library, seen from outside: a library from which
// the game would make too many, or whose timelines place a class made with arguments, is
// refused at load with what and how much; the built library plays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli_support.hpp"
#include "game/register.hpp"
#include "runtime/player.hpp"
#include "swf/swf.hpp"

namespace {

using namespace cli;

// Adds a one-frame sprite that places `what` at depths 1..n, in front of the class table (so
// after everything it may place), and returns its id.
std::uint16_t addSprite(swf::Movie& m, std::uint16_t what, int n) {
    swf::DefineSprite s;
    for (int depth = 1; depth <= n; ++depth) {
        swf::PlaceObject p;
        p.depth = static_cast<std::uint16_t>(depth);
        p.character_id = what;
        s.tags.push_back(p);
    }
    s.tags.push_back(swf::ShowFrame{});
    return defineBeforeClassTable(m, std::move(s));
}

// A tree of sprites: the first level places `fanOut[0]` shapes, each next one as many of the
// level below. Returns the top's id; it makes 1 + f0 (1 + f1 (...)) display objects.
std::uint16_t addTree(swf::Movie& m, const std::vector<int>& fanOut) {
    std::uint16_t id = firstShapeId(m);
    for (int n : fanOut) id = addSprite(m, id, n);
    return id;
}

long treeCost(const std::vector<int>& fanOut) {
    long cost = 1;
    for (int n : fanOut) cost = 1 + n * cost;
    return cost;
}

// The most of a class the game keeps at once, as the fit check takes it from the game.
int atOnce(const std::string& cls) {
    for (const auto& c : game::libraryRequirements().classes)
        if (c.name == cls) return c.atOnce;
    throw std::runtime_error("the game makes no " + cls);
}

// Places `what` at `depth` on the given frame (1-based) of a sprite's timeline.
void placeOnFrame(std::vector<swf::Tag>& timeline, std::uint16_t what, int frame, std::uint16_t depth) {
    auto at = timeline.begin();
    for (int shown = 1; shown < frame && at != timeline.end(); ++at)
        if (std::holds_alternative<swf::ShowFrame>(*at)) ++shown;
    swf::PlaceObject p;
    p.depth = depth;
    p.character_id = what;
    timeline.insert(at, p);
}

class CliObjects : public FolderTest {
protected:
    CliObjects() : FolderTest("quarnyx-objects-") {}

    // Seven seconds with the play button pressed: the star field is made at 6.1 s.
    Result play(const std::string& library, const std::string& extra = "") {
        const std::string script = file("play.txt", "6100 down 574 396\n6150 up 574 396\n");
        return runQuarnyx("--headless --seed 1 --run-ms 7000 --input " + script + " --store-dir " +
                          (dir / "store").string() + " --library " + library + " " + extra);
    }
};

// A class's symbol costs what its tree makes, times the most the game keeps at once; each of
// these was taken, and cost gigabytes or minutes of play (the stars are made when play starts).
TEST_F(CliObjects, LibraryFromWhichTheGameWouldMakeTooManyObjectsIsRefused) {
    struct Case {
        const char* name;
        const char* cls;
        std::vector<int> fanOut;
    };
    const Case cases[] = {
        {"small-star-10k", "StarSmall", {100, 100}},
        {"small-star-100k", "StarSmall", {100, 1000}},
        {"large-star", "StarLarge", {100, 20}},
        // Alone it fits; not as many as the game keeps at once.
        {"enemy", "Enemy", {15, 16}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::uint16_t top = 0;
        const std::string library = mutatedLibrary(std::string(c.name) + ".swf", [&](swf::Movie& m) {
            top = addTree(m, c.fanOut);
            rebind(m, c.cls, top);
        });
        const auto r = play(library);
        EXPECT_EQ(r.code, 3) << r.output;
        EXPECT_NE(r.output.find(library + ": does not fit the game: the game would keep "), std::string::npos) << r.output;
        const long each = treeCost(c.fanOut), most = atOnce(c.cls);
        ASSERT_GT(most, 1);
        EXPECT_NE(r.output.find(std::to_string(each * most) + " of them for " + std::to_string(most) + " " + c.cls +
                                " (character " + std::to_string(top) + " makes " + std::to_string(each) + ")"),
                  std::string::npos)
            << r.output;
        EXPECT_NE(r.output.find("more than the " + std::to_string(runtime::kMaxDisplayObjects) + " it may"), std::string::npos)
            << r.output;
    }
}

// The same trees a size smaller fit, and play.
TEST_F(CliObjects, LibraryWithinTheBudgetPlays) {
    const std::string library = mutatedLibrary("small-star-221.swf", [](swf::Movie& m) { rebind(m, "StarSmall", addTree(m, {10, 20})); });
    const auto r = play(library);
    EXPECT_EQ(r.code, 0) << r.output;
    EXPECT_EQ(r.output.find("display objects"), std::string::npos) << r.output;
}

// Shot and Shot2 are made with their arguments: a timeline that places one would fail each
// time it got there (every explosion, with only a trace line, for the whole game).
TEST_F(CliObjects, TimelinePlacingAClassMadeWithArgumentsIsRefused) {
    struct Case {
        const char* name;
        const char* cls;
        // Places the class's symbol somewhere and says where, as the message does.
        std::function<std::string(swf::Movie&, std::uint16_t)> place;
    };
    const Case cases[] = {
        {"shot-in-explosion", "Shot",
         [](swf::Movie& m, std::uint16_t shot) {
             const auto explosion = boundId(m, "Explosion");
             placeOnFrame(spriteOf(m, explosion).tags, shot, 1, 500);
             return "character " + std::to_string(explosion) + " places it on frame 1";
         }},
        {"shot2-late-in-explosion", "Shot2",
         [](swf::Movie& m, std::uint16_t shot) {
             const auto explosion = boundId(m, "Explosion");
             placeOnFrame(spriteOf(m, explosion).tags, shot, 12, 7);
             return "character " + std::to_string(explosion) + " places it on frame 12";
         }},
        {"shot-deep-in-a-sprite-of-its-own", "Shot",
         [](swf::Movie& m, std::uint16_t shot) {
             const auto holder = addSprite(m, firstShapeId(m), 3);
             auto& tags = spriteOf(m, holder).tags;
             for (int f = 0; f < 4; ++f) tags.push_back(swf::ShowFrame{});
             spriteOf(m, holder).frame_count = 5;
             placeOnFrame(tags, shot, 5, 16000);
             return "character " + std::to_string(holder) + " places it on frame 5";
         }},
        {"shot2-on-the-main-timeline", "Shot2",
         [](swf::Movie& m, std::uint16_t shot) {
             // At the end of the frame that defines it.
             auto at = std::find_if(m.tags.begin(), m.tags.end(), [&](const swf::Tag& t) {
                 const auto* s = std::get_if<swf::DefineSprite>(&t);
                 return s && s->id == shot;
             });
             int frame = 1 + static_cast<int>(std::count_if(m.tags.begin(), at, [](const swf::Tag& t) {
                             return std::holds_alternative<swf::ShowFrame>(t);
                         }));
             at = std::find_if(at, m.tags.end(), [](const swf::Tag& t) { return std::holds_alternative<swf::ShowFrame>(t); });
             swf::PlaceObject p;
             p.depth = 9000;
             p.character_id = shot;
             m.tags.insert(at, p);
             return "the main timeline places it on frame " + std::to_string(frame);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string where;
        const std::string library = mutatedLibrary(std::string(c.name) + ".swf", [&](swf::Movie& m) {
            where = c.place(m, boundId(m, c.cls));
        });
        const auto r = play(library);
        EXPECT_EQ(r.code, 3) << r.output;
        EXPECT_NE(r.output.find(library + ": does not fit the game: " + c.cls +
                                " is made with arguments, so no timeline can make it: " + where),
                  std::string::npos)
            << r.output;
    }
}

// The ship parked below everything that falls, sweeping the stage from side to side and
// firing every `firePeriodMs`, from 8 s until `untilMs`.
std::string sweepAndFire(int firePeriodMs, int untilMs) {
    std::string script = "6100 down 574 396\n6150 up 574 396\n";
    for (int i = 0; i < 20; ++i) script += "6300 key-down 40\n";
    for (int from = 8000, key = 39; from + 1600 < untilMs; from += 1650, key = key == 39 ? 37 : 39) {
        script += std::to_string(from) + " key-down " + std::to_string(key) + "\n";
        for (int ms = from; ms < from + 1600; ms += firePeriodMs)
            script += std::to_string(ms) + " key-down 32\n" + std::to_string(ms + 10) + " key-up 32\n";
        script += std::to_string(from + 1600) + " key-up " + std::to_string(key) + "\n";
    }
    return script;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The built library passes both checks and plays: shots fired, enemies shot down, explosions.
TEST_F(CliObjects, BuiltLibraryPlaysWithItsShotsAndExplosions) {
    const std::string library = mutatedLibrary("same.swf", [](swf::Movie&) {});
    const std::string script = sweepAndFire(100, 30000);
    const std::string trace = (dir / "trace.txt").string(), sounds = (dir / "sounds.txt").string();
    const auto r = runQuarnyx("--headless --seed 3 --run-ms 30000 --input " + file("fire.txt", script) + " --store-dir " +
                              (dir / "store").string() + " --library " + library + " --trace " + trace +
                              " --sound-log " + sounds);
    ASSERT_EQ(r.code, 0) << r.output;
    EXPECT_EQ(r.output, "");
    const std::string lines = readFile(trace);
    EXPECT_NE(lines.find("inside the [object Shot] class"), std::string::npos);
    EXPECT_EQ(lines.find("Error #"), std::string::npos);
    // An enemy shot down: its explosion sounds.
    EXPECT_NE(readFile(sounds).find("play SoundExplosion"), std::string::npos);
}

}  // namespace
