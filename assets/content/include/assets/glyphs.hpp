#pragma once
// Glyph outlines taken from installed fonts, for embedding as static-text fonts.
#include <string>
#include <vector>

namespace quarnyx::assets {

constexpr double kEmSquare = 1024.0;

struct Point {
    double x = 0;
    double y = 0;
};

// A straight edge to `to`, or a quadratic curve through `control` to `to`.
struct Segment {
    bool curve = false;
    Point control;
    Point to;
};

struct Contour {
    Point start;
    std::vector<Segment> segments;  // closed: the last segment ends at `start`
};

// Coordinates in a 1024-unit EM square, origin on the baseline at the pen position, y down.
struct GlyphOutline {
    char16_t code = 0;
    std::vector<Contour> contours;
    double advance = 0;
};

struct FontInfo {
    std::string requestedFamily;
    std::string family;  // as the font names itself
    std::string file;    // the resolved font file, for diagnostics
    bool bold = false;
    double ascent = 0;   // above the baseline, EM 1024
    double descent = 0;  // below the baseline, positive, EM 1024
    double leading = 0;
};

// Resolves the family through fontconfig; throws std::runtime_error when nothing loads.
FontInfo resolveFont(const std::string& family, bool bold);

// One outline per distinct character of `chars`, in order of first appearance. Cubic curves are
// split into quadratics. A no-break space without a glyph of its own takes the space's.
// Throws std::runtime_error for a character the font lacks.
std::vector<GlyphOutline> outlines(const std::string& family, bool bold, const std::u16string& chars);

}  // namespace quarnyx::assets
