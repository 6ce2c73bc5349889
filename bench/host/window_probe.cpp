// Preloaded into the desktop program by window_bench.py: notes, without changing the program,
// when the window was made, when its first frame was presented, the longest gap between two
// event-queue visits of the main thread from then on (over the first 10 s after the window was
// made), and the CPU time spent in a stretch of play.
// Results go to $QUARNYX_PROBE_OUT at exit, one "key value" line each.
#include <SDL.h>
#include <dlfcn.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

struct Probe {
    double windowAt = -1, firstPresentAt = -1;
    double lastPump = -1, longestGap = 0, longestGapAt = 0;
    double playFromMs = -1, playToMs = -1;  // after the window was made
    double playStart = -1, playStartCpu = 0, playEnd = -1, playEndCpu = 0;
    double stallWindowMs = 10000;

    Probe() {
        if (const char* v = std::getenv("QUARNYX_PROBE_PLAY_FROM_MS")) playFromMs = std::atof(v);
        if (const char* v = std::getenv("QUARNYX_PROBE_PLAY_TO_MS")) playToMs = std::atof(v);
    }
    ~Probe() {
        const char* path = std::getenv("QUARNYX_PROBE_OUT");
        if (!path) return;
        if (std::FILE* f = std::fopen(path, "w")) {
            std::fprintf(f, "window_ns %.0f\nfirst_present_ns %.0f\nlongest_gap_ms %.3f\nlongest_gap_at_ms %.1f\n",
                         windowAt * 1e6, firstPresentAt * 1e6, longestGap, longestGapAt);
            if (playEnd > playStart && playStart >= 0)
                std::fprintf(f, "play_cpu_per_s %.4f\n", (playEndCpu - playStartCpu) / (playEnd - playStart));
            std::fclose(f);
        }
    }
};

Probe probe;

double nowMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double cpuMs() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec)) * 1e3 +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

template <class F>
F next(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

void presented() {
    if (probe.firstPresentAt < 0) probe.firstPresentAt = nowMs();
}

void pumped() {
    const double t = nowMs();
    // From the first frame on, the window should answer.
    if (probe.firstPresentAt >= 0 && t - probe.windowAt <= probe.stallWindowMs) {
        const double from = std::max(probe.lastPump, probe.firstPresentAt);
        if (t - from > probe.longestGap) {
            probe.longestGap = t - from;
            probe.longestGapAt = from - probe.windowAt;
        }
    }
    probe.lastPump = t;
    if (probe.windowAt < 0 || probe.playFromMs < 0) return;
    const double since = t - probe.windowAt;
    if (probe.playStart < 0 && since >= probe.playFromMs) {
        probe.playStart = t;
        probe.playStartCpu = cpuMs();
    }
    if (probe.playStart >= 0 && (probe.playToMs < 0 || since <= probe.playToMs)) {
        probe.playEnd = t;
        probe.playEndCpu = cpuMs();
    }
}

}  // namespace

extern "C" {

SDL_Window* SDL_CreateWindow(const char* title, int x, int y, int w, int h, Uint32 flags) {
    static auto real = next<SDL_Window* (*)(const char*, int, int, int, int, Uint32)>("SDL_CreateWindow");
    SDL_Window* win = real(title, x, y, w, h, flags);
    if (probe.windowAt < 0) probe.windowAt = nowMs();
    return win;
}

void SDL_RenderPresent(SDL_Renderer* r) {
    static auto real = next<void (*)(SDL_Renderer*)>("SDL_RenderPresent");
    real(r);
    presented();
}

int SDL_UpdateWindowSurface(SDL_Window* w) {
    static auto real = next<int (*)(SDL_Window*)>("SDL_UpdateWindowSurface");
    const int rc = real(w);
    presented();
    return rc;
}

int SDL_UpdateWindowSurfaceRects(SDL_Window* w, const SDL_Rect* rects, int n) {
    static auto real = next<int (*)(SDL_Window*, const SDL_Rect*, int)>("SDL_UpdateWindowSurfaceRects");
    const int rc = real(w, rects, n);
    presented();
    return rc;
}

int SDL_PollEvent(SDL_Event* e) {
    static auto real = next<int (*)(SDL_Event*)>("SDL_PollEvent");
    pumped();
    return real(e);
}

int SDL_WaitEventTimeout(SDL_Event* e, int timeout) {
    static auto real = next<int (*)(SDL_Event*, int)>("SDL_WaitEventTimeout");
    pumped();
    const int rc = real(e, timeout);
    pumped();
    return rc;
}

}  // extern "C"
