#pragma once
// Procedural pictures of the asset library and their JPEG coding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>
#include <vector>

namespace quarnyx::assets {

// Straight (non-premultiplied) RGBA, rows top to bottom, 4 bytes a pixel.
struct Picture {
    int width = 0;
    int height = 0;
    bool hasAlpha = false;
    std::vector<std::uint8_t> rgba;
};

Picture makeBrennik();       // splash, 800 x 480, opaque
Picture makeBrennik2();      // the splash at 1024 x 600, opaque
Picture makeTheGame();       // title, 800 x 480, opaque
Picture makeBackground(int level);  // levels 1 to 4, 800 x 480, opaque; throws std::out_of_range otherwise
Picture makePlayIcon();      // 100 x 99, alpha
Picture makePlayAgain();     // 291 x 79, alpha
Picture makeGameOver();      // 313 x 193, alpha
Picture makeYouWon();        // 284 x 148, alpha
Picture makeShip();          // 147 x 228, alpha
Picture makeEnemy();         // 72 x 90, alpha
Picture makeArrowIcon();     // 100 x 50, alpha, points down
Picture makeStar(int size);  // size 1, 2 or 3: an opaque white square; throws std::out_of_range otherwise

struct PictureMaker {
    std::string_view name;  // a short stable name, also the preview's file name
    int width;
    int height;
    bool hasAlpha;
    Picture (*make)();
};

// Every picture above, in a fixed order.
std::span<const PictureMaker> pictureMakers();

// A picture as the library stores it (DefineBitsJPEG2, or DefineBitsJPEG3 with alpha).
struct EncodedPicture {
    std::vector<std::uint8_t> jpeg;   // baseline JPEG, 3 components
    std::vector<std::uint8_t> alpha;  // width x height bytes for a picture with alpha, else empty
};

// Where the coder of a picture with alpha keeps the JPEG while it grows: the C heap, unless a test
// puts in a pair that refuses memory at a chosen moment. `allocate` answers null when it cannot.
struct CoderMemory {
    void* (*allocate)(std::size_t) = [](std::size_t size) { return std::malloc(size); };
    void (*release)(void*) = [](void* p) { std::free(p); };
};

// quality 1 to 100 (throws std::invalid_argument outside). Deterministic for the same input.
// A picture with alpha is stored premultiplied, as the format wants it: decoded, no channel stands
// more than 8 above its alpha and a fully transparent pixel is black. Its JPEG's components are red,
// green and blue (marked so), not luminance and colour difference. Throws std::runtime_error when
// the coding fails (out of memory, say).
EncodedPicture encode(const Picture& picture, int quality, CoderMemory memory = {});

}  // namespace quarnyx::assets
