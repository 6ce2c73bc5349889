// Feeds SWF files to the library loader, then uses what it accepted the way a game
// would: every bound class constructed and put on the stage, the main timeline
// played as the document, a few frames run and drawn. A file must either be refused
// with a LibraryError or work; platform errors thrown by constructors count as working.
// A library that meets the game's declared needs must also start the game itself
// (or fail to make its document with a platform error, which the program reports),
// show its title and take the press on play, drawn as the program draws it.
//
// Run it with a memory and a time limit near the program's own budgets (CI does), so
// that a file which costs too much to load, make or draw is a finding like a crash.
//
// The seeds (marked by their maker) are played in depth: the game past the press on play and
// drawn there, where the budgets of what it makes and draws are reached. Every other input is
// played lightly, the game's first frames undrawn, so that a minute tries thousands. Either way
// an input is drawn once.
//
// Random byte flips mostly break the SWF framing, so a custom mutator also works on
// parsed movies: it rewrites one tag's fields, ids or bytes, or moves tags around,
// and writes the movie back with correct lengths.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include <cairo.h>

#include "flash/display/movie_clip.hpp"
#include "flash/display/stage.hpp"
#include "game/register.hpp"
#include "render/renderer.hpp"
#include "render/text.hpp"
#include "runtime/player.hpp"
#include "runtime/swf_library.hpp"
#include "seed_mark.hpp"
#include "swf/swf.hpp"
#include "tag_mutator.hpp"

namespace {

// The stage drawn as the program draws it, at its design size.
class Screen {
public:
    explicit Screen(runtime::Player& player)
        : renderer_(player), surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 800, 480)) {
        player.setTextMeasurer(render::makeTextMeasurer());
    }
    ~Screen() { cairo_surface_destroy(surface_); }
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;
    void draw() { renderer_.drawToSurface(surface_); }

private:
    render::Renderer renderer_;
    cairo_surface_t* surface_;
};

void exercise(const std::shared_ptr<runtime::SwfLibrary>& lib, bool draw) {
    runtime::PlayerConfig config;
    config.frameRate = lib->frameRate();
    runtime::Player player(config);
    runtime::Player::Scope scope(player);
    player.setLibrary(lib);
    lib->registerClasses(player.classes());
    auto& stage = player.stage();
    for (const auto& [id, name] : lib->symbolClasses()) {
        if (id == 0) continue;
        try {
            auto object = player.classes().construct(name);
            if (auto shown = flash::ref_cast<flash::display::DisplayObject>(object)) {
                stage.addChild(shown);
                (void)shown->getBounds(&stage);
            }
        } catch (const flash::Error&) {
        }
    }
    auto document = flash::make<flash::display::MovieClip>(lib->timeline(0), lib, "Document");
    stage.addChild(document);
    for (int i = 0; i < 4; ++i) player.runFrame();
    if (draw) Screen(player).draw();
    (void)document->getBounds(&stage);
}

// The real game over the library, from its document class: in depth, past the press on play
// (where the stars and the game's pieces are made) and drawn there; else its first frames only.
void playGame(const std::shared_ptr<runtime::SwfLibrary>& lib, bool inDepth) {
    runtime::PlayerConfig config;
    config.frameRate = 24;
    runtime::Player player(config);
    runtime::Player::Scope scope(player);
    player.setLibrary(lib);
    lib->registerClasses(player.classes());
    game::registerClasses(player.classes());
    Screen screen(player);
    // The program refuses a library whose document cannot be made, with its error.
    try {
        player.startDocument("Quarnyx");
    } catch (const flash::Error&) {
        return;
    }
    if (!inDepth) {
        player.advanceTo(200);
        return;
    }
    player.post(runtime::InputEvent::down(6100, 574, 396));
    player.post(runtime::InputEvent::up(6150, 574, 396));
    player.advanceTo(6300);
    screen.draw();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::shared_ptr<runtime::SwfLibrary> lib;
    try {
        lib = runtime::SwfLibrary::loadFromBytes(std::span<const std::uint8_t>(data, size), "fuzz.swf");
    } catch (const runtime::LibraryError&) {
        return 0;
    }
    bool fits = true;
    try {
        lib->require(game::libraryRequirements());
    } catch (const runtime::LibraryError&) {
        fits = false;
    }
    // One draw an input: at the frame budget a draw takes seconds under the sanitizers. A seed that
    // fits the game is drawn after play; everything else with every class on the stage.
    const bool inDepth = fits && fuzzlib::isMarkedSeed(std::span<const std::uint8_t>(data, size));
    exercise(lib, !inDepth);
    if (fits) playGame(lib, inDepth);
    return 0;
}

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize);

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t maxSize,
                                              unsigned int seed) {
    fuzzlib::Rng rng(seed);
    // Now and then a plain byte mutation, so the framing itself is tried too.
    if (rng.below(8) == 0) return LLVMFuzzerMutate(data, size, maxSize);
    auto out = fuzzlib::mutateMovie(std::span<const std::uint8_t>(data, size), rng, [](std::vector<std::uint8_t>& b) {
        const std::size_t old = b.size();
        b.resize(old * 2 + 16);
        b.resize(LLVMFuzzerMutate(b.data(), old, b.size()));
    });
    if (!out || out->size() > maxSize) return LLVMFuzzerMutate(data, size, maxSize);
    std::memcpy(data, out->data(), out->size());
    return out->size();
}
