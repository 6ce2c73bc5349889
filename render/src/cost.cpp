// What drawing a path costs, against the frame's work budget.
#include <algorithm>
#include <cmath>

#include "internal.hpp"
#include "render/renderer.hpp"

namespace render::detail {

// Walks the cairo path data, growing a box over every point, control points included. A line
// counts as one edge and a curve as four. The absolute x and y travel between successive points is
// summed. A null path gives the default-constructed cost.
PathCost PathCost::of(const cairo_path_t* path) {
    PathCost c;
    if (!path) return c;
    bool any = false;
    double px = 0, py = 0;  // the current point
    // The first point seeds the box, so an empty path leaves the defaults untouched.
    const auto take = [&](double x, double y) {
        if (!any) c.x0 = c.x1 = x, c.y0 = c.y1 = y, any = true;
        c.x0 = std::min(c.x0, x), c.y0 = std::min(c.y0, y), c.x1 = std::max(c.x1, x), c.y1 = std::max(c.y1, y);
    };
    // header.length covers the header and its points, so i always lands on the next header.
    for (int i = 0; i < path->num_data; i += path->data[i].header.length) {
        const cairo_path_data_t* h = &path->data[i];
        switch (h->header.type) {
            case CAIRO_PATH_MOVE_TO:
                px = h[1].point.x, py = h[1].point.y;
                take(px, py);
                break;
            case CAIRO_PATH_LINE_TO:
                c.edges += 1;
                // Travel is measured per axis in path units, to be scaled by the matrix in work().
                c.spanX += std::fabs(h[1].point.x - px), c.spanY += std::fabs(h[1].point.y - py);
                px = h[1].point.x, py = h[1].point.y;
                take(px, py);
                break;
            case CAIRO_PATH_CURVE_TO:
                c.edges += 4;
                // The travel for a curve runs along its control polygon, and each control point
                // moves the current point.
                for (int k = 1; k <= 3; ++k) {
                    const cairo_path_data_t& p = h[k];
                    c.spanX += std::fabs(p.point.x - px), c.spanY += std::fabs(p.point.y - py);
                    px = p.point.x, py = p.point.y;
                    take(px, py);
                }
                break;
            // Closing adds no edge and no travel here.
            case CAIRO_PATH_CLOSE_PATH: break;
        }
    }
    return c;
}

// Estimates the work of drawing under m within the clip (x0, y0, x1, y1 in device pixels). It
// combines the edge count, the rows the edges cross and the area covered. A path with no edges
// costs nothing.
double PathCost::work(const cairo_matrix_t& m, const double clip[4], double strokePx) const {
    if (edges == 0) return 0;
    // The box through m, within the clip.
    double bx0 = 1e300, by0 = 1e300, bx1 = -1e300, by1 = -1e300;
    // All four corners are mapped because m may rotate or flip the box.
    for (double x : {x0, x1})
        for (double y : {y0, y1}) {
            double dx = x, dy = y;
            cairo_matrix_transform_point(&m, &dx, &dy);
            bx0 = std::min(bx0, dx), by0 = std::min(by0, dy), bx1 = std::max(bx1, dx), by1 = std::max(by1, dy);
        }
    bx0 -= strokePx, by0 -= strokePx, bx1 += strokePx, by1 += strokePx;
    const double w = std::min(bx1, clip[2]) - std::max(bx0, clip[0]);
    const double h = std::min(by1, clip[3]) - std::max(by0, clip[1]);
    // A box wholly outside the clip gets zero area, but its outline still costs work.
    const double area = w > 0 && h > 0 ? w * h : 0;
    // Every edge crosses the rows of its height, and none more than the rows the path covers.
    double rows = spanX * std::fabs(m.yx) + spanY * std::fabs(m.yy) + edges * strokePx;
    // The cap allows each edge at most the visible height plus one row: 10 edges over 20 visible
    // rows give at most 210.
    rows = std::min(rows, edges * (std::max(0.0, std::min(by1, clip[3]) - std::max(by0, clip[1])) + 1));
    const double outline = edges * kWorkPerEdge + rows * kWorkPerEdgeRow;
    // Strokes multiply the outline work by kWorkStrokeFactor; the area term is the same for fills
    // and strokes.
    return (strokePx > 0 ? kWorkStrokeFactor * outline : outline) + area * kWorkPerPixel;
}

// Edges are reset first, so measuring a shape twice does not double its total.
void measure(BuiltShape& s) {
    s.edges = 0;
    for (Layer& l : s.layers) {
        l.cost = PathCost::of(l.path.get());
        s.edges += l.cost.edges;
    }
}

}  // namespace render::detail
