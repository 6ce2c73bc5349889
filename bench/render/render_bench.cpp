// One frame of a busy game scene: background picture, 76 stars, 30 enemies,
// 40 shots, 3 filtered explosions, four buttons and the HUD labels; once from
// code-made art, once from the built library's own symbols with everything moving.
// Then one object under a filter at the far end of its settings.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include "fixtures.hpp"
#include "fl/controls/label.hpp"
#include "flash/display/movie_clip.hpp"
#include "flash/display/shape.hpp"
#include "flash/display/stage.hpp"
#include "flash/filters/bitmap_filter.hpp"
#include "render/renderer.hpp"
#include "runtime/player.hpp"
#include "runtime/swf_library.hpp"

using namespace render_fixtures;
using flash::make;
using flash::Ref;
using flash::display::Shape;

namespace {

struct Scene {
    runtime::Player player;
    render::Renderer renderer{player};
    std::vector<Ref<Shape>> explosions;
    int frame = 0;

    Scene() {
        player.setLibrary(std::make_shared<BackgroundLibrary>());
        auto& stage = player.stage();
        auto add = [&](std::shared_ptr<const runtime::Character> ch, double x, double y, double sx = 1,
                       double sy = 1) {
            auto s = make<Shape>(std::move(ch));
            s->setX(x);
            s->setY(y);
            s->setScaleX(sx);
            s->setScaleY(sy);
            stage.addChild(s);
            return s;
        };
        // Background: an 800 x 480 picture with some detail in it.
        std::vector<std::uint32_t> px(800 * 480);
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 800; ++x) px[y * 800 + x] = ((x * 7 + y * 3) & 0xFF) << 16 | ((x ^ y) & 0x3F) << 8 | 40;
        auto bg = std::make_shared<runtime::BitmapCharacter>();
        auto rec = std::make_shared<swf::DefineBitsJPEG2>();
        rec->jpeg = encodeJpeg(800, 480, px, 80);
        bg->id = 1;
        bg->width = 800;
        bg->height = 480;
        bg->source = std::shared_ptr<const swf::DefineBitsJPEG2>(rec);
        renderer.addBitmap(bg);
        add(pictureRect(swf::FillType::ClippedBitmap, 1, 800, 480), 0, 0);

        swf::ShapeStyles white;
        white.fills.push_back(solid(0xFFFFFF));
        auto star = shapeCharacter(white, circle(0, 0, 1.5), 2);
        for (int i = 0; i < 76; ++i) add(star, (i * 97) % 800, (i * 53) % 480, 0.5 + (i % 3) * 0.5);

        std::vector<std::uint8_t> alpha(72 * 90);
        for (int y = 0; y < 90; ++y)
            for (int x = 0; x < 72; ++x) alpha[y * 72 + x] = std::abs(x - 36) * 90 < (90 - y) * 36 ? 255 : 0;
        renderer.addBitmap(jpegAlphaBitmap(3, 72, 90, 0xAA3333, alpha));
        auto enemy = pictureRect(swf::FillType::ClippedBitmap, 3, 72, 90, 0.687775);
        for (int i = 0; i < 30; ++i) add(enemy, 30 + (i % 10) * 75, 40 + (i / 10) * 80);

        swf::ShapeStyles shotStyles;
        shotStyles.fills.push_back(solid(0x0000FF));
        shotStyles.fills.push_back(radial(0x00FF00, 0x000000, 6, 0, 15));
        swf::LineStyle hair;
        hair.width = 2;
        hair.color = rgb(0xFFFFFF);
        shotStyles.lines.push_back(hair);
        auto bar = polygon({{-1.5, 2.65}, {1.5, 2.65}, {1.5, 12.6}, {-1.5, 12.6}});
        auto trap = polygon({{-3.65, 12.6}, {3.8, 12.6}, {5.25, 18.35}, {-5.65, 18.35}}, 1);
        std::get<swf::StyleChange>(trap[0]).fill1 = 2;
        bar.insert(bar.end(), trap.begin(), trap.end());
        auto shot = shapeCharacter(shotStyles, bar, 4);
        for (int i = 0; i < 40; ++i) add(shot, 20 + i * 19, 200 + (i % 7) * 30);

