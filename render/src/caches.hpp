// What the renderer keeps between frames: built paths, decoded and scaled pictures, gradient rasters and cached layers.
// Entries own their cairo objects; the ones a frame did not use are dropped after it.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <map>
#include <memory>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "flash/display/bitmap_data.hpp"
#include "internal.hpp"
#include "render/renderer.hpp"
#include "reports.hpp"

namespace runtime {
class SwfLibrary;
}

namespace flash::display {
class DisplayObject;
}

namespace render::detail {

// A gradient shape drawn once at a matrix, subpixel phase and colour transform.
struct RasterKey {
    const void* def = nullptr;
    std::array<double, 14> v{};  // linear matrix, subpixel offset, colour transform
    auto operator<=>(const RasterKey&) const = default;
};
struct RasterEntry {
    SurfacePtr surface;
    int dx = 0,
        dy = 0;  // raster origin from the whole-pixel part of the shape's origin
    bool unusable = false;
    std::uint64_t used = 0;
};

// A filtered or cached layer: what it shows (every draw inside it, at its sub-pixel phase, its filters and size) and
// the linear part of its matrix. Any object showing the same is drawn from it, wherever it stands in whole pixels.
struct LayerKey {
    std::uint64_t content = 0;
    double xx = 0, yx = 0, xy = 0, yy = 0;
    auto operator<=>(const LayerKey&) const = default;
};
struct LayerEntry {
    double dx = 0, dy = 0;  // surface origin from the whole-pixel part of the object's device origin
    SurfacePtr surface;
    std::uint64_t used = 0;
};

class Caches {
public:
    std::uint64_t frame = 0;
    DrawStats stats;
    Reports reports;         // everything the drawing says
    FrameWork work{reports};  // the frame's drawing work so far

    std::map<int, std::shared_ptr<const runtime::BitmapCharacter>> extraBitmaps;
    std::map<int, std::shared_ptr<const runtime::FontCharacter>> extraFonts;

    const runtime::BitmapCharacter* bitmapChar(const runtime::SwfLibrary* lib, int id) const;
    const runtime::FontCharacter* fontChar(const runtime::SwfLibrary* lib, int id) const;

    // A new clear surface charged to the pixel budget (kPixelBudgetBytes); null past it.
    SurfacePtr newPixels(int w, int h, cairo_format_t format = CAIRO_FORMAT_ARGB32);
    // Charges a surface made elsewhere (a decoded picture) to the pixel budget; null past it.
    SurfacePtr charge(SurfacePtr s);
    // Bytes of pixels held now: every charged surface, and the filters' scratch.
    std::size_t pixelBytes() const;
    // The size of the frame's target, in device pixels: no scaled copy is larger.
    int targetWidth = 0, targetHeight = 0;

    // A library picture, decoded when first drawn and kept while the budget allows.
    cairo_surface_t* picture(const runtime::SwfLibrary* lib, int id);
    // The region [x, x + w) x [y, y + h) of a picture scaled to sw x sh device pixels, kept while it is drawn. It has
    // the pixels that region of the whole copy has.
    cairo_surface_t* scaledPicture(cairo_surface_t* src, long sw, long sh, bool smooth, long x, long y, long w, long h);
    // A BitmapData's pixels, premultiplied, refreshed when its version changes.
    cairo_surface_t* bitmapData(const flash::Ref<flash::display::BitmapData>& d);

    const BuiltShape& shape(const runtime::ShapeCharacter& s);
    // A morph shape at a ratio, built once its building fits in the frame's work; when it does not, the one built
    // nearest that ratio, or nothing.
    const BuiltShape& morph(const runtime::MorphShapeCharacter& m, double ratio);
    const BuiltShape& graphics(const flash::display::Graphics& g);
    struct Glyph {
        cairo_path_t* path = nullptr;
        const PathCost* cost = nullptr;
    };
    Glyph glyph(const runtime::FontCharacter& f, std::uint32_t index);

    // The raster entry for a key, and whether it is new.
    std::pair<RasterEntry*, bool> raster(const RasterKey& key);
    // A kept layer, or null.
    const LayerEntry* layer(const LayerKey& key);
    // Keeps a layer within the budget, dropping what was used longest ago; one larger than the budget is not kept.
    void keepLayer(const LayerKey& key, SurfacePtr surface, double dx, double dy);
    // A clear surface for a new layer.
    SurfacePtr layerSurface(int w, int h);

    // After a frame: drops what it did not use, and past the budget what it used longest ago.
    void evict();
    // Past the budget, drops spare surfaces, then the layers and rasters used longest ago; the entry holding `keep` (a
    // new one) goes last.
    void keepWithinBudget(const cairo_surface_t* keep = nullptr);
    void clear();

private:
    struct ShapeEntry {
        std::shared_ptr<const void> pin;
        std::unique_ptr<BuiltShape> shape;
        std::uint64_t used = 0;
    };
    struct GraphicsEntry {
        std::uint64_t version = 0;
        std::unique_ptr<BuiltShape> shape;
        std::uint64_t used = 0;
    };
    struct GlyphEntry {
        std::shared_ptr<const swf::DefineFont3> pin;
        PathPtr path;
        PathCost cost;
    };
    struct PictureEntry {
        std::shared_ptr<const void> pin;
        SurfacePtr surface;
        std::uint64_t used = 0;
    };
    struct DataEntry {
        flash::Ref<flash::display::BitmapData> pin;
        std::uint64_t version = 0;
        SurfacePtr surface;
        std::uint64_t used = 0;
    };
    struct ScaledEntry {
        SurfacePtr surface;
        std::uint64_t used = 0;
    };
    struct Spare {
        SurfacePtr surface;
        std::uint64_t since = 0;  // the frame its layer was dropped
    };

    // Frees pixels the frame has not used until `need` more bytes fit the budget; false when they still do not.
    bool shed(std::size_t need);
    // Says once that a w x h image was not made.
    void refuse(int w, int h);

    // Bytes of the charged surfaces: shared with each surface, which gives its bytes back when cairo frees it.
    std::shared_ptr<std::size_t> charged_ = std::make_shared<std::size_t>(0);
    std::unordered_map<const void*, ShapeEntry> shapes_;
    std::map<std::pair<const void*, int>, ShapeEntry> morphs_;
    double morphEdges_ = 0;  // of all the morph shapes kept
    std::unordered_map<const flash::display::Graphics*, GraphicsEntry> graphics_;
    std::map<std::pair<const void*, std::uint32_t>, GlyphEntry> glyphs_;
    std::unordered_map<const void*, PictureEntry> pictures_;
    std::unordered_map<const flash::display::BitmapData*, DataEntry> bitmapData_;
    std::map<std::tuple<cairo_surface_t*, long, long, bool, long, long, long, long>, ScaledEntry> scaled_;
    std::map<RasterKey, RasterEntry> rasters_;
    std::map<LayerKey, LayerEntry> layers_;
    std::vector<Spare> spares_;  // surfaces of dropped layers, oldest first
};

}  // namespace render::detail
