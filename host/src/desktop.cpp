#include <SDL.h>
#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "audio/device_sink.hpp"
#include "audio/mixer_output.hpp"
#include "flash/ui/keyboard.hpp"
#include "host/hosts.hpp"
#include "host/input_script.hpp"
#include "host/screenshots.hpp"
#include "host/session.hpp"
#include "render/renderer.hpp"
#include "runtime/swf_library.hpp"
#include "render/text.hpp"

namespace host {
namespace {

// The platform's key code for an SDL key, 0 for keys the game never sees.
std::uint32_t keyCode(SDL_Keycode k) {
    using flash::ui::Keyboard;
    switch (k) {
        case SDLK_LEFT: return Keyboard::LEFT;
        case SDLK_UP: return Keyboard::UP;
        case SDLK_RIGHT: return Keyboard::RIGHT;
        case SDLK_DOWN: return Keyboard::DOWN;
        case SDLK_SPACE: return Keyboard::SPACE;
        case SDLK_RETURN: return Keyboard::ENTER;
        case SDLK_ESCAPE:
        case SDLK_AC_BACK: return Keyboard::BACK;
        default: break;
    }
    // Letters and digits: the platform's codes are their upper-case ASCII codes.
    if (k >= SDLK_a && k <= SDLK_z) return Keyboard::A + static_cast<std::uint32_t>(k - SDLK_a);
    if (k >= SDLK_0 && k <= SDLK_9) return Keyboard::NUMBER_0 + static_cast<std::uint32_t>(k - SDLK_0);
    return 0;
}

struct SdlWindow {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    cairo_surface_t* surface = nullptr;
    int width = 0, height = 0;

    ~SdlWindow() {
        if (surface) cairo_surface_destroy(surface);
        if (texture) SDL_DestroyTexture(texture);
        if (renderer) SDL_DestroyRenderer(renderer);
        if (window) SDL_DestroyWindow(window);
    }

    // A drawing surface of the window's own pixels, remade when the window's size changes.
    bool fit() {
        int w = 0, h = 0;
        SDL_GetRendererOutputSize(renderer, &w, &h);
        if (w <= 0 || h <= 0) return false;
        if (w == width && h == height && texture) return true;
        if (surface) cairo_surface_destroy(surface);
        if (texture) SDL_DestroyTexture(texture);
        width = w;
        height = h;
        surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
        texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
        return texture != nullptr;
    }

    void present(render::Renderer& r) {
        if (!fit()) return;
        cairo_t* cr = cairo_create(surface);
        r.draw(cr, width, height);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        SDL_UpdateTexture(texture, nullptr, cairo_image_surface_get_data(surface), cairo_image_surface_get_stride(surface));
        SDL_RenderClear(renderer);
        SDL_RenderCopy(renderer, texture, nullptr, nullptr);
        SDL_RenderPresent(renderer);
    }
};

}  // namespace

int runDesktop(const Options& options, const Game& game, const std::vector<runtime::InputEvent>& script) {
    Session session(options, game, false);
    runtime::Player& player = session.player();

    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::cerr << "quarnyx: no display for the window (" << SDL_GetError()
                  << "); use --headless to run without one\n";
        return kExitNoDisplay;
    }
    struct SdlQuit {
        ~SdlQuit() { SDL_Quit(); }
    } sdlQuit;
    // Without a window system SDL falls back on drivers that show nothing: that is no display,
    // unless such a driver was asked for by name.
    const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    if (!std::getenv("SDL_VIDEODRIVER") && (driver == "offscreen" || driver == "dummy")) {
        std::cerr << "quarnyx: no display for the window; use --headless to run without one\n";
        return kExitNoDisplay;
    }
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");

    const int stageW = player.stage().stageWidth(), stageH = player.stage().stageHeight();
    int winW = options.window ? options.window->first : stageW;
    int winH = options.window ? options.window->second : stageH;
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    SdlWindow win;
    win.window = SDL_CreateWindow("Quarnyx", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, winW, winH, flags);
    if (win.window) win.renderer = SDL_CreateRenderer(win.window, -1, SDL_RENDERER_PRESENTVSYNC);
    if (win.window && !win.renderer) win.renderer = SDL_CreateRenderer(win.window, -1, SDL_RENDERER_SOFTWARE);
    if (!win.window || !win.renderer) {
        std::cerr << "quarnyx: cannot open a window (" << SDL_GetError() << "); use --headless to run without one\n";
        return kExitNoDisplay;
    }

    audio::DeviceSink::Options sinkOptions;
    sinkOptions.mute = options.mute;
    audio::DeviceSink sink(sinkOptions);
    auto output = std::make_shared<audio::MixerOutput>(sink);
    player.setAudioOutput(output);
    if (!options.mute && !sink.deviceOpen() && !sink.why().empty())
        std::cerr << "quarnyx: playing without sound: " << sink.why() << '\n';

    render::Renderer renderer(player);
    // Text fields that size themselves measure with the fonts they are drawn in.
    player.setTextMeasurer(render::makeTextMeasurer());
    bool dirty = true, quit = false;
    int exitCode = kExitOk;
    Screenshots shots(player, renderer, options.screenshots);
    player.setDrawHook([&] {
        dirty = true;
        shots.frameDrawn();
    });
    player.setRedrawHook([&] { dirty = true; });
    player.setExitHook([&](int code) {
        exitCode = code;
        quit = true;
    });

