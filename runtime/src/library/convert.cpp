/*
 * Converts parsed SWF records into runtime values: matrices and color transforms into pixel and
 * multiplier form, filter records into filter objects, and blend mode and sound rate codes into
 * names and hertz. scanTags re-walks the raw file bytes on its own, inflating a "C" file first,
 * and records where each tag starts. It descends into DefineSprite bodies so a sprite's inner tags
 * get file offsets too.
 */
#include <cmath>
#include <numbers>

#include "flash/filters/bitmap_filter.hpp"
#include "library/library_internal.hpp"

namespace runtime::library_detail {

namespace {

// Example: an alpha byte of 255 gives 1.0, and 128 gives about 0.502.
double alphaOf(const swf::Rgba& c) {
    return c.a / 255.0;
}
// Example: pi radians give 180 degrees.
double degrees(const swf::Fixed16& radians) {
    return radians.to_double() * 180.0 / std::numbers::pi;
}

// Reads little-endian integers. Reading past the end sets ok to false, moves i to the end and
// returns 0, so every loop over it stops.
struct Reader {
    std::span<const std::uint8_t> d;
    std::size_t i = 0;
    bool ok = true;
    std::uint32_t u(std::size_t n) {
        if (i + n > d.size()) {
            ok = false;
            i = d.size();
            return 0;
        }
        std::uint32_t v = 0;
        // Example: bytes 0x43 0x00 read with n = 2 give 0x0043.
        for (std::size_t k = 0; k < n; ++k) v |= static_cast<std::uint32_t>(d[i + k]) << (8 * k);
        i += n;
        return v;
    }
};

// `base` is the file offset of r.d's first byte.
void scanInto(Reader& r, std::vector<TagPos>& out, int nesting, std::size_t base) {
    while (r.ok && r.i + 2 <= r.d.size()) {
        const std::size_t start = r.i;
        // A record header holds the tag code in its upper 10 bits and the length in its lower 6.
        // Example: 0x0043 is code 1 with length 3. A length of 0x3F means a 32-bit length follows.
        const std::uint32_t head = r.u(2);
        const auto code = static_cast<std::uint16_t>(head >> 6);
        std::size_t len = head & 0x3F;
        if (len == 0x3F) len = r.u(4);
        // The length is compared with what remains before bodyEnd is computed, so r.i + len cannot
        // pass the data.
        if (!r.ok || len > r.d.size() - r.i) return;
        if (code == 0) return;  // End
        // base turns a position in d into a file offset. For an inflated body it is 8.
        TagPos pos{base + start, code, {}};
        const std::size_t bodyEnd = r.i + len;
        // A sprite body starts with its id and frame count (4 bytes). The inner reader ends at
        // bodyEnd, so inner tags cannot run into the next outer tag. Below 32 levels of nesting, a
        // deeper sprite is kept without its inner tags.
        if (code == static_cast<std::uint16_t>(swf::TagCode::DefineSprite) && len >= 4 && nesting < 32) {
            Reader inner{r.d.first(bodyEnd), r.i + 4};
            scanInto(inner, pos.inner, nesting + 1, base);
        }
        out.push_back(std::move(pos));
        // The scan resumes after the sprite body, however its inner scan ended.
        r.i = bodyEnd;
    }
}

}  // namespace

// Example: r 0x12, g 0x34, b 0x56 give 0x123456.
std::uint32_t rgb(const swf::Rgba& c) {
    return static_cast<std::uint32_t>(c.r) << 16 | static_cast<std::uint32_t>(c.g) << 8 | c.b;
}

std::vector<TagPos> scanTags(std::span<const std::uint8_t> file) {
    std::vector<TagPos> tags;
    // Nine bytes are the 8-byte header plus the first byte of the frame-size rectangle.
    if (file.size() < 9) return tags;
    // `body` starts at file offset `base`: a compressed file's body is scanned where it is
    // inflated, not copied once more behind the 8 header bytes.
    std::vector<std::uint8_t> inflated;
    std::span<const std::uint8_t> body = file;
    std::size_t base = 0;
    // The inflated bytes stand for file offset 8 onward. A failed or empty inflate gives an empty
    // list.
    if (file[0] == 'C') {
        try {
            inflated = swf::zlib_decompress(file.subspan(8), swf::kMaxFileSize);
        } catch (const std::exception&) {
            return tags;
        }
        body = inflated;
        base = 8;
        if (body.empty()) return tags;
    } else if (file[0] != 'F') {
        return tags;
    }
    // The top 5 bits of the rectangle's first byte give its field width. That byte is at 8 in a
    // plain file and at 0 in an inflated body.
    const int nbits = body[8 - base] >> 3;
    // Example: nbits 15 gives 5 + 60 = 65 bits, rounded up to 9 bytes. The 4 bytes added next are
    // the frame rate and frame count.
    const std::size_t rectBytes = (5 + 4 * static_cast<std::size_t>(nbits) + 7) / 8;
    Reader r{body, 8 - base + rectBytes + 4};
    if (r.i > body.size()) return tags;
    scanInto(r, tags, 0, base);
    return tags;
}

// Scale and skew are copied as doubles. Translation goes from twips to pixels, so translate_x 200
// becomes 10.
flash::geom::Matrix toMatrix(const swf::Matrix& m) {
    return {m.scale_x.to_double(), m.rotate_skew0.to_double(), m.rotate_skew1.to_double(),
            m.scale_y.to_double(), m.translate_x / 20.0,       m.translate_y / 20.0};
}

// Multipliers are 8.8 fixed point, so 256 gives 1.0 and 128 gives 0.5. Offsets are copied as they
// are. A part whose flag is unset keeps ColorTransform's defaults.
flash::geom::ColorTransform toColorTransform(const swf::ColorTransform& c) {
    flash::geom::ColorTransform t;
    if (c.has_mult) {
        t.redMultiplier = c.mult_r / 256.0;
        t.greenMultiplier = c.mult_g / 256.0;
        t.blueMultiplier = c.mult_b / 256.0;
        t.alphaMultiplier = c.mult_a / 256.0;
    }
    if (c.has_add) {
        t.redOffset = c.add_r;
        t.greenOffset = c.add_g;
        t.blueOffset = c.add_b;
        t.alphaOffset = c.add_a;
    }
    return t;
}

// Each alternative is tried in turn. A kind not matched here returns null.
flash::Ref<flash::filters::BitmapFilter> toFilter(const swf::Filter& filter) {
    using namespace flash::filters;
    if (auto* f = std::get_if<swf::BlurFilter>(&filter))
        return flash::make<BlurFilter>(f->blur_x.to_double(), f->blur_y.to_double(), f->passes);
    if (auto* f = std::get_if<swf::GlowFilter>(&filter))
        return flash::make<GlowFilter>(rgb(f->color), alphaOf(f->color), f->blur_x.to_double(), f->blur_y.to_double(),
                                       f->strength.to_double(), f->passes, f->inner_glow, f->knockout);
    if (auto* f = std::get_if<swf::DropShadowFilter>(&filter))
        return flash::make<DropShadowFilter>(f->distance.to_double(), degrees(f->angle), rgb(f->color),
                                             alphaOf(f->color), f->blur_x.to_double(), f->blur_y.to_double(),
                                             f->strength.to_double(), f->passes, f->inner_shadow, f->knockout,
                                             !f->composite_source);
    if (auto* f = std::get_if<swf::BevelFilter>(&filter)) {
        // on_top wins over inner_shadow. With neither set, the bevel is OUTER.
        const std::string& type = f->on_top         ? BitmapFilterType::FULL
                                  : f->inner_shadow ? BitmapFilterType::INNER
                                                    : BitmapFilterType::OUTER;
        return flash::make<BevelFilter>(f->distance.to_double(), degrees(f->angle), rgb(f->highlight_color),
                                        alphaOf(f->highlight_color), rgb(f->shadow_color), alphaOf(f->shadow_color),
                                        f->blur_x.to_double(), f->blur_y.to_double(), f->strength.to_double(),
                                        f->passes, type, f->knockout);
    }
    return nullptr;
}

std::string blendModeName(std::uint8_t mode) {
    static const char* const kNames[] = {"normal",  "normal", "layer",      "multiply", "screen",
                                         "lighten", "darken", "difference", "add",      "subtract",
                                         "invert",  "alpha",  "erase",      "overlay",  "hardlight"};
    // Codes 0 and 1 both give "normal", 14 gives "hardlight", and any code past the table falls
    // back to "normal".
    return mode < std::size(kNames) ? kNames[mode] : "normal";
}

int soundRateHz(std::uint8_t rateCode) {
    static constexpr int kRates[] = {5512, 11025, 22050, 44100};
    // Codes 0 to 3 give 5512, 11025, 22050 and 44100 Hz. Any other code gives 44100.
    return rateCode < 4 ? kRates[rateCode] : 44100;
}

}  // namespace runtime::library_detail
