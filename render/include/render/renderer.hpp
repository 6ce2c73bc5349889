// Draws a Player's stage with cairo.
//
//   render::Renderer r(player);
//   r.draw(cr, windowWidth, windowHeight);   // stage stretched to fit (EXACT_FIT)
//   r.writePng("shot.png");                  // 800 x 480 by default
//
// The stage is drawn at the output's own resolution, so vectors stay sharp at
// any size. Built paths, decoded pictures and cached layers are kept between
// frames; a Renderer is meant to live as long as its Player.
#pragma once

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "render/image.hpp"
#include "runtime/swf_library.hpp"

namespace runtime {
class Player;
class BitmapCharacter;
class FontCharacter;
}  // namespace runtime

namespace flash::display {
class DisplayObject;
}

namespace render {

// What the last draw did, for tests and tuning.
struct DrawStats {
    int objects = 0;        // display objects visited
    int layers = 0;         // objects drawn through an offscreen layer (filters, cacheAsBitmap, masks)
    int layerCacheHits = 0; // cached layers reused as they were
    int shapesBuilt = 0;    // shape paths built (not taken from the cache)
    int rasterHits = 0;     // gradient shapes blitted from a raster kept from an earlier draw
    std::size_t cacheBytes = 0;  // pixels kept for later frames after the draw: layers, their spares, rasters
    double filterPixels = 0;     // the most pixels one object's filters went over (see kFilterBudgetPixels)
    double frameFilterPixels = 0;  // the pixels all filters went over in the draw (see kFrameFilterBudgetPixels)
    std::size_t peakPixelBytes = 0;  // the most bytes of pixels held at once during the draw (see kPixelBudgetBytes)
    int scratchGrown = 0;            // times the filters' scratch memory grew (took fresh memory) in the draw
    double work = 0;     // the drawing work the draw did (see kFrameWorkBudget)
    int leftOut = 0;     // draws left out because they would have passed kFrameWorkBudget
    int morphsKept = 0;  // morph shapes kept built after the draw, one for each ratio (see kMorphKeptEdges)
};

// The most bytes of pixels the renderer keeps between frames.
inline constexpr std::size_t kCacheBudgetBytes = 16u << 20;

// The most bytes of pixels the renderer holds at once, within a frame and between frames: decoded pictures, their scaled
// and colour-transformed copies, layers, rasters, spares, bitmap data and the filters' scratch. The library's pictures
// (runtime::kMaxPictureBytes) and 96 MiB to draw with: a layer at the filter budget (64 MiB) with its scratch and a few
// stage-sized copies, which keeps the program under 300 MB. Past it, what the frame has not used goes first, then the
// new buffer is not made (that is said once) and what needed it is not drawn.
inline constexpr std::size_t kPixelBudgetBytes = runtime::kMaxPictureBytes + (96u << 20);

// The most pixels one object's filters may go over in a frame: its layer, and each plane a filter blurs counted once
// per blur pass. A glow on a whole 1920 x 1152 stage at quality 3 fits; past it the layer is drawn at a fraction of its
// resolution, which keeps such a frame to tens of milliseconds and its planes to tens of megabytes.
inline constexpr double kFilterBudgetPixels = 16 << 20;
// The most pixels all filters together may go over in a frame: many objects each within their own budget would
// still add up to seconds. Past it, what is left is shared out as it comes, then filters are left out.
inline constexpr double kFrameFilterBudgetPixels = 2 * kFilterBudgetPixels;

// A frame's drawing work, in units of about a nanosecond of one core (Release): what cairo spends on a path grows with
// its edges and with the pixel rows they cross, and painting grows with the pixels it covers.
inline constexpr double kWorkPerEdge = 500;       // an edge of a path filled, or a glyph's edge; a curve counts as 4
inline constexpr double kWorkPerEdgeRow = 500;    // an edge crossing one row of device pixels
inline constexpr double kWorkPerPixel = 1;        // a pixel a fill, picture or layer covers within the target
inline constexpr double kWorkPerFilterPixel = 2;  // a pixel a filter goes over (see kFrameFilterBudgetPixels)
inline constexpr double kWorkStrokeFactor = 4;    // a stroke's edges and rows: its outline on both sides and its joins
inline constexpr double kWorkPerBuiltEdge = 1000;  // an edge of a shape, glyph or morph built (a morph's of both ends)
// The most drawing work a frame may do: 0.15 s of one core, so that with the filters' own share no frame takes more
// than a few tenths of a second. The built game's busiest frame does well under a tenth of it. Past it, draws are left
// out for the rest of the frame (said once) and the game goes on.
inline constexpr double kFrameWorkBudget = 150e6;
// The most edges of morph shapes kept built between draws: one built at each ratio a morph is shown at, 50,000 edges
// at 60 ratios would hold 190 MB, this some 16 MB. Past it the ones drawn longest ago are dropped.
inline constexpr double kMorphKeptEdges = 1 << 18;

// The most reports the renderer says, as the loader shows at most as many of its warnings; past them one line says
// that further ones are not shown.
inline constexpr int kMostReports = 20;

class Renderer {
public:
    explicit Renderer(runtime::Player& player);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // The whole stage, stretched to width x height device pixels of `cr`'s
    // current user space, over the library's background colour.
    void draw(cairo_t* cr, int width, int height);
    // The whole stage over the whole of an image surface.
    void drawToSurface(cairo_surface_t* surface);
    // The stage as a PNG of w x h pixels; false when it cannot be written.
    bool writePng(const std::string& path, int w = 800, int h = 480);
    // The stage drawn into a fresh image, for probing pixels.
    Image snapshot(int w = 800, int h = 480);

    // Characters that carry no library (test fixtures, code-made content):
    // looked up by id when a shape's own library has none.
    void addBitmap(std::shared_ptr<const runtime::BitmapCharacter> bitmap);
    void addFont(std::shared_ptr<const runtime::FontCharacter> font);

    // Drops every cached path, picture and layer.
    void clearCaches();
    const DrawStats& lastStats() const;

    struct Impl;

private:
    std::unique_ptr<Impl> d_;
};

}  // namespace render
