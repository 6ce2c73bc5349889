/*
 * Saves the stage as PNG files at the requested game times. `ScreenshotQueue` keeps the requests
 * sorted by time, with a cursor to the next one. `Screenshots` feeds it each drawn frame together
 * with the next frame's time, and `finish` writes the requests still left. A write that fails is
 * reported and counted in `failures_`.
 */
#include "host/screenshots.hpp"

#include <algorithm>
#include <iostream>

#include "render/renderer.hpp"
#include "runtime/player.hpp"

namespace host {

ScreenshotQueue::ScreenshotQueue(std::vector<Screenshot> shots) : shots_(std::move(shots)) {
    // A stable sort keeps shots with the same time in the order they were given.
    std::stable_sort(shots_.begin(), shots_.end(), [](const Screenshot& a, const Screenshot& b) { return a.ms < b.ms; });
}

// A shot is written after the last frame drawn before its time: with frames at 0 and 33.3 ms, a
// shot at 20 ms is written when frame 0 is drawn, since 20 < 33.3.
void ScreenshotQueue::frameDrawn(double nextFrameMs, const std::function<void(const std::string&)>& write) {
    while (next_ < shots_.size() && shots_[next_].ms < nextFrameMs) write(shots_[next_++].path);
}

void ScreenshotQueue::finish(const std::function<void(const std::string&)>& write) {
    while (next_ < shots_.size()) write(shots_[next_++].path);
}

Screenshots::Screenshots(runtime::Player& player, render::Renderer& renderer, std::vector<Screenshot> shots)
    : player_(player), renderer_(renderer), queue_(std::move(shots)) {}

void Screenshots::frameDrawn() {
    queue_.frameDrawn(player_.nextFrameTime(), [this](const std::string& path) { write(path); });
}

void Screenshots::finish() {
    queue_.finish([this](const std::string& path) { write(path); });
}

void Screenshots::write(const std::string& path) {
    // The PNG is written at the stage's size.
    if (renderer_.writePng(path, player_.stage().stageWidth(), player_.stage().stageHeight())) return;
    std::cerr << "quarnyx: cannot write the screenshot " << path << '\n';
    ++failures_;
}

}  // namespace host
