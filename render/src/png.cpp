// PNG files of drawn images, written for speed: a screenshot is taken while the game waits for it.
#include "png.hpp"

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <memory>
#include <system_error>
#include <thread>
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

// Rows [from, to) filtered ("Up") and deflated as one band of a zlib stream: a full flush ends every
// band but the last on a byte boundary, so bands deflated apart join into one stream.
struct Band {
    int from = 0, to = 0;
    bool last = false;
    std::vector<std::uint8_t> out;
    uLong adler = 0;
    std::size_t size = 0;  // bytes fed to deflate, for joining the checksums
    bool ok = false;
};

void deflateBand(const std::uint8_t* base, int stride, int w, bool alpha, Band& band);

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

// The fastest deflate and the "Up" filter: drawn stages repeat from row to row, which run-length
// coding catches at a fraction of the default search's cost.
void deflateBand(const std::uint8_t* base, int stride, int w, bool alpha, Band& band) {
    const std::size_t rowBytes = static_cast<std::size_t>(w) * (alpha ? 4 : 3);
    auto row = [&](int y) { return reinterpret_cast<const std::uint32_t*>(base + static_cast<std::size_t>(y) * stride); };
    z_stream z{};
    if (deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, -15, 8, Z_RLE) != Z_OK) return;
    std::vector<std::uint8_t> line(1 + rowBytes), previous(rowBytes), current(rowBytes);
    if (band.from > 0) unpremultiply(row(band.from - 1), w, alpha, previous.data());
    band.out.resize(deflateBound(&z, static_cast<uLong>((1 + rowBytes) * static_cast<std::size_t>(band.to - band.from))) + 16);
    z.next_out = band.out.data();
    z.avail_out = static_cast<uInt>(band.out.size());
    band.adler = adler32(0, nullptr, 0);
    line[0] = 2;  // Up
    bool ok = true;
    for (int y = band.from; y < band.to && ok; ++y) {
        unpremultiply(row(y), w, alpha, current.data());
        for (std::size_t i = 0; i < rowBytes; ++i) line[1 + i] = static_cast<std::uint8_t>(current[i] - previous[i]);
        current.swap(previous);
        band.adler = adler32(band.adler, line.data(), static_cast<uInt>(line.size()));
        band.size += line.size();
        z.next_in = line.data();
        z.avail_in = static_cast<uInt>(line.size());
        const bool end = y + 1 == band.to;
        const int r = deflate(&z, !end ? Z_NO_FLUSH : band.last ? Z_FINISH : Z_FULL_FLUSH);
        // The buffer holds deflate's worst case, so all input goes in and every flush completes.
        ok = r != Z_STREAM_ERROR && z.avail_in == 0 && z.avail_out != 0 && (!end || !band.last || r == Z_STREAM_END);
    }
    band.out.resize(band.out.size() - z.avail_out);
    deflateEnd(&z);
    band.ok = ok;
}

}  // namespace

int bandsFor(int height) {
    const int cores = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    return std::clamp(height / 64, 1, std::min(cores, 4));
}

bool writePng(cairo_surface_t* surface, const std::string& path) {
    if (!surface || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE) return false;
    return writePng(surface, path, bandsFor(cairo_image_surface_get_height(surface)));
}

bool writePng(cairo_surface_t* surface, const std::string& path, int bandCount) {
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

    // Bands of rows are filtered and deflated side by side and joined into one stream.
    std::vector<Band> bands(static_cast<std::size_t>(std::clamp(bandCount, 1, h)));
    for (std::size_t i = 0; i < bands.size(); ++i) {
        bands[i].from = static_cast<int>(static_cast<long>(h) * static_cast<long>(i) / static_cast<long>(bands.size()));
        bands[i].to = static_cast<int>(static_cast<long>(h) * static_cast<long>(i + 1) / static_cast<long>(bands.size()));
        bands[i].last = i + 1 == bands.size();
    }
    {
        std::vector<std::jthread> helpers;
        helpers.reserve(bands.size() - 1);
        std::size_t started = 1;
        try {
            for (; started < bands.size(); ++started)
                helpers.emplace_back([&, i = started] { deflateBand(base, stride, w, alpha, bands[i]); });
        } catch (const std::system_error&) {
            // No thread to be had (a process limit, say): the bands left are deflated here.
        }
        deflateBand(base, stride, w, alpha, bands[0]);
        for (std::size_t i = started; i < bands.size(); ++i) deflateBand(base, stride, w, alpha, bands[i]);
    }
    // zlib's header for the fastest level, the bands, then the checksum of all that went in.
    static constexpr std::uint8_t kZlibHeader[] = {0x78, 0x01};
    std::vector<std::uint8_t> idat(kZlibHeader, kZlibHeader + 2);
    uLong adler = adler32(0, nullptr, 0);
    for (const Band& b : bands) {
        if (!b.ok) return false;
        idat.insert(idat.end(), b.out.begin(), b.out.end());
        adler = adler32_combine(adler, b.adler, static_cast<z_off_t>(b.size));
    }
    std::uint8_t tail[4];
    putBe32(tail, static_cast<std::uint32_t>(adler));
    idat.insert(idat.end(), tail, tail + 4);
    if (!png.chunk("IDAT", idat.data(), idat.size())) return false;
    if (!png.chunk("IEND", nullptr, 0)) return false;
    return std::fclose(f.release()) == 0;
}

}  // namespace render::detail
