// Writing drawn images as PNG files.
#pragma once

#include <cairo.h>

#include <string>

namespace render::detail {

// An ARGB32 or RGB24 image surface as an 8-bit RGB (opaque) or RGBA PNG, coded for speed rather than
// size. Read back, it gives the surface's pixels exactly; false when it cannot be written.
bool writePng(cairo_surface_t* surface, const std::string& path);
// The same with the rows deflated in `bands` bands side by side (at most one a row); a band with no
// thread to be had is deflated on the caller's.
bool writePng(cairo_surface_t* surface, const std::string& path, int bands);
// The bands for an image of `height` rows: up to four, of 64 rows at least, as the cores allow;
// more threads cost more to start than they save.
int bandsFor(int height);

}  // namespace render::detail
