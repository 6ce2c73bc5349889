// Filter settings beyond the platform's ranges draw as the nearest setting within them, whether they are set
// from code or read from a library's filter records.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "fixtures.hpp"
#include "flash/display/movie_clip.hpp"
#include "flash/display/shape.hpp"
#include "flash/display/stage.hpp"
#include "flash/filters/bitmap_filter.hpp"
#include "render/renderer.hpp"
#include "runtime/player.hpp"
#include "runtime/swf_library.hpp"
#include "swf_build.hpp"

using namespace render_fixtures;
using flash::make;
using flash::Ref;
using flash::filters::BevelFilter;
using flash::filters::BitmapFilter;
using flash::filters::BlurFilter;
using flash::filters::DropShadowFilter;
using flash::filters::GlowFilter;

namespace {

// Each NaN case expects its setting drawn as 0, whether it is a blur, strength, alpha, distance or
// angle.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// An infinite blur is expected to draw as 255, but an infinite angle is expected to draw as 0.
constexpr double kInf = std::numeric_limits<double>::infinity();

// Each test gets its own player, a scope on it and a renderer of it, so no filter or stage child
// carries over between tests.
class FilterRange : public ::testing::Test {
protected:
    // The stage's empty pixels then show kBackground, which is the colour `shown` treats as
    // nothing drawn.
    FilterRange() { player.setLibrary(std::make_shared<BackgroundLibrary>()); }

    // The explosion disc alone at the stage's centre, under `filters`.
    render::Image drawn(const std::vector<Ref<BitmapFilter>>& filters) {
        // The stage is emptied first, so each call draws one disc only and two calls can be
        // compared pixel by pixel.
        player.stage().removeChildren();
        auto s = make<flash::display::Shape>(disc());
        // (400, 240) is the centre of the 800 x 480 snapshot taken below.
        s->setX(400);
        s->setY(240);
        s->setFilters(filters);
        player.stage().addChild(s);
        return renderer.snapshot(800, 480);
    }

    // Reads b at a's size; every call here passes two images from `drawn`, both 800 x 480.
    static int differing(const render::Image& a, const render::Image& b) {
        int n = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) n += a.pixel(x, y) == b.pixel(x, y) ? 0 : 1;
        return n;
    }
    // This measures how far a drawing spreads: any pixel other than the background counts, however
    // faint.
    static int shown(const render::Image& img) {
        const render::Rgba bg = render::Rgba::fromRgb(kBackground);
        return count(img, 0, 0, img.width(), img.height(), [&](render::Rgba p) { return p != bg; });
    }

    // Members are built in declaration order, so scope and renderer are made from a player that is
    // already constructed.
    runtime::Player player;
    runtime::Player::Scope scope{player};
    render::Renderer renderer{player};
};

// `given` holds a setting outside the range, and `limit` holds the nearest setting inside it.
struct Case {
    std::string what;
    Ref<BitmapFilter> given, limit;  // drawn alike
};

