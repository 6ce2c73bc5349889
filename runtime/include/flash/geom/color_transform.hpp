/*
 * A colour transform of four multipliers and four offsets, where a channel maps as value *
 * multiplier + offset. concat composes two transforms, and isIdentity detects the one that changes
 * nothing. color() packs the red, green and blue offsets into one 24-bit colour.
 */
#pragma once

#include <cstdint>

namespace flash::geom {

struct ColorTransform {
    double redMultiplier = 1, greenMultiplier = 1, blueMultiplier = 1, alphaMultiplier = 1;
    double redOffset = 0, greenOffset = 0, blueOffset = 0, alphaOffset = 0;

    ColorTransform() = default;
    ColorTransform(double rm, double gm, double bm, double am, double ro = 0, double go = 0, double bo = 0,
                   double ao = 0)
        : redMultiplier(rm), greenMultiplier(gm), blueMultiplier(bm), alphaMultiplier(am),
          redOffset(ro), greenOffset(go), blueOffset(bo), alphaOffset(ao) {}

    // The result maps a colour through `second` first, then through this transform.
    void concat(const ColorTransform& second) {
        // Offsets are updated before multipliers, because each new offset needs this transform's
        // old multiplier. With red multiplier 2, red offset 10 and a second offset of 5, the new
        // offset is 10 + 2*5 = 20; only after that does the multiplier become 2 times the
        // second's.
        redOffset += redMultiplier * second.redOffset;
        greenOffset += greenMultiplier * second.greenOffset;
        blueOffset += blueMultiplier * second.blueOffset;
        alphaOffset += alphaMultiplier * second.alphaOffset;
        redMultiplier *= second.redMultiplier;
        greenMultiplier *= second.greenMultiplier;
        blueMultiplier *= second.blueMultiplier;
        alphaMultiplier *= second.alphaMultiplier;
    }
    bool isIdentity() const {
        return redMultiplier == 1 && greenMultiplier == 1 && blueMultiplier == 1 && alphaMultiplier == 1 &&
               redOffset == 0 && greenOffset == 0 && blueOffset == 0 && alphaOffset == 0;
    }
    std::uint32_t color() const {
        // Truncates toward zero, then keeps the low byte, so offsets are not clamped to 0..255:
        // 300 gives 44, and -1 gives 255.
        auto c = [](double v) { return static_cast<std::uint32_t>(static_cast<std::int64_t>(v) & 0xFF); };
        return c(redOffset) << 16 | c(greenOffset) << 8 | c(blueOffset);
    }
    bool operator==(const ColorTransform&) const = default;
};

}  // namespace flash::geom
