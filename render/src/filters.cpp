// Bitmap filters over premultiplied ARGB32 layers.
#include "filters.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <numbers>

#include "flash/display/display_object.hpp"
#include "flash/filters/bitmap_filter.hpp"

namespace render::detail {

namespace {

// Box weights in 16.16 fixed point: `full` for the 2r + 1 middle pixels, `edge` for the two beyond.
struct Kernel {
    int r = 0;
    std::uint32_t full = 65536, edge = 0;
    bool identity() const { return r == 0 && edge == 0; }
};

Kernel kernelOf(double width) {
    if (!(width > 1)) return {};
    Kernel k;
    k.r = static_cast<int>(std::floor((width - 1) / 2));
    const double frac = (width - (2 * k.r + 1)) / 2;
    k.full = static_cast<std::uint32_t>(std::lround(65536.0 / width));
    k.edge = static_cast<std::uint32_t>(std::lround(65536.0 * frac / width));
    return k;
}

// Eight-bit samples, `channels` to a pixel.
struct Plane {
    unsigned char* data;
    int w, h, stride, channels;
    unsigned char* row(int y) const { return data + static_cast<std::ptrdiff_t>(y) * stride; }
};

std::uint8_t weigh(std::uint32_t sum, std::uint32_t ends, const Kernel& k) {
    return static_cast<std::uint8_t>(std::min<std::uint32_t>(255, (sum * k.full + ends * k.edge + 32768) >> 16));
}

// Scratch memory kept between filters: a fresh buffer each time costs page faults on every frame.
struct Scratch {
    std::vector<std::uint8_t> bytes[4];
    std::vector<std::uint16_t> sums16;
    std::vector<std::uint32_t> sums32;
    std::size_t kept = 0;  // what each buffer keeps after a filter (see keepFilterScratch)
    int grown = 0;
};
Scratch& scratchSet() {
    thread_local Scratch s;
    return s;
}
template <class T>
void grow(std::vector<T>& v, std::size_t n) {
    if (v.capacity() < n) ++scratchSet().grown;
    v.resize(n);
}
enum ScratchUse { kLine, kOut, kRing, kPlane };
std::vector<std::uint8_t>& scratch(ScratchUse which, std::size_t n) {
    auto& b = scratchSet().bytes[which];
    if (b.size() < n) grow(b, n);
    return b;
}

// The game's own filters at a small window keep well under this in each scratch buffer.
constexpr std::size_t kScratchKeptBytes = 4 << 20;

template <class T>
void release(std::vector<T>& v, std::size_t above) {
    if (v.capacity() * sizeof(T) > above) std::vector<T>().swap(v);
}

void trimScratch(std::size_t above) {
    Scratch& s = scratchSet();
    for (auto& b : s.bytes) release(b, above);
    release(s.sums16, above);
    release(s.sums32, above);
}

// One box pass along a line of `n` pixels of C interleaved samples, padded by k.r + 1 zero pixels on each side
// (t[i * C] is pixel i; i may run from -pad).
template <int C>
void boxLine(const std::uint8_t* __restrict t, int n, const Kernel& k, std::uint8_t* __restrict out) {
    std::uint32_t sum[C] = {};
    for (int i = -k.r; i <= k.r; ++i)
        for (int ch = 0; ch < C; ++ch) sum[ch] += t[i * C + ch];
    for (int x = 0; x < n; ++x) {
        const std::uint8_t* lo = t + (x - k.r - 1) * C;
        const std::uint8_t* hi = t + (x + k.r + 1) * C;
        const std::uint8_t* first = t + (x - k.r) * C;
        for (int ch = 0; ch < C; ++ch) {
            out[x * C + ch] = weigh(sum[ch], std::uint32_t(lo[ch]) + hi[ch], k);
            sum[ch] += hi[ch] - first[ch];
        }
    }
}

#ifdef __SSE2__
// Four interleaved samples at once: their running sums are independent, so they share one vector. The same sums
// and rounding as `weigh`, lane by lane. (Elsewhere the plain loop above serves.)
template <>
void boxLine<4>(const std::uint8_t* __restrict t, int n, const Kernel& k, std::uint8_t* __restrict out) {
    const __m128i zero = _mm_setzero_si128();
    auto widen = [&](const std::uint8_t* p) {
        std::int32_t v;
        std::memcpy(&v, p, 4);
        return _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(v), zero), zero);
    };
    // The low 32 bits of each lane times a constant below 2^16.
    auto times = [](__m128i a, __m128i c) {
        const __m128i even = _mm_mul_epu32(a, c), odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), c);
        return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                                  _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
    };
    const __m128i full = _mm_set1_epi32(static_cast<int>(k.full)), edge = _mm_set1_epi32(static_cast<int>(k.edge));
    const __m128i half = _mm_set1_epi32(32768);
    __m128i sum = zero;
    for (int i = -k.r; i <= k.r; ++i) sum = _mm_add_epi32(sum, widen(t + i * 4));
    for (int x = 0; x < n; ++x) {
        const __m128i lo = widen(t + (x - k.r - 1) * 4), hi = widen(t + (x + k.r + 1) * 4);
        const __m128i first = widen(t + (x - k.r) * 4);
        __m128i v = _mm_add_epi32(_mm_add_epi32(times(sum, full), times(_mm_add_epi32(lo, hi), edge)), half);
        v = _mm_srli_epi32(v, 16);
        v = _mm_packus_epi16(_mm_packs_epi32(v, zero), zero);  // saturates at 255, as `weigh` caps
        const std::int32_t packed = _mm_cvtsi128_si32(v);
        std::memcpy(out + x * 4, &packed, 4);
        sum = _mm_sub_epi32(_mm_add_epi32(sum, hi), first);
    }
}
#endif

