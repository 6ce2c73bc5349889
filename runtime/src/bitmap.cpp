/*
 * Stores a bitmap as a row-major vector of 32-bit ARGB pixels at index y * width + x. Every write
 * stamps version_ with a fresh content version so that later readers can see the content changed.
 * Reads and single-pixel writes at coordinates outside the bitmap are ignored instead of throwing.
 */
#include <algorithm>
#include <cmath>

#include "flash/display/bitmap_data.hpp"

namespace flash::display {

BitmapData::BitmapData(int width, int height, bool transparent, std::uint32_t fillColor)
    : width_(width), height_(height), transparent_(transparent) {
    if (!sizeAllowed(width, height)) throw ArgumentError(2015, "Invalid BitmapData.");
    // The size_t cast makes width * height multiply in size_t rather than int.
    pixels_.assign(std::size_t(width) * height, fix(fillColor));
}

std::uint32_t BitmapData::getPixel32(int x, int y) const {
    // An out-of-range read gives 0, not an error.
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    return pixels_[std::size_t(y) * width_ + x];
}

void BitmapData::setPixel32(int x, int y, std::uint32_t argb) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    pixels_[std::size_t(y) * width_ + x] = fix(argb);
    version_ = freshContentVersion();
}

void BitmapData::setPixel(int x, int y, std::uint32_t rgb) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    auto& p = pixels_[std::size_t(y) * width_ + x];
    // Keeps the existing alpha byte and replaces only the low 24 RGB bits, so 0x80112233 with rgb
    // 0xAABBCC becomes 0x80AABBCC.
    p = (p & 0xFF000000u) | (rgb & 0xFFFFFF);
    version_ = freshContentVersion();
}

void BitmapData::fillRect(const geom::Rectangle& r, std::uint32_t argb) {
    // Edges are floored and clipped to the bitmap, and x1/y1 are exclusive. So x=1.5 with width 2
    // (right 3.5) fills columns 1 and 2, and an empty or inverted rectangle fills nothing but
    // still bumps the version.
    int x0 = std::max(0, int(std::floor(r.x))), y0 = std::max(0, int(std::floor(r.y)));
    int x1 = std::min(width_, int(std::floor(r.right()))), y1 = std::min(height_, int(std::floor(r.bottom())));
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) pixels_[std::size_t(y) * width_ + x] = fix(argb);
    version_ = freshContentVersion();
}

void BitmapData::dispose() {
    pixels_.clear();
    // With zero size every coordinate fails the bounds tests, so getPixel32 returns 0 and the
    // setters do nothing.
    width_ = height_ = 0;
    version_ = freshContentVersion();
}

}  // namespace flash::display
