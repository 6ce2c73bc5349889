#include "host/screenshots.hpp"

#include <algorithm>

namespace host {

ScreenshotQueue::ScreenshotQueue(std::vector<Screenshot> shots) : shots_(std::move(shots)) {
    std::stable_sort(shots_.begin(), shots_.end(), [](const Screenshot& a, const Screenshot& b) { return a.ms < b.ms; });
}

void ScreenshotQueue::frameDrawn(double /*frameMs*/, double nextFrameMs,
                                 const std::function<void(const std::string&)>& write) {
    while (next_ < shots_.size() && shots_[next_].ms < nextFrameMs) write(shots_[next_++].path);
}

void ScreenshotQueue::finish(const std::function<void(const std::string&)>& write) {
    while (next_ < shots_.size()) write(shots_[next_++].path);
}

}  // namespace host