        for (int i = 0; i < 3; ++i) {
            auto d = add(disc(), 200 + i * 200, 300, 2, 2);
            d->setFilters({make<flash::filters::BevelFilter>(10, 90, 0xFF9900, 1, 0x666600, 1, 15 + 5 * i,
                                                             15 + 5 * i, 1, 1, "inner", false),
                           make<flash::filters::BlurFilter>(3 * i, 3 * i, 1)});
            explosions.push_back(d);
        }
        for (double x : {77.05, 265.9, 713.9, 508.85}) add(panel(x == 508.85 ? 0x00FF00 : 0x0000FF), x, 441.3);
        for (auto [x, w] : {std::pair{221.2, 150.0}, {706.3, 90.0}, {7.8, 150.0}, {380.4, 230.0}}) {
            auto l = make<fl::controls::Label>();
            l->setSize(w, 50);
            l->move(x, 10);
            l->setStyle("textFormat", flash::Value(make<flash::text::TextFormat>("Helvetica", 20, 0xDDEEDD)));
            l->setText("Score: 12345");
            stage.addChild(l);
        }
    }

    // Explosions change every frame, as they do in the game.
    void step() {
        ++frame;
        for (std::size_t i = 0; i < explosions.size(); ++i)
            explosions[i]->setColorTransform({1, 1, 1, 1 - 0.05 * ((frame + int(i) * 3) % 10)});
        for (auto& e : explosions) e->setScaleX(1.5 + 0.05 * (frame % 10));
    }
};

// Steps a scene and draws it at the benchmark's size, one frame an iteration.
template <class SceneT>
void drawEachFrame(benchmark::State& state, cairo_format_t format) {
    SceneT scene;
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    cairo_surface_t* s = cairo_image_surface_create(format, w, h);
    double most = 0;
    for (auto _ : state) {
        scene.step();
        scene.renderer.drawToSurface(s);
        if constexpr (requires { scene.renderer.lastStats().work; })
            most = std::max(most, scene.renderer.lastStats().work);
    }
    cairo_surface_destroy(s);
    // The busiest frame's drawing work, as a fraction of the frame's budget.
    if constexpr (requires { scene.renderer.lastStats().work; })
        state.counters["workOfBudget"] = most / render::kFrameWorkBudget;
}

void drawFrame(benchmark::State& state) { drawEachFrame<Scene>(state, CAIRO_FORMAT_ARGB32); }
BENCHMARK(drawFrame)->Args({800, 480})->Args({1920, 1152})->Unit(benchmark::kMillisecond);

// The game's busy level from the library: every star, enemy and shot moves each frame, the explosions
// play their 29 visible frames over and over, the HUD's texts change.
struct LibraryScene {
    runtime::Player player;
    render::Renderer renderer{player};
    std::shared_ptr<runtime::SwfLibrary> lib = runtime::SwfLibrary::load(QUARNYX_LIBRARY);
    struct Mover {
        Ref<flash::display::MovieClip> clip;
        double dy;
    };
    std::vector<Mover> movers;
    std::vector<Ref<flash::display::MovieClip>> explosions;
    std::vector<Ref<fl::controls::Label>> labels;
    int frame = 0;

