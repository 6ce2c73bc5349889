// Draws a Player's stage with cairo: the stage fill, then the walk down the display list.
#include "render/renderer.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "caches.hpp"
#include "canvas.hpp"
#include "filters.hpp"
#include "flash/display/stage.hpp"
#include "png.hpp"
#include "runtime/player.hpp"
#include "runtime/swf_library.hpp"
#include "walk.hpp"

namespace render {

using namespace detail;

// True when every channel, alpha included, differs from `o`'s by at most `t`: with t = 0 it is
// exact equality, and (10,20,30,255) is near (12,20,30,255) for t = 2 but not for t = 1.
bool Rgba::near(const Rgba& o, int t) const {
    return std::abs(r - o.r) <= t && std::abs(g - o.g) <= t && std::abs(b - o.b) <= t && std::abs(a - o.a) <= t;
}

// The surface is cairo's ARGB32, which keeps colour premultiplied by alpha; pixel() undoes that on
// the way out.
Image::Image(int width, int height)
    : surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)), width_(width), height_(height) {}
// A moved-from Image holds no surface, so there is nothing to destroy.
Image::~Image() {
    if (surface_) cairo_surface_destroy(surface_);
}
// The source gives its surface up, so exactly one of the two destructors frees it.
Image::Image(Image&& o) noexcept : surface_(o.surface_), width_(o.width_), height_(o.height_) { o.surface_ = nullptr; }
// Swapping hands this image's old surface to `o`, which destroys it when it goes.
Image& Image::operator=(Image&& o) noexcept {
    std::swap(surface_, o.surface_);
    std::swap(width_, o.width_);
    std::swap(height_, o.height_);
    return *this;
}
// Gives a zeroed Rgba for a point off the image or with no surface. The flush puts any pending
// drawing into memory before it is read. Each pixel is one native 32-bit word with alpha in the
// top byte and premultiplied colour below; dividing by alpha with rounding undoes the
// premultiplication, e.g. a = 128 and stored 64 gives (64·255 + 64) / 128 = 128. Full transparency
// gives black, and min keeps a channel stored above its alpha at 255.
Rgba Image::pixel(int x, int y) const {
    if (!surface_ || x < 0 || y < 0 || x >= width_ || y >= height_) return {};
    cairo_surface_flush(surface_);
    // Rows are `stride` bytes apart, which may be more than four times the width.
    const unsigned char* row = cairo_image_surface_get_data(surface_) + y * cairo_image_surface_get_stride(surface_);
    std::uint32_t p;
    std::memcpy(&p, row + 4 * x, 4);
    const unsigned a = p >> 24;
    auto un = [a](unsigned c) { return static_cast<std::uint8_t>(a ? std::min(255u, (c * 255 + a / 2) / a) : 0); };
    return {un(p >> 16 & 0xFF), un(p >> 8 & 0xFF), un(p & 0xFF), static_cast<std::uint8_t>(a)};
}
bool Image::writePng(const std::string& path) const {
    return detail::writePng(surface_, path);
}

// Members start in the order declared: the canvas is built on the caches and the walk on the
// canvas, so that order must hold.
struct Renderer::Impl {
    explicit Impl(runtime::Player& p) : player(p) {}

    runtime::Player& player;
    Caches caches;
    Canvas canvas{caches};
    Walk walk{canvas};

    // A frame that runs out of memory is given up where it stands: what it kept is dropped, that is said once, and
    // the next frame starts afresh. It draws through a context of its own, so the caller's is left as it was.
    void draw(cairo_t* target, int width, int height) {
        // Stats begin afresh each frame; the peak starts from pixels already cached, and filter
        // scratch growth is measured as a difference from here.
        ++caches.frame;
        caches.stats = {};
        caches.stats.peakPixelBytes = caches.pixelBytes();
        const int grown = filterScratchGrown();
        caches.work.start();
        // The context is drawn on the target's current group surface, so a group the caller has
        // pushed still receives the frame; ContextPtr destroys the context when the frame ends.
        ContextPtr own(cairo_create(cairo_get_group_target(target)));
        try {
            drawInto(own.get(), target, width, height);
            caches.stats.scratchGrown = filterScratchGrown() - grown;
        } catch (const std::exception& e) {
            // After a throw the canvas may not be left pointing at a context about to go, and
            // whatever was cached mid-frame is dropped whole. Under the key "frame" the report
            // appears once however many frames fail.
            canvas.cr = nullptr;
            caches.clear();
            releaseFilterScratch();
            const bool memory = dynamic_cast<const std::bad_alloc*>(&e) != nullptr;
            caches.reports.once("frame", std::string("a frame could not be drawn (") +
                                             (memory ? "out of memory" : e.what()) + "); the game goes on");
        }
        // Work and left-out counts are kept for failed frames too.
        caches.stats.work = caches.work.spent();
        caches.stats.leftOut = caches.work.leftOut();
    }

