/*
 * Keeps the stage's size and frame rate. Each size setter raises a RESIZE event only when the
 * value actually changes. The frame-rate setter passes valid rates on to the running player.
 */
#include "flash/display/stage.hpp"

#include "runtime/player.hpp"

namespace flash::display {

Stage::Stage(int width, int height) : stageWidth_(width), stageHeight_(height) {}

void Stage::setStageWidth(int w) {
    // Comparing first means that setting the same width again raises no RESIZE event.
    if (w == stageWidth_) return;
    stageWidth_ = w;
    events::Event e(events::Event::RESIZE);
    dispatchEvent(e);
}

void Stage::setStageHeight(int h) {
    if (h == stageHeight_) return;
    stageHeight_ = h;
    events::Event e(events::Event::RESIZE);
    dispatchEvent(e);
}

void Stage::setFrameRate(double r) {
    // The negated test rejects zero, negative values and NaN, because NaN makes `r > 0` false.
    if (!(r > 0)) return;
    frameRate_ = std::clamp(r, 0.01, 1000.0);
    // The frame rate is stored even without a player; only the player's notification is skipped
    // then.
    if (auto* p = runtime::Player::current()) p->frameRateChanged();
}

void Stage::breakCycles() {
    // The focus reference is dropped before the container base clears its own links.
    focus_.reset();
    DisplayObjectContainer::breakCycles();
}

}  // namespace flash::display
