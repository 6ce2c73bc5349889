#pragma once
// The game's asset library as an SWF movie: every picture, shape, clip, text, sound and
// linkage name the game and the runtime look up.
#include "swf/swf.hpp"

namespace quarnyx::builder {

struct LibraryOptions {
    int jpegQuality = 85;
};

// Builds the whole library. Deterministic: the same options give the same movie.
swf::Movie buildLibrary(const LibraryOptions& options = {});

}  // namespace quarnyx::builder
