// Screenshots taken "as drawn by the last frame at or before" their time.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "host/options.hpp"

namespace host {

class ScreenshotQueue {
public:
    explicit ScreenshotQueue(std::vector<Screenshot> shots);

    // A frame drawn at `frameMs`, the next one due at `nextFrameMs`: writes every shot whose time
    // falls in [frameMs, nextFrameMs) through `write`. Shots due before the first frame are taken
    // by the first call whatever its time.
    void frameDrawn(double frameMs, double nextFrameMs, const std::function<void(const std::string&)>& write);
    // The run is over: the shots still waiting show the last picture.
    void finish(const std::function<void(const std::string&)>& write);
    bool empty() const { return next_ >= shots_.size(); }

private:
    std::vector<Screenshot> shots_;
    std::size_t next_ = 0;
};

}  // namespace host