TEST_F(FilterRange, SettingsFromCodeDrawAsTheirNearestLimit) {
    // The widest blur, beside the disc plain: spread far, yet there.
    const render::Image widest = drawn({make<BlurFilter>(255, 255, 1)}), plain = drawn({});
    // A blur of 255 must visibly spread the disc and change its centre; otherwise every case
    // clamped to 255 could match by drawing no blur at all.
    EXPECT_GT(shown(widest), 4 * shown(plain));
    EXPECT_NE(widest.pixel(400, 240), plain.pixel(400, 240));

    const std::vector<Case> cases = {
        {"blur 1e10", make<BlurFilter>(1e10, 1e10, 1), make<BlurFilter>(255, 255, 1)},
        {"blur 1e4", make<BlurFilter>(1e4, 1e4, 1), make<BlurFilter>(255, 255, 1)},
        {"blur infinite", make<BlurFilter>(kInf, 1e10, 1), make<BlurFilter>(255, 255, 1)},
        {"blur -5", make<BlurFilter>(-5, -5, 1), make<BlurFilter>(0, 0, 1)},
        {"blur NaN", make<BlurFilter>(kNaN, kNaN, 1), make<BlurFilter>(0, 0, 1)},
        {"quality 99", make<BlurFilter>(4, 4, 99), make<BlurFilter>(4, 4, 15)},
        {"quality -3", make<BlurFilter>(4, 4, -3), make<BlurFilter>(4, 4, 0)},
        {"glow blur 1e10", make<GlowFilter>(0xFF0000, 1, 1e10, 1e10), make<GlowFilter>(0xFF0000, 1, 255, 255)},
        {"glow strength 1e10", make<GlowFilter>(0xFF0000, 1, 8, 8, 1e10), make<GlowFilter>(0xFF0000, 1, 8, 8, 255)},
        {"glow strength -5", make<GlowFilter>(0xFF0000, 1, 8, 8, -5), make<GlowFilter>(0xFF0000, 1, 8, 8, 0)},
        {"glow strength NaN", make<GlowFilter>(0xFF0000, 1, 8, 8, kNaN), make<GlowFilter>(0xFF0000, 1, 8, 8, 0)},
        {"glow alpha 7", make<GlowFilter>(0xFF0000, 7, 8, 8), make<GlowFilter>(0xFF0000, 1, 8, 8)},
        {"glow alpha NaN", make<GlowFilter>(0xFF0000, kNaN, 8, 8), make<GlowFilter>(0xFF0000, 0, 8, 8)},
        {"shadow distance 1e10", make<DropShadowFilter>(1e10, 90), make<DropShadowFilter>(32768, 90)},
        {"inner shadow distance 1e10", make<DropShadowFilter>(1e10, 90, 0, 1, 4, 4, 1, 1, true),
         make<DropShadowFilter>(32768, 90, 0, 1, 4, 4, 1, 1, true)},
        {"inner shadow distance -1e10", make<DropShadowFilter>(-1e10, 90, 0, 1, 4, 4, 1, 1, true),
         make<DropShadowFilter>(-32768, 90, 0, 1, 4, 4, 1, 1, true)},
        {"shadow distance NaN", make<DropShadowFilter>(kNaN, 90), make<DropShadowFilter>(0, 90)},
        {"shadow angle NaN", make<DropShadowFilter>(8, kNaN), make<DropShadowFilter>(8, 0)},
        {"shadow angle infinite", make<DropShadowFilter>(8, kInf), make<DropShadowFilter>(8, 0)},
        {"bevel blur 1e10", make<BevelFilter>(4, 45, 0xFFFFFF, 1, 0, 1, 1e10, 1e10),
         make<BevelFilter>(4, 45, 0xFFFFFF, 1, 0, 1, 255, 255)},
        {"bevel strength 1e10", make<BevelFilter>(4, 45, 0xFFFFFF, 1, 0, 1, 8, 8, 1e10),
         make<BevelFilter>(4, 45, 0xFFFFFF, 1, 0, 1, 8, 8, 255)},
        {"inner bevel distance 1e10", make<BevelFilter>(1e10, 45, 0xFFFFFF, 1, 0, 1, 8, 8),
         make<BevelFilter>(32768, 45, 0xFFFFFF, 1, 0, 1, 8, 8)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const render::Image given = drawn({c.given}), limit = drawn({c.limit});
        // Exact equality is required, so a limit off by even one level fails.
        EXPECT_EQ(differing(given, limit), 0);
        // This rules out both filters matching because each one hides the disc.
        EXPECT_GT(shown(given), 0);
    }
}

// The format's records hold more than the platform's ranges: 16.16 blurs up to 32767, five bits of passes,
// signed 8.8 strengths.
TEST_F(FilterRange, SettingsFromALibraryDrawAsTheirNearestLimit) {
    // 1e4 fits a 16.16 blur, whose top is 32767, but is above 255, so it is expected to draw as
    // 255.
    swf::BlurFilter wide{swf::Fixed16::from_double(1e4), swf::Fixed16::from_double(1e4), 1};
    // 31 passes fit in five bits; the expected quality is 15.
    swf::BlurFilter passes{swf::Fixed16::from_double(4), swf::Fixed16::from_double(4), 31};
    swf::GlowFilter glow;
    glow.color = {0xFF, 0, 0, 255};
    // A negative blur and the signed 8.8 minimum strength of -128 are expected to draw as blur 0
    // and strength 0.
    glow.blur_x = glow.blur_y = swf::Fixed16::from_double(-5);
    glow.strength = swf::Fixed8::from_double(-128);
    glow.passes = 1;
    swf::GlowFilter strong = glow;
    strong.blur_x = strong.blur_y = swf::Fixed16::from_double(8);
    // 127 is the 8.8 maximum and lies within the platform's strength range, so it is expected
    // unchanged.
    strong.strength = swf::Fixed8::from_double(127);
    // Character 1 is a 1 x 1 rect that every placement uses; only its filter list matters here.
    std::vector<swf::Tag> tags = {libtest::rect(1, 0, 0, 1, 1)};
    const std::vector<swf::Filter> records = {wide, passes, glow, strong};
    for (std::size_t i = 0; i < records.size(); ++i) {
        // Each record goes at its own depth, i + 1, under the name "f" + i, which `read` looks up.
        swf::PlaceObject p = libtest::place(static_cast<int>(i + 1), 1, 0, 0, "f" + std::to_string(i));
        // Filter lists are carried only by PlaceObject3 records, hence version 3.
        p.version = 3;
        p.filters = std::vector<swf::Filter>{records[i]};
        tags.push_back(p);
    }
    tags.push_back(swf::ShowFrame{});
    auto lib = runtime::SwfLibrary::loadFromBytes(libtest::file(std::move(tags)), "filters.swf");
    auto root = make<flash::display::MovieClip>(lib->timeline(0), lib, "Main");
    // `read` returns the filters the runtime built from record i, not the swf record itself.
    auto read = [&](int i) { return root->getChildByName("f" + std::to_string(i))->filters(); };

    const std::vector<std::pair<std::vector<Ref<BitmapFilter>>, Ref<BitmapFilter>>> cases = {
        {read(0), make<BlurFilter>(255, 255, 1)},
        {read(1), make<BlurFilter>(4, 4, 15)},
        {read(2), make<GlowFilter>(0xFF0000, 1, 0, 0, 0)},
        {read(3), make<GlowFilter>(0xFF0000, 1, 8, 8, 127)},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE("record " + std::to_string(i));
        // Exactly one filter must come back per record; otherwise the comparison below would not
        // test that record.
        ASSERT_EQ(cases[i].first.size(), 1u);
        // The filters read are drawn on the disc, not on the 1 x 1 rect, and must match the
        // expected limit exactly.
        EXPECT_EQ(differing(drawn(cases[i].first), drawn({cases[i].second})), 0);
    }
}

}  // namespace
