// Filters at the far end of their settings, given to one placement of the built library: the program plays on within
// the filter budget, says once which symbol's filters it cut, and draws what a filter reading clear would draw.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli_support.hpp"
#include "swf/swf.hpp"

namespace {

using namespace cli;

std::vector<std::uint32_t> readPng(const std::string& path) {
    cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
    std::vector<std::uint32_t> px;
    if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
        const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
        const int stride = cairo_image_surface_get_stride(s);
        const unsigned char* data = cairo_image_surface_get_data(s);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) px.push_back(reinterpret_cast<const std::uint32_t*>(data + y * stride)[x]);
    }
    cairo_surface_destroy(s);
    return px;
}

// The first placement inside the sprite bound to `name`.
swf::PlaceObject& firstPlacementOf(swf::Movie& m, const std::string& name) {
    std::uint16_t id = 0;
    for (auto& tag : m.tags)
        if (auto* c = std::get_if<swf::SymbolClass>(&tag))
            for (const auto& s : c->symbols)
                if (s.name == name) id = s.id;
    for (auto& tag : m.tags)
        if (auto* s = std::get_if<swf::DefineSprite>(&tag); s && s->id == id)
            for (auto& inner : s->tags)
                if (auto* p = std::get_if<swf::PlaceObject>(&inner); p && p->character_id) return *p;
    throw std::runtime_error("the built library places nothing in " + name);
}

swf::DropShadowFilter shadow(double distance, bool inner) {
    swf::DropShadowFilter d;
    d.distance = distance >= 32768 ? swf::Fixed16::from_raw(0x7FFFFFFF) : swf::Fixed16::from_double(distance);
    d.angle = swf::Fixed16::from_double(0.785398);  // 45 degrees: down and right
    d.blur_x = d.blur_y = swf::Fixed16::from_double(4);
    d.inner_shadow = inner;
    return d;
}

// A glow at the top of every range the format holds: blur 255, strength 127 (8.8 fixed point), 15 passes.
swf::GlowFilter widestGlow() {
    swf::GlowFilter g;
    g.blur_x = g.blur_y = swf::Fixed16::from_double(255);
    g.strength = swf::Fixed8::from_double(127);
    g.passes = 15;
    return g;
}

class CliFilters : public FolderTest {
protected:
    CliFilters() : FolderTest("quarnyx-cli-filters-") {}

    // The built library with one placement inside `symbol` given `filter`; the placed character's id in `placed`.
    std::string libraryWith(const std::string& file, const std::string& symbol, const swf::Filter& filter,
                            int& placed) {
        return mutatedLibrary(file, [&](swf::Movie& movie) {
            swf::PlaceObject& p = firstPlacementOf(movie, symbol);
            p.version = 3;
            p.filters = std::vector<swf::Filter>{filter};
            placed = *p.character_id;
        });
    }

    // A few seconds of the splash and title, a screenshot on each; `limit` goes in front (a shell's ulimit).
    Result play(const std::string& library, const std::string& tag, const std::string& limit = "") {
        std::string shots;
        for (int ms : {1000, 3000, 6500})
            shots += " --screenshot " + std::to_string(ms) + ":" + (dir / (tag + std::to_string(ms) + ".png")).string();
        const std::string program = std::string(QUARNYX_EXE) + " --headless --seed 1 --run-ms 6600" + shots +
                                    (library.empty() ? "" : " --library " + library);
        return run(limit.empty() ? program : limit + "; exec " + program);
    }
};

struct Case {
    const char* name;  // also names its files
    const char* symbol;  // the placement's sprite: the splash picture, the title's play button
    swf::Filter filter;
    bool cut;  // past the budget: drawn at a fraction of its resolution, and said once
};

TEST_F(CliFilters, FarAndWideFiltersPlayWithinTheBudget) {
    const Result plainRun = play("", "plain");
    ASSERT_EQ(plainRun.code, 0) << plainRun.output;
    const double plainPeak = plainRun.peakMiB;
    const std::vector<Case> cases = {
        // Cast 5200 px down and right, the shadow falls off the stage: the picture is the plain one.
        {"far-drop-shadow", "Brennik", shadow(5200, false), false},
        // Spreads some 1900 px each way in 15 passes: far past the budget.
        {"widest-glow", "PlayButton_2", widestGlow(), true},
        // Reads nothing but clear from so far away: the whole button in the shadow's colour.
        {"far-inner-shadow", "PlayButton_2", shadow(32768, true), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int id = 0;
        const std::string library = libraryWith(std::string(c.name) + ".swf", c.symbol, c.filter, id);
        const Result r = play(library, c.name);
        ASSERT_EQ(r.code, 0) << r.output;
        const std::string said = "the filters of symbol " + std::to_string(id) + " would go over";
        const auto at = r.output.find(said);
        if (c.cut) {
            EXPECT_NE(at, std::string::npos) << r.output;
            EXPECT_NE(r.output.find("drawn at 1/"), std::string::npos) << r.output;
            EXPECT_EQ(r.output.find(said, at + 1), std::string::npos) << "said once\n" << r.output;
        } else {
            EXPECT_EQ(r.output.find("quarnyx:"), std::string::npos) << r.output;
        }
        // Such filters once took hundreds of megabytes a frame.
        EXPECT_LT(r.peakMiB, plainPeak + 64) << "plain: " << plainPeak << " MiB";
    }
    // The splash under the far shadow is the plain splash.
    const auto plain = readPng((dir / "plain1000.png").string());
    const auto far = readPng((dir / "far-drop-shadow1000.png").string());
    ASSERT_EQ(plain.size(), 800u * 480u);
    EXPECT_TRUE(plain == far);
}

// Under an address-space limit that the plain game keeps well within, a far shadow once ran out of memory in the
// draw and ended the program; it now plays to the end.
TEST_F(CliFilters, FarShadowPlaysUnderAnAddressLimit) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reserves more address space than the limit";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "the address sanitizer reserves more address space than the limit";
#endif
#endif
    int id = 0;
    const std::string library = libraryWith("far.swf", "Brennik", shadow(5200, false), id);
    const std::string limit = "ulimit -v 300000";
    const Result plain = play("", "plain", limit);
    ASSERT_EQ(plain.code, 0) << plain.output;
    const Result far = play(library, "far", limit);
    EXPECT_EQ(far.code, 0) << far.output;
    EXPECT_EQ(far.output.find("quarnyx:"), std::string::npos) << far.output;
}

}  // namespace
