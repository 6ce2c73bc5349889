// Writing drawn images as PNG files.
#pragma once

#include <cairo.h>

#include <string>

namespace render::detail {

// An ARGB32 or RGB24 image surface as an 8-bit RGB (opaque) or RGBA PNG, coded for speed rather than
// size. Read back, it gives the surface's pixels exactly; false when it cannot be written.
bool writePng(cairo_surface_t* surface, const std::string& path);

}  // namespace render::detail
