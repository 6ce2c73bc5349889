// Walks the display list and draws it with cairo.
#include "render/renderer.hpp"

#include <algorithm>
#include <array>
#include <compare>
#include <cmath>
#include <cstring>
#include <map>
#include <tuple>
#include <unordered_map>

#include "fl/controls/label.hpp"
#include "flash/display/bitmap.hpp"
#include "flash/display/movie_clip.hpp"
#include "flash/display/shape.hpp"
#include "flash/display/sprite.hpp"
#include "flash/display/stage.hpp"
#include "flash/filters/bitmap_filter.hpp"
#include "flash/text/text_field.hpp"
#include "internal.hpp"
#include "runtime/characters.hpp"
#include "runtime/player.hpp"
#include "runtime/swf_library.hpp"

namespace render {

using flash::display::DisplayObject;
using flash::display::DisplayObjectContainer;
using flash::geom::ColorTransform;
using namespace detail;

namespace {

cairo_matrix_t toCairo(const flash::geom::Matrix& m) {
    cairo_matrix_t c;
    cairo_matrix_init(&c, m.a, m.b, m.c, m.d, m.tx, m.ty);
    return c;
}

cairo_matrix_t toCairo(const swf::Matrix& m) {
    cairo_matrix_t c;
    cairo_matrix_init(&c, m.scale_x.to_double(), m.rotate_skew0.to_double(), m.rotate_skew1.to_double(),
                      m.scale_y.to_double(), m.translate_x, m.translate_y);
    return c;
}

flash::geom::Matrix toFlash(const cairo_matrix_t& c) { return {c.xx, c.yx, c.xy, c.yy, c.x0, c.y0}; }

// "First a, then b".
cairo_matrix_t then(const cairo_matrix_t& a, const cairo_matrix_t& b) {
    cairo_matrix_t r;
    cairo_matrix_multiply(&r, &a, &b);
    return r;
}

double scaleOf(const cairo_matrix_t& m) { return std::sqrt(std::fabs(m.xx * m.yy - m.xy * m.yx)); }

void setColor(cairo_t* cr, const Color& c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

// FNV-1a over the values that decide what a cached layer looks like.
struct Hasher {
    std::uint64_t h = 1469598103934665603ull;
    void bytes(const void* p, std::size_t n) {
        auto* b = static_cast<const unsigned char*>(p);
        for (std::size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    }
    template <class T>
    void operator()(const T& v) {
        bytes(&v, sizeof v);
    }
    void str(const std::string& s) {
        (*this)(s.size());
        bytes(s.data(), s.size());
    }
};

void hashCt(Hasher& h, const ColorTransform& c) {
    for (double v : {c.redMultiplier, c.greenMultiplier, c.blueMultiplier, c.alphaMultiplier, c.redOffset,
                     c.greenOffset, c.blueOffset, c.alphaOffset})
        h(v);
}

void hashFilters(Hasher& h, const DisplayObject& o) {
    using namespace flash::filters;
    for (const auto& f : o.filtersView()) {
        h.str(f->className());
        if (auto* b = dynamic_cast<const BlurFilter*>(f.get())) {
            h(b->blurX), h(b->blurY), h(b->quality);
        } else if (auto* v = dynamic_cast<const BevelFilter*>(f.get())) {
            h(v->distance), h(v->angle), h(v->highlightColor), h(v->highlightAlpha), h(v->shadowColor);
            h(v->shadowAlpha), h(v->blurX), h(v->blurY), h(v->strength), h(v->quality), h(v->knockout);
            h.str(v->type);
        } else if (auto* g = dynamic_cast<const GlowFilter*>(f.get())) {
            h(g->color), h(g->alpha), h(g->blurX), h(g->blurY), h(g->strength), h(g->quality), h(g->inner);
            h(g->knockout);
        } else if (auto* d = dynamic_cast<const DropShadowFilter*>(f.get())) {
            h(d->distance), h(d->angle), h(d->color), h(d->alpha), h(d->blurX), h(d->blurY), h(d->strength);
            h(d->quality), h(d->inner), h(d->knockout), h(d->hideObject);
        }
    }
}

void hashTree(Hasher& h, const DisplayObject& o, bool root) {
    h(&o);
    h(o.visible());
    if (!root) {
        const auto m = o.matrix();
        for (double v : {m.a, m.b, m.c, m.d, m.tx, m.ty}) h(v);
        hashCt(h, o.colorTransform());
        h(o.alpha());
    }
    hashFilters(h, o);
    h(o.mask().get());
    h(o.clipDepth().value_or(-1));
    h(o.ratio());
    if (auto* s = dynamic_cast<const flash::display::Shape*>(&o)) {
        h(s->character().get());
        h(s->graphics().version());
    } else if (auto* b = dynamic_cast<const flash::display::Bitmap*>(&o)) {
        h(b->bitmapData().get());
        h(b->bitmapData() ? b->bitmapData()->version() : 0);
        h(b->smoothing());
    } else if (auto* t = dynamic_cast<const flash::text::TextField*>(&o)) {
        h.str(t->text());
        h(t->boxWidth()), h(t->boxHeight()), h(t->background()), h(t->backgroundColor()), h(t->border());
        const auto f = t->effectiveFormat();
        h.str(f.font.value_or("")), h(f.size.value_or(0)), h(f.color.value_or(0)), h(f.bold.value_or(false));
    }
    if (auto* l = dynamic_cast<const fl::controls::Label*>(&o)) {
        h(l->boxWidth()), h(l->boxHeight());
        if (l->textField() && l->textField()->parent() != l) hashTree(h, *l->textField(), false);
    }
    if (auto* sp = dynamic_cast<const flash::display::Sprite*>(&o)) h(sp->graphics().version());
    if (auto* mc = dynamic_cast<const flash::display::MovieClip*>(&o)) h(mc->currentFrame());
    if (auto* c = dynamic_cast<const DisplayObjectContainer*>(&o)) {
        h(c->numChildren());
        for (const auto& k : c->children()) hashTree(h, *k, false);
    }
}

struct FilterMargin {
    double x = 0, y = 0;
};

}  // namespace

bool Rgba::near(const Rgba& o, int t) const {
    return std::abs(r - o.r) <= t && std::abs(g - o.g) <= t && std::abs(b - o.b) <= t && std::abs(a - o.a) <= t;
}

Image::Image(int width, int height)
    : surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)), width_(width), height_(height) {}
Image::~Image() {
    if (surface_) cairo_surface_destroy(surface_);
}
Image::Image(Image&& o) noexcept : surface_(o.surface_), width_(o.width_), height_(o.height_) { o.surface_ = nullptr; }
Image& Image::operator=(Image&& o) noexcept {
    std::swap(surface_, o.surface_);
    std::swap(width_, o.width_);
    std::swap(height_, o.height_);
    return *this;
}
Rgba Image::pixel(int x, int y) const {
    if (!surface_ || x < 0 || y < 0 || x >= width_ || y >= height_) return {};
    cairo_surface_flush(surface_);
    const unsigned char* row = cairo_image_surface_get_data(surface_) + y * cairo_image_surface_get_stride(surface_);
    std::uint32_t p;
    std::memcpy(&p, row + 4 * x, 4);
    const unsigned a = p >> 24;
    auto un = [a](unsigned c) { return static_cast<std::uint8_t>(a ? std::min(255u, (c * 255 + a / 2) / a) : 0); };
    return {un(p >> 16 & 0xFF), un(p >> 8 & 0xFF), un(p & 0xFF), static_cast<std::uint8_t>(a)};
}
bool Image::writePng(const std::string& path) const {
    return surface_ && cairo_surface_write_to_png(surface_, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

// ------------------------------------------------------------------ Impl

struct Renderer::Impl {
    explicit Impl(runtime::Player& p) : player(p) {}
    ~Impl() { clear(); }

    runtime::Player& player;
    std::map<int, std::shared_ptr<const runtime::BitmapCharacter>> extraBitmaps;
    std::map<int, std::shared_ptr<const runtime::FontCharacter>> extraFonts;

    struct ShapeEntry {
        std::shared_ptr<const void> pin;
        std::unique_ptr<BuiltShape> shape;
        std::uint64_t used = 0;
    };
    std::unordered_map<const void*, ShapeEntry> shapes;
    std::map<std::pair<const void*, int>, ShapeEntry> morphs;
    struct GraphicsEntry {
        std::uint64_t version = 0;
        std::unique_ptr<BuiltShape> shape;
        std::uint64_t used = 0;
    };
    std::unordered_map<const flash::display::Graphics*, GraphicsEntry> graphics;
    struct GlyphEntry {
        std::shared_ptr<const swf::DefineFont3> pin;
        cairo_path_t* path = nullptr;
    };
    std::map<std::pair<const void*, std::uint32_t>, GlyphEntry> glyphs;
    struct SurfaceEntry {
        std::shared_ptr<const void> pin;
        cairo_surface_t* surface = nullptr;
    };
    std::unordered_map<const void*, SurfaceEntry> bitmaps;
    struct DataEntry {
        flash::Ref<flash::display::BitmapData> pin;
        std::uint64_t version = 0;
        cairo_surface_t* surface = nullptr;
        std::uint64_t used = 0;
    };
    std::unordered_map<const flash::display::BitmapData*, DataEntry> bitmapData;
    struct LayerEntry {
        std::uint64_t sig = 0;
        double xx = 0, yx = 0, xy = 0, yy = 0;
        double dx = 0, dy = 0;
        cairo_surface_t* surface = nullptr;
        std::uint64_t used = 0;
    };
    std::unordered_map<const DisplayObject*, LayerEntry> layers;

    std::uint64_t frame = 0;
    DrawStats stats;
    cairo_t* cr = nullptr;
    int masking = 0;
    double filterSx = 1, filterSy = 1;

    // Erases the entries for which `stale` holds, with the surfaces they own.
    template <class Cache, class Stale>
    static void drop(Cache& cache, Stale stale) {
        std::erase_if(cache, [&](auto& kv) {
            auto& e = kv.second;
            if (!stale(e)) return false;
            if constexpr (requires { e.surface; })
                if (e.surface) cairo_surface_destroy(e.surface);
            return true;
        });
    }

    void clear() {
        auto all = [](const auto&) { return true; };
        drop(shapes, all);
        drop(morphs, all);
        drop(graphics, all);
        for (auto& [k, g] : glyphs) cairo_path_destroy(g.path);
        glyphs.clear();
        drop(bitmaps, all);
        drop(bitmapData, all);
        drop(layers, all);
        drop(scaled, all);
        drop(rasters, all);
    }

    void evict() {
        auto unusedFor = [this](std::uint64_t frames) {
            return [this, frames](const auto& e) { return e.used + frames < frame; };
        };
        drop(morphs, unusedFor(2));
        drop(graphics, unusedFor(0));
        drop(bitmapData, unusedFor(0));
        drop(scaled, unusedFor(0));
        // Rasters outlive a few frames without use: an animation that cycles
        // through a few scales (an explosion's pulse) finds its rasters again.
        drop(rasters, unusedFor(kRasterFrames));
        drop(layers, unusedFor(0));
    }

    // -------------------------------------------------------------- lookups

    const runtime::BitmapCharacter* bitmapChar(const runtime::SwfLibrary* lib, int id) const {
        if (lib)
            if (auto* b = lib->bitmap(id)) return b;
        auto it = extraBitmaps.find(id);
        return it == extraBitmaps.end() ? nullptr : it->second.get();
    }
    const runtime::FontCharacter* fontChar(const runtime::SwfLibrary* lib, int id) const {
        if (lib)
            if (auto* f = lib->font(id)) return f;
        auto it = extraFonts.find(id);
        return it == extraFonts.end() ? nullptr : it->second.get();
    }

    cairo_surface_t* bitmapSurface(const runtime::SwfLibrary* lib, int id) {
        const runtime::BitmapCharacter* b = bitmapChar(lib, id);
        if (!b) return nullptr;
        std::shared_ptr<const void> key;
        std::visit([&](const auto& p) { key = p; }, b->source);
        auto it = bitmaps.find(key.get());
        if (it != bitmaps.end()) return it->second.surface;
        SurfaceEntry e{key, decodeBitmap(*b)};
        bitmaps.emplace(key.get(), e);
        return e.surface;
    }

    cairo_surface_t* dataSurface(const flash::Ref<flash::display::BitmapData>& d) {
        auto& e = bitmapData[d.get()];
        e.used = frame;
        if (e.surface && e.version == d->version() && e.pin) return e.surface;
        if (!e.surface || cairo_image_surface_get_width(e.surface) != d->width() ||
            cairo_image_surface_get_height(e.surface) != d->height()) {
            if (e.surface) cairo_surface_destroy(e.surface);
            e.surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(1, d->width()),
                                                   std::max(1, d->height()));
        }
        e.pin = d;
        e.version = d->version();
        cairo_surface_flush(e.surface);
        unsigned char* base = cairo_image_surface_get_data(e.surface);
        const int stride = cairo_image_surface_get_stride(e.surface);
        const auto& px = d->pixels();
        for (int y = 0; y < d->height(); ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(base + y * stride);
            for (int x = 0; x < d->width(); ++x) {
                const std::uint32_t p = px[static_cast<std::size_t>(y) * d->width() + x];
                const std::uint32_t a = d->transparent() ? p >> 24 : 255;
                auto pm = [a](std::uint32_t c) { return (c * a + 127) / 255; };
                row[x] = a << 24 | pm(p >> 16 & 0xFF) << 16 | pm(p >> 8 & 0xFF) << 8 | pm(p & 0xFF);
            }
        }
        cairo_surface_mark_dirty(e.surface);
        return e.surface;
    }

    const BuiltShape& shapeOf(const runtime::ShapeCharacter& s) {
        auto it = shapes.find(s.def.get());
        if (it == shapes.end()) {
            ++stats.shapesBuilt;
            ShapeEntry e{s.def, buildShape(s.def->styles, s.def->records,
                                           s.def->version >= 4 && s.def->uses_fill_winding_rule)};
            it = shapes.emplace(s.def.get(), std::move(e)).first;
        }
        return *it->second.shape;
    }

    const BuiltShape& morphOf(const runtime::MorphShapeCharacter& m, double ratio) {
        const int q = static_cast<int>(std::lround(std::clamp(ratio, 0.0, 1.0) * 65535));
        auto key = std::make_pair(static_cast<const void*>(m.def.get()), q);
        auto it = morphs.find(key);
        if (it == morphs.end()) {
            ++stats.shapesBuilt;
            ShapeEntry e{m.def, buildMorph(*m.def, q / 65535.0)};
            it = morphs.emplace(key, std::move(e)).first;
        }
        it->second.used = frame;
        return *it->second.shape;
    }

    const BuiltShape& graphicsOf(const flash::display::Graphics& g) {
        auto& e = graphics[&g];
        e.used = frame;
        if (!e.shape || e.version != g.version()) {
            ++stats.shapesBuilt;
            e.shape = buildGraphics(g);
            e.version = g.version();
        }
        return *e.shape;
    }

    cairo_path_t* glyphOf(const runtime::FontCharacter& f, std::uint32_t index) {
        if (!f.def || index >= f.def->glyphs.size()) return nullptr;
        auto key = std::make_pair(static_cast<const void*>(f.def.get()), index);
        auto it = glyphs.find(key);
        if (it == glyphs.end()) it = glyphs.emplace(key, GlyphEntry{f.def, buildGlyph(f.def->glyphs[index].records)}).first;
        return it->second.path;
    }

    // -------------------------------------------------------------- fills

    // Sets the source for a fill style; returns the alpha to paint it with
    // (pictures under an alpha-only colour transform), or a negative value
    // when there is nothing to draw.
    double setFillSource(const swf::FillStyle& f, const ColorTransform& ct, const runtime::SwfLibrary* lib,
                         const cairo_matrix_t& userToDevice) {
        if (masking) {
            cairo_set_source_rgb(cr, 0, 0, 0);
            return 1;
        }
        using FT = swf::FillType;
        switch (f.type) {
            case FT::Solid: setColor(cr, transformColor(f.color, ct)); return 1;
            case FT::LinearGradient:
            case FT::RadialGradient:
            case FT::FocalRadialGradient: {
                cairo_pattern_t* p;
                if (f.type == FT::LinearGradient) p = cairo_pattern_create_linear(-16384, 0, 16384, 0);
                else {
                    const double fx = f.type == FT::FocalRadialGradient
                                          ? std::clamp(f.gradient.focal_point.to_double(), -1.0, 1.0) * 16384
                                          : 0;
                    p = cairo_pattern_create_radial(fx, 0, 0, 0, 0, 16384);
                }
                addStops(p, f.gradient, ct);
                cairo_pattern_set_extend(p, f.gradient.spread == swf::SpreadMode::Reflect  ? CAIRO_EXTEND_REFLECT
                                            : f.gradient.spread == swf::SpreadMode::Repeat ? CAIRO_EXTEND_REPEAT
                                                                                           : CAIRO_EXTEND_PAD);
                cairo_matrix_t gm = toCairo(f.matrix);
                if (cairo_matrix_invert(&gm) != CAIRO_STATUS_SUCCESS) {
                    cairo_pattern_destroy(p);
                    if (f.gradient.records.empty()) return -1;
                    setColor(cr, transformColor(f.gradient.records.back().color, ct));
                    return 1;
                }
                cairo_pattern_set_matrix(p, &gm);
                cairo_set_source(cr, p);
                cairo_pattern_destroy(p);
                return 1;
            }
            case FT::RepeatingBitmap:
            case FT::ClippedBitmap:
            case FT::NonSmoothedRepeatingBitmap:
            case FT::NonSmoothedClippedBitmap: {
                cairo_surface_t* s = bitmapSurface(lib, f.bitmap_id);
                if (!s) return -1;
                double alpha = 1;
                cairo_surface_t* use = cairo_surface_reference(s);
                if (!ct.isIdentity()) {
                    if (alphaOnly(ct)) alpha = std::clamp(ct.alphaMultiplier, 0.0, 1.0);
                    else {
                        cairo_surface_destroy(use);
                        use = copyTransformed(s, ct);
                    }
                }
                const bool repeat = f.type == FT::RepeatingBitmap || f.type == FT::NonSmoothedRepeatingBitmap;
                const bool smooth = f.type == FT::RepeatingBitmap || f.type == FT::ClippedBitmap;
                if (!repeat && use == s) {
                    if (cairo_pattern_t* p = snappedPicture(use, f.matrix, userToDevice, smooth)) {
                        cairo_surface_destroy(use);
                        cairo_set_source(cr, p);
                        cairo_pattern_destroy(p);
                        return alpha;
                    }
                }
                cairo_pattern_t* p = cairo_pattern_create_for_surface(use);
                cairo_surface_destroy(use);
                cairo_pattern_set_extend(p, repeat ? CAIRO_EXTEND_REPEAT : CAIRO_EXTEND_PAD);
                cairo_pattern_set_filter(p, smooth ? CAIRO_FILTER_BILINEAR : CAIRO_FILTER_NEAREST);
                cairo_matrix_t bm = toCairo(f.matrix);
                if (cairo_matrix_invert(&bm) != CAIRO_STATUS_SUCCESS) {
                    cairo_pattern_destroy(p);
                    return -1;
                }
                cairo_pattern_set_matrix(p, &bm);
                cairo_set_source(cr, p);
                cairo_pattern_destroy(p);
                return alpha;
            }
        }
        return -1;
    }

    // An upright picture is drawn from a copy scaled once to its device size and
    // placed on whole device pixels: scaling every frame would cost far more.
    struct ScaledEntry {
        cairo_surface_t* surface = nullptr;
        std::uint64_t used = 0;
    };
    std::map<std::tuple<cairo_surface_t*, long, long, bool>, ScaledEntry> scaled;

    // Gradients cost far more per pixel than anything else we draw. A library
    // shape with a gradient that is drawn again with the same matrix, subpixel
    // phase and colour transform is drawn once into a raster and blitted after
    // that; the raster keeps the phase, so its pixels match a direct draw.
    struct RasterKey {
        const void* def = nullptr;
        std::array<double, 14> v{};  // linear matrix, subpixel offset, colour transform
        auto operator<=>(const RasterKey&) const = default;
    };
    struct RasterEntry {
        cairo_surface_t* surface = nullptr;
        int dx = 0, dy = 0;  // raster origin from the whole-pixel part of the shape's origin
        bool unusable = false;
        std::uint64_t used = 0;
    };
    std::map<RasterKey, RasterEntry> rasters;
    static constexpr std::uint64_t kRasterFrames = 30;

    static bool hasGradient(const BuiltShape& s) {
        auto gradient = [](const swf::FillStyle& f) {
            return f.type == swf::FillType::LinearGradient || f.type == swf::FillType::RadialGradient ||
                   f.type == swf::FillType::FocalRadialGradient;
        };
        return std::any_of(s.layers.begin(), s.layers.end(), [&](const Layer& l) {
            return (l.kind == Layer::Kind::Fill || l.lineHasFill) && gradient(l.fill);
        });
    }

    // Device box around every path point (control points included), widened by
    // the widest stroke; false when the shape has no points.
    static bool deviceBox(const BuiltShape& s, const cairo_matrix_t& m, double box[4]) {
        cairo_matrix_t units;
        cairo_matrix_init_scale(&units, 1 / s.unitsPerPixel, 1 / s.unitsPerPixel);
        const cairo_matrix_t um = then(units, m);
        const double devScale = scaleOf(m);
        bool any = false;
        double pad = 0;
        for (const Layer& l : s.layers) {
            if (!l.path) continue;
            if (l.kind == Layer::Kind::Stroke) {
                const bool noScale = l.line.no_hscale || l.line.no_vscale;
                const double px = std::max(1.0, l.line.width / 20.0 * (noScale ? 1.0 : devScale));
                const double miter =
                    l.line.join == swf::JoinStyle::Miter ? std::max(1.0, l.line.miter_limit.to_double()) : 1.0;
                pad = std::max(pad, px * std::max(miter, 1.5));
            }
            for (int i = 0; i < l.path->num_data; i += l.path->data[i].header.length) {
                const cairo_path_data_t& h = l.path->data[i];
                for (int k = 1; k < h.header.length; ++k) {
                    double x = l.path->data[i + k].point.x, y = l.path->data[i + k].point.y;
                    cairo_matrix_transform_point(&um, &x, &y);
                    if (!any) box[0] = box[2] = x, box[1] = box[3] = y;
                    box[0] = std::min(box[0], x), box[1] = std::min(box[1], y);
                    box[2] = std::max(box[2], x), box[3] = std::max(box[3], y);
                    any = true;
                }
            }
        }
        box[0] -= pad + 2, box[1] -= pad + 2, box[2] += pad + 2, box[3] += pad + 2;
        return any;
    }

    bool drawFromRaster(const BuiltShape& s, const void* def, const cairo_matrix_t& m, const ColorTransform& ct,
                        const runtime::SwfLibrary* lib) {
        if (masking || !hasGradient(s)) return false;
        const double ox = std::floor(m.x0), oy = std::floor(m.y0);
        // Phases in cairo's own 1/256 pixel steps: a move by whole pixels in
        // stage units can leave rounding noise in the last bits.
        auto phase = [](double v) { return std::round(v * 256) / 256; };
        RasterKey key{def,
                      {m.xx, m.yx, m.xy, m.yy, phase(m.x0 - ox), phase(m.y0 - oy), ct.redMultiplier, ct.greenMultiplier,
                       ct.blueMultiplier, ct.alphaMultiplier, ct.redOffset, ct.greenOffset, ct.blueOffset,
                       ct.alphaOffset}};
        auto [it, fresh] = rasters.try_emplace(key);
        RasterEntry& e = it->second;
        e.used = frame;
        // The first sighting is drawn directly: a shape whose phase changes every
        // frame would otherwise pay for a raster it never reuses.
        if (fresh || e.unusable) return false;
        if (!e.surface) {
            double box[4];
            if (!deviceBox(s, m, box)) return e.unusable = true, false;
            const double x0 = std::floor(box[0]), y0 = std::floor(box[1]);
            const double w = std::ceil(box[2]) - x0, h = std::ceil(box[3]) - y0;
            if (w <= 0 || h <= 0 || w > 4096 || h > 4096) return e.unusable = true, false;
            e.surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(w), int(h));
            e.dx = int(x0 - ox), e.dy = int(y0 - oy);
            cairo_t* outer = cr;
            cr = cairo_create(e.surface);
            cairo_matrix_t lm = m;
            lm.x0 -= x0;
            lm.y0 -= y0;
            drawBuilt(s, lm, ct, lib);
            cairo_destroy(cr);
            cr = outer;
        }
        ++stats.rasterHits;
        cairo_identity_matrix(cr);
        cairo_set_source_surface(cr, e.surface, ox + e.dx, oy + e.dy);
        cairo_paint(cr);
        return true;
    }

    cairo_pattern_t* snappedPicture(cairo_surface_t* src, const swf::Matrix& fm, const cairo_matrix_t& userToDevice,
                                    bool smooth) {
        const cairo_matrix_t bm = toCairo(fm);
        const cairo_matrix_t m = then(bm, userToDevice);  // picture pixels to device
        if (std::fabs(m.xy) > 1e-9 || std::fabs(m.yx) > 1e-9 || m.xx <= 0 || m.yy <= 0) return nullptr;
        const int w = cairo_image_surface_get_width(src), h = cairo_image_surface_get_height(src);
        const long sw = std::lround(w * m.xx), sh = std::lround(h * m.yy);
        if (sw <= 0 || sh <= 0 || sw > 8192 || sh > 8192) return nullptr;
        cairo_surface_t* use = src;
        if (sw != w || sh != h) {
            auto key = std::make_tuple(src, sw, sh, smooth);
            auto& e = scaled[key];
            e.used = frame;
            if (!e.surface) {
                e.surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(sw), int(sh));
                cairo_t* t = cairo_create(e.surface);
                cairo_scale(t, double(sw) / w, double(sh) / h);
                cairo_set_source_surface(t, src, 0, 0);
                cairo_pattern_set_filter(cairo_get_source(t), smooth ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
                cairo_pattern_set_extend(cairo_get_source(t), CAIRO_EXTEND_PAD);
                cairo_set_operator(t, CAIRO_OPERATOR_SOURCE);
                cairo_paint(t);
                cairo_destroy(t);
            }
            use = e.surface;
        }
        cairo_pattern_t* p = cairo_pattern_create_for_surface(use);
        cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
        cairo_pattern_set_filter(p, CAIRO_FILTER_NEAREST);
        cairo_matrix_t toPicture;
        cairo_matrix_init_translate(&toPicture, -std::round(m.x0), -std::round(m.y0));
        const cairo_matrix_t pm = then(userToDevice, toPicture);
        cairo_pattern_set_matrix(p, &pm);
        return p;
    }

    static cairo_surface_t* copyTransformed(cairo_surface_t* s, const ColorTransform& ct) {
        const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
        cairo_surface_t* c = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        cairo_t* t = cairo_create(c);
        cairo_set_source_surface(t, s, 0, 0);
        cairo_set_operator(t, CAIRO_OPERATOR_SOURCE);
        cairo_paint(t);
        cairo_destroy(t);
        transformPixels(c, ct);
        return c;
    }

    static void addStops(cairo_pattern_t* p, const swf::Gradient& g, const ColorTransform& ct) {
        const auto& rs = g.records;
        for (std::size_t i = 0; i < rs.size(); ++i) {
            const Color c = transformColor(rs[i].color, ct);
            cairo_pattern_add_color_stop_rgba(p, rs[i].ratio / 255.0, c.r, c.g, c.b, c.a);
            if (g.interpolation != swf::InterpolationMode::Linear || i + 1 == rs.size()) continue;
            // Blending in linear light: a few stops between each pair approximate the curve.
            const Color d = transformColor(rs[i + 1].color, ct);
            auto lin = [](double v) { return std::pow(v, 2.2); };
            auto gam = [](double v) { return std::pow(v, 1 / 2.2); };
            for (int k = 1; k < 4; ++k) {
                const double t = k / 4.0;
                cairo_pattern_add_color_stop_rgba(
                    p, (rs[i].ratio + (rs[i + 1].ratio - rs[i].ratio) * t) / 255.0,
                    gam(lin(c.r) + (lin(d.r) - lin(c.r)) * t), gam(lin(c.g) + (lin(d.g) - lin(c.g)) * t),
                    gam(lin(c.b) + (lin(d.b) - lin(c.b)) * t), c.a + (d.a - c.a) * t);
            }
        }
    }

    // -------------------------------------------------------------- drawing

    void drawBuilt(const BuiltShape& s, const cairo_matrix_t& m, const ColorTransform& ct,
                   const runtime::SwfLibrary* lib) {
        cairo_matrix_t units;
        cairo_matrix_init_scale(&units, 1 / s.unitsPerPixel, 1 / s.unitsPerPixel);
        const cairo_matrix_t um = then(units, m);
        const double devScale = scaleOf(m);
        for (const Layer& l : s.layers) {
            if (!l.path || l.path->num_data == 0) continue;
            cairo_set_matrix(cr, &um);
            cairo_new_path(cr);
            cairo_append_path(cr, l.path);
            if (l.kind == Layer::Kind::Fill) {
                const double alpha = setFillSource(l.fill, ct, lib, um);
                if (alpha < 0) continue;
                cairo_set_fill_rule(cr, l.evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
                if (alpha < 1) {
                    cairo_save(cr);
                    cairo_clip(cr);
                    cairo_paint_with_alpha(cr, alpha);
                    cairo_restore(cr);
                } else {
                    cairo_fill(cr);
                }
                continue;
            }
            if (l.lineHasFill) {
                if (setFillSource(l.fill, ct, lib, um) < 0) continue;
            } else if (masking) {
                cairo_set_source_rgb(cr, 0, 0, 0);
            } else {
                setColor(cr, transformColor(l.line.color, ct));
            }
            // Strokes are at least one device pixel wide, however far the shape is scaled down.
            const bool noScale = l.line.no_hscale || l.line.no_vscale;
            const double px = l.line.width / 20.0 * (noScale ? scaleOf(m) / std::max(1e-9, devScale) : devScale);
            cairo_identity_matrix(cr);
            cairo_set_line_width(cr, std::max(1.0, px));
            auto cap = [](swf::CapStyle c) {
                return c == swf::CapStyle::None     ? CAIRO_LINE_CAP_BUTT
                       : c == swf::CapStyle::Square ? CAIRO_LINE_CAP_SQUARE
                                                    : CAIRO_LINE_CAP_ROUND;
            };
            cairo_set_line_cap(cr, cap(l.line.start_cap));
            cairo_set_line_join(cr, l.line.join == swf::JoinStyle::Bevel   ? CAIRO_LINE_JOIN_BEVEL
                                    : l.line.join == swf::JoinStyle::Miter ? CAIRO_LINE_JOIN_MITER
                                                                           : CAIRO_LINE_JOIN_ROUND);
            if (l.line.join == swf::JoinStyle::Miter)
                cairo_set_miter_limit(cr, std::max(1.0, l.line.miter_limit.to_double()));
            cairo_stroke(cr);
        }
        cairo_new_path(cr);
    }

    void drawStaticText(const runtime::StaticTextCharacter& t, const cairo_matrix_t& m, const ColorTransform& ct) {
        cairo_matrix_t px;  // twips to pixels
        cairo_matrix_init_scale(&px, 1 / 20.0, 1 / 20.0);
        const cairo_matrix_t textToDevice = then(then(toCairo(t.def->matrix), px), m);
        const runtime::FontCharacter* font = nullptr;
        double height = 0, x = 0, y = 0;
        swf::Rgba color{0, 0, 0, 255};
        for (const auto& rec : t.def->records) {
            if (rec.font_id) {
                font = fontChar(t.library, *rec.font_id);
                height = rec.text_height;
            }
            if (rec.color) color = *rec.color;
            if (rec.x_offset) x = *rec.x_offset;
            if (rec.y_offset) y = *rec.y_offset;
            if (!font) {
                for (const auto& g : rec.glyphs) x += g.advance;
                continue;
            }
            cairo_new_path(cr);
            for (const auto& g : rec.glyphs) {
                if (cairo_path_t* path = glyphOf(*font, g.index); path && path->num_data > 0) {
                    cairo_matrix_t gm;
                    cairo_matrix_init(&gm, height / 20480, 0, 0, height / 20480, x, y);
                    const cairo_matrix_t dev = then(gm, textToDevice);
                    cairo_set_matrix(cr, &dev);
                    cairo_append_path(cr, path);
                }
                x += g.advance;
            }
            if (masking) cairo_set_source_rgb(cr, 0, 0, 0);
            else setColor(cr, transformColor(color, ct));
            cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
            cairo_fill(cr);
        }
    }

    void drawTextBox(const flash::text::TextField& f, double w, double h, const cairo_matrix_t& m,
                     const ColorTransform& ct) {
        cairo_set_matrix(cr, &m);
        if (f.background() && !masking) {
            cairo_rectangle(cr, 0, 0, w, h);
            setColor(cr, transformColor(f.backgroundColor(), 1, ct));
            cairo_fill(cr);
        }
        if (f.border() && !masking) {
            cairo_rectangle(cr, 0, 0, w, h);
            setColor(cr, transformColor(f.borderColor(), 1, ct));
            cairo_identity_matrix(cr);
            cairo_set_line_width(cr, std::max(1.0, scaleOf(m)));
            cairo_stroke(cr);
            cairo_set_matrix(cr, &m);
        }
        if (f.text().empty()) return;
        const flash::text::TextFormatFields& fmt = f.effectiveFormat();
        const TextLayout layout = layoutText(f.text(), fmt, f.wordWrap() ? std::max(0.0, w - 4) : 0);
        cairo_save(cr);
        cairo_set_font_face(cr, fontFace(fmt));
        cairo_set_font_size(cr, fmt.size.value_or(12));
        if (masking) cairo_set_source_rgb(cr, 0, 0, 0);
        else setColor(cr, transformColor(fmt.color.value_or(0), 1, ct));
        const std::string align = fmt.align.value_or("left");
        struct Placed {
            const TextLine* line;
            double x, y;
        };
        std::vector<Placed> placed;
        bool inside = true;  // every glyph's ink within the box
        double y = 2 + layout.ascent;
        for (const auto& line : layout.lines) {
            double x = 2;
            if (align == "center") x = (w - line.width) / 2;
            else if (align == "right") x = w - 2 - line.width;
            if (!line.text.empty()) {
                placed.push_back({&line, x, y});
                cairo_text_extents_t e;
                cairo_text_extents(cr, line.text.c_str(), &e);
                inside = inside && x + e.x_bearing >= 0 && y + e.y_bearing >= 0 && x + e.x_bearing + e.width <= w &&
                         y + e.y_bearing + e.height <= h;
            }
            y += layout.lineHeight;
        }
        // The box clips the text; text that fits needs no clip, and a clip off
        // whole pixels would cost a mask over the box.
        if (!inside) {
            cairo_rectangle(cr, 0, 0, w, h);
            cairo_clip(cr);
        }
        for (const Placed& p : placed) {
            cairo_move_to(cr, p.x, p.y);
            cairo_show_text(cr, p.line->text.c_str());
        }
        cairo_restore(cr);
    }

    void drawBitmap(const flash::display::Bitmap& b, const cairo_matrix_t& m, const ColorTransform& ct) {
        const auto& d = b.bitmapData();
        if (!d || d->width() <= 0 || d->height() <= 0) return;
        cairo_set_matrix(cr, &m);
        cairo_rectangle(cr, 0, 0, d->width(), d->height());
        if (masking) {
            cairo_set_source_rgb(cr, 0, 0, 0);
            cairo_fill(cr);
            return;
        }
        cairo_surface_t* s = dataSurface(d);
        cairo_surface_t* use = ct.isIdentity() || alphaOnly(ct) ? cairo_surface_reference(s) : copyTransformed(s, ct);
        cairo_pattern_t* p = cairo_pattern_create_for_surface(use);
        cairo_surface_destroy(use);
        cairo_pattern_set_filter(p, b.smoothing() ? CAIRO_FILTER_BILINEAR : CAIRO_FILTER_NEAREST);
        cairo_set_source(cr, p);
        cairo_pattern_destroy(p);
        if (alphaOnly(ct) && ct.alphaMultiplier < 1) {
            cairo_save(cr);
            cairo_clip(cr);
            cairo_paint_with_alpha(cr, std::max(0.0, ct.alphaMultiplier));
            cairo_restore(cr);
        } else {
            cairo_fill(cr);
        }
    }

    void drawContent(const DisplayObject& o, const cairo_matrix_t& m, const ColorTransform& ct) {
        if (auto* s = dynamic_cast<const flash::display::Shape*>(&o)) {
            if (!s->graphics().commands().empty()) drawBuilt(graphicsOf(s->graphics()), m, ct, nullptr);
            if (const auto& ch = s->character()) {
                if (auto* sc = dynamic_cast<const runtime::ShapeCharacter*>(ch.get()))
                {
                    const BuiltShape& built = shapeOf(*sc);
                    if (!drawFromRaster(built, sc->def.get(), m, ct, sc->library)) drawBuilt(built, m, ct, sc->library);
                }
                else if (auto* mc = dynamic_cast<const runtime::MorphShapeCharacter*>(ch.get()))
                    drawBuilt(morphOf(*mc, s->ratio()), m, ct, mc->library);
                else if (auto* tc = dynamic_cast<const runtime::StaticTextCharacter*>(ch.get()))
                    drawStaticText(*tc, m, ct);
            }
            return;
        }
        if (auto* b = dynamic_cast<const flash::display::Bitmap*>(&o)) return drawBitmap(*b, m, ct);
        if (auto* t = dynamic_cast<const flash::text::TextField*>(&o))
            return drawTextBox(*t, t->boxWidth(), t->boxHeight(), m, ct);
        if (auto* sp = dynamic_cast<const flash::display::Sprite*>(&o)) {
            if (!sp->graphics().commands().empty()) drawBuilt(graphicsOf(sp->graphics()), m, ct, nullptr);
            if (auto* l = dynamic_cast<const fl::controls::Label*>(&o)) {
                // The label's field is drawn in the label's box, unscaled, unless it is a child in its own right.
                const auto& f = l->textField();
                if (f && f->parent() != l) {
                    ColorTransform fct = ct;
                    fct.concat(f->colorTransform());
                    if (f->visible()) drawTextBox(*f, l->boxWidth(), l->boxHeight(), m, fct);
                }
            }
        }
        if (auto* c = dynamic_cast<const DisplayObjectContainer*>(&o)) drawChildren(*c, m, ct);
    }

    // Clips the target to what `mask` covers, so groups stay small.
    void clipToBounds(const DisplayObject& o, const cairo_matrix_t& m) {
        auto b = o.boundsThrough(toFlash(m));
        cairo_identity_matrix(cr);
        if (!b) b = flash::geom::Rectangle(0, 0, 0, 0);
        cairo_rectangle(cr, std::floor(b->x) - 1, std::floor(b->y) - 1, std::ceil(b->width) + 3,
                        std::ceil(b->height) + 3);
        cairo_clip(cr);
    }

    // Paints what `content` draws through the cover of `mask`.
    template <class Content>
    void drawThroughMask(const DisplayObject& mask, const cairo_matrix_t& maskParent, Content&& content) {
        ++stats.layers;
        cairo_save(cr);
        clipToBounds(mask, then(toCairo(mask.matrix()), maskParent));
        cairo_push_group(cr);
        content();
        cairo_pattern_t* pic = cairo_pop_group(cr);
        cairo_push_group_with_content(cr, CAIRO_CONTENT_ALPHA);
        ++masking;
        drawObject(mask, maskParent, ColorTransform{}, true);
        --masking;
        cairo_pattern_t* cover = cairo_pop_group(cr);
        cairo_identity_matrix(cr);
        cairo_set_source(cr, pic);
        cairo_mask(cr, cover);
        cairo_pattern_destroy(pic);
        cairo_pattern_destroy(cover);
        cairo_restore(cr);
    }

    void drawChildren(const DisplayObjectContainer& c, const cairo_matrix_t& m, const ColorTransform& ct) {
        const auto& kids = c.children();
        for (std::size_t i = 0; i < kids.size(); ++i) {
            const DisplayObject* k = kids[i].get();
            if (k->clipDepth() && !masking) {
                // A timeline mask: clips the siblings placed up to its clip depth.
                const int depth = *k->clipDepth();
                std::vector<const DisplayObject*> clipped;
                std::size_t j = i + 1;
                for (; j < kids.size() && kids[j]->timelineDepth() && *kids[j]->timelineDepth() <= depth; ++j)
                    clipped.push_back(kids[j].get());
                if (!clipped.empty())
                    drawThroughMask(*k, m, [&] {
                        for (auto* o : clipped) drawObject(*o, m, ct, false);
                    });
                i = j - 1;
                continue;
            }
            drawObject(*k, m, ct, false);
        }
    }

    void drawObject(const DisplayObject& o, const cairo_matrix_t& parentM, const ColorTransform& parentCt,
                    bool asMask) {
        if (!asMask && (!o.visible() || o.isMask() || (o.clipDepth() && !masking))) return;
        ++stats.objects;
        const cairo_matrix_t m = then(toCairo(o.matrix()), parentM);
        ColorTransform own = o.colorTransform();
        own.alphaMultiplier *= o.alpha();
        ColorTransform ct = parentCt;
        ct.concat(own);
        if (!masking && ct.alphaMultiplier <= 0 && ct.alphaOffset <= 0) return;
        if (!asMask && !masking && o.mask()) {
            const DisplayObject& mask = *o.mask();
            const cairo_matrix_t maskParent =
                mask.parent() ? then(toCairo(mask.parent()->concatenatedMatrix()), stageM) : parentM;
            // The masked object is drawn by itself inside the group: its mask link must not recurse.
            return drawThroughMask(mask, maskParent, [&] { drawSelf(o, m, ct); });
        }
        drawSelf(o, m, ct);
    }

    void drawSelf(const DisplayObject& o, const cairo_matrix_t& m, const ColorTransform& ct) {
        if (!masking && o.cacheAsBitmap()) return drawLayered(o, m, ct);
        drawContent(o, m, ct);
    }

    FilterMargin marginOf(const DisplayObject& o) const {
        using namespace flash::filters;
        FilterMargin mg;
        for (const auto& f : o.filtersView()) {
            double bx = 0, by = 0, dist = 0;
            int q = 1;
            if (auto* b = dynamic_cast<const BlurFilter*>(f.get())) bx = b->blurX, by = b->blurY, q = b->quality;
            // Inner effects stay inside the object's own pixels and need no room around it.
            else if (auto* v = dynamic_cast<const BevelFilter*>(f.get())) {
                if (v->type != BitmapFilterType::INNER) bx = v->blurX, by = v->blurY, q = v->quality, dist = v->distance;
            } else if (auto* g = dynamic_cast<const GlowFilter*>(f.get())) {
                if (!g->inner) bx = g->blurX, by = g->blurY, q = g->quality;
            } else if (auto* d = dynamic_cast<const DropShadowFilter*>(f.get())) {
                if (!d->inner) bx = d->blurX, by = d->blurY, q = d->quality, dist = d->distance;
            }
            if (bx == 0 && by == 0 && dist == 0) continue;
            q = std::max(1, q);
            mg.x += (bx / 2 + 1) * q * filterSx + std::fabs(dist) * filterSx;
            mg.y += (by / 2 + 1) * q * filterSy + std::fabs(dist) * filterSy;
        }
        return mg;
    }

    void applyFilters(const DisplayObject& o, cairo_surface_t* s) const {
        using namespace flash::filters;
        const double avg = (filterSx + filterSy) / 2;
        for (const auto& f : o.filtersView()) {
            if (auto* b = dynamic_cast<const BlurFilter*>(f.get())) {
                blurImage(s, b->blurX * filterSx, b->blurY * filterSy, b->quality);
            } else if (auto* v = dynamic_cast<const BevelFilter*>(f.get())) {
                BevelParams p;
                p.distance = v->distance * avg;
                p.angleDeg = v->angle;
                p.highlight = transformColor(v->highlightColor, v->highlightAlpha, {});
                p.shadow = transformColor(v->shadowColor, v->shadowAlpha, {});
                p.blurX = v->blurX * filterSx;
                p.blurY = v->blurY * filterSy;
                p.strength = v->strength;
                p.passes = v->quality;
                p.type = v->type == BitmapFilterType::OUTER ? BevelParams::Type::Outer
                         : v->type == BitmapFilterType::FULL ? BevelParams::Type::Full
                                                             : BevelParams::Type::Inner;
                p.knockout = v->knockout;
                bevelImage(s, p);
            } else if (auto* g = dynamic_cast<const GlowFilter*>(f.get())) {
                ShadowParams p;
                p.distance = 0;
                p.color = transformColor(g->color, g->alpha, {});
                p.blurX = g->blurX * filterSx;
                p.blurY = g->blurY * filterSy;
                p.strength = g->strength;
                p.passes = g->quality;
                p.inner = g->inner;
                p.knockout = g->knockout;
                shadowImage(s, p);
            } else if (auto* d = dynamic_cast<const DropShadowFilter*>(f.get())) {
                ShadowParams p;
                p.distance = d->distance * avg;
                p.angleDeg = d->angle;
                p.color = transformColor(d->color, d->alpha, {});
                p.blurX = d->blurX * filterSx;
                p.blurY = d->blurY * filterSy;
                p.strength = d->strength;
                p.passes = d->quality;
                p.inner = d->inner;
                p.knockout = d->knockout;
                p.hideObject = d->hideObject;
                shadowImage(s, p);
            }
        }
    }

    // Filters and cacheAsBitmap: the object's content goes through a layer in
    // device pixels, filtered there and composited with its colour transform.
    void drawLayered(const DisplayObject& o, const cairo_matrix_t& m, const ColorTransform& ct) {
        const auto bounds = o.boundsThrough(toFlash(m));
        if (!bounds || bounds->isEmpty()) return;
        const FilterMargin mg = marginOf(o);
        const double x0 = std::floor(bounds->x - mg.x - 1), y0 = std::floor(bounds->y - mg.y - 1);
        const double x1 = std::ceil(bounds->right() + mg.x + 1), y1 = std::ceil(bounds->bottom() + mg.y + 1);
        double cx0, cy0, cx1, cy1;
        cairo_identity_matrix(cr);
        cairo_clip_extents(cr, &cx0, &cy0, &cx1, &cy1);
        const double vx0 = std::max(x0, std::floor(cx0 - mg.x)), vy0 = std::max(y0, std::floor(cy0 - mg.y));
        const double vx1 = std::min(x1, std::ceil(cx1 + mg.x)), vy1 = std::min(y1, std::ceil(cy1 + mg.y));
        if (vx1 <= vx0 || vy1 <= vy0) return;
        const int w = static_cast<int>(vx1 - vx0), h = static_cast<int>(vy1 - vy0);
        if (w > 8192 || h > 8192) return drawContent(o, m, ct);
        ++stats.layers;
        // Only whole layers are kept: a clipped one would show its cut edge when it moves.
        const bool whole = vx0 == x0 && vy0 == y0 && vx1 == x1 && vy1 == y1;

        Hasher hs;
        hashTree(hs, o, true);
        hs(w), hs(h);
        LayerEntry* e = nullptr;
        if (whole) {
            e = &layers[&o];
            e->used = frame;
            if (e->surface && e->sig == hs.h && e->xx == m.xx && e->yx == m.yx && e->xy == m.xy && e->yy == m.yy) {
                ++stats.layerCacheHits;
                composite(e->surface, std::round(m.x0 + e->dx), std::round(m.y0 + e->dy), ct);
                return;
            }
        }
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        {
            cairo_t* outer = cr;
            cr = cairo_create(s);
            cairo_matrix_t lm = m;
            lm.x0 -= vx0;
            lm.y0 -= vy0;
            drawContent(o, lm, ColorTransform{});
            cairo_destroy(cr);
            cr = outer;
        }
        applyFilters(o, s);
        composite(s, vx0, vy0, ct);
        if (e) {
            if (e->surface) cairo_surface_destroy(e->surface);
            *e = LayerEntry{hs.h, m.xx, m.yx, m.xy, m.yy, vx0 - m.x0, vy0 - m.y0, s, frame};
        } else {
            cairo_surface_destroy(s);
        }
    }

    void composite(cairo_surface_t* s, double x, double y, const ColorTransform& ct) {
        cairo_identity_matrix(cr);
        if (ct.isIdentity() || alphaOnly(ct)) {
            cairo_set_source_surface(cr, s, x, y);
            if (ct.alphaMultiplier < 1) cairo_paint_with_alpha(cr, std::max(0.0, ct.alphaMultiplier));
            else cairo_paint(cr);
            return;
        }
        cairo_surface_t* c = copyTransformed(s, ct);
        cairo_set_source_surface(cr, c, x, y);
        cairo_paint(cr);
        cairo_surface_destroy(c);
    }

    cairo_matrix_t stageM{1, 0, 0, 1, 0, 0};

    void draw(cairo_t* target, int width, int height) {
        ++frame;
        stats = {};
        cr = target;
        cairo_save(cr);
        cairo_matrix_t base;
        cairo_get_matrix(cr, &base);
        auto& stage = player.stage();
        const std::uint32_t bg = player.library() ? player.library()->backgroundColor() : stage.color();
        cairo_rectangle(cr, 0, 0, width, height);
        cairo_clip(cr);
        cairo_set_source_rgb(cr, (bg >> 16 & 0xFF) / 255.0, (bg >> 8 & 0xFF) / 255.0, (bg & 0xFF) / 255.0);
        cairo_paint(cr);
        const double sw = std::max(1, stage.stageWidth()), sh = std::max(1, stage.stageHeight());
        cairo_matrix_t fit;
        cairo_matrix_init_scale(&fit, width / sw, height / sh);
        stageM = then(fit, base);
        filterSx = std::hypot(stageM.xx, stageM.yx);
        filterSy = std::hypot(stageM.xy, stageM.yy);
        drawChildren(stage, stageM, ColorTransform{});
        cairo_restore(cr);
        cr = nullptr;
        evict();
    }
};

// ------------------------------------------------------------------ Renderer

Renderer::Renderer(runtime::Player& player) : d_(std::make_unique<Impl>(player)) {}
Renderer::~Renderer() = default;

void Renderer::draw(cairo_t* cr, int width, int height) {
    if (!cr || width <= 0 || height <= 0) return;
    d_->draw(cr, width, height);
}

void Renderer::drawToSurface(cairo_surface_t* surface) {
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
    if (w <= 0 || h <= 0) return false;
    return snapshot(w, h).writePng(path);
}

void Renderer::addBitmap(std::shared_ptr<const runtime::BitmapCharacter> bitmap) {
    if (bitmap) d_->extraBitmaps[bitmap->id] = std::move(bitmap);
}

void Renderer::addFont(std::shared_ptr<const runtime::FontCharacter> font) {
    if (font) d_->extraFonts[font->id] = std::move(font);
}

void Renderer::clearCaches() { d_->clear(); }

const DrawStats& Renderer::lastStats() const { return d_->stats; }

}  // namespace render
