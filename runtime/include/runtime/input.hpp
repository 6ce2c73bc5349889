// Input as the hosts hand it to the Player: pointer and touch, keys, and the application's life.
#pragma once

#include <cstdint>

namespace runtime {

struct InputEvent {
    enum class Kind { Down, Move, Up, KeyDown, KeyUp, Activate, Deactivate, Exiting };
    Kind kind = Kind::Down;
    // Game time in ms at which it happens.
    double time = 0;
    // Stage point and touch id (0 is the primary touch, which is also the mouse) of Down, Move, Up.
    double x = 0, y = 0;
    int id = 0;
    // Key code (flash::ui::Keyboard) of KeyDown and KeyUp.
    std::uint32_t code = 0;

    static InputEvent down(double ms, double x, double y, int id = 0) { return {Kind::Down, ms, x, y, id, 0}; }
    static InputEvent move(double ms, double x, double y, int id = 0) { return {Kind::Move, ms, x, y, id, 0}; }
    static InputEvent up(double ms, double x, double y, int id = 0) { return {Kind::Up, ms, x, y, id, 0}; }
    static InputEvent keyDown(double ms, std::uint32_t code) { return {Kind::KeyDown, ms, 0, 0, 0, code}; }
    static InputEvent keyUp(double ms, std::uint32_t code) { return {Kind::KeyUp, ms, 0, 0, 0, code}; }
    static InputEvent activate(double ms) { return {Kind::Activate, ms}; }
    static InputEvent deactivate(double ms) { return {Kind::Deactivate, ms}; }
    static InputEvent exiting(double ms) { return {Kind::Exiting, ms}; }
};

}  // namespace runtime
