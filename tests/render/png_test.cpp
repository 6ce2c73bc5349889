#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "png.hpp"
#include "render/image.hpp"

namespace {

namespace fs = std::filesystem;

class Png : public ::testing::Test {
protected:
    void TearDown() override { fs::remove(path); }

    // Every pixel of `image` written (in `bands` bands, else as many as the machine picks) and read
    // back by cairo's own reader, which checks the file.
    void expectReadsBackExactly(const render::Image& image, int colourType, int bands = 0) {
        ASSERT_TRUE(bands ? render::detail::writePng(image.surface(), path, bands) : image.writePng(path));
        expectFileHolds(image, colourType);
    }
    void expectFileHolds(const render::Image& image, int colourType) {
        std::ifstream file(path, std::ios::binary);
        std::string head(26, '\0');
        file.read(head.data(), 26);
        EXPECT_EQ(head[25], colourType) << "colour type";
        cairo_surface_t* back = cairo_image_surface_create_from_png(path.c_str());
        ASSERT_EQ(cairo_surface_status(back), CAIRO_STATUS_SUCCESS);
        ASSERT_EQ(cairo_image_surface_get_width(back), image.width());
        ASSERT_EQ(cairo_image_surface_get_height(back), image.height());
        cairo_surface_flush(image.surface());
        long differing = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                std::uint32_t a, b;
                std::memcpy(&a, pixelAt(image.surface(), x, y), 4);
                std::memcpy(&b, pixelAt(back, x, y), 4);
                if (cairo_image_surface_get_format(back) == CAIRO_FORMAT_RGB24) a &= 0xFFFFFF, b &= 0xFFFFFF;
                differing += a != b;
            }
        EXPECT_EQ(differing, 0);
        cairo_surface_destroy(back);
    }

    static const unsigned char* pixelAt(cairo_surface_t* s, int x, int y) {
        return cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s) + 4 * x;
    }
    static void put(render::Image& image, int x, int y, std::uint32_t argb) {
        std::memcpy(cairo_image_surface_get_data(image.surface()) + y * cairo_image_surface_get_stride(image.surface()) + 4 * x,
                    &argb, 4);
    }
    // Opaque: noise on every third row, gradients between, so rows alike and rows apart.
    static void fillOpaque(render::Image& image) {
        std::uint32_t seed = 1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                seed = seed * 1664525u + 1013904223u;
                const std::uint32_t noise = y % 3 == 0 ? seed >> 8 : std::uint32_t(x * 3) << 16 | std::uint32_t(y) << 8 | 0x40;
                put(image, x, y, 0xFF000000u | (noise & 0xFFFFFF));
            }
        cairo_surface_mark_dirty(image.surface());
    }

    const std::string path = (fs::temp_directory_path() / ("quarnyx-png-" + std::to_string(::getpid()) + ".png")).string();
};

// Every alpha with colours from 0 to the alpha (premultiplied, as cairo holds them), fully
// transparent pixels among them: the file keeps them all.
TEST_F(Png, TranslucentPixelsReadBackExactly) {
    render::Image image(256, 256);
    for (std::uint32_t a = 0; a < 256; ++a)
        for (std::uint32_t x = 0; x < 256; ++x) {
            const std::uint32_t r = std::min(x, a), g = a - r, b = (a * x / 255) & 0xFF;
            put(image, static_cast<int>(x), static_cast<int>(a), a << 24 | r << 16 | g << 8 | b);
        }
    cairo_surface_mark_dirty(image.surface());
    expectReadsBackExactly(image, 6);
}

// An opaque picture, rows alike and rows apart, is written without alpha (as cairo's writer does);
// a tall one is deflated in bands that must join into one stream.
TEST_F(Png, OpaquePixelsReadBackExactlyWithoutAlpha) {
    for (const int height : {97, 481}) {
        SCOPED_TRACE(height);
        render::Image image(801, height);
        fillOpaque(image);
        expectReadsBackExactly(image, 2);
    }
}

// The bands join into one stream whatever their number and the rows they split, down to bands
// of one row and more bands asked for than there are rows; translucent images as well.
TEST_F(Png, BandsOfAnyCountJoinIntoOneStream) {
    for (const int height : {1, 63, 64, 65, 257, 8192}) {
        render::Image opaque(37, height);
        fillOpaque(opaque);
        render::Image translucent(37, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < 37; ++x) {
                const std::uint32_t a = static_cast<std::uint32_t>(x * 7 + y) & 0xFF, c = a * static_cast<std::uint32_t>(y % 5) / 4;
                put(translucent, x, y, a << 24 | c << 16 | (a - c) << 8 | c / 2);
            }
        cairo_surface_mark_dirty(translucent.surface());
        for (const int bands : {1, 2, 3, 4, 7, 64}) {
            SCOPED_TRACE(std::to_string(height) + " rows in " + std::to_string(bands) + " bands");
            expectReadsBackExactly(opaque, 2, bands);
            expectReadsBackExactly(translucent, 6, bands);
        }
    }
}

// With no thread to be had, the writer deflates every band itself: the file is whole.
TEST_F(Png, BandsWithoutThreadsAreDeflatedByTheWriter) {
    render::Image image(801, 481);
    fillOpaque(image);
    const fs::path folder = fs::temp_directory_path() / ("quarnyx-png-" + std::to_string(::getpid()) + "-nothreads");
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::all);
    const std::string file = (folder / "shot.png").string();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Root may start threads past any process limit, so the child runs as nobody.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
        const rlimit none{0, 0};
        if (::setrlimit(RLIMIT_NPROC, &none) != 0) ::_exit(4);
        // The child never returns into the test: what escapes the writer ends it here.
        try {
            ::_exit(render::detail::writePng(image.surface(), file, 4) ? 0 : 1);
        } catch (...) {
            ::_exit(5);
        }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::error_code ec;
    fs::copy_file(file, path, fs::copy_options::overwrite_existing, ec);
    fs::remove_all(folder, ec);
    ASSERT_FALSE(WIFSIGNALED(status)) << "the writer died of signal " << WTERMSIG(status);
    ASSERT_EQ(WEXITSTATUS(status), 0) << "1: not written, 3: cannot run as nobody, 4: no process limit, 5: the writer threw";
    expectFileHolds(image, 2);
}

TEST_F(Png, AnUnwritablePathIsRefused) {
    render::Image image(4, 4);
    EXPECT_FALSE(image.writePng("/nonexistent-folder/shot.png"));
    EXPECT_FALSE(render::Image().writePng(path));
}

}  // namespace
