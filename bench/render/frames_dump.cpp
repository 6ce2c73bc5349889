// Plays the built library headless with a fixed seed and scripted keys (fire, sweeps, bombs, a ship lost on purpose
// until the game is over, the play button pressed again), draws every frame as the desktop host does at a given size,
// and writes every Nth drawn frame as a PNG. Two builds' dumps of the same run compare their pictures frame by frame.
//
//   render_frames_dump --out DIR [--size WxH] [--every N] [--frames K] [--seed S] [--library FILE]
//
// Writes DIR/frame-00000.png and on (the frame's number among those drawn); ends after K pictures.
#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "busy_keys.hpp"
#include "flash/display/display_object_container.hpp"
#include "game/register.hpp"
#include "game/symbols.hpp"
#include "host/session.hpp"
#include "render/renderer.hpp"
#include "render/text.hpp"

namespace {

struct Args {
    std::string out;
    std::string library = QUARNYX_LIBRARY;
    int width = 800, height = 480;
    long every = 24;
    long frames = 100;
    std::uint64_t seed = 5;
};

long number(const std::string& text, const char* what) {
    std::size_t used = 0;
    long v = -1;
    try {
        v = std::stol(text, &used);
    } catch (const std::exception&) {
    }
    if (used != text.size() || v < 0) throw std::invalid_argument(std::string("bad ") + what + ": " + text);
    return v;
}

Args parse(int argc, char** argv) {
    Args a;
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        if (i + 1 >= argc) throw std::invalid_argument(flag + " needs a value");
        const std::string value = argv[++i];
        if (flag == "--out") {
            a.out = value;
        } else if (flag == "--library") {
            a.library = value;
        } else if (flag == "--size") {
            const auto x = value.find('x');
            if (x == std::string::npos) throw std::invalid_argument("bad size: " + value);
            a.width = static_cast<int>(number(value.substr(0, x), "width"));
            a.height = static_cast<int>(number(value.substr(x + 1), "height"));
            if (a.width < 1 || a.height < 1 || a.width > 8192 || a.height > 8192)
                throw std::invalid_argument("bad size: " + value);
        } else if (flag == "--every") {
            a.every = std::max(1L, number(value, "every"));
        } else if (flag == "--frames") {
            a.frames = number(value, "frames");
        } else if (flag == "--seed") {
            a.seed = static_cast<std::uint64_t>(number(value, "seed"));
        } else {
            throw std::invalid_argument("unknown option " + flag);
        }
    }
    if (a.out.empty()) throw std::invalid_argument("--out DIR is needed");
    return a;
}

int dump(const Args& a) {
    namespace fs = std::filesystem;
    fs::create_directories(a.out);
    // A store of its own, empty at the start: the high score shown is this run's.
    const fs::path store = fs::path(a.out) / "store";
    fs::remove_all(store);

    host::Game game{game::registerClasses, game::libraryRequirements()};
    host::Options o;
    o.library = a.library;
    o.storeDir = store.string();
    o.seed = a.seed;
    o.headless = true;
    o.mute = true;
    const double frameMs = 1000.0 / 24;
    // Room for every frame asked for, twice over; the run ends at the last picture.
    const double runMs = 10000 + 2.0 * static_cast<double>(a.every * a.frames) * frameMs;
    o.runMs = runMs;
    host::Session session(o, game, true);
    runtime::Player& p = session.player();
    render::Renderer renderer(p);
    p.setTextMeasurer(render::makeTextMeasurer());
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, a.width, a.height);
    long drawn = 0, written = 0;
    bool failed = false;
    p.setDrawHook([&] {
        renderer.drawToSurface(surface);
        if (drawn++ % a.every || written >= a.frames) return;
        char name[32];
        std::snprintf(name, sizeof name, "frame-%05ld.png", drawn - 1);
        const auto path = fs::path(a.out) / name;
        if (cairo_surface_write_to_png(surface, path.c_str()) != CAIRO_STATUS_SUCCESS) failed = true;
        ++written;
    });
    session.start();
    p.post(runtime::InputEvent::down(6100, 574, 396));
    p.post(runtime::InputEvent::up(6150, 574, 396));
    // The play button on the document clip is on the stage only when a game has ended.
    auto playButton = [&]() -> const flash::display::DisplayObject* {
        auto* doc = dynamic_cast<const flash::display::DisplayObjectContainer*>(p.document().get());
        if (!doc) return nullptr;
        for (const auto& k : doc->children())
            if (dynamic_cast<const game::PlayButton*>(k.get()) && k->visible()) {
                const auto box = k->stageBounds();
                if (box && box->x >= 0 && box->y >= 0 && box->right() <= 800 && box->bottom() <= 480) return k.get();
            }
        return nullptr;
    };
    // Each game: the busy player for kBusyFrames (fire, sweeps, a bomb), then a reckless one that steps up into the
    // enemies' way without firing until the game is lost; then the play button again.
    constexpr long kBusyFrames = 900;
    int games = 1;
    long inGame = 0;
    for (long frame = 0; written < a.frames && !failed && p.now() < runMs; ++frame, ++inGame) {
        const double t = p.now() + 1;
        if (inGame < kBusyFrames) {
            bench::postBusyKeys(p, inGame, t);
        } else if (inGame % 240 < 96 && inGame % 12 == 0) {
            p.post(runtime::InputEvent::keyDown(t, flash::ui::Keyboard::UP));
            p.post(runtime::InputEvent::keyUp(t, flash::ui::Keyboard::UP));
        }
        if (frame % 24 == 0)
            if (const auto* b = playButton()) {
                const double x = b->x() + 40, y = b->y() + 40;
                p.post(runtime::InputEvent::down(t, x, y));
                p.post(runtime::InputEvent::up(t + 20, x, y));
                ++games;
                inGame = 0;
                std::printf("game %d from frame %ld\n", games, frame);
            }
        p.advanceTo(p.now() + frameMs);
    }
    cairo_surface_destroy(surface);
    fs::remove_all(store);
    std::printf("%ld frames drawn, %ld written to %s, %d games\n", drawn, written, a.out.c_str(), games);
    if (failed) std::fprintf(stderr, "render_frames_dump: a picture could not be written into %s\n", a.out.c_str());
    return failed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return dump(parse(argc, argv));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "render_frames_dump: %s\n", e.what());
        return 2;
    }
}
