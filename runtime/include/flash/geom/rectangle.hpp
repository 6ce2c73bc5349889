/*
 * Axis-aligned rectangle given by its top-left corner and size. The edge, containment,
 * intersection and union tests treat a rectangle whose width or height is not positive as empty.
 */
#pragma once

#include <algorithm>

#include "flash/geom/point.hpp"

namespace flash::geom {

struct Rectangle {
    double x = 0, y = 0, width = 0, height = 0;
    Rectangle() = default;
    Rectangle(double x_, double y_, double w, double h) : x(x_), y(y_), width(w), height(h) {}

    double left() const { return x; }
    double top() const { return y; }
    double right() const { return x + width; }
    double bottom() const { return y + height; }
    // The test is written with ! around > so that a NaN width or height counts as empty, along
    // with zero and negative ones.
    bool isEmpty() const { return !(width > 0) || !(height > 0); }
    // Half-open: the left and top edges are inside, the right and bottom ones are not. (10, 0)
    // lies outside a rectangle at x 0 with width 10.
    bool contains(double px, double py) const { return px >= x && px < right() && py >= y && py < bottom(); }
    bool containsPoint(const Point& p) const { return contains(p.x, p.y); }
    bool intersects(const Rectangle& o) const {
        // An empty rectangle never intersects anything, even when its corner lies inside the other
        // rectangle.
        if (isEmpty() || o.isEmpty()) return false;
        return x < o.right() && o.x < right() && y < o.bottom() && o.y < bottom();
    }
    Rectangle intersection(const Rectangle& o) const {
        // No overlap gives the all-zero rectangle.
        if (!intersects(o)) return {};
        double l = std::max(x, o.x), t = std::max(y, o.y);
        return {l, t, std::min(right(), o.right()) - l, std::min(bottom(), o.bottom()) - t};
    }
    // The platform's union: an empty rectangle contributes nothing.
    Rectangle unite(const Rectangle& o) const {
        // If both are empty, the result is o.
        if (isEmpty()) return o;
        if (o.isEmpty()) return *this;
        double l = std::min(x, o.x), t = std::min(y, o.y);
        return {l, t, std::max(right(), o.right()) - l, std::max(bottom(), o.bottom()) - t};
    }
    void inflate(double dx, double dy) {
        x -= dx;
        y -= dy;
        width += 2 * dx;
        height += 2 * dy;
    }
    bool operator==(const Rectangle&) const = default;
};

}  // namespace flash::geom
