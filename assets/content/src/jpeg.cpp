#include <turbojpeg.h>

#include <stdexcept>

#include "assets/pictures.hpp"

namespace quarnyx::assets {

EncodedPicture encode(const Picture& picture, int quality) {
    if (quality < 1 || quality > 100) throw std::invalid_argument("JPEG quality must be 1 to 100");
    if (picture.width <= 0 || picture.height <= 0 ||
        picture.rgba.size() != static_cast<std::size_t>(picture.width) * picture.height * 4)
        throw std::invalid_argument("picture size and pixel data disagree");

    const std::size_t n = static_cast<std::size_t>(picture.width) * picture.height;
    std::vector<std::uint8_t> rgb(n * 3);
    EncodedPicture out;
    if (picture.hasAlpha) out.alpha.resize(n);
    bool flat = true;
    for (std::size_t i = 0; i < n; ++i) {
        std::uint8_t a = picture.hasAlpha ? picture.rgba[i * 4 + 3] : 255;
        for (int c = 0; c < 3; ++c) {
            // Nothing shows through a fully transparent pixel, and black there keeps smoothed edges from fringing.
            rgb[i * 3 + c] = a == 0 ? 0 : picture.rgba[i * 4 + c];
            flat = flat && rgb[i * 3 + c] == rgb[c];
        }
        if (picture.hasAlpha) out.alpha[i] = a;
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
