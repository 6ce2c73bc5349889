// Pictures: the library's decoded into cairo surfaces, and BitmapData objects drawn.
#include <turbojpeg.h>

#include <algorithm>
#include <cstring>

#include "canvas.hpp"
#include "flash/display/bitmap_data.hpp"
#include "swf/swf.hpp"

namespace render::detail {

namespace {

std::uint32_t pack(std::uint8_t a, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return std::uint32_t(a) << 24 | std::uint32_t(r) << 16 | std::uint32_t(g) << 8 | b;
}

// Premultiplied colour, each channel held to the alpha.
std::uint32_t packClamped(std::uint8_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return pack(a, static_cast<std::uint8_t>(std::min<std::uint32_t>(r, a)),
                static_cast<std::uint8_t>(std::min<std::uint32_t>(g, a)),
                static_cast<std::uint8_t>(std::min<std::uint32_t>(b, a)));
}

struct PngReader {
    std::span<const std::uint8_t> data;
    std::size_t pos = 0;
    static cairo_status_t read(void* closure, unsigned char* out, unsigned int length) {
        auto* self = static_cast<PngReader*>(closure);
        if (self->data.size() - self->pos < length) return CAIRO_STATUS_READ_ERROR;
        std::memcpy(out, self->data.data() + self->pos, length);
        self->pos += length;
        return CAIRO_STATUS_SUCCESS;
    }
};

bool hasSize(cairo_surface_t* s, int width, int height) {
    return cairo_image_surface_get_width(s) == width && cairo_image_surface_get_height(s) == height;
}

// JPEG (or PNG, which the JPEG tags may hold too), of the size the library read from its header. A JPEG
// comes out without an alpha channel: opaque pictures are copied rather than blended, which matters for
// full-stage backgrounds.
SurfacePtr decodeJpeg(std::span<const std::uint8_t> data, int width, int height) {
    static constexpr std::uint8_t kPng[] = {0x89, 'P', 'N', 'G'};
    if (data.size() >= 4 && std::equal(std::begin(kPng), std::end(kPng), data.begin())) {
        PngReader r{data};
        SurfacePtr s(cairo_image_surface_create_from_png_stream(&PngReader::read, &r));
        if (cairo_surface_status(s.get()) != CAIRO_STATUS_SUCCESS || !hasSize(s.get(), width, height)) s.reset();
        return s;
    }
    // Older writers put an end/start marker pair in front of the stream.
    if (data.size() >= 4 && data[0] == 0xFF && data[1] == 0xD9 && data[2] == 0xFF && data[3] == 0xD8)
        data = data.subspan(4);
    tjhandle tj = tjInitDecompress();
    if (!tj) return nullptr;
    int w = 0, h = 0, sub = 0, cs = 0;
    SurfacePtr s;
    if (tjDecompressHeader3(tj, data.data(), static_cast<unsigned long>(data.size()), &w, &h, &sub, &cs) == 0 &&
        w == width && h == height && (s = newSurface(w, h, CAIRO_FORMAT_RGB24))) {
        cairo_surface_flush(s.get());
        // BGRX in memory is cairo's RGB24 on a little-endian machine.
        if (tjDecompress2(tj, data.data(), static_cast<unsigned long>(data.size()),
                          cairo_image_surface_get_data(s.get()), w, cairo_image_surface_get_stride(s.get()), h,
                          TJPF_BGRA, TJFLAG_ACCURATEDCT) != 0 &&
            tjGetErrorCode(tj) == TJERR_FATAL)
            s.reset();
        else
            cairo_surface_mark_dirty(s.get());
    }
    tjDestroy(tj);
    return s;
}

// The alpha plane of a JPEG3 picture. Its colour is stored premultiplied, as cairo keeps it; the JPEG's
// error may leave a channel a little above its alpha, which cairo must never see.
void applyAlphaPlane(SurfacePtr& s, std::span<const std::uint8_t> alphaZlib) {
    const int w = cairo_image_surface_get_width(s.get()), h = cairo_image_surface_get_height(s.get());
    std::vector<std::uint8_t> alpha;
    try {
        alpha = swf::zlib_decompress(alphaZlib, static_cast<std::size_t>(w) * h);
    } catch (const std::exception&) {
        return;  // a broken alpha plane leaves the picture opaque
    }
    if (alpha.size() < static_cast<std::size_t>(w) * h) return;
    SurfacePtr out = newSurface(w, h);
    if (!out) return;
    cairo_surface_flush(s.get());
    const unsigned char* inBase = cairo_image_surface_get_data(s.get());
    unsigned char* outBase = cairo_image_surface_get_data(out.get());
    const int inStride = cairo_image_surface_get_stride(s.get());
    const int outStride = cairo_image_surface_get_stride(out.get());
    for (int y = 0; y < h; ++y) {
        auto* in = reinterpret_cast<const std::uint32_t*>(inBase + y * inStride);
        auto* row = reinterpret_cast<std::uint32_t*>(outBase + y * outStride);
        for (int x = 0; x < w; ++x) {
            const std::uint8_t a = alpha[static_cast<std::size_t>(y) * w + x];
            const std::uint32_t p = in[x];
            row[x] = packClamped(a, p >> 16 & 0xFF, p >> 8 & 0xFF, p & 0xFF);
        }
    }
    cairo_surface_mark_dirty(out.get());
    s = std::move(out);
}

SurfacePtr decodeLossless(const swf::DefineBitsLossless& b) {
    const int w = b.width, h = b.height;
    if (w <= 0 || h <= 0) return nullptr;
    const bool alpha = b.version >= 2;
    std::size_t tableBytes = 0, rowBytes = 0;
    switch (b.format) {
        case 3:
            tableBytes = (static_cast<std::size_t>(b.color_table_size) + 1) * (alpha ? 4 : 3);
            rowBytes = (static_cast<std::size_t>(w) + 3) & ~std::size_t(3);
            break;
        case 4: rowBytes = (static_cast<std::size_t>(w) * 2 + 3) & ~std::size_t(3); break;
        case 5: rowBytes = static_cast<std::size_t>(w) * 4; break;
        default: return nullptr;
    }
    const std::size_t need = tableBytes + rowBytes * h;
    std::vector<std::uint8_t> d;
    try {
        d = swf::zlib_decompress(b.data_zlib, need);
    } catch (const std::exception&) {
        return nullptr;
    }
    if (d.size() < need) return nullptr;
    SurfacePtr s = newSurface(w, h, alpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24);
    if (!s) return nullptr;
    cairo_surface_flush(s.get());
    unsigned char* base = cairo_image_surface_get_data(s.get());
    const int stride = cairo_image_surface_get_stride(s.get());
    // Lossless2 colours are stored premultiplied, as cairo keeps them.
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(base + y * stride);
        const std::uint8_t* src = d.data() + tableBytes + rowBytes * y;
        for (int x = 0; x < w; ++x) {
            if (b.format == 3) {
                const std::size_t i = src[x];
                if (i > b.color_table_size) {
                    row[x] = 0;
                    continue;
                }
                const std::uint8_t* c = d.data() + i * (alpha ? 4 : 3);
                row[x] = packClamped(alpha ? c[3] : 255, c[0], c[1], c[2]);
            } else if (b.format == 4) {
                const unsigned v = src[2 * x] << 8 | src[2 * x + 1];
                auto ex = [](unsigned c5) { return static_cast<std::uint8_t>(c5 << 3 | c5 >> 2); };
                row[x] = pack(255, ex(v >> 10 & 31), ex(v >> 5 & 31), ex(v & 31));
            } else {
                const std::uint8_t* c = src + 4 * x;
                row[x] = packClamped(alpha ? c[0] : 255, c[1], c[2], c[3]);
            }
        }
    }
    cairo_surface_mark_dirty(s.get());
    return s;
}

}  // namespace

