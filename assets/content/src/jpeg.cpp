// jpeglib.h needs size_t and FILE declared before it.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>
#include <jerror.h>
#include <turbojpeg.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <string>

#include "assets/pictures.hpp"

namespace quarnyx::assets {

namespace {

// A picture's red, green and blue planes on the 0 to 255 scale, but free to leave it: a sample below 0
// still codes, and the decoder's clamp cuts off the coding error's ringing around it.
struct Planes {
    int width = 0, height = 0;
    std::array<std::vector<double>, 3> rgb;
};

// The forward DCT of every 8 x 8 block of each plane, level-shifted and normalised as the decoder
// inverts it, blocks in rows, coefficients in natural order; edge blocks repeat the last column and row.
std::array<std::vector<double>, 3> transform(const Planes& planes) {
    static const auto kBasis = [] {
        std::array<std::array<double, 8>, 8> c{};
        for (int u = 0; u < 8; ++u)
            for (int x = 0; x < 8; ++x)
                c[u][x] = (u == 0 ? std::sqrt(0.125) : 0.5) * std::cos((2 * x + 1) * u * std::numbers::pi / 16);
        return c;
    }();
    const int bw = (planes.width + 7) / 8, bh = (planes.height + 7) / 8;
    std::array<std::vector<double>, 3> out;
    for (int c = 0; c < 3; ++c) {
        out[c].resize(static_cast<std::size_t>(bw) * bh * 64);
        for (int by = 0; by < bh; ++by)
            for (int bx = 0; bx < bw; ++bx) {
                double block[8][8], rows[8][8];
                for (int y = 0; y < 8; ++y)
                    for (int x = 0; x < 8; ++x) {
                        const int px = std::min(bx * 8 + x, planes.width - 1), py = std::min(by * 8 + y, planes.height - 1);
                        block[y][x] = planes.rgb[c][static_cast<std::size_t>(py) * planes.width + px] - 128;
                    }
                for (int y = 0; y < 8; ++y)
                    for (int u = 0; u < 8; ++u) {
                        double sum = 0;
                        for (int x = 0; x < 8; ++x) sum += kBasis[u][x] * block[y][x];
                        rows[y][u] = sum;
                    }
                double* coef = &out[c][(static_cast<std::size_t>(by) * bw + bx) * 64];
                for (int v = 0; v < 8; ++v)
                    for (int u = 0; u < 8; ++u) {
                        double sum = 0;
                        for (int y = 0; y < 8; ++y) sum += kBasis[v][y] * rows[y][u];
                        coef[v * 8 + u] = sum;
                    }
            }
    }
    return out;
}

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void onError(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

void onMessage(j_common_ptr, int) {}  // warnings and traces stay quiet

// The coded file, held in one buffer that doubles as it fills. libjpeg's own memory destination
// frees its buffer as it grows and says where the new one is only at the end, so an error midway
// would leave the caller holding a freed buffer; this one always knows what it holds.
struct Destination {
    jpeg_destination_mgr pub;
    CoderMemory memory;
    unsigned char* buffer = nullptr;
    std::size_t capacity = 0;
    std::size_t size = 0;  // bytes coded, once done
};

constexpr std::size_t kFirstBuffer = 4096;  // libjpeg's own output block; a picture's coding doubles it a few times

Destination& destinationOf(j_compress_ptr cinfo) { return *reinterpret_cast<Destination*>(cinfo->dest); }

void startOutput(j_compress_ptr cinfo) {
    Destination& d = destinationOf(cinfo);
    if (!d.buffer) {
        d.buffer = static_cast<unsigned char*>(d.memory.allocate(kFirstBuffer));
        if (!d.buffer) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 1);
        d.capacity = kFirstBuffer;
    }
    d.pub.next_output_byte = d.buffer;
    d.pub.free_in_buffer = d.capacity;
}

// Called with the whole buffer full.
boolean growOutput(j_compress_ptr cinfo) {
    Destination& d = destinationOf(cinfo);
    if (d.capacity > std::numeric_limits<std::size_t>::max() / 2) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 2);
    auto* grown = static_cast<unsigned char*>(d.memory.allocate(d.capacity * 2));
    if (!grown) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 2);
    std::memcpy(grown, d.buffer, d.capacity);
    d.memory.release(d.buffer);
    d.buffer = grown;
    d.pub.next_output_byte = grown + d.capacity;
    d.pub.free_in_buffer = d.capacity;
    d.capacity *= 2;
    return TRUE;
}

