// Pictures that would take far more memory decoded, scaled or colour-transformed than their bytes in the file, given to
// the built library: refused at load when the library's pictures cannot fit decoded, else played within the program's
// memory, with at most one report. (The program without a window draws its screenshots at the stage's size; larger
// targets are the renderer's tests' and benchmarks'.)
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli_support.hpp"
#include "swf/swf.hpp"

namespace {

using namespace cli;

// The program's peak, over the 22 MB the built library takes.
constexpr double kMostPeakMiB = 300;

// Under the address sanitizer the program's memory holds the sanitizer's shadow and quarantine besides its own.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// A lossless picture of w x h pixels of one premultiplied colour (0xAARRGGBB).
swf::DefineBitsLossless picture(std::uint16_t id, int w, int h, std::uint32_t argb) {
    swf::DefineBitsLossless b;
    b.id = id;
    b.format = 5;
    b.width = static_cast<std::uint16_t>(w);
    b.height = static_cast<std::uint16_t>(h);
    std::vector<std::uint8_t> raw(static_cast<std::size_t>(w) * h * 4);
    for (std::size_t i = 0; i < raw.size(); i += 4)
        for (int k = 0; k < 4; ++k) raw[i + k] = static_cast<std::uint8_t>(argb >> (24 - 8 * k));
    b.data_zlib = swf::zlib_compress(raw, 1);
    return b;
}

// A rectangle of the picture `bitmap` (w x h pixels) scaled `scale` times, through a clipped fill.
swf::DefineShape pictureShape(std::uint16_t id, std::uint16_t bitmap, int w, int h, double scale) {
    swf::DefineShape s;
    s.id = id;
    const auto tw = [](double px) { return static_cast<std::int32_t>(std::lround(px * 20)); };
    const std::int32_t x = tw(w * scale), y = tw(h * scale);
    s.bounds = {0, x, 0, y};
    swf::FillStyle f;
    f.type = swf::FillType::ClippedBitmap;
    f.bitmap_id = bitmap;
    f.matrix = swf::Matrix::scale(20 * scale, 20 * scale);
    s.styles.fills.push_back(f);
    swf::StyleChange start;
    start.move_to = swf::StyleChange::Point{0, 0};
    start.fill1 = 1;
    s.records = {start, swf::StraightEdge{x, 0}, swf::StraightEdge{0, y}, swf::StraightEdge{-x, 0},
                 swf::StraightEdge{0, -y}};
    return s;
}

struct Placement {
    std::uint16_t id;
    double x, y;
    std::optional<swf::ColorTransform> ct;
    double scale = 1;
};

// Defines `tags` and shows `placed` in a sprite of their own, on top of the splash picture's first frame (the splash
// stands at the stage's origin, unscaled).
void show(swf::Movie& m, std::vector<swf::Tag> tags, const std::vector<Placement>& placed) {
    swf::DefineSprite holder;
    holder.id = static_cast<std::uint16_t>(largestId(m) + 1);
    for (const swf::Tag& t : tags)
        std::visit(
            [&](const auto& d) {
                if constexpr (requires { d.id; }) holder.id = std::max<std::uint16_t>(holder.id, d.id + 1);
            },
            static_cast<const swf::TagVariant&>(t));
    std::uint16_t depth = 1;
    for (const Placement& p : placed) {
        swf::PlaceObject o;
        o.depth = depth++;
        o.character_id = p.id;
        o.matrix = swf::Matrix::scale(p.scale, p.scale, static_cast<std::int32_t>(p.x * 20),
                                      static_cast<std::int32_t>(p.y * 20));
        o.color_transform = p.ct;
        holder.tags.push_back(o);
    }
    holder.tags.push_back(swf::ShowFrame{});
    const auto holderId = holder.id;
    tags.push_back(std::move(holder));
    const std::uint16_t splash = boundId(m, "Brennik");
    const auto at = std::find_if(m.tags.begin(), m.tags.end(), [&](const swf::Tag& t) {
        const auto* s = std::get_if<swf::DefineSprite>(&t);
        return s && s->id == splash;
    });
    m.tags.insert(at, std::make_move_iterator(tags.begin()), std::make_move_iterator(tags.end()));
    auto& frame = spriteOf(m, splash).tags;
    swf::PlaceObject p;
    p.depth = 9000;
    p.character_id = holderId;
    frame.insert(std::find_if(frame.begin(), frame.end(),
                              [](const swf::Tag& t) { return std::holds_alternative<swf::ShowFrame>(t); }),
                 p);
}

std::uint32_t pixelOf(const std::string& png, int x, int y) {
    cairo_surface_t* s = cairo_image_surface_create_from_png(png.c_str());
    std::uint32_t p = 0;
    if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS && x < cairo_image_surface_get_width(s) &&
        y < cairo_image_surface_get_height(s))
        p = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(s) +
                                                   y * cairo_image_surface_get_stride(s))[x];
    cairo_surface_destroy(s);
    return p & 0xFFFFFF;
}

