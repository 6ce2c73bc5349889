/*
 * Key codes as plain constants, the values an input event's code carries for KeyDown and KeyUp.
 * The printable keys use their character codes, such as 32 for SPACE and 65 for A.
 */
#pragma once

#include <cstdint>

namespace flash::ui {

struct Keyboard {
    static constexpr std::uint32_t BACKSPACE = 8;
    static constexpr std::uint32_t TAB = 9;
    static constexpr std::uint32_t ENTER = 13;
    static constexpr std::uint32_t SHIFT = 16;
    static constexpr std::uint32_t CONTROL = 17;
    static constexpr std::uint32_t ESCAPE = 27;
    static constexpr std::uint32_t SPACE = 32;
    static constexpr std::uint32_t NUMBER_0 = 48;
    static constexpr std::uint32_t LEFT = 37;
    static constexpr std::uint32_t UP = 38;
    static constexpr std::uint32_t RIGHT = 39;
    static constexpr std::uint32_t DOWN = 40;
    static constexpr std::uint32_t A = 65;
    static constexpr std::uint32_t Z = 90;
    // These device keys have codes far above the byte range, so they cannot clash with the
    // character-based codes above them.
    static constexpr std::uint32_t BACK = 16777238;
    static constexpr std::uint32_t MENU = 16777234;
    static constexpr std::uint32_t SEARCH = 16777247;
};

}  // namespace flash::ui
