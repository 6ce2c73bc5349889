// Pictures far larger drawn than stored, one library a case, drawn at 800 x 480 and 1920 x 1152: eight lossless
// 4095 x 4095 pictures shown as thumbnails; one 16 x 16 picture in four clipped fills scaled to about 8192 px; one
// 4095 x 4095 picture in fifty thumbnails through a colour transform. Counters: the CPU seconds of the first drawn frame
// and the process's peak resident memory after it (run one case a process: the peak is the process's); the timing is
// that of the later frames.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <zlib.h>

#include <ctime>
#include <vector>

#include "fixtures.hpp"
#include "flash/display/shape.hpp"
#include "flash/display/stage.hpp"
#include "render/renderer.hpp"
#include "runtime/player.hpp"

using namespace render_fixtures;
using flash::make;

namespace {

// A lossless picture of one colour, compressed a row at a time: the whole raw picture is never held.
std::shared_ptr<const runtime::BitmapCharacter> plainPicture(int id, int w, int h, std::uint32_t argb) {
    auto rec = std::make_shared<swf::DefineBitsLossless>();
    rec->id = static_cast<std::uint16_t>(id);
    rec->format = 5;
    rec->width = static_cast<std::uint16_t>(w);
    rec->height = static_cast<std::uint16_t>(h);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(w) * 4);
    for (std::size_t i = 0; i < row.size(); i += 4)
        for (int k = 0; k < 4; ++k) row[i + k] = static_cast<std::uint8_t>(argb >> (24 - 8 * k));
    z_stream z{};
    deflateInit(&z, 1);
    std::vector<std::uint8_t> out(1 << 16);
    for (int y = 0; y <= h; ++y) {
        z.next_in = row.data();
        z.avail_in = y < h ? static_cast<uInt>(row.size()) : 0;
        do {
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            deflate(&z, y < h ? Z_NO_FLUSH : Z_FINISH);
            rec->data_zlib.insert(rec->data_zlib.end(), out.data(), z.next_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    return bitmapCharacter(id, w, h, std::shared_ptr<const swf::DefineBitsLossless>(rec));
}

struct PictureScene {
    runtime::Player player;
    render::Renderer renderer{player};

    explicit PictureScene(int which) {
        player.setLibrary(std::make_shared<BackgroundLibrary>());
        if (which == 0) {
            for (int i = 0; i < 8; ++i) {
                renderer.addBitmap(plainPicture(10 + i, 4095, 4095, 0xFF3060A0));
                const auto id = static_cast<std::uint16_t>(10 + i);
                const auto thumb = pictureRect(swf::FillType::ClippedBitmap, id, 4095, 4095);
                placeShape(player, thumb, 20 + 95 * i, 20, 0.02);
            }
        } else if (which == 1) {
            std::vector<std::uint32_t> px;
            for (int i = 0; i < 256; ++i) px.push_back(0xFF000000u | static_cast<std::uint32_t>(i * 0x010203));
            renderer.addBitmap(losslessBitmap(10, 16, 16, px));
            const auto fill = pictureRect(swf::FillType::ClippedBitmap, 10, 16, 16);
            for (int i = 0; i < 4; ++i) placeShape(player, fill, -2000.0 - 1500 * i, -3000, 512 - 10 * i);
        } else {
            renderer.addBitmap(plainPicture(10, 4095, 4095, 0xFF3060A0));
            const auto thumb = pictureRect(swf::FillType::ClippedBitmap, 10, 4095, 4095);
            for (int i = 0; i < 50; ++i)
                placeShape(player, thumb, 20 + 75 * (i % 10), 20 + 90 * (i / 10), 0.015)
                    ->setColorTransform({0.5, 1, 1, 1, 0, 64, 0, 0});
        }
    }
};

double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

double peakMiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024.0;
}

void pictureFrame(benchmark::State& state) {
    PictureScene scene(static_cast<int>(state.range(2)));
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    const double before = cpuSeconds();
    scene.renderer.drawToSurface(s);
    state.counters["firstFrameCpuS"] = cpuSeconds() - before;
    state.counters["firstFramePeakMiB"] = peakMiB();
    for (auto _ : state) scene.renderer.drawToSurface(s);
    state.counters["peakMiB"] = peakMiB();
    cairo_surface_destroy(s);
}
// The third argument: 0 eight big pictures as thumbnails, 1 the tiny picture scaled huge, 2 the big picture in
// colour-transformed thumbnails.
BENCHMARK(pictureFrame)
    ->ArgsProduct({{800}, {480}, {0, 1, 2}})
    ->ArgsProduct({{1920}, {1152}, {0, 1, 2}})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace
