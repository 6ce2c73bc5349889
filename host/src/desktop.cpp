#include <SDL.h>
#include <cairo.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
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

// Without a GPU's render node, any "accelerated" renderer is a software rasteriser; finding that
// out by starting one costs more than half a second before the first frame.
bool hasRenderNode() {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec))
        if (entry.path().filename().string().rfind("renderD", 0) == 0) return true;
    return false;
}

// Software rasterisers behind an "accelerated" renderer: presenting through them only adds copies.
bool softwareRenderer(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) != 0) return true;
    const std::string name = info.name ? info.name : "";
    if ((info.flags & SDL_RENDERER_SOFTWARE) || name == "software") return true;
    if (name.rfind("opengl", 0) != 0) return false;
    // The OpenGL renderers leave their context current: ask it who draws.
    using GetString = const unsigned char* (*)(unsigned int);
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* who = getString ? getString(0x1F01 /* GL_RENDERER */) : nullptr;
    if (!who) return false;
    std::string gl(reinterpret_cast<const char*>(who));
    std::transform(gl.begin(), gl.end(), gl.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const char* soft : {"llvmpipe", "softpipe", "software rasterizer", "swrast", "swr"})
        if (gl.find(soft) != std::string::npos) return true;
    return false;
}

// Shows frames in the window at its own resolution. With a GPU behind SDL's accelerated renderer,
// frames go up as a streaming texture; without one, cairo draws straight into the window's own
// surface (or, when its pixel layout differs, into an image copied there).
class Presenter {
public:
    Presenter() = default;
    Presenter(const Presenter&) = delete;
    Presenter& operator=(const Presenter&) = delete;
    ~Presenter() {
        if (image_) cairo_surface_destroy(image_);
        if (texture_) SDL_DestroyTexture(texture_);
        if (renderer_) SDL_DestroyRenderer(renderer_);
    }

    bool open(SDL_Window* window) {
        window_ = window;
        if (hasRenderNode())
            renderer_ = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
        if (renderer_ && softwareRenderer(renderer_)) {
            SDL_DestroyRenderer(renderer_);
            renderer_ = nullptr;
        }
        if (renderer_) return true;
        // Without this SDL would put an accelerated renderer of its own behind the window surface.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        return SDL_GetWindowSurface(window) != nullptr;
    }

    void present(render::Renderer& r) {
        if (renderer_) presentTexture(r);
        else presentSurface(r);
    }

private:
    // A cairo image of w x h, kept while the size holds; over `pixels` when given.
    void fitImage(int w, int h, unsigned char* pixels = nullptr, int pitch = 0) {
        if (image_ && w == width_ && h == height_ && (!pixels || cairo_image_surface_get_data(image_) == pixels))
            return;
        if (image_) cairo_surface_destroy(image_);
        width_ = w;
        height_ = h;
        image_ = pixels ? cairo_image_surface_create_for_data(pixels, CAIRO_FORMAT_RGB24, w, h, pitch)
                        : cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    }

    void draw(render::Renderer& r) {
        cairo_t* cr = cairo_create(image_);
        r.draw(cr, width_, height_);
        cairo_destroy(cr);
        cairo_surface_flush(image_);
    }

    void presentTexture(render::Renderer& r) {
        int w = 0, h = 0;
        SDL_GetRendererOutputSize(renderer_, &w, &h);
        if (w <= 0 || h <= 0) return;
        if (!texture_ || w != width_ || h != height_) {
            if (texture_) SDL_DestroyTexture(texture_);
            texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
            if (!texture_) return;
        }
        fitImage(w, h);
        draw(r);
        SDL_UpdateTexture(texture_, nullptr, cairo_image_surface_get_data(image_), cairo_image_surface_get_stride(image_));
        SDL_RenderClear(renderer_);
        SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
        SDL_RenderPresent(renderer_);
    }