// One box pass along every row; the values beyond the ends are zero. A one-channel plane goes four rows at a time,
// interleaved, so that four running sums share the work instead of one waiting on itself.
void boxRows(const Plane& p, const Kernel& k) {
    const int pad = k.r + 1;
    constexpr int kGroup = 4;
    std::vector<std::uint8_t>& line = scratch(kLine, static_cast<std::size_t>(p.w + 2 * pad) * kGroup);
    std::vector<std::uint8_t>& out = scratch(kOut, static_cast<std::size_t>(p.w) * kGroup);
    std::fill(line.begin(), line.end(), 0);
    std::uint8_t* t = line.data() + pad * kGroup;
    int y = 0;
    if (p.channels == 1) {
        for (; y + kGroup <= p.h; y += kGroup) {
            const unsigned char* rows[kGroup] = {p.row(y), p.row(y + 1), p.row(y + 2), p.row(y + 3)};
            for (int x = 0; x < p.w; ++x)
                for (int g = 0; g < kGroup; ++g) t[x * kGroup + g] = rows[g][x];
            boxLine<kGroup>(t, p.w, k, out.data());
            for (int g = 0; g < kGroup; ++g) {
                unsigned char* row = p.row(y + g);
                for (int x = 0; x < p.w; ++x) row[x] = out[x * kGroup + g];
            }
        }
        std::fill(line.begin(), line.end(), 0);
        for (; y < p.h; ++y) {
            std::memcpy(t, p.row(y), static_cast<std::size_t>(p.w));
            boxLine<1>(t, p.w, k, p.row(y));
        }
        return;
    }
    for (; y < p.h; ++y) {
        std::memcpy(t, p.row(y), static_cast<std::size_t>(p.w) * 4);
        boxLine<4>(t, p.w, k, p.row(y));
    }
}