    // Copies the caller's matrix and clip onto `cr`, then draws.
    void drawInto(cairo_t* cr, cairo_t* target, int width, int height) {
        cairo_matrix_t base;
        cairo_get_matrix(target, &base);
        cairo_set_matrix(cr, &base);
        // A clip that cairo cannot list as rectangles is copied as its bounding box instead, which
        // may be larger than the caller's clip.
        cairo_rectangle_list_t* clip = cairo_copy_clip_rectangle_list(target);
        if (clip->status == CAIRO_STATUS_SUCCESS) {
            for (int i = 0; i < clip->num_rectangles; ++i) {
                const cairo_rectangle_t& r = clip->rectangles[i];
                cairo_rectangle(cr, r.x, r.y, r.width, r.height);
            }
        } else {
            double x0, y0, x1, y1;
            cairo_clip_extents(target, &x0, &y0, &x1, &y1);
            cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
        }
        cairo_rectangle_list_destroy(clip);
        cairo_clip(cr);
        // The device pixels the frame can touch: the stage drawn within them needs no copy or plane larger.
        double x0, y0, x1, y1;
        // The stage rectangle is added under the caller's matrix; cairo keeps paths in device
        // space, so after the switch to identity its extents, and the clip's, come back in device
        // pixels.
        cairo_rectangle(cr, 0, 0, width, height);
        cairo_identity_matrix(cr);
        cairo_path_extents(cr, &x0, &y0, &x1, &y1);
        cairo_new_path(cr);
        double cx0, cy0, cx1, cy1;
        cairo_clip_extents(cr, &cx0, &cy0, &cx1, &cy1);
        // The caller's matrix is back in place before anything is drawn.
        cairo_set_matrix(cr, &base);
        // The intersection is rounded outward. For example, a 100-wide stage at scale 2 shifted by
        // 10 spans device 10..210; under a clip of 0..150 this gives ceil(150) − floor(10) = 140.
        caches.targetWidth = static_cast<int>(std::ceil(std::min(x1, cx1)) - std::floor(std::max(x0, cx0)));
        caches.targetHeight = static_cast<int>(std::ceil(std::min(y1, cy1)) - std::floor(std::max(y0, cy0)));
        keepFilterScratch(caches.targetWidth, caches.targetHeight);
        // The canvas holds the context only while the stage draws; it is cleared before `own` is
        // destroyed.
        canvas.cr = cr;
        drawStage(cr, base, width, height);
        canvas.cr = nullptr;
        // The peak is taken before eviction, so it records the frame's high point rather than what
        // survives it.
        caches.stats.peakPixelBytes = std::max(caches.stats.peakPixelBytes, caches.pixelBytes());
        caches.evict();
    }

    void drawStage(cairo_t* target, const cairo_matrix_t& base, int width, int height) {
        auto& stage = player.stage();
        // With a library loaded its background colour wins over the stage's; either is read as
        // 0xRRGGBB.
        const std::uint32_t bg = player.library() ? player.library()->backgroundColor() : stage.color();
        cairo_rectangle(target, 0, 0, width, height);
        cairo_clip(target);
        // Stage sizes of zero are taken as one so the fit never divides by zero; a 550×400 stage
        // drawn at 1100×800 gets a scale of 2.
        const double sw = std::max(1, stage.stageWidth()), sh = std::max(1, stage.stageHeight());
        cairo_matrix_t fit;
        cairo_matrix_init_scale(&fit, width / sw, height / sh);
        const cairo_matrix_t stageM = then(fit, base);
        // Under a full-stage opaque picture the stage's own colour never shows.
        const bool identity = base.xx == 1 && base.yy == 1 && base.xy == 0 && base.yx == 0 && base.x0 == 0 && base.y0 == 0;
        // The cover test is tried only at the identity matrix; under any other matrix the
        // background is always painted.
        if (!identity || !walk.bottomCovers(stage, stageM, width, height)) {
            cairo_set_source_rgb(target, (bg >> 16 & 0xFF) / 255.0, (bg >> 8 & 0xFF) / 255.0, (bg & 0xFF) / 255.0);
            cairo_paint(target);
        }
        walk.drawStage(stage, stageM);
    }
};

// ------------------------------------------------------------------ Renderer

Renderer::Renderer(runtime::Player& player) : d_(std::make_unique<Impl>(player)) {}
Renderer::~Renderer() = default;

void Renderer::draw(cairo_t* cr, int width, int height) {
    // A missing context or an empty size draws nothing, leaving stats as they were.
    if (!cr || width <= 0 || height <= 0) return;
    d_->draw(cr, width, height);
}

void Renderer::drawToSurface(cairo_surface_t* surface) {
    // Only image surfaces are drawn to, at their own pixel size; the flush makes the pixels
    // visible to code that reads the surface's memory directly.
    if (!surface || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE) return;
    cairo_t* cr = cairo_create(surface);
    draw(cr, cairo_image_surface_get_width(surface), cairo_image_surface_get_height(surface));
    cairo_destroy(cr);
    cairo_surface_flush(surface);
}

Image Renderer::snapshot(int w, int h) {
    Image img(w, h);
    drawToSurface(img.surface());
    return img;
}

bool Renderer::writePng(const std::string& path, int w, int h) {
    // Sizes are checked before any surface is made for them.
    if (w <= 0 || h <= 0) return false;
    return snapshot(w, h).writePng(path);
}

void Renderer::addBitmap(std::shared_ptr<const runtime::BitmapCharacter> bitmap) {
    // Keyed by id: a later bitmap with the same id replaces the earlier, and null is ignored.
    if (bitmap) d_->caches.extraBitmaps[bitmap->id] = std::move(bitmap);
}

void Renderer::addFont(std::shared_ptr<const runtime::FontCharacter> font) {
    if (font) d_->caches.extraFonts[font->id] = std::move(font);
}

void Renderer::clearCaches() { d_->caches.clear(); }

// The reference stays valid, but the next draw resets its contents.
const DrawStats& Renderer::lastStats() const { return d_->caches.stats; }

}  // namespace render
