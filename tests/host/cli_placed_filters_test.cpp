// Filters a library gives its placements, seen from outside: however many instances show a placement, its filter
// list costs what the library stores, once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "cli_support.hpp"
#include "swf/swf.hpp"

namespace {

using namespace cli;

constexpr int kShapesPerClip = 10;
constexpr int kFiltersPerShape = 255;  // as many as one placement holds

// Defines a sprite placing `what` at depths 1..n (each placement given `filters`, when any) in front of the class
// table, so after everything it may place, and returns its id.
std::uint16_t addSprite(swf::Movie& m, std::uint16_t what, int n, const std::vector<swf::Filter>& filters = {}) {
    swf::DefineSprite s;
    for (int depth = 1; depth <= n; ++depth) {
        swf::PlaceObject p;
        p.depth = static_cast<std::uint16_t>(depth);
        p.character_id = what;
        if (!filters.empty()) {
            p.version = 3;
            p.filters = filters;
        }
        s.tags.push_back(p);
    }
    s.tags.push_back(swf::ShowFrame{});
    return defineBeforeClassTable(m, std::move(s));
}

// The splash picture made of `clips` clips, each of ten shapes placed with 255 small blurs.
void filteredSplash(swf::Movie& m, int clips) {
    swf::BlurFilter blur;
    blur.blur_x = blur.blur_y = swf::Fixed16::from_double(2);
    const std::vector<swf::Filter> filters(kFiltersPerShape, blur);
    const auto clip = addSprite(m, firstShapeId(m), kShapesPerClip, filters);
    rebind(m, "Brennik", addSprite(m, clip, clips));
}

class CliPlacedFilters : public FolderTest {
protected:
    CliPlacedFilters() : FolderTest("quarnyx-placed-filters-") {}

    // The splash's first second: made, drawn and shown.
    Result play(const std::string& library) {
        return runQuarnyx("--headless --seed 1 --run-ms 1000 --store-dir " + (dir / "store").string() + " --library " +
                          library);
    }
};

// 300 clips of ten shapes, each shape placed with 255 filters: a copy for each of the 3,000 instances came to 765,000
// filter objects, some 85 MiB over the plain game's peak, before anything was drawn.
TEST_F(CliPlacedFilters, InstancesOfAFilteredPlacementShareItsFilters) {
    const Result plain = play(mutatedLibrary("plain.swf", [](swf::Movie&) {}));
    ASSERT_EQ(plain.code, 0) << plain.output;
    const Result r = play(mutatedLibrary("filtered.swf", [](swf::Movie& m) { filteredSplash(m, 300); }));
    ASSERT_EQ(r.code, 0) << r.output;
    EXPECT_LT(r.peakMiB, plain.peakMiB + 24) << "plain: " << plain.peakMiB << " MiB";
}

}  // namespace