void finishOutput(j_compress_ptr cinfo) {
    Destination& d = destinationOf(cinfo);
    d.size = d.capacity - d.pub.free_in_buffer;
}

// Codes the planes as a baseline JPEG whose components are red, green and blue themselves (the Adobe
// marker says so), each with the standard luminance table scaled to `quality`. Coded as luminance and
// colour difference, a sample below 0 would not help: the decoder clamps the luminance before it adds
// the colour differences back, and their own error would still tint a black pixel. The coefficients
// are our own, as a coder that takes pixels cannot be given a sample below 0.
std::vector<std::uint8_t> codePlanes(const Planes& planes, int quality, CoderMemory memory) {
    const std::array<std::vector<double>, 3> coefficients = transform(planes);
    const JDIMENSION bw = static_cast<JDIMENSION>((planes.width + 7) / 8);
    const JDIMENSION bh = static_cast<JDIMENSION>((planes.height + 7) / 8);
    // All that the coding changes lives on the heap, behind a pointer set before the setjmp: after
    // the longjmp of an error, this frame's own variables are not to be trusted, but the pointer is.
    struct State {
        jpeg_compress_struct cinfo{};
        ErrorManager err{};
        Destination dest{};
        ~State() {
            jpeg_destroy_compress(&cinfo);
            if (dest.buffer) dest.memory.release(dest.buffer);
        }
    };
    const auto s = std::make_unique<State>();
    s->cinfo.err = jpeg_std_error(&s->err.pub);
    s->err.pub.error_exit = onError;
    s->err.pub.emit_message = onMessage;
    s->dest.memory = memory;
    s->dest.pub.init_destination = startOutput;
    s->dest.pub.empty_output_buffer = growOutput;
    s->dest.pub.term_destination = finishOutput;
    // No object with a destructor may start life between here and the end of the coding.
    if (setjmp(s->err.jump)) throw std::runtime_error(std::string("JPEG coding failed: ") + s->err.message);
    jpeg_create_compress(&s->cinfo);
    s->cinfo.dest = &s->dest.pub;
    s->cinfo.image_width = static_cast<JDIMENSION>(planes.width);
    s->cinfo.image_height = static_cast<JDIMENSION>(planes.height);
    s->cinfo.input_components = 3;
    s->cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&s->cinfo);
    jpeg_set_colorspace(&s->cinfo, JCS_RGB);
    jpeg_set_quality(&s->cinfo, quality, TRUE);
    s->cinfo.optimize_coding = TRUE;
    jvirt_barray_ptr arrays[3];
    for (int c = 0; c < 3; ++c)
        arrays[c] = (*s->cinfo.mem->request_virt_barray)(reinterpret_cast<j_common_ptr>(&s->cinfo), JPOOL_IMAGE, TRUE,
                                                          bw, bh, 1);
    jpeg_write_coefficients(&s->cinfo, arrays);
    for (int c = 0; c < 3; ++c) {
        const JQUANT_TBL* table = s->cinfo.quant_tbl_ptrs[s->cinfo.comp_info[c].quant_tbl_no];
        for (JDIMENSION by = 0; by < bh; ++by) {
            JBLOCKARRAY row = (*s->cinfo.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&s->cinfo), arrays[c],
                                                                  by, 1, TRUE);
            for (JDIMENSION bx = 0; bx < bw; ++bx) {
                const double* coef = &coefficients[c][(static_cast<std::size_t>(by) * bw + bx) * 64];
                // Held to the range a baseline JPEG of 8-bit samples can carry.
                for (int k = 0; k < 64; ++k)
                    row[0][bx][k] = static_cast<JCOEF>(std::clamp(std::lround(coef[k] / table->quantval[k]), -1023L, 1023L));
            }
        }
    }
    jpeg_finish_compress(&s->cinfo);
    return {s->dest.buffer, s->dest.buffer + s->dest.size};
}

std::vector<std::uint8_t> decodeRgb(const std::vector<std::uint8_t>& jpeg, int width, int height) {
    tjhandle tj = tjInitDecompress();
    if (!tj) throw std::runtime_error("turbojpeg does not start");
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
    const int rc = tjDecompress2(tj, jpeg.data(), jpeg.size(), rgb.data(), width, 0, height, TJPF_RGB,
                                 TJFLAG_ACCURATEDCT);
    const std::string msg = rc != 0 ? tjGetErrorStr2(tj) : "";
    tjDestroy(tj);
    if (rc != 0) throw std::runtime_error("coded picture does not decode: " + msg);
    return rgb;
}

