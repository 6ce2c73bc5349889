/*
 * A container that also carries its own Graphics, which is drawn under its children.
 */
#pragma once

#include "flash/display/display_object_container.hpp"
#include "flash/display/graphics.hpp"

namespace flash::display {

class Sprite : public DisplayObjectContainer {
public:
    std::string className() const override { return "Sprite"; }
    Graphics& graphics() { return graphics_; }
    const Graphics& graphics() const { return graphics_; }
    bool buttonMode() const { return buttonMode_; }
    void setButtonMode(bool v) { buttonMode_ = v; }
    // Only the drawn commands count here; children come in through the container's boundsThrough.
    std::optional<geom::Rectangle> localBounds() const override { return graphics_.bounds(); }

private:
    Graphics graphics_;
    bool buttonMode_ = false;
};

}  // namespace flash::display