    // Stage coordinates of a point in the window (the stage fills the window exactly).
    auto toStage = [&](double wx, double wy) {
        int w = 1, h = 1;
        SDL_GetWindowSize(win.window, &w, &h);
        return std::pair<double, double>{wx * stageW / std::max(w, 1), wy * stageH / std::max(h, 1)};
    };
    std::map<SDL_FingerID, int> fingers;
    bool mouseDown = false;
    auto freeTouchId = [&] {
        // The first finger down, with nothing else pressed, is the primary touch (it is also the mouse).
        bool zeroUsed = mouseDown;
        for (auto& [f, id] : fingers) zeroUsed |= id == 0;
        if (!zeroUsed) return 0;
        for (int id = 1;; ++id) {
            bool used = false;
            for (auto& [f, other] : fingers) used |= other == id;
            if (!used) return id;
        }
    };

    using Clock = std::chrono::steady_clock;
    const auto t0 = Clock::now();
    auto elapsed = [&] { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); };

    session.start();
    schedule(player, script);
    shots.frameDrawn();
    win.present(renderer);
    // Decode every sound while the splash is up, so that the first shot or the soundtrack's start
    // does not stall the game later.
    for (const auto& [id, name] : session.library()->symbolClasses())
        if (auto sound = session.library()->sound(id)) output->prepare(name, *sound);

    while (!quit) {
        SDL_Event ev;
        while (!quit && SDL_PollEvent(&ev)) {
            double now = std::max(elapsed(), player.now());
            switch (ev.type) {
                case SDL_QUIT:
                    player.post(runtime::InputEvent::exiting(now));
                    player.advanceTo(now);
                    quit = true;
                    break;
                case SDL_WINDOWEVENT:
                    switch (ev.window.event) {
                        case SDL_WINDOWEVENT_MINIMIZED: player.post(runtime::InputEvent::deactivate(now)); break;
                        case SDL_WINDOWEVENT_RESTORED:
                        case SDL_WINDOWEVENT_SHOWN:
                        case SDL_WINDOWEVENT_FOCUS_GAINED: player.post(runtime::InputEvent::activate(now)); break;
                        case SDL_WINDOWEVENT_SIZE_CHANGED:
                        case SDL_WINDOWEVENT_EXPOSED: dirty = true; break;
                        default: break;
                    }
                    break;
                case SDL_MOUSEBUTTONDOWN:
                    if (ev.button.which != SDL_TOUCH_MOUSEID && ev.button.button == SDL_BUTTON_LEFT && !mouseDown) {
                        mouseDown = true;
                        auto [x, y] = toStage(ev.button.x, ev.button.y);
                        player.post(runtime::InputEvent::down(now, x, y, 0));
                    }
                    break;
                case SDL_MOUSEMOTION:
                    if (ev.motion.which != SDL_TOUCH_MOUSEID && mouseDown) {
                        auto [x, y] = toStage(ev.motion.x, ev.motion.y);
                        player.post(runtime::InputEvent::move(now, x, y, 0));
                    }
                    break;
                case SDL_MOUSEBUTTONUP:
                    if (ev.button.which != SDL_TOUCH_MOUSEID && ev.button.button == SDL_BUTTON_LEFT && mouseDown) {
                        mouseDown = false;
                        auto [x, y] = toStage(ev.button.x, ev.button.y);
                        player.post(runtime::InputEvent::up(now, x, y, 0));
                    }
                    break;
                case SDL_FINGERDOWN: {
                    int id = freeTouchId();
                    fingers[ev.tfinger.fingerId] = id;
                    player.post(runtime::InputEvent::down(now, ev.tfinger.x * stageW, ev.tfinger.y * stageH, id));
                    break;
                }
                case SDL_FINGERMOTION:
                    if (auto it = fingers.find(ev.tfinger.fingerId); it != fingers.end())
                        player.post(runtime::InputEvent::move(now, ev.tfinger.x * stageW, ev.tfinger.y * stageH, it->second));
                    break;
                case SDL_FINGERUP:
                    if (auto it = fingers.find(ev.tfinger.fingerId); it != fingers.end()) {
                        player.post(runtime::InputEvent::up(now, ev.tfinger.x * stageW, ev.tfinger.y * stageH, it->second));
                        fingers.erase(it);
                    }
                    break;
                case SDL_KEYDOWN:
                    if (auto code = keyCode(ev.key.keysym.sym)) player.post(runtime::InputEvent::keyDown(now, code));
                    break;
                case SDL_KEYUP:
                    if (auto code = keyCode(ev.key.keysym.sym)) player.post(runtime::InputEvent::keyUp(now, code));
                    break;
                default: break;
            }
        }
        if (quit) break;

        // Item by item, so that an exit request ends the program once the event that asked is handled.
        double now = elapsed();
        if (options.runMs) now = std::min(now, *options.runMs);
        while (!quit && player.nextDueTime() <= now) player.advanceTo(player.nextDueTime());
        if (quit) break;
        if (options.runMs && now >= *options.runMs) break;
        if (dirty && !quit) {
            dirty = false;
            win.present(renderer);
        }
        double wait = player.nextDueTime() - elapsed();
        if (options.runMs) wait = std::min(wait, *options.runMs - elapsed());
        if (wait > 0) SDL_WaitEventTimeout(nullptr, static_cast<int>(std::clamp(wait, 1.0, 10.0)));
    }
    shots.finish();
    return shots.failures() + session.outputFailures() ? kExitFailure : exitCode;
}

}  // namespace host