    void presentSurface(render::Renderer& r) {
        // Valid until the window's size changes; SDL then makes a new one here.
        SDL_Surface* target = SDL_GetWindowSurface(window_);
        if (!target || target->w <= 0 || target->h <= 0) return;
        const bool direct = target->format->format == SDL_PIXELFORMAT_XRGB8888 ||
                            target->format->format == SDL_PIXELFORMAT_ARGB8888;
        if (direct) {
            if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) return;
            fitImage(target->w, target->h, static_cast<unsigned char*>(target->pixels), target->pitch);
            draw(r);
            if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
        } else {
            fitImage(target->w, target->h);
            draw(r);
            SDL_ConvertPixels(width_, height_, SDL_PIXELFORMAT_XRGB8888, cairo_image_surface_get_data(image_),
                              cairo_image_surface_get_stride(image_), target->format->format, target->pixels,
                              target->pitch);
        }
        SDL_UpdateWindowSurface(window_);
    }

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    cairo_surface_t* image_ = nullptr;
    int width_ = 0, height_ = 0;
};

// Short sounds are decoded on a thread of their own while the game starts, so that the first
// shot finds its sound ready; the soundtrack streams and needs nothing ahead.
class SoundWarmer {
public:
    SoundWarmer(audio::MixerOutput& output, const runtime::SwfLibrary& library)
        : thread_([&output, &library, this] {
              for (const auto& [id, name] : library.symbolClasses()) {
                  if (stop_.load(std::memory_order_relaxed)) return;
                  if (auto sound = library.sound(id)) output.prepare(name, *sound);
              }
          }) {}
    SoundWarmer(const SoundWarmer&) = delete;
    SoundWarmer& operator=(const SoundWarmer&) = delete;
    ~SoundWarmer() {
        stop_.store(true, std::memory_order_relaxed);
        thread_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace

int runDesktop(const Options& options, const Game& game, const std::vector<runtime::InputEvent>& script) {
    // The library loads while the window system starts.
    auto loading = std::async(std::launch::async, [&options] { return runtime::SwfLibrary::load(libraryPath(options)); });
    const bool video = SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
    const std::string videoError = video ? "" : SDL_GetError();
    struct SdlQuit {
        ~SdlQuit() { SDL_Quit(); }  // harmless after a failed start
    } sdlQuit;
    // A bad library, or one whose document cannot be made, is reported before a missing
    // display, as the headless host would.
    Session session(options, game, false, loading.get());
    runtime::Player& player = session.player();
    // Text fields that size themselves measure with the fonts they are drawn in.
    player.setTextMeasurer(render::makeTextMeasurer());
    session.start();

    if (!video) {
        std::cerr << "quarnyx: no display for the window (" << videoError << "); use --headless to run without one\n";
        return kExitNoDisplay;
    }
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
    SDL_Window* window = SDL_CreateWindow("Quarnyx", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, winW, winH, flags);
    struct WindowCloser {
        SDL_Window* w;
        ~WindowCloser() {
            if (w) SDL_DestroyWindow(w);
        }
    } windowCloser{window};
    auto presenter = std::make_unique<Presenter>();
    if (!window || !presenter->open(window)) {
        std::cerr << "quarnyx: cannot open a window (" << SDL_GetError() << "); use --headless to run without one\n";
        return kExitNoDisplay;
    }

    render::Renderer renderer(player);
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
        SDL_GetWindowSize(window, &w, &h);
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

    schedule(player, script);
    shots.frameDrawn();
    presenter->present(renderer);

    // Sound is set up once the first frame shows: the splash plays none.
    audio::DeviceSink::Options sinkOptions;
    sinkOptions.mute = options.mute;
    audio::DeviceSink sink(sinkOptions);
    auto output = std::make_shared<audio::MixerOutput>(sink);
    player.setAudioOutput(output);
    if (!options.mute && !sink.deviceOpen() && !sink.why().empty())
        std::cerr << "quarnyx: playing without sound: " << sink.why() << '\n';
    SoundWarmer warmer(*output, *session.library());
    struct Unhook {
        runtime::Player& player;
        ~Unhook() { player.setAudioOutput(nullptr); }  // the sink goes first
    } unhook{player};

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
            presenter->present(renderer);
        }
        double wait = player.nextDueTime() - elapsed();
        if (options.runMs) wait = std::min(wait, *options.runMs - elapsed());
        if (wait > 0) SDL_WaitEventTimeout(nullptr, static_cast<int>(std::clamp(wait, 1.0, 10.0)));
    }
    shots.finish();
    return shots.failures() + session.outputFailures() ? kExitFailure : exitCode;
}

}  // namespace host
