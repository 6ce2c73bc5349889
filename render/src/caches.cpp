// The renderer's caches.
#include "caches.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "filters.hpp"
#include "runtime/swf_library.hpp"

namespace render::detail {

namespace {

// Rasters outlive a few frames without use: an animation that cycles through a few scales (an explosion's pulse) finds
// its rasters again.
constexpr std::uint64_t kRasterFrames = 30;
// Also how many frames a spare surface waits for a new layer of its size. An entry is dropped once
// used + 24 < frame, so a layer last used at frame 10 survives evict up to frame 34 and goes at
// frame 35.
constexpr std::uint64_t kLayerFrames = 24;
// At most eight surfaces of dropped layers are kept for reuse; any layer dropped beyond that frees
// its surface with it.
constexpr std::size_t kSpareLayers = 8;

// Bytes of an image surface's pixels, counting row padding through the stride: an ARGB32 surface
// 100 wide has a stride of 400, so 50 rows take 20,000 bytes. A null surface counts 0, so entries
// without pixels add nothing.
std::size_t bytesOf(cairo_surface_t* s) {
    return s ? static_cast<std::size_t>(cairo_image_surface_get_stride(s)) * cairo_image_surface_get_height(s) : 0;
}

// Works on both the ordered and the unordered caches, since std::erase_if is given the whole map.
template <class Cache, class Stale>
void drop(Cache& cache, Stale stale) {
    std::erase_if(cache, [&](const auto& kv) { return stale(kv.second); });
}

// The entry holding pixels that was used longest ago, other than the one holding `keep`, or end().
template <class Cache>
auto longestUnused(Cache& cache, const cairo_surface_t* keep) {
    // Entries without a surface are skipped, so the budget loop never picks one whose removal
    // frees no bytes; on equal `used` the first found is chosen.
    auto best = cache.end();
    for (auto it = cache.begin(); it != cache.end(); ++it)
        if (it->second.surface && it->second.surface.get() != keep &&
            (best == cache.end() || it->second.used < best->second.used))
            best = it;
    return best;
}

// Entries without a surface count 0 through bytesOf.
template <class Cache>
std::size_t bytesIn(const Cache& cache) {
    std::size_t n = 0;
    for (const auto& kv : cache) n += bytesOf(kv.second.surface.get());
    return n;
}

// What a charged surface gives back when cairo frees it.
struct Charge {
    // Shared with Caches, so the counter stays alive for any surface still held after the Caches
    // is gone.
    std::shared_ptr<std::size_t> charged;
    std::size_t bytes;
};
// Only its address matters: it names the Charge attached to each surface.
const cairo_user_data_key_t kChargeKey{};

// Cairo calls this when the surface is destroyed, so pixelBytes falls exactly when the last
// reference goes, whichever cache or draw held it.
void giveBack(void* p) {
    auto* c = static_cast<Charge*>(p);
    *c->charged -= c->bytes;
    delete c;
}

// The entries of a cache not used in this frame, used longest ago first.
template <class Cache>
auto unusedSince(Cache& cache, std::uint64_t frame) {
    // Entries used in this frame are left out because the frame may still draw them. Iterators are
    // returned so the caller can erase them one by one; erasing one map element leaves the
    // iterators to the others valid.
    std::vector<typename Cache::iterator> out;
    for (auto it = cache.begin(); it != cache.end(); ++it)
        if (it->second.surface && it->second.used < frame) out.push_back(it);
    std::sort(out.begin(), out.end(), [](auto a, auto b) { return a->second.used < b->second.used; });
    return out;
}

}  // namespace

// Filter scratch is counted here but not charged per surface, because it is released as a whole by
// releaseFilterScratch.
std::size_t Caches::pixelBytes() const { return *charged_ + filterScratchBytes(); }

// Makes room before counting the bytes. If the Charge cannot be attached, the count is taken back
// and null returned, so no bytes stay counted without a way to come off.
SurfacePtr Caches::charge(SurfacePtr s) {
    if (!s) return s;
    const std::size_t bytes = bytesOf(s.get());
    if (!shed(bytes)) {
        refuse(cairo_image_surface_get_width(s.get()), cairo_image_surface_get_height(s.get()));
        return nullptr;
    }
    *charged_ += bytes;
    if (cairo_surface_set_user_data(s.get(), &kChargeKey, new Charge{charged_, bytes}, giveBack) !=
        CAIRO_STATUS_SUCCESS) {
        *charged_ -= bytes;
        return nullptr;
    }
    // The peak includes the filters' scratch, since pixelBytes does.
    stats.peakPixelBytes = std::max(stats.peakPixelBytes, pixelBytes());
    return s;
}

// Sheds before cairo allocates, so memory is never taken past the budget. For example, 100 x 50 in
// ARGB32 needs 400 x 50 = 20,000 bytes. Zero or negative sizes, or a width cairo gives no stride
// for, return null without a report.
SurfacePtr Caches::newPixels(int w, int h, cairo_format_t format) {
    const int stride = cairo_format_stride_for_width(format, w);
    if (w <= 0 || h <= 0 || stride <= 0) return nullptr;
    if (!shed(static_cast<std::size_t>(stride) * h)) {
        refuse(w, h);
        return nullptr;
    }
    return charge(newSurface(w, h, format));
}

// The message gives the budget in whole MiB, shifting the byte count right by 20.
void Caches::refuse(int w, int h) {
    reports.once("pixel budget", "an image of " + std::to_string(w) + " x " + std::to_string(h) +
                                      " pixels would take the renderer past the " +
                                      std::to_string(kPixelBudgetBytes >> 20) +
                                      " MiB of pixels it may hold; what needs it is not drawn");
}

// Spares go first because they hold no entry a draw could ask for, the oldest at the front. Then
// the scaled copies, BitmapData surfaces, rasters and layers this frame has not used go, each
// cache oldest first. Then the unused decoded pictures go, and last the filters' scratch.
bool Caches::shed(std::size_t need) {
    const auto fits = [&] { return pixelBytes() + need <= kPixelBudgetBytes; };
    if (fits()) return true;
    while (!spares_.empty() && !fits()) spares_.erase(spares_.begin());
    const auto shedFrom = [&](auto& cache) {
        for (auto it : unusedSince(cache, frame)) {
            if (fits()) return;
            cache.erase(it);
        }
    };
    shedFrom(scaled_);
    shedFrom(bitmapData_);
    shedFrom(rasters_);
    shedFrom(layers_);
    if (fits()) return true;
    // A picture comes back by decoding it again; its scaled copies go with it.
    for (auto it : unusedSince(pictures_, frame)) {
        if (fits()) return true;
        const cairo_surface_t* gone = it->second.surface.get();
        std::erase_if(scaled_, [&](const auto& kv) { return std::get<0>(kv.first) == gone; });
        pictures_.erase(it);
    }
    if (!fits()) releaseFilterScratch();
    return fits();
}

// A shape's own library wins; with no library, or no bitmap there under that id, the extra bitmaps
// are searched.
const runtime::BitmapCharacter* Caches::bitmapChar(const runtime::SwfLibrary* lib, int id) const {
    if (lib)
        if (auto* b = lib->bitmap(id)) return b;
    auto it = extraBitmaps.find(id);
    return it == extraBitmaps.end() ? nullptr : it->second.get();
}

const runtime::FontCharacter* Caches::fontChar(const runtime::SwfLibrary* lib, int id) const {
    if (lib)
        if (auto* f = lib->font(id)) return f;
    auto it = extraFonts.find(id);
    return it == extraFonts.end() ? nullptr : it->second.get();
}

// The key is the address of the source data the character's variant holds, so characters sharing
// one source share one decoded surface. The entry pins that data, so the address is not reused
// while the entry lives. The room asked for is four bytes per pixel, with negative sizes counted
// as 0.
cairo_surface_t* Caches::picture(const runtime::SwfLibrary* lib, int id) {
    const runtime::BitmapCharacter* b = bitmapChar(lib, id);
    if (!b) return nullptr;
    std::shared_ptr<const void> key;
    std::visit([&](const auto& p) { key = p; }, b->source);
    auto it = pictures_.find(key.get());
    if (it == pictures_.end()) {
        // A picture the budget refuses is tried again when next drawn: the frame may have freed room by then. It is
        // not decoded before there is room for it.
        if (!shed(std::size_t(4) * std::max(0, b->width) * std::max(0, b->height))) {
            refuse(b->width, b->height);
            return nullptr;
        }
        SurfacePtr decoded = charge(decodeBitmap(*b));
        if (!decoded) return nullptr;
        it = pictures_.emplace(key.get(), PictureEntry{key, std::move(decoded)}).first;
    }
    // Marked with the current frame, so a shed later in the same frame does not free it while it
    // is being drawn.
    it->second.used = frame;
    return it->second.surface.get();
}

// Every argument is part of the key, so other regions, sizes or filtering each get their own copy.
cairo_surface_t* Caches::scaledPicture(cairo_surface_t* src, long sw, long sh, bool smooth, long x, long y, long w,
                                       long h) {
    const auto key = std::make_tuple(src, sw, sh, smooth, x, y, w, h);
    if (auto it = scaled_.find(key); it != scaled_.end()) {
        it->second.used = frame;
        return it->second.surface.get();
    }
    SurfacePtr copy = newPixels(int(w), int(h), cairo_image_surface_get_format(src));
    if (!copy) return nullptr;
    {
        ContextPtr t(cairo_create(copy.get()));
        // The whole copy's matrix, moved by whole pixels to the region.
        cairo_translate(t.get(), -double(x), -double(y));
        // For example, a picture 200 wide scaled to sw = 400 gets a factor of 2; with x = 100, the
        // copy's pixel 0 is pixel 100 of the whole scaled picture.
        cairo_scale(t.get(), double(sw) / cairo_image_surface_get_width(src),
                    double(sh) / cairo_image_surface_get_height(src));
        cairo_set_source_surface(t.get(), src, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(t.get()), smooth ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
        // PAD repeats the picture's edge pixels, so a region touching the border does not fade
        // into transparency.
        cairo_pattern_set_extend(cairo_get_source(t.get()), CAIRO_EXTEND_PAD);
        cairo_set_operator(t.get(), CAIRO_OPERATOR_SOURCE);
        cairo_paint(t.get());
    }
    // The entry is only made once the copy exists, so a copy the budget refused leaves nothing
    // behind and is tried again next time.
    auto& e = scaled_[key];
    e.surface = std::move(copy);
    e.used = frame;
    return e.surface.get();
}

// The BitmapData's address is the key, and the pin keeps that object alive while the entry exists.
// A fresh entry has no pin, so it always fills.
cairo_surface_t* Caches::bitmapData(const flash::Ref<flash::display::BitmapData>& d) {
    auto& e = bitmapData_[d.get()];
    e.used = frame;
    if (e.surface && e.version == d->version() && e.pin) return e.surface.get();
    const cairo_format_t format = d->transparent() ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24;
    // An existing surface is refilled in place when its size and format still match. Zero-size
    // data gets a 1 x 1 surface whose loops below run no times.
    if (!e.surface || cairo_image_surface_get_width(e.surface.get()) != d->width() ||
        cairo_image_surface_get_height(e.surface.get()) != d->height() ||
        cairo_image_surface_get_format(e.surface.get()) != format)
        e.surface = newPixels(std::max(1, d->width()), std::max(1, d->height()), format);
    // A refused surface leaves the entry without pixels; the next call tries again.
    if (!e.surface) return nullptr;
    e.pin = d;
    e.version = d->version();
    cairo_surface_t* s = e.surface.get();
    // Cairo needs a flush before its pixels are written directly and mark_dirty after.
    cairo_surface_flush(s);
    unsigned char* base = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    const auto& px = d->pixels();
    for (int y = 0; y < d->height(); ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(base + y * stride);
        for (int x = 0; x < d->width(); ++x) {
            const std::uint32_t p = px[static_cast<std::size_t>(y) * d->width() + x];
            const std::uint32_t a = d->transparent() ? p >> 24 : 255;
            // Premultiplies with rounding: c = 200 at a = 128 gives (25,600 + 127) / 255 = 100.
            // Opaque data takes a = 255, which leaves every channel as it was.
            auto pm = [a](std::uint32_t c) { return (c * a + 127) / 255; };
            row[x] = a << 24 | pm(p >> 16 & 0xFF) << 16 | pm(p >> 8 & 0xFF) << 8 | pm(p & 0xFF);
        }
    }
    cairo_surface_mark_dirty(s);
    return s;
}

// Built once per definition and never rebuilt. Evict does not drop shapes, only clear does. The
// build is charged to the frame's work at 1,000 per edge.
const BuiltShape& Caches::shape(const runtime::ShapeCharacter& s) {
    auto it = shapes_.find(s.def.get());
    if (it == shapes_.end()) {
        ++stats.shapesBuilt;
        ShapeEntry e{s.def,
                     buildShape(s.def->styles, s.def->records, s.def->version >= 4 && s.def->uses_fill_winding_rule)};
        measure(*e.shape);
        work.charge(e.shape->edges * kWorkPerBuiltEdge);
        it = shapes_.emplace(s.def.get(), std::move(e)).first;
    }
    return *it->second.shape;
}

const BuiltShape& Caches::morph(const runtime::MorphShapeCharacter& m, double ratio) {
    // The ratio is clamped to [0, 1] and quantised to 65,536 steps: 0.5 gives lround(32,767.5) =
    // 32,768.
    const int q = static_cast<int>(std::lround(std::clamp(ratio, 0.0, 1.0) * 65535));
    const void* def = m.def.get();
    auto key = std::make_pair(def, q);
    auto it = morphs_.find(key);
    if (it == morphs_.end()) {
        const double records = static_cast<double>(m.def->start_records.size() + m.def->end_records.size());
        // The building is priced by its records at 1,000 each: 300 start and 300 end records come
        // to 600,000.
        if (!work.afford(records * kWorkPerBuiltEdge)) {
            // The one built nearest the ratio stands in.
            static const BuiltShape none;
            // Keys sort by definition, then by step, so one morph's entries are adjacent.
            // lower_bound finds the first built at or above q, and the one before it is below.
            // Both are checked to belong to the same definition.
            auto above = morphs_.lower_bound(key);
            auto below = above == morphs_.begin() ? morphs_.end() : std::prev(above);
            if (above != morphs_.end() && above->first.first != def) above = morphs_.end();
            if (below != morphs_.end() && below->first.first != def) below = morphs_.end();
            // Nothing built yet for this morph: a shared empty shape stands in, which draws
            // nothing.
            if (above == morphs_.end() && below == morphs_.end()) return none;
            // Equal distances pick the one above: with shapes built at 100 and 300, a request for
            // 200 takes 300.
            it = above == morphs_.end() || (below != morphs_.end() && q - below->first.second <
                                                                          above->first.second - q)
                     ? below
                     : above;
            it->second.used = frame;
            return *it->second.shape;
        }
        ++stats.shapesBuilt;
        // Built at the quantised ratio, so every ratio rounding to the same step shares one shape.
        it = morphs_.emplace(key, ShapeEntry{m.def, buildMorph(*m.def, q / 65535.0)}).first;
        measure(*it->second.shape);
        // `it` is left out of the search, so the shape just built is never the one dropped.
        morphEdges_ += it->second.shape->edges;
        it->second.used = frame;
        // Past what may be kept, the ones drawn longest ago go; the new one stays (a built morph is drawn as soon as it
        // is taken, so one taken earlier in the frame may go too).
        while (morphEdges_ > kMorphKeptEdges) {
            auto oldest = morphs_.end();
            for (auto o = morphs_.begin(); o != morphs_.end(); ++o)
                if (o != it && (oldest == morphs_.end() || o->second.used < oldest->second.used)) oldest = o;
            if (oldest == morphs_.end()) break;
            morphEdges_ -= oldest->second.shape->edges;
            morphs_.erase(oldest);
        }
    }
    it->second.used = frame;
    return *it->second.shape;
}

// Keyed by the Graphics object's address and rebuilt whenever its version moves. Evict drops it
// after any frame it was not drawn in.
const BuiltShape& Caches::graphics(const flash::display::Graphics& g) {
    auto& e = graphics_[&g];
    e.used = frame;
    if (!e.shape || e.version != g.version()) {
        ++stats.shapesBuilt;
        e.shape = buildGraphics(g);
        measure(*e.shape);
        work.charge(e.shape->edges * kWorkPerBuiltEdge);
        e.version = g.version();
    }
    return *e.shape;
}

Caches::Glyph Caches::glyph(const runtime::FontCharacter& f, std::uint32_t index) {
    // A font without a definition, or an index past its glyphs, gives a glyph with a null path.
    if (!f.def || index >= f.def->glyphs.size()) return {};
    auto key = std::make_pair(static_cast<const void*>(f.def.get()), index);
    auto it = glyphs_.find(key);
    if (it == glyphs_.end()) {
        PathPtr path = buildGlyph(f.def->glyphs[index].records);
        // The cost is measured once here and handed out with every later lookup.
        const PathCost cost = PathCost::of(path.get());
        work.charge(cost.edges * kWorkPerBuiltEdge);
        it = glyphs_.emplace(key, GlyphEntry{f.def, std::move(path), cost}).first;
    }
    return {it->second.path.get(), &it->second.cost};
}

// try_emplace makes an empty entry on a miss; `fresh` tells the caller to fill it.
std::pair<RasterEntry*, bool> Caches::raster(const RasterKey& key) {
    auto [it, fresh] = rasters_.try_emplace(key);
    it->second.used = frame;
    return {&it->second, fresh};
}

const LayerEntry* Caches::layer(const LayerKey& key) {
    auto it = layers_.find(key);
    if (it == layers_.end()) return nullptr;
    it->second.used = frame;
    return &it->second;
}

// For example, a 2048 x 2048 ARGB32 layer is exactly 16 MiB and is kept, while a 2049 wide one
// (8,196 x 2048 bytes) is not. Storing under an existing key frees the old surface. The new
// surface is passed as `keep`, so it is dropped last.
void Caches::keepLayer(const LayerKey& key, SurfacePtr surface, double dx, double dy) {
    if (bytesOf(surface.get()) > kCacheBudgetBytes) return;
    const cairo_surface_t* kept = surface.get();
    layers_[key] = LayerEntry{dx, dy, std::move(surface), frame};
    keepWithinBudget(kept);
}

void Caches::evict() {
    auto unusedFor = [this](std::uint64_t frames) {
        // An entry goes once used + frames < frame: with 0 frames, anything not used in the frame
        // being evicted goes; with 2, a morph survives two frames without use.
        return [this, frames](const auto& e) { return e.used + frames < frame; };
    };
    drop(morphs_, unusedFor(2));
    // Recounted from what is left, because drop does not adjust the running total.
    morphEdges_ = 0;
    for (const auto& [key, e] : morphs_) morphEdges_ += e.shape->edges;
    stats.morphsKept = static_cast<int>(morphs_.size());
    drop(graphics_, unusedFor(0));
    drop(bitmapData_, unusedFor(0));
    drop(scaled_, unusedFor(0));
    drop(rasters_, unusedFor(kRasterFrames));
    // Layers stay a second without use: an animation's frames come round again on a faster display, and several objects
    // may show the same frame. A dropped layer's surface waits as long for a new layer of its size.
    for (auto it = layers_.begin(); it != layers_.end();) {
        if (it->second.used + kLayerFrames >= frame) {
            ++it;
            continue;
        }
        // The spare is dated with this frame, and the spare timeout below counts from then.
        if (spares_.size() < kSpareLayers) spares_.push_back(Spare{std::move(it->second.surface), frame});
        it = layers_.erase(it);
    }
    std::erase_if(spares_, [this](const Spare& s) { return s.since + kLayerFrames < frame; });
    keepWithinBudget();
}

// Layers, their spare surfaces and rasters share one budget: past it the spares go first, then the pictures used
// longest ago.
void Caches::keepWithinBudget(const cairo_surface_t* keep) {
    // Only layers, rasters and spares count toward this budget; pictures and scaled copies fall
    // under the pixel budget instead.
    std::size_t total = bytesIn(layers_) + bytesIn(rasters_);
    for (const Spare& s : spares_) total += bytesOf(s.surface.get());
    while (total > kCacheBudgetBytes && !spares_.empty()) {
        total -= bytesOf(spares_.front().surface.get());
        spares_.erase(spares_.begin());
    }
    while (total > kCacheBudgetBytes) {
        const auto layer = longestUnused(layers_, keep);
        const auto raster = longestUnused(rasters_, keep);
        if (layer == layers_.end() && raster == rasters_.end()) break;
        // Of the oldest layer and the oldest raster, the one used earlier goes, and on a tie the
        // layer goes. When only `keep` is left, the loop stops even past the budget.
        if (raster == rasters_.end() || (layer != layers_.end() && layer->second.used <= raster->second.used)) {
            total -= bytesOf(layer->second.surface.get());
            layers_.erase(layer);
        } else {
            total -= bytesOf(raster->second.surface.get());
            rasters_.erase(raster);
        }
    }
    stats.cacheBytes = total;
}

// The surface keeps the Charge it got when first made, so reusing it charges nothing new.
SurfacePtr Caches::layerSurface(int w, int h) {
    // A dropped layer of the same size saves the page faults of fresh memory; an animation's layers
    // keep their size over many frames.
    for (auto it = spares_.begin(); it != spares_.end(); ++it) {
        cairo_surface_t* s = it->surface.get();
        if (cairo_image_surface_get_width(s) != w || cairo_image_surface_get_height(s) != h) continue;
        SurfacePtr out = std::move(it->surface);
        spares_.erase(it);
        cairo_surface_flush(out.get());
        // Zeroed because it still holds the old layer's pixels; a layer starts clear.
        std::memset(cairo_image_surface_get_data(out.get()), 0,
                    static_cast<std::size_t>(cairo_image_surface_get_stride(out.get())) * h);
        cairo_surface_mark_dirty(out.get());
        return out;
    }
    // With no spare of this exact size, a fresh ARGB32 surface is made under the pixel budget.
    return newPixels(w, h);
}

void Caches::clear() {
    // The byte count is not reset here: each surface's bytes come off through giveBack as it is
    // freed, and surfaces still held elsewhere stay counted.
    spares_.clear();
    shapes_.clear();
    morphs_.clear();
    morphEdges_ = 0;
    graphics_.clear();
    glyphs_.clear();
    pictures_.clear();
    bitmapData_.clear();
    scaled_.clear();
    rasters_.clear();
    layers_.clear();
}

}  // namespace render::detail