int reports(const std::string& output) {
    int n = 0;
    for (auto at = output.find("quarnyx:"); at != std::string::npos; at = output.find("quarnyx:", at + 1)) ++n;
    return n;
}

class CliPictures : public FolderTest {
protected:
    CliPictures() : FolderTest("quarnyx-cli-pictures-") {}

    // Three seconds of the splash, screenshots at 1.5 s and 2.9 s (`shot` names the later one).
    Result play(const std::string& library, const std::string& shot) {
        return runQuarnyx("--headless --seed 1 --run-ms 3000 --screenshot 1500:" + shot + ".early.png --screenshot 2900:" +
                          shot + " --library " + library);
    }
};

// Eight pictures of 4095 x 4095 are 512 MiB decoded, however small they are drawn: the second one passes the budget.
TEST_F(CliPictures, LibraryWhosePicturesCannotFitDecodedIsRefused) {
    std::uint16_t first = 0;
    const std::string library = mutatedLibrary("eight-big.swf", [&](swf::Movie& m) {
        first = static_cast<std::uint16_t>(largestId(m) + 1);
        std::vector<swf::Tag> tags;
        std::vector<Placement> placed;
        const swf::DefineBitsLossless big = picture(first, 4095, 4095, 0xFF3060A0);
        for (int i = 0; i < 8; ++i) {
            swf::DefineBitsLossless b = big;
            b.id = static_cast<std::uint16_t>(first + 2 * i);
            tags.push_back(std::move(b));
            tags.push_back(pictureShape(static_cast<std::uint16_t>(first + 2 * i + 1), first + 2 * i, 4095, 4095, 0.02));
            placed.push_back({static_cast<std::uint16_t>(first + 2 * i + 1), 20.0 + 90 * i, 20, std::nullopt});
        }
        show(m, std::move(tags), placed);
    });
    const Result r = play(library, (dir / "eight.png").string());
    EXPECT_EQ(r.code, 3) << r.output;
    EXPECT_NE(r.output.find("bitmap " + std::to_string(first + 2)), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("past the 96 MiB"), std::string::npos) << r.output;
}

struct Row {
    const char* name;
    std::function<void(swf::Movie&)> change;
    int x, y;  // a pixel of the stage that shows the pictures, and its colour
    std::uint32_t colour;
};

// A tiny picture scaled to some 8192 pixels a side in four clipped fills, and one big picture in fifty thumbnails through
// a colour transform, play within the memory bar and are said at most once.
TEST_F(CliPictures, PicturesFarLargerDrawnThanStoredPlayWithinTheBar) {
    const std::vector<Row> rows = {
        {"tiny-picture-scaled-huge",
         [](swf::Movie& m) {
             const auto id = static_cast<std::uint16_t>(largestId(m) + 1);
             // Four sizes, four copies.
             std::vector<Placement> placed;
             for (int i = 0; i < 4; ++i)
                 placed.push_back({static_cast<std::uint16_t>(id + 1), -2000.0 - 1500 * i, -3000, {}, 512.0 - 10 * i});
             show(m, {picture(id, 16, 16, 0xFF20C040), pictureShape(id + 1, id, 16, 16, 1)}, placed);
         },
         400, 240, 0x20C040},
        {"big-picture-in-thumbnails-with-a-colour-transform",
         [](swf::Movie& m) {
             const auto id = static_cast<std::uint16_t>(largestId(m) + 1);
             swf::ColorTransform ct;
             ct.has_mult = ct.has_add = true;
             ct.mult_r = 128;
             ct.add_g = 64;
             std::vector<Placement> placed;
             for (int i = 0; i < 50; ++i)
                 placed.push_back({static_cast<std::uint16_t>(id + 1), 20.0 + 75 * (i % 10), 20.0 + 90 * (i / 10), ct});
             show(m, {picture(id, 4095, 4095, 0xFF3060A0), pictureShape(id + 1, id, 4095, 4095, 0.015)}, placed);
         },
         50, 50, 0x18A0A0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string library = mutatedLibrary(std::string(row.name) + ".swf", row.change);
        const std::string shot = (dir / (std::string(row.name) + ".png")).string();
        const Result r = play(library, shot);
        EXPECT_EQ(r.code, 0) << r.output;
        EXPECT_LE(reports(r.output), 1) << r.output;
        if (!kAddressSanitizer) {
            EXPECT_LT(r.peakMiB, kMostPeakMiB);
        }
        const std::uint32_t seen = pixelOf(shot, row.x, row.y);
        for (int sh : {0, 8, 16}) EXPECT_NEAR(int(seen >> sh & 0xFF), int(row.colour >> sh & 0xFF), 3) << std::hex << seen;
    }
}

}  // namespace
