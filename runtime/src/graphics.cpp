/*
 * Records vector drawing calls as a command list while tracking a running bounding box, the pen
 * position and the current line width. Each call appends its command and bumps version_ with a
 * fresh content version. Drawing calls grow bounds_ through include, padded by half the line width
 * whenever a line style is set.
 */
#include "flash/display/graphics.hpp"

#include <algorithm>
#include <cmath>

namespace flash::display {

// Padding applies only when lineWidth_ is a number, since NaN fails the >= 0 test; a width of 4
// pads each side by 2.
void Graphics::include(double l, double t, double r, double b, bool stroked) {
    if (stroked && lineWidth_ >= 0) {
        // Hairlines (0) still cover a pixel's width.
        double h = std::max(lineWidth_, 1.0) / 2;
        l -= h;
        t -= h;
        r += h;
        b += h;
    }
    // The first contribution becomes the box, and later ones grow it to the union.
    if (!bounds_) {
        bounds_ = geom::Rectangle(l, t, r - l, b - t);
        return;
    }
    double L = std::min(bounds_->x, l), T = std::min(bounds_->y, t);
    double R = std::max(bounds_->right(), r), B = std::max(bounds_->bottom(), b);
    bounds_ = geom::Rectangle(L, T, R - L, B - T);
}

void Graphics::beginFill(std::uint32_t color, double alpha) {
    // Only the low 24 colour bits are kept, and alpha is stored separately.
    commands_.push_back({GraphicsCommand::Kind::BeginFill, 0, 0, 0, 0, color & 0xFFFFFF, alpha});
    version_ = freshContentVersion();
}

void Graphics::endFill() {
    commands_.push_back({GraphicsCommand::Kind::EndFill});
    version_ = freshContentVersion();
}

void Graphics::lineStyle(double thickness, std::uint32_t color, double alpha) {
    // Thickness is clamped to 0..255, while NaN is kept as it is, which turns stroke padding off.
    lineWidth_ = std::isnan(thickness) ? thickness : std::clamp(thickness, 0.0, 255.0);
    commands_.push_back({GraphicsCommand::Kind::LineStyle, lineWidth_, 0, 0, 0, color & 0xFFFFFF, alpha});
    version_ = freshContentVersion();
}

void Graphics::moveTo(double x, double y) {
    commands_.push_back({GraphicsCommand::Kind::MoveTo, x, y});
    penX_ = x;
    penY_ = y;
    version_ = freshContentVersion();
}

void Graphics::lineTo(double x, double y) {
    commands_.push_back({GraphicsCommand::Kind::LineTo, x, y});
    // Bounds cover the segment's box from the previous pen position; moveTo adds nothing to the
    // bounds on its own.
    include(std::min(penX_, x), std::min(penY_, y), std::max(penX_, x), std::max(penY_, y), true);
    penX_ = x;
    penY_ = y;
    version_ = freshContentVersion();
}

void Graphics::curveTo(double cx, double cy, double ax, double ay) {
    commands_.push_back({GraphicsCommand::Kind::CurveTo, cx, cy, ax, ay});
    // Exact extremes of the quadratic curve.
    double l = std::min(penX_, ax), r = std::max(penX_, ax), t = std::min(penY_, ay), b = std::max(penY_, ay);
    // On one axis the curve's slope is zero at u = (p0 - p1) / (p0 - 2p1 + p2), and only 0 < u < 1
    // lies on the curve; p0=0, p1=10, p2=0 gives u=0.5 and an extreme of 5.
    auto extreme = [](double p0, double p1, double p2, double& lo, double& hi) {
        double den = p0 - 2 * p1 + p2;
        // A zero denominator means the axis is linear, so the end points already bound it.
        if (den == 0) return;
        double u = (p0 - p1) / den;
        if (u <= 0 || u >= 1) return;
        double v = (1 - u) * (1 - u) * p0 + 2 * u * (1 - u) * p1 + u * u * p2;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    };
    extreme(penX_, cx, ax, l, r);
    extreme(penY_, cy, ay, t, b);
    include(l, t, r, b, true);
    penX_ = ax;
    penY_ = ay;
    version_ = freshContentVersion();
}

void Graphics::drawRect(double x, double y, double w, double h) {
    commands_.push_back({GraphicsCommand::Kind::DrawRect, x, y, w, h});
    include(std::min(x, x + w), std::min(y, y + h), std::max(x, x + w), std::max(y, y + h), true);
    // Leaves the pen at the rectangle's origin, whereas drawCircle and drawEllipse leave the pen
    // where it was.
    penX_ = x;
    penY_ = y;
    version_ = freshContentVersion();
}

void Graphics::drawCircle(double x, double y, double radius) {
    commands_.push_back({GraphicsCommand::Kind::DrawCircle, x, y, radius});
    // A negative radius still gives the same bounding box.
    double r = std::fabs(radius);
    include(x - r, y - r, x + r, y + r, true);
    version_ = freshContentVersion();
}

void Graphics::drawEllipse(double x, double y, double w, double h) {
    commands_.push_back({GraphicsCommand::Kind::DrawEllipse, x, y, w, h});
    include(std::min(x, x + w), std::min(y, y + h), std::max(x, x + w), std::max(y, y + h), true);
    version_ = freshContentVersion();
}

void Graphics::clear() {
    commands_.clear();
    bounds_.reset();
    penX_ = penY_ = 0;
    // A NaN line width means no stroke padding until the next lineStyle.
    lineWidth_ = std::numeric_limits<double>::quiet_NaN();
    version_ = freshContentVersion();
}

}  // namespace flash::display