// One output row of the column pass on sixteen-bit sums: `weigh` for sixteen samples at a time, its products
// rebuilt to 32 bits from their low and high halves.
void boxColumnRow(std::uint16_t* __restrict sum, const std::uint8_t* lo, const std::uint8_t* hi,
                  const std::uint8_t* first, std::uint8_t* __restrict out, std::size_t n, const Kernel& k) {
    std::size_t i = 0;
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128(), half = _mm_set1_epi32(32768);
    const __m128i full = _mm_set1_epi16(static_cast<short>(k.full)), edge = _mm_set1_epi16(static_cast<short>(k.edge));
    // (s * full + e * edge + 32768) >> 16 for eight lanes.
    auto weigh8 = [&](__m128i s, __m128i e) {
        const __m128i sl = _mm_mullo_epi16(s, full), sh = _mm_mulhi_epu16(s, full);
        const __m128i el = _mm_mullo_epi16(e, edge), eh = _mm_mulhi_epu16(e, edge);
        const __m128i a = _mm_srli_epi32(
            _mm_add_epi32(_mm_add_epi32(_mm_unpacklo_epi16(sl, sh), _mm_unpacklo_epi16(el, eh)), half), 16);
        const __m128i b = _mm_srli_epi32(
            _mm_add_epi32(_mm_add_epi32(_mm_unpackhi_epi16(sl, sh), _mm_unpackhi_epi16(el, eh)), half), 16);
        return _mm_packs_epi32(a, b);
    };
    for (; i + 16 <= n; i += 16) {
        const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lo + i));
        const __m128i h = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hi + i));
        const __m128i f = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first + i));
        __m128i* s = reinterpret_cast<__m128i*>(sum + i);
        const __m128i s0 = _mm_loadu_si128(s), s1 = _mm_loadu_si128(s + 1);
        const __m128i h0 = _mm_unpacklo_epi8(h, zero), h1 = _mm_unpackhi_epi8(h, zero);
        const __m128i e0 = _mm_add_epi16(_mm_unpacklo_epi8(l, zero), h0);
        const __m128i e1 = _mm_add_epi16(_mm_unpackhi_epi8(l, zero), h1);
        // Saturating at 255, as `weigh` caps.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(weigh8(s0, e0), weigh8(s1, e1)));
        _mm_storeu_si128(s, _mm_sub_epi16(_mm_add_epi16(s0, h0), _mm_unpacklo_epi8(f, zero)));
        _mm_storeu_si128(s + 1, _mm_sub_epi16(_mm_add_epi16(s1, h1), _mm_unpackhi_epi8(f, zero)));
    }
#endif
    for (; i < n; ++i) {
        out[i] = weigh(sum[i], std::uint32_t(lo[i]) + hi[i], k);
        sum[i] = static_cast<std::uint16_t>(sum[i] + hi[i] - first[i]);
    }
}

// One box pass down every column, swept row by row so memory is read in order. The source rows the pass has already
// written over are kept in a ring of k.r + 2 rows (or of every row, when the plane has fewer), followed by a row of
// zeros for the reads beyond the ends.
void boxColumns(const Plane& p, const Kernel& k) {
    const std::size_t n = static_cast<std::size_t>(p.w) * p.channels;
    const int slots = std::min(k.r + 2, p.h);
    std::vector<std::uint8_t>& ring = scratch(kRing, n * (slots + 1));
    std::uint8_t* zero = ring.data() + n * static_cast<std::size_t>(slots);
    std::fill(zero, zero + n, 0);
    // Source row y: from the ring once row y has been written, else still in place.
    auto row = [&](int y, int written) -> const std::uint8_t* {
        if (y < 0 || y >= p.h) return zero;
        return y < written ? ring.data() + n * static_cast<std::size_t>(y % slots) : p.row(y);
    };
    // Sums of up to 2r + 1 samples fit sixteen bits for any blur a stage shows; eight of them go in one vector.
    if (255 * (2 * k.r + 1) < 65536) {
        std::vector<std::uint16_t>& sums = scratchSet().sums16;
        grow(sums, n);
        std::fill(sums.begin(), sums.end(), 0);
        std::uint16_t* sum = sums.data();
        for (int y = 0; y <= std::min(k.r, p.h - 1); ++y) {
            const std::uint8_t* r = p.row(y);
            for (std::size_t i = 0; i < n; ++i) sum[i] = static_cast<std::uint16_t>(sum[i] + r[i]);
        }
        for (int y = 0; y < p.h; ++y) {
            unsigned char* out = p.row(y);
            std::memcpy(ring.data() + n * static_cast<std::size_t>(y % slots), out, n);
            boxColumnRow(sum, row(y - k.r - 1, y + 1), row(y + k.r + 1, y + 1), row(y - k.r, y + 1), out, n, k);
        }
        return;
    }
    std::vector<std::uint32_t>& sums = scratchSet().sums32;
    grow(sums, n);
    std::fill(sums.begin(), sums.end(), 0u);
    std::uint32_t* sum = sums.data();
    for (int y = 0; y <= std::min(k.r, p.h - 1); ++y) {
        const std::uint8_t* r = p.row(y);
        for (std::size_t i = 0; i < n; ++i) sum[i] += r[i];
    }
    for (int y = 0; y < p.h; ++y) {
        unsigned char* out = p.row(y);
        std::memcpy(ring.data() + n * static_cast<std::size_t>(y % slots), out, n);
        const std::uint8_t *lo = row(y - k.r - 1, y + 1), *hi = row(y + k.r + 1, y + 1), *first = row(y - k.r, y + 1);
        for (std::size_t i = 0; i < n; ++i) {
            out[i] = weigh(sum[i], std::uint32_t(lo[i]) + hi[i], k);
            sum[i] += hi[i] - first[i];
        }
    }
}

