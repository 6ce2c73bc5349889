/*
 * Vector content for the display list, either drawn by code through graphics() or taken from a
 * shared library character. Both sources are held side by side, and bounds are worked out from
 * them.
 */
#pragma once

#include <memory>

#include "flash/display/display_object.hpp"
#include "flash/display/graphics.hpp"
#include "runtime/library.hpp"

namespace flash::display {

// Vector content: drawn by code through graphics(), or a library character.
class Shape : public DisplayObject {
public:
    Shape() = default;
    // The character is shared and read-only, so many shapes can use one definition.
    explicit Shape(std::shared_ptr<const runtime::Character> character) : character_(std::move(character)) {}
    std::string className() const override { return "Shape"; }

    Graphics& graphics() { return graphics_; }
    const Graphics& graphics() const { return graphics_; }
    const std::shared_ptr<const runtime::Character>& character() const { return character_; }
    // Replaces the character only; the commands recorded in graphics() stay.
    void setCharacter(std::shared_ptr<const runtime::Character> c) { character_ = std::move(c); }

    std::optional<geom::Rectangle> localBounds() const override;

private:
    Graphics graphics_;
    std::shared_ptr<const runtime::Character> character_;
};

}  // namespace flash::display
