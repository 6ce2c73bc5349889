/*
 * A 2D point or vector of two doubles. length is its distance from the origin, computed with
 * hypot.
 */
#pragma once

#include <cmath>

namespace flash::geom {

struct Point {
    double x = 0, y = 0;
    Point() = default;
    Point(double x_, double y_) : x(x_), y(y_) {}
    double length() const { return std::hypot(x, y); }
    bool operator==(const Point&) const = default;
};

}  // namespace flash::geom