SurfacePtr decodeBitmap(const runtime::BitmapCharacter& bitmap) {
    // A header may claim any size: only one that the library read and let pass is ever allocated (the
    // library reports the others).
    if (!flash::display::BitmapData::sizeAllowed(bitmap.width, bitmap.height)) return nullptr;
    if (auto* j2 = std::get_if<std::shared_ptr<const swf::DefineBitsJPEG2>>(&bitmap.source)) {
        return *j2 ? decodeJpeg((*j2)->jpeg, bitmap.width, bitmap.height) : nullptr;
    }
    if (auto* j3 = std::get_if<std::shared_ptr<const swf::DefineBitsJPEG3>>(&bitmap.source)) {
        if (!*j3) return nullptr;
        SurfacePtr s = decodeJpeg((*j3)->jpeg, bitmap.width, bitmap.height);
        if (s && !(*j3)->alpha_zlib.empty()) applyAlphaPlane(s, (*j3)->alpha_zlib);
        return s;
    }
    if (auto* ll = std::get_if<std::shared_ptr<const swf::DefineBitsLossless>>(&bitmap.source))
        return *ll ? decodeLossless(**ll) : nullptr;
    return nullptr;
}

void Canvas::drawBitmapData(const flash::Ref<flash::display::BitmapData>& d, bool smoothing,
                            const cairo_matrix_t& m, const ColorTransform& ct) {
    if (!d || d->width() <= 0 || d->height() <= 0) return;
    cairo_set_matrix(cr, &m);
    cairo_rectangle(cr, 0, 0, d->width(), d->height());
    if (masking) {
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_fill(cr);
        return;
    }
    cairo_surface_t* s = caches.bitmapData(d);
    if (!s) return;
    PatternPtr p(cairo_pattern_create_for_surface(s));
    cairo_pattern_set_filter(p.get(), smoothing ? CAIRO_FILTER_BILINEAR : CAIRO_FILTER_NEAREST);
    // A colour transform goes over the pixels drawn, not over the whole bitmap.
    if (!ct.isIdentity() && !alphaOnly(ct) && !(p = transformedPart(p.get(), ct))) {
        cairo_new_path(cr);
        return;
    }
    cairo_set_source(cr, p.get());
    if (alphaOnly(ct) && ct.alphaMultiplier < 1) {
        cairo_save(cr);
        cairo_clip(cr);
        cairo_paint_with_alpha(cr, std::max(0.0, ct.alphaMultiplier));
        cairo_restore(cr);
    } else {
        cairo_fill(cr);
    }
}

}  // namespace render::detail