    LibraryScene() {
        player.setLibrary(lib);
        auto& stage = player.stage();
        auto add = [&](const char* name, double x, double y) { return placeClip(player, name, x, y); };
        add("Backgroung_Space_1", 0, 0);
        const char* stars[] = {"StarSmall", "StarNormal", "StarLarge"};
        for (int i = 0; i < 76; ++i) movers.push_back({add(stars[i % 3], (i * 97) % 800, (i * 53) % 480), 1.0 + i % 3});
        for (int i = 0; i < 30; ++i) movers.push_back({add("Enemy", 40 + (i % 10) * 75, 40 + (i / 10) * 80), 1.5});
        for (int i = 0; i < 40; ++i)
            movers.push_back({add(i % 2 ? "Shot" : "Shot2", 20 + i * 19, 200 + (i % 7) * 30), i % 2 ? -8.0 : 6.0});
        // Three sizes, so no two ever show the same picture.
        for (int i = 0; i < 3; ++i) {
            auto e = add("Explosion", 200 + i * 200, 300);
            e->setScaleX(1 + 0.1 * i);
            e->setScaleY(1 + 0.1 * i);
            explosions.push_back(e);
        }
        // The main timeline: buttons and the HUD labels.
        auto main = make<flash::display::MovieClip>(lib->timeline(0), lib);
        stage.addChild(main);
        for (const auto& k : main->children())
            if (auto l = flash::ref_cast<fl::controls::Label>(k)) {
                l->setStyle("textFormat", flash::Value(make<flash::text::TextFormat>("Helvetica", 20, 0xDDEEDD)));
                labels.push_back(l);
            }
    }

    void step() {
        ++frame;
        for (auto& m : movers) {
            double y = m.clip->y() + m.dy;
            if (y > 500) y -= 540;
            if (y < -40) y += 540;
            m.clip->setY(y);
        }
        for (std::size_t i = 0; i < explosions.size(); ++i) {
            explosions[i]->gotoAndStop(1 + (frame + 7 * static_cast<int>(i)) % 29);
            explosions[i]->setX(200 + 200 * static_cast<double>(i) + (frame % 7));
        }
        for (auto& l : labels) l->setText("Score: " + std::to_string(1000 + frame));
    }
};

void busyLibraryFrame(benchmark::State& state) { drawEachFrame<LibraryScene>(state, CAIRO_FORMAT_RGB24); }
BENCHMARK(busyLibraryFrame)->Args({800, 480})->Args({1920, 1152})->Unit(benchmark::kMillisecond);

// One 100 px disc under a filter at the edge of its settings, moving by a fraction of a pixel each frame so that no layer is
// kept: a drop shadow cast 5200 px, a glow at the top of every range, an inner shadow at the farthest distance. Each
// is held to the filter budget; the figure is its cost a drawn frame.
struct FarFilterScene {
    runtime::Player player;
    render::Renderer renderer{player};
    Ref<Shape> shape = make<Shape>(disc());
    int frame = 0;

    explicit FarFilterScene(int which) {
        player.setLibrary(std::make_shared<BackgroundLibrary>());
        shape->setScaleX(100 / 29.5);
        shape->setScaleY(100 / 29.5);
        shape->setY(240);
        using namespace flash::filters;
        Ref<BitmapFilter> f;
        if (which == 0) f = make<DropShadowFilter>(5200, 45, 0, 1, 4, 4);
        if (which == 1) f = make<GlowFilter>(0xFF0000, 1, 255, 255, 255, 15);
        if (which == 2) f = make<DropShadowFilter>(32768, 45, 0, 1, 4, 4, 1, 1, true);
        shape->setFilters({f});
        player.stage().addChild(shape);
    }
    void step() { shape->setX(400 + 0.37 * (++frame % 100)); }
};

void farFilterFrame(benchmark::State& state) {
    FarFilterScene scene(static_cast<int>(state.range(2)));
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    for (auto _ : state) {
        scene.step();
        scene.renderer.drawToSurface(s);
    }
    cairo_surface_destroy(s);
}
// The third argument: 0 the far drop shadow, 1 the widest glow, 2 the far inner shadow.
BENCHMARK(farFilterFrame)
    ->ArgsProduct({{800}, {480}, {0, 1, 2}})
    ->ArgsProduct({{1920}, {1152}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
