/*
 * Turns SWF rectangles in twips into pixel rectangles for shape, morph and static text characters,
 * and reads the pixel size of embedded pictures. jpegSize checks the leading bytes: a PNG
 * signature goes to pngSize and "GIF" goes to gifSize. Anything else is walked as JPEG markers
 * until the first start-of-frame segment. Each reader returns nullopt for data that is too short
 * or for a zero or rejected size.
 */
#include "runtime/characters.hpp"

#include <algorithm>

namespace runtime {

// Twips are divided by 20. Width and height are subtracted in double, so x_max - x_min cannot
// overflow int. Example: x_min -40 and x_max 200 give x -2 and width 12.
flash::geom::Rectangle pixelRect(const swf::Rect& r) {
    return {r.x_min / 20.0, r.y_min / 20.0, (static_cast<double>(r.x_max) - r.x_min) / 20.0,
            (static_cast<double>(r.y_max) - r.y_min) / 20.0};
}

flash::geom::Rectangle ShapeCharacter::bounds(double) const {
    return pixelRect(def->bounds);
}

// The ratio is clamped to [0, 1] and each edge is mixed on its own in twips. Example: start x_min
// 0, end x_min 200 and ratio 0.5 give 100 twips, that is 5 px. Width and height come from the
// mixed edges.
flash::geom::Rectangle MorphShapeCharacter::bounds(double ratio) const {
    const double t = std::clamp(ratio, 0.0, 1.0);
    auto mix = [t](std::int32_t a, std::int32_t b) { return (a + (static_cast<double>(b) - a) * t) / 20.0; };
    const swf::Rect& s = def->start_bounds;
    const swf::Rect& e = def->end_bounds;
    const double x0 = mix(s.x_min, e.x_min), x1 = mix(s.x_max, e.x_max);
    const double y0 = mix(s.y_min, e.y_min), y1 = mix(s.y_max, e.y_max);
    return {x0, y0, x1 - x0, y1 - y0};
}

flash::geom::Rectangle StaticTextCharacter::bounds(double) const {
    return pixelRect(def->bounds);
}

namespace {

std::optional<JpegSize> pngSize(std::span<const std::uint8_t> d) {
    // Signature, then the IHDR chunk: length, "IHDR", width, height (big-endian).
    if (d.size() < 24 || d[12] != 'I' || d[13] != 'H' || d[14] != 'D' || d[15] != 'R') return std::nullopt;
    auto be32 = [&](std::size_t i) {
        return static_cast<std::uint32_t>(d[i]) << 24 | static_cast<std::uint32_t>(d[i + 1]) << 16 |
               static_cast<std::uint32_t>(d[i + 2]) << 8 | d[i + 3];
    };
    const std::uint32_t w = be32(16), h = be32(20);
    // Sizes above 0x7FFF are rejected along with zero.
    if (w == 0 || h == 0 || w > 0x7FFF || h > 0x7FFF) return std::nullopt;
    return JpegSize{static_cast<int>(w), static_cast<int>(h)};
}

std::optional<JpegSize> gifSize(std::span<const std::uint8_t> d) {
    if (d.size() < 10) return std::nullopt;
    // The GIF logical screen size is little-endian at bytes 6 to 9. Example: bytes 0x40 0x01 give
    // a width of 320.
    const int w = d[6] | d[7] << 8, h = d[8] | d[9] << 8;
    if (w == 0 || h == 0) return std::nullopt;
    return JpegSize{w, h};
}

}  // namespace

std::optional<JpegSize> jpegSize(std::span<const std::uint8_t> d) {
    static constexpr std::uint8_t kPng[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (d.size() >= 8 && std::equal(std::begin(kPng), std::end(kPng), d.begin())) return pngSize(d);
    if (d.size() >= 6 && d[0] == 'G' && d[1] == 'I' && d[2] == 'F') return gifSize(d);

    std::size_t i = 0;
    while (i + 1 < d.size()) {
        if (d[i] != 0xFF) {
            ++i;  // entropy-coded data or junk: look for the next marker
            continue;
        }
        const std::uint8_t m = d[i + 1];
        if (m == 0xFF) {  // fill byte
            ++i;
            continue;
        }
        // Markers without a length: SOI, EOI (older writers put an EOI/SOI pair up front), RSTn, TEM.
        if (m == 0xD8 || m == 0xD9 || (m >= 0xD0 && m <= 0xD7) || m == 0x01 || m == 0x00) {
            i += 2;
            continue;
        }
        // The two length bytes must both be present.
        if (i + 3 >= d.size()) return std::nullopt;
        // The big-endian length counts its own two bytes, so a value under 2 cannot describe a
        // segment.
        const std::size_t len = static_cast<std::size_t>(d[i + 2]) << 8 | d[i + 3];
        if (len < 2) return std::nullopt;
        // Start-of-frame markers are C0 to CF, except C4 (Huffman tables), C8 and CC (arithmetic
        // conditioning), which share that range.
        const bool sof = m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
        if (sof) {
            // length(2) precision(1) height(2) width(2)
            if (len < 7 || i + 2 + 7 > d.size()) return std::nullopt;
            // Height comes before width, after the 2-byte length and the 1-byte precision. The
            // check above guarantees d[i + 8] exists.
            const int h = d[i + 5] << 8 | d[i + 6];
            const int w = d[i + 7] << 8 | d[i + 8];
            if (w == 0 || h == 0) return std::nullopt;
            return JpegSize{w, h};
        }
        // Skips the marker and its segment to reach the next marker.
        i += 2 + len;
    }
    return std::nullopt;
}

}  // namespace runtime