void blurPlane(const Plane& p, const Box& bx, const Box& by) {
    const Kernel kx = kernelOf(bx.width), ky = kernelOf(by.width);
    for (int pass = 0; pass < std::max(bx.passes, by.passes); ++pass) {
        if (pass < bx.passes && !kx.identity()) boxRows(p, kx);
        if (pass < by.passes && !ky.identity()) boxColumns(p, ky);
    }
}

struct Pixels {
    std::uint32_t* data;
    int w, h, stride;  // stride in pixels
    explicit Pixels(cairo_surface_t* s)
        : data(reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(s))),
          w(cairo_image_surface_get_width(s)),
          h(cairo_image_surface_get_height(s)),
          stride(cairo_image_surface_get_stride(s) / 4) {}
    std::uint32_t* row(int y) const { return data + static_cast<std::ptrdiff_t>(y) * stride; }
};

// The image's alpha blurred, on a plane over the pixels the blur reaches: the box of the image's pixels that are not
// clear, grown by the blur's spread. Beyond the plane the blurred alpha is clear, so the plane follows the object and
// its blur, however far the filter then reads from it.
struct Blurred {
    const std::uint8_t* data = nullptr;
    int x0 = 0, y0 = 0, w = 0, h = 0;  // plane pixel (0, 0) is the image's (x0, y0)

    Blurred(const Pixels& im, const Box& bx, const Box& by) {
        int left = im.w, right = 0, top = im.h, bottom = 0;
        for (int y = 0; y < im.h; ++y) {
            const std::uint32_t* in = im.row(y);
            int x = 0;
            while (x < im.w && !(in[x] >> 24)) ++x;
            if (x == im.w) continue;
            int last = im.w - 1;
            while (!(in[last] >> 24)) --last;
            left = std::min(left, x), right = std::max(right, last + 1);
            top = std::min(top, y), bottom = y + 1;
        }
        if (left >= right) return;
        const int px = bx.spread(), py = by.spread();
        x0 = left - px, y0 = top - py;
        w = right - left + 2 * px, h = bottom - top + 2 * py;
        const std::size_t n = static_cast<std::size_t>(w) * h;
        std::uint8_t* plane = scratch(kPlane, n).data();
        std::fill(plane, plane + n, 0);
        for (int y = top; y < bottom; ++y) {
            const std::uint32_t* in = im.row(y);
            std::uint8_t* out = plane + static_cast<std::size_t>(y - y0) * w - x0;
            for (int x = left; x < right; ++x) out[x] = static_cast<std::uint8_t>(in[x] >> 24);
        }
        blurPlane({plane, w, h, w, 1}, bx, by);
        data = plane;
    }
};

