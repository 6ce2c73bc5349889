// Owners of cairo objects: each frees its object when it goes.
#pragma once

#include <cairo.h>

#include <memory>

namespace render::detail {

template <class T, void (*Free)(T*)>
struct Freer {
    void operator()(T* p) const noexcept { Free(p); }
};

using SurfacePtr = std::unique_ptr<cairo_surface_t, Freer<cairo_surface_t, cairo_surface_destroy>>;
using PathPtr = std::unique_ptr<cairo_path_t, Freer<cairo_path_t, cairo_path_destroy>>;
using ContextPtr = std::unique_ptr<cairo_t, Freer<cairo_t, cairo_destroy>>;
using PatternPtr = std::unique_ptr<cairo_pattern_t, Freer<cairo_pattern_t, cairo_pattern_destroy>>;

// A new image surface, or null when cairo cannot make it.
inline SurfacePtr newSurface(int w, int h, cairo_format_t format = CAIRO_FORMAT_ARGB32) {
    SurfacePtr s(cairo_image_surface_create(format, w, h));
    if (cairo_surface_status(s.get()) != CAIRO_STATUS_SUCCESS) s.reset();
    return s;
}

}  // namespace render::detail
