/*
 * A 2D affine transform held as six coefficients. concat, scale and rotate compose a new transform
 * that runs after the current one, while translate only shifts the result. invert undoes the
 * transform, and the transform methods map points, vectors and rectangles through it.
 */
#pragma once

#include <cmath>

#include "flash/geom/point.hpp"
#include "flash/geom/rectangle.hpp"

namespace flash::geom {

// Affine transform: x' = a*x + c*y + tx, y' = b*x + d*y + ty.
struct Matrix {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    Matrix() = default;
    Matrix(double a_, double b_, double c_, double d_, double tx_, double ty_)
        : a(a_), b(b_), c(c_), d(d_), tx(tx_), ty(ty_) {}

    void identity() { *this = Matrix(); }
    // Applies m after this transform.
    void concat(const Matrix& m) {
        // Row-vector product of this and m. With this as scale 2 (a = d = 2) and m as a
        // translation of tx = 5, the result has a = 2 and tx = 0*2 + 0 + 5 = 5, so x maps to 2x +
        // 5: scaled first, then moved.
        Matrix r(a * m.a + b * m.c, a * m.b + b * m.d, c * m.a + d * m.c, c * m.b + d * m.d,
                 tx * m.a + ty * m.c + m.tx, tx * m.b + ty * m.d + m.ty);
        *this = r;
    }
    void invert() {
        double det = a * d - b * c;
        // A singular matrix has no inverse. Instead of dividing by zero, this branch zeroes the
        // linear part and negates the translation.
        if (det == 0) {
            *this = Matrix(0, 0, 0, 0, -tx, -ty);
            return;
        }
        // Standard 2x2 inverse, with the translation carried through it. For scale(2, 2), det is
        // 4, so a and d both become 0.5 and tx stays 0.
        Matrix r(d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det);
        *this = r;
    }
    void scale(double sx, double sy) { concat(Matrix(sx, 0, 0, sy, 0, 0)); }
    void rotate(double radians) {
        double co = std::cos(radians), si = std::sin(radians);
        concat(Matrix(co, si, -si, co, 0, 0));
    }
    void translate(double dx, double dy) {
        // Adding directly to tx and ty gives the same result as concat with a pure translation,
        // which only adds dx and dy.
        tx += dx;
        ty += dy;
    }
    Point transformPoint(const Point& p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    // Leaves out tx and ty, so a direction or size is scaled and rotated but not moved.
    Point deltaTransformPoint(const Point& p) const { return {a * p.x + c * p.y, b * p.x + d * p.y}; }
    // Bounding box of a transformed rectangle.
    Rectangle transformRect(const Rectangle& r) const {
        Point p[4] = {transformPoint({r.x, r.y}), transformPoint({r.right(), r.y}),
                      transformPoint({r.x, r.bottom()}), transformPoint({r.right(), r.bottom()})};
        // The box starts at the first corner and grows over all four. fmin and fmax return the
        // other operand when one is NaN.
        double l = p[0].x, t = p[0].y, rr = p[0].x, bb = p[0].y;
        for (auto& q : p) {
            l = std::fmin(l, q.x);
            rr = std::fmax(rr, q.x);
            t = std::fmin(t, q.y);
            bb = std::fmax(bb, q.y);
        }
        return {l, t, rr - l, bb - t};
    }
    bool operator==(const Matrix&) const = default;
};

// The product "first m1, then m2".
inline Matrix concatenated(Matrix m1, const Matrix& m2) {
    m1.concat(m2);
    return m1;
}

}  // namespace flash::geom