// Reads the blurred alpha at a fixed offset from each pixel of the image: bilinear between four pixels, or one pixel
// when the offset is whole (to within 1/256, which no picture shows). Rows are read whole, clear where they pass the
// plane.
class Shifted {
public:
    // Reads at (x + dx, y + dy) for the image's pixel (x, y), along rows of `n` pixels.
    Shifted(const Blurred& plane, double dx, double dy, int n) : b_(plane), n_(n) {
        auto snap = [](double v) {
            const double r = std::round(v);
            return std::fabs(v - r) < 1.0 / 256 ? r : v;
        };
        dx = snap(dx);
        dy = snap(dy);
        const double fx = std::floor(dx), fy = std::floor(dy);
        fx_ = static_cast<float>(dx - fx);
        fy_ = static_cast<float>(dy - fy);
        whole_ = fx_ == 0 && fy_ == 0;
        // Further than any layer, every read is clear; held there, the row and column sums stay within an int.
        constexpr double kFar = 1 << 29;
        ix_ = static_cast<int>(std::clamp(fx, -kFar, kFar));
        iy_ = static_cast<int>(std::clamp(fy, -kFar, kFar));
        for (auto& r : rows_) r.assign(static_cast<std::size_t>(n) + 1, 0);
    }
    bool whole() const { return whole_; }
    // The plane along the image's row y at the offset's whole pixels, for x = 0 .. n (one past the row, for the
    // bilinear read's right-hand pixel). `slot` (0 or 1) names the buffer it may use.
    const std::uint8_t* row(int y, int slot) {
        std::vector<std::uint8_t>& out = rows_[slot];
        const int r = y + iy_ - b_.y0, c = ix_ - b_.x0;  // plane row, and plane column of x = 0
        const bool inside = r >= 0 && r < b_.h;
        if (inside && c >= 0 && c + n_ < b_.w) return b_.data + static_cast<std::size_t>(r) * b_.w + c;
        std::fill(out.begin(), out.end(), 0);
        if (inside) {
            const int from = std::max(0, -c), to = std::min(n_ + 1, b_.w - c);
            const std::uint8_t* in = b_.data + static_cast<std::size_t>(r) * b_.w + c;
            if (from < to) std::memcpy(out.data() + from, in + from, static_cast<std::size_t>(to - from));
        }
        return out.data();
    }
    // The value 0..255 at x, from `top` = row(y) and `bottom` = row(y + 1).
    float at(const std::uint8_t* top, const std::uint8_t* bottom, int x) const {
        if (whole_) return top[x];
        const float t = top[x] + (top[x + 1] - top[x]) * fx_;
        const float b = bottom[x] + (bottom[x + 1] - bottom[x]) * fx_;
        return t + (b - t) * fy_;
    }

private:
    const Blurred& b_;
    int n_, ix_ = 0, iy_ = 0;
    float fx_ = 0, fy_ = 0;
    bool whole_ = true;
    std::vector<std::uint8_t> rows_[2];
};

// Premultiplied colour, 0..1.
struct Px {
    float r = 0, g = 0, b = 0, a = 0;
    static Px of(std::uint32_t p) {
        constexpr float k = 1.0f / 255;
        return {(p >> 16 & 0xFF) * k, (p >> 8 & 0xFF) * k, (p & 0xFF) * k, (p >> 24) * k};
    }
    static Px paint(const Color& c, float amount) {
        const float a = std::clamp(amount, 0.0f, 1.0f) * static_cast<float>(c.a);
        return {static_cast<float>(c.r) * a, static_cast<float>(c.g) * a, static_cast<float>(c.b) * a, a};
    }
    Px operator*(float k) const { return {r * k, g * k, b * k, a * k}; }
    Px operator+(const Px& o) const { return {r + o.r, g + o.g, b + o.b, a + o.a}; }
    Px over(const Px& below) const { return *this + below * (1 - a); }
    std::uint32_t pack() const {
        auto c8 = [](float v) { return static_cast<std::uint32_t>(std::clamp(v, 0.0f, 1.0f) * 255 + 0.5f); };
        const std::uint32_t A = c8(a);
        return A << 24 | std::min(A, c8(r)) << 16 | std::min(A, c8(g)) << 8 | std::min(A, c8(b));
    }
};