// A translucent picture is stored premultiplied: no channel above the alpha, nothing at all where the
// alpha is 0. Coding error breaks that at the edges, by tens of levels next to a bright one, so the
// picture is decoded and coded again with the samples that came out too high lowered by as much:
// a channel of a translucent pixel may stand a few levels above its alpha, the coding error no eye
// sees; a fully transparent pixel must come out black, so where any does not, all of them are set
// that much further below black, which the decoder's clamp turns into black whatever ringing a nearby
// edge adds. Lowering them all alike keeps the clear ground flat, so the change does not ring itself.
constexpr int kOverAlpha = 8;
constexpr int kPasses = 8;

EncodedPicture encodeTranslucent(const Picture& picture, int quality, CoderMemory memory) {
    const int w = picture.width, h = picture.height;
    const std::size_t n = static_cast<std::size_t>(w) * h;
    EncodedPicture out;
    out.alpha.resize(n);
    Planes target{w, h, {std::vector<double>(n), std::vector<double>(n), std::vector<double>(n)}};
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned a = picture.rgba[i * 4 + 3];
        out.alpha[i] = static_cast<std::uint8_t>(a);
        for (int c = 0; c < 3; ++c) target.rgb[c][i] = static_cast<double>((picture.rgba[i * 4 + c] * a + 127) / 255);
    }
    for (int pass = 1;; ++pass) {
        out.jpeg = codePlanes(target, quality, memory);
        if (pass == kPasses) break;
        const std::vector<std::uint8_t> rgb = decodeRgb(out.jpeg, w, h);
        bool clean = true;
        int tint = 0;  // the most colour left in a fully transparent pixel
        for (std::size_t i = 0; i < n; ++i) {
            const int a = out.alpha[i];
            for (int c = 0; c < 3; ++c) {
                const int v = rgb[i * 3 + c];
                if (a == 0) tint = std::max(tint, v);
                if (a > 0 && a < 255 && v > a + kOverAlpha) {
                    target.rgb[c][i] -= v - (a + kOverAlpha);
                    clean = false;
                }
            }
        }
        if (tint > 0) {
            for (std::size_t i = 0; i < n; ++i)
                if (out.alpha[i] == 0)
                    for (int c = 0; c < 3; ++c) target.rgb[c][i] -= tint;
            clean = false;
        }
        if (clean) break;
    }
    return out;
}

}  // namespace

EncodedPicture encode(const Picture& picture, int quality, CoderMemory memory) {
    if (quality < 1 || quality > 100) throw std::invalid_argument("JPEG quality must be 1 to 100");
    if (picture.width <= 0 || picture.height <= 0 ||
        picture.rgba.size() != static_cast<std::size_t>(picture.width) * picture.height * 4)
        throw std::invalid_argument("picture size and pixel data disagree");
    if (picture.hasAlpha) return encodeTranslucent(picture, quality, memory);

    const std::size_t n = static_cast<std::size_t>(picture.width) * picture.height;
    std::vector<std::uint8_t> rgb(n * 3);
    EncodedPicture out;
    bool flat = true;
    for (std::size_t i = 0; i < n; ++i)
        for (int c = 0; c < 3; ++c) {
            rgb[i * 3 + c] = picture.rgba[i * 4 + c];
            flat = flat && rgb[i * 3 + c] == rgb[c];
        }
    // A flat picture costs a few bytes at any quality; coarse quantisation would shift its colour
    // (white would come back as #FEFEFE), so it is coded exactly.
    if (flat) quality = 100;

    tjhandle tj = tjInitCompress();
    if (!tj) throw std::runtime_error("turbojpeg does not start");
    unsigned char* buf = nullptr;
    unsigned long size = 0;
    int rc = tjCompress2(tj, rgb.data(), picture.width, 0, picture.height, TJPF_RGB, &buf, &size, TJSAMP_444,
                         quality, TJFLAG_ACCURATEDCT);
    if (rc != 0) {
        std::string msg = tjGetErrorStr2(tj);
        tjFree(buf);
        tjDestroy(tj);
        throw std::runtime_error("JPEG coding failed: " + msg);
    }
    out.jpeg.assign(buf, buf + size);
    tjFree(buf);
    tjDestroy(tj);
    return out;
}

}  // namespace quarnyx::assets
