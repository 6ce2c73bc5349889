// Compares two folders of frames (as render_frames_dump writes them) picture by picture: how many pairs are
// byte-identical and, for each pair that is not, how many pixels differ and by how much at most in one channel.
//
//   render_frames_compare BEFORE_DIR AFTER_DIR
//
// Exit 0 when every picture has its pair, 1 when one is missing or cannot be read, 2 on a bad command line.
#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Only regular files ending in .png are taken, by file name alone; the sorted set makes the report
// run in name order.
std::set<std::string> pictures(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.is_regular_file() && e.path().extension() == ".png") names.insert(e.path().filename().string());
    return names;
}

// The whole file is read into a string, and a file that cannot be opened gives an empty string.
std::string bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

struct Image {
    int width = 0, height = 0;
    // Pixels are stored row after row, width times height of them, without cairo's row padding.
    std::vector<std::uint32_t> pixels;  // cairo's ARGB, premultiplied
};

// Returns false when cairo cannot decode the file, and out is then left as it was; the surface is
// destroyed in both cases.
bool load(const fs::path& p, Image& out) {
    cairo_surface_t* s = cairo_image_surface_create_from_png(p.c_str());
    const bool ok = cairo_surface_status(s) == CAIRO_STATUS_SUCCESS;
    if (ok) {
        // The surface is flushed before its data is read directly.
        cairo_surface_flush(s);
        out.width = cairo_image_surface_get_width(s);
        out.height = cairo_image_surface_get_height(s);
        const int stride = cairo_image_surface_get_stride(s);
        const unsigned char* data = cairo_image_surface_get_data(s);
        // In RGB24 the top byte is unused, so it is forced to 0xFF and two opaque pictures compare
        // equal whatever that byte holds.
        const bool opaque = cairo_image_surface_get_format(s) == CAIRO_FORMAT_RGB24;
        out.pixels.clear();
        out.pixels.reserve(static_cast<std::size_t>(out.width) * out.height);
        for (int y = 0; y < out.height; ++y) {
            // Rows are addressed by stride, which may be wider than width times 4.
            const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
            for (int x = 0; x < out.width; ++x) out.pixels.push_back(opaque ? row[x] | 0xFF000000u : row[x]);
        }
    }
    cairo_surface_destroy(s);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: render_frames_compare BEFORE_DIR AFTER_DIR\n");
        return 2;
    }
    const fs::path before = argv[1], after = argv[2];
    std::error_code ec;
    // The error_code form keeps a missing path from throwing, and it counts as not a folder.
    if (!fs::is_directory(before, ec) || !fs::is_directory(after, ec)) {
        std::fprintf(stderr, "render_frames_compare: %s and %s must be folders\n", argv[1], argv[2]);
        return 2;
    }
    const auto a = pictures(before), b = pictures(after);
    int pairs = 0, identical = 0, samePixels = 0, differ = 0, missing = 0, unreadable = 0;
    long worstPixels = 0;
    int worstChannel = 0;
    for (const auto& name : a) {
        if (!b.count(name)) {
            std::printf("%s: only in %s\n", name.c_str(), argv[1]);
            ++missing;
            continue;
        }
        ++pairs;
        // Byte-identical files are counted without being decoded.
        if (bytes(before / name) == bytes(after / name)) {
            ++identical;
            continue;
        }
        Image x, y;
        // If the first picture fails to load, the second is not tried.
        if (!load(before / name, x) || !load(after / name, y)) {
            std::printf("%s: cannot be read\n", name.c_str());
            ++unreadable;
            continue;
        }
        // A pair with different sizes counts as differing but does not enter the worst pixel and
        // channel figures.
        if (x.width != y.width || x.height != y.height) {
            std::printf("%s: %dx%d before, %dx%d after\n", name.c_str(), x.width, x.height, y.width, y.height);
            ++differ;
            continue;
        }
        long pixels = 0;
        int channel = 0;
        int left = x.width, top = x.height, right = -1, bottom = -1;  // the box around the differing pixels
        for (std::size_t i = 0; i < x.pixels.size(); ++i) {
            if (x.pixels[i] == y.pixels[i]) continue;
            ++pixels;
            // The pixel index maps to a column and a row; with a width of 800, index 1605 is x 5,
            // y 2.
            const int px = static_cast<int>(i % static_cast<std::size_t>(x.width));
            const int py = static_cast<int>(i / static_cast<std::size_t>(x.width));
            left = std::min(left, px), right = std::max(right, px);
            top = std::min(top, py), bottom = std::max(bottom, py);
            // All four bytes are checked, alpha included, and the largest absolute difference in
            // any one channel is kept.
            for (int shift = 0; shift < 32; shift += 8)
                channel = std::max(channel, std::abs(static_cast<int>(x.pixels[i] >> shift & 0xFF) -
                                                     static_cast<int>(y.pixels[i] >> shift & 0xFF)));
        }
        // Files whose bytes differ but whose decoded pixels match are counted apart from the pairs
        // that differ.
        if (pixels == 0) {
            ++samePixels;
            continue;
        }
        ++differ;
        worstPixels = std::max(worstPixels, pixels);
        worstChannel = std::max(worstChannel, channel);
        std::printf("%s: %ld pixels differ, by at most %d in a channel, within x %d..%d, y %d..%d\n", name.c_str(), pixels,
                    channel, left, right, top, bottom);
    }
    // A second pass reports the pictures found only in the second folder.
    for (const auto& name : b)
        if (!a.count(name)) {
            std::printf("%s: only in %s\n", name.c_str(), argv[2]);
            ++missing;
        }
    std::printf("%d pairs: %d byte-identical, %d with the same pixels, %d differ (at most %ld pixels, %d in a channel)",
                pairs, identical, samePixels, differ, worstPixels, worstChannel);
    if (missing || unreadable) std::printf("; %d without a pair, %d unreadable", missing, unreadable);
    std::printf("\n");
    // Differing pictures do not change the exit code; only a missing or unreadable picture gives
    // 1.
    return missing || unreadable ? 1 : 0;
}