// Where a blurred copy of `in` reaches once moved by (dx, dy). Widened out to whole pixels, a box moved by a fraction of a
// pixel holds the bilinear read's second pixel too.
Area castFrom(const Area& in, const Box& x, const Box& y, double dx, double dy) {
    return in.grown(x.spread(), y.spread()).moved(dx, dy);
}

// The layer's own pixels, and its blurred plane (for input held in `in`) once a pass.
double planeWork(const Area& layer, const Area& in, const Box& x, const Box& y) {
    return layer.pixels() + (layer & in).grown(x.spread(), y.spread()).pixels() * std::max(x.passes, y.passes);
}

}  // namespace

Area Area::operator&(const Area& o) const {
    const Area r{std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
    return r.empty() ? Area{} : r;
}

Area Area::operator|(const Area& o) const {
    if (empty()) return o;
    if (o.empty()) return *this;
    return {std::min(x0, o.x0), std::min(y0, o.y0), std::max(x1, o.x1), std::max(y1, o.y1)};
}

int Box::spread() const {
    const Kernel k = kernelOf(width);
    return k.identity() ? 0 : passes * (k.r + (k.edge ? 1 : 0));
}

void BlurStep::apply(cairo_surface_t* image) const {
    if (kernelOf(x.width).identity() && kernelOf(y.width).identity()) return;  // a zero blur leaves the layer as it is
    cairo_surface_flush(image);
    Pixels im(image);
    blurPlane({reinterpret_cast<unsigned char*>(im.data), im.w, im.h, im.stride * 4, 4}, x, y);
    // Rounding may leave a channel one above its alpha.
    for (int yy = 0; yy < im.h; ++yy) {
        std::uint32_t* row = im.row(yy);
        for (int xx = 0; xx < im.w; ++xx) {
            const std::uint32_t p = row[xx], a = p >> 24;
            row[xx] =
                a << 24 | std::min(a, p >> 16 & 0xFF) << 16 | std::min(a, p >> 8 & 0xFF) << 8 | std::min(a, p & 0xFF);
        }
    }
    cairo_surface_mark_dirty(image);
}

// An inner effect stays inside the object; the shadow lies at the offset.
Area ShadowStep::cover(const Area& in) const { return inner ? in : in | castFrom(in, x, y, dx, dy); }

// The object itself, and the blurred alpha the offset brings in.
Area ShadowStep::reads(const Area& out, const Area& in) const { return (out | castFrom(out, x, y, -dx, -dy)) & in; }

double ShadowStep::work(const Area& layer, const Area& in) const { return planeWork(layer, in, x, y); }

void ShadowStep::apply(cairo_surface_t* image) const {
    cairo_surface_flush(image);
    Pixels im(image);
    const Blurred bl(im, x, y);
    // The shadow at p is the blurred alpha at p minus the offset.
    Shifted cast(bl, -dx, -dy, im.w);
    const float k = static_cast<float>(strength) / 255;
    for (int yy = 0; yy < im.h; ++yy) {
        std::uint32_t* row = im.row(yy);
        const std::uint8_t* top = cast.row(yy, 0);
        const std::uint8_t* bottom = cast.whole() ? top : cast.row(yy + 1, 1);
        for (int xx = 0; xx < im.w; ++xx) {
            const std::uint32_t alpha = row[xx] >> 24;
            const float a = alpha * (1.0f / 255), b = cast.at(top, bottom, xx);
            Px out;
            if (inner) {
                if (alpha == 0) continue;  // nothing there, and an inner effect stays inside
                // Atop the object: inside its alpha only.
                const Px s = Px::paint(color, (255 - b) * k);
                out = knockout || hideObject ? s * a : s * a + Px::of(row[xx]) * (1 - s.a);
            } else {
                if (b == 0 && !knockout && !hideObject) continue;  // no shadow: the object as it is
                const Px s = Px::paint(color, b * k);
                const Px src = Px::of(row[xx]);
                out = knockout ? s * (1 - a) : hideObject ? s : src + s * (1 - src.a);
            }
            row[xx] = out.pack();
        }
    }
    cairo_surface_mark_dirty(image);
}

// Both shifted copies of the blurred alpha show outside an outer or full bevel.
Area BevelStep::cover(const Area& in) const {
    return type == Type::Inner ? in : in | castFrom(in, x, y, dx, dy) | castFrom(in, x, y, -dx, -dy);
}

Area BevelStep::reads(const Area& out, const Area& in) const {
    return (out | castFrom(out, x, y, dx, dy) | castFrom(out, x, y, -dx, -dy)) & in;
}

double BevelStep::work(const Area& layer, const Area& in) const { return planeWork(layer, in, x, y); }

void BevelStep::apply(cairo_surface_t* image) const {
    cairo_surface_flush(image);
    Pixels im(image);
    const Blurred bl(im, x, y);
    // The light falls along the angle: an edge whose shape lies ahead of it (the side facing the light) is
    // lit, the edge with the shape behind it is in shadow. Angle 45 lights the top left, as players draw it.
    Shifted behind(bl, -dx, -dy, im.w), ahead(bl, dx, dy, im.w);
    const float k = static_cast<float>(strength) / 255;
    auto paint = [&](float d) { return d >= 0 ? Px::paint(highlight, d) : Px::paint(shadow, -d); };
    // Whole shifts give whole differences: the bevel's colour for each comes from a table.
    std::array<Px, 511> table;
    const bool whole = behind.whole() && ahead.whole();
    if (whole)
        for (int v = -255; v <= 255; ++v) table[v + 255] = paint(static_cast<float>(v) * k);
    for (int yy = 0; yy < im.h; ++yy) {
        std::uint32_t* row = im.row(yy);
        const std::uint8_t *lit = ahead.row(yy, 0), *dark = behind.row(yy, 0);
        const std::uint8_t* litBelow = whole ? lit : ahead.row(yy + 1, 1);
        const std::uint8_t* darkBelow = whole ? dark : behind.row(yy + 1, 1);
        for (int xx = 0; xx < im.w; ++xx) {
            const std::uint32_t alpha = row[xx] >> 24;
            // Pixels the bevel cannot change keep what they have.
            if (type == Type::Inner && alpha == 0) continue;
            if (type == Type::Outer && alpha == 255 && !knockout) continue;
            Px bevel;
            if (whole) {
                const int v = int(lit[xx]) - int(dark[xx]);
                if (v == 0 && !knockout) continue;
                bevel = table[v + 255];
            } else {
                const float d = (ahead.at(lit, litBelow, xx) - behind.at(dark, darkBelow, xx)) * k;
                if (d == 0 && !knockout) continue;
                bevel = paint(d);
            }
            const float a = alpha * (1.0f / 255);
            const Px src = Px::of(row[xx]);
            Px out;
            switch (type) {
                case Type::Inner:
                    // Atop the object: inside its alpha only.
                    out = knockout ? bevel * a : bevel * a + src * (1 - bevel.a);
                    break;
                case Type::Outer: out = knockout ? bevel * (1 - a) : src + bevel * (1 - a); break;
                case Type::Full: out = knockout ? bevel : bevel.over(src); break;
            }
            row[xx] = out.pack();
        }
    }
    cairo_surface_mark_dirty(image);
}

FilterChain::FilterChain(const flash::display::DisplayObject& o, double sx, double sy) {
    using namespace flash::filters;
    auto box = [](double blur, double scale, int quality) {
        return Box{quality > 0 ? blur * scale : 0, std::max(1, quality)};
    };
    auto shift = [&](double distance, double angleDeg, double& dx, double& dy) {
        const double rad = angleDeg * std::numbers::pi / 180;
        dx = std::cos(rad) * distance * sx;
        dy = std::sin(rad) * distance * sy;
    };
    // A glow is a drop shadow that stays in place.
    auto shadowOf = [&](const auto& g) {
        ShadowStep s;
        s.x = box(g.blurX(), sx, g.quality());
        s.y = box(g.blurY(), sy, g.quality());
        s.color = transformColor(g.color(), g.alpha(), {});
        s.strength = g.strength();
        s.inner = g.inner;
        s.knockout = g.knockout;
        return s;
    };
    for (const auto& f : o.filtersView()) {
        if (auto* b = dynamic_cast<const BlurFilter*>(f.get())) {
            steps_.push_back(BlurStep{box(b->blurX(), sx, b->quality()), box(b->blurY(), sy, b->quality())});
        } else if (auto* g = dynamic_cast<const GlowFilter*>(f.get())) {
            steps_.push_back(shadowOf(*g));
        } else if (auto* d = dynamic_cast<const DropShadowFilter*>(f.get())) {
            ShadowStep s = shadowOf(*d);
            shift(d->distance(), d->angle(), s.dx, s.dy);
            s.hideObject = d->hideObject;
            steps_.push_back(s);
        } else if (auto* v = dynamic_cast<const BevelFilter*>(f.get())) {
            BevelStep s;
            s.x = box(v->blurX(), sx, v->quality());
            s.y = box(v->blurY(), sy, v->quality());
            shift(v->distance(), v->angle(), s.dx, s.dy);
            s.highlight = transformColor(v->highlightColor(), v->highlightAlpha(), {});
            s.shadow = transformColor(v->shadowColor(), v->shadowAlpha(), {});
            s.strength = v->strength();
            s.type = v->type == BitmapFilterType::OUTER  ? BevelStep::Type::Outer
                     : v->type == BitmapFilterType::FULL ? BevelStep::Type::Full
                                                         : BevelStep::Type::Inner;
            s.knockout = v->knockout;
            steps_.push_back(s);
        }
    }
}

Area FilterChain::cover(const Area& content) const {
    Area a = content;
    for (const auto& s : steps_) a = std::visit([&](const auto& f) { return f.cover(a); }, s);
    return a;
}

// Backwards from the last step: what each step reads to get its own output right, kept to where its input can be other
// than clear; the layer holds all of it.
FilterChain::Fit FilterChain::fit(const Area& content, const Area& shown) const {
    std::vector<Area> in{content};  // in[i]: where step i's input may be other than clear
    for (const auto& s : steps_) in.push_back(std::visit([&](const auto& f) { return f.cover(in.back()); }, s));
    Area out = shown & in.back();
    Fit fit{out, 0};
    for (std::size_t i = steps_.size(); i-- > 0;) {
        const Area read = std::visit([&](const auto& f) { return f.reads(out, in[i]); }, steps_[i]);
        fit.layer = fit.layer | read;
        out = read & in[i];
    }
    fit.work = fit.layer.pixels();
    for (std::size_t i = 0; i < steps_.size(); ++i)
        fit.work += std::visit([&](const auto& f) { return f.work(fit.layer, in[i]); }, steps_[i]);
    return fit;
}

void FilterChain::key(Hasher& h) const {
    for (const auto& s : steps_) {
        h(s.index());
        std::visit([&](const auto& f) { h(f.tie()); }, s);
    }
}

void FilterChain::apply(cairo_surface_t* image) const {
    for (const auto& s : steps_) std::visit([&](const auto& f) { f.apply(image); }, s);
    trimScratch(std::max(kScratchKeptBytes, scratchSet().kept));
}

void releaseFilterScratch() { trimScratch(0); }

void keepFilterScratch(int width, int height) {
    // A plane of the whole target with a blur's spread round it.
    Scratch& s = scratchSet();
    const std::size_t kept = 2 * static_cast<std::size_t>(std::max(0, width)) * static_cast<std::size_t>(std::max(0, height));
    if (kept < s.kept) trimScratch(std::max(kScratchKeptBytes, kept));
    s.kept = kept;
}

std::size_t filterScratchBytes() {
    const Scratch& s = scratchSet();
    std::size_t n = s.sums16.capacity() * sizeof(std::uint16_t) + s.sums32.capacity() * sizeof(std::uint32_t);
    for (const auto& b : s.bytes) n += b.capacity();
    return n;
}

int filterScratchGrown() { return scratchSet().grown; }

}  // namespace render::detail
