// PNG files of drawn images, written for speed: a screenshot is taken while the game waits for it.
#include "png.hpp"

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace render::detail {

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const noexcept { std::fclose(f); }
};

void putBe32(std::uint8_t* at, std::uint32_t v) {
    at[0] = static_cast<std::uint8_t>(v >> 24);
    at[1] = static_cast<std::uint8_t>(v >> 16);
    at[2] = static_cast<std::uint8_t>(v >> 8);
    at[3] = static_cast<std::uint8_t>(v);
}

struct Deflater {
    z_stream s{};
    bool open = false;
    ~Deflater() {
        if (open) deflateEnd(&s);
    }
};

class PngFile {
public:
    explicit PngFile(std::FILE* f) : f_(f) {}

    bool chunk(const char (&type)[5], const std::uint8_t* data, std::size_t size) {
        std::uint8_t head[8];
        putBe32(head, static_cast<std::uint32_t>(size));
        std::memcpy(head + 4, type, 4);
        uLong crc = crc32(0, head + 4, 4);
        if (size) crc = crc32(crc, data, static_cast<uInt>(size));
        std::uint8_t tail[4];
        putBe32(tail, static_cast<std::uint32_t>(crc));
        return write(head, 8) && (!size || write(data, size)) && write(tail, 4);
    }
    bool write(const void* data, std::size_t size) { return std::fwrite(data, 1, size, f_) == size; }

private:
    std::FILE* f_;
};

// Whether any pixel of an ARGB32 image is not opaque.
bool translucent(const std::uint8_t* base, int stride, int w, int h) {
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(base + static_cast<std::size_t>(y) * stride);
        for (int x = 0; x < w; ++x)
            if (row[x] >> 24 != 0xFF) return true;
    }
    return false;
}

// One row as the file holds it: R, G, B (and A), colour no longer premultiplied, rounded as
// cairo's own writer rounds it so that a file reads back to the pixels it came from.
void unpremultiply(const std::uint32_t* in, int w, bool alpha, std::uint8_t* out) {
    for (int x = 0; x < w; ++x) {
        const std::uint32_t p = in[x];
        const std::uint32_t r = p >> 16 & 0xFF, g = p >> 8 & 0xFF, b = p & 0xFF;
        if (!alpha) {
            out[0] = static_cast<std::uint8_t>(r), out[1] = static_cast<std::uint8_t>(g), out[2] = static_cast<std::uint8_t>(b);
            out += 3;
            continue;
        }
        const std::uint32_t a = p >> 24;
        if (a == 0) {
            out[0] = out[1] = out[2] = out[3] = 0;
        } else {
            out[0] = static_cast<std::uint8_t>((r * 255 + a / 2) / a);
            out[1] = static_cast<std::uint8_t>((g * 255 + a / 2) / a);
            out[2] = static_cast<std::uint8_t>((b * 255 + a / 2) / a);
            out[3] = static_cast<std::uint8_t>(a);
        }
        out += 4;
    }
}

}  // namespace

bool writePng(cairo_surface_t* surface, const std::string& path) {
    if (!surface || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE) return false;
    const cairo_format_t format = cairo_image_surface_get_format(surface);
    if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) return false;
    cairo_surface_flush(surface);
    const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const std::uint8_t* base = cairo_image_surface_get_data(surface);
    if (!base || w <= 0 || h <= 0) return false;

    // An opaque image is written without its alpha channel, as cairo does.
    const bool alpha = format == CAIRO_FORMAT_ARGB32 && translucent(base, stride, w, h);
    const std::size_t rowBytes = static_cast<std::size_t>(w) * (alpha ? 4 : 3);

    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "wb"));
    if (!f) return false;
    PngFile png(f.get());
    static constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::uint8_t ihdr[13] = {};
    putBe32(ihdr, static_cast<std::uint32_t>(w));
    putBe32(ihdr + 4, static_cast<std::uint32_t>(h));
    ihdr[8] = 8;               // bits per channel
    ihdr[9] = alpha ? 6 : 2;   // RGBA or RGB; compression, filter and interlace methods stay 0
    if (!png.write(kSignature, sizeof kSignature) || !png.chunk("IHDR", ihdr, sizeof ihdr)) return false;

    // The fastest deflate and the "Up" filter: drawn stages repeat from row to row, which run-length
    // coding catches at a fraction of the default search's cost.
    Deflater z;
    if (deflateInit2(&z.s, Z_BEST_SPEED, Z_DEFLATED, 15, 8, Z_RLE) != Z_OK) return false;
    z.open = true;
    std::vector<std::uint8_t> out(256 << 10), line(1 + rowBytes), previous(rowBytes), current(rowBytes);
    z.s.next_out = out.data();
    z.s.avail_out = static_cast<uInt>(out.size());
    // Compresses what is given; each full output buffer becomes one IDAT chunk.
    auto pump = [&](int flush) {
        for (;;) {
            const int r = deflate(&z.s, flush);
            if (r == Z_STREAM_ERROR) return false;
            const bool done = flush == Z_FINISH ? r == Z_STREAM_END : z.s.avail_out != 0;
            if (z.s.avail_out == 0 || (done && flush == Z_FINISH)) {
                if (!png.chunk("IDAT", out.data(), out.size() - z.s.avail_out)) return false;
                z.s.next_out = out.data();
                z.s.avail_out = static_cast<uInt>(out.size());
            }
            if (done) return true;
        }
    };
    line[0] = 2;  // Up
    for (int y = 0; y < h; ++y) {
        unpremultiply(reinterpret_cast<const std::uint32_t*>(base + static_cast<std::size_t>(y) * stride), w, alpha,
                      current.data());
        for (std::size_t i = 0; i < rowBytes; ++i) line[1 + i] = static_cast<std::uint8_t>(current[i] - previous[i]);
        current.swap(previous);
        z.s.next_in = line.data();
        z.s.avail_in = static_cast<uInt>(line.size());
        if (!pump(Z_NO_FLUSH)) return false;
    }
    if (!pump(Z_FINISH) || !png.chunk("IEND", nullptr, 0)) return false;
    return std::fclose(f.release()) == 0;
}

}  // namespace render::detail
