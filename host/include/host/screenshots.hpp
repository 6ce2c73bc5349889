// Screenshots taken "as drawn by the last frame at or before" their time.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "host/options.hpp"

namespace runtime {
class Player;
}
namespace render {
class Renderer;
}

namespace host {

class ScreenshotQueue {
public:
    explicit ScreenshotQueue(std::vector<Screenshot> shots);

    // A frame was drawn and the next is due at `nextFrameMs`: writes, through `write`, every shot
    // due before then (the frame just drawn is the last one at or before its time).
    void frameDrawn(double nextFrameMs, const std::function<void(const std::string&)>& write);
    // The run is over: the shots still waiting show the last picture.
    void finish(const std::function<void(const std::string&)>& write);
    bool empty() const { return next_ >= shots_.size(); }

private:
    std::vector<Screenshot> shots_;
    std::size_t next_ = 0;
};

// The screenshots of a run, taken from the frames a player draws, as stage pixels 1:1.
class Screenshots {
public:
    Screenshots(runtime::Player& player, render::Renderer& renderer, std::vector<Screenshot> shots);
    // Call once the document is constructed (it stands for frame 0) and after every frame drawn.
    void frameDrawn();
    // The run is over: the shots still waiting show the last picture.
    void finish();
    // Shots that could not be written (each reported on standard error).
    int failures() const { return failures_; }

private:
    void write(const std::string& path);

    runtime::Player& player_;
    render::Renderer& renderer_;
    ScreenshotQueue queue_;
    int failures_ = 0;
};

}  // namespace host
