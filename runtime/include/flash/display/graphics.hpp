// Vector drawing commands recorded as data for the renderer.
#pragma once

#include "flash/display/content_version.hpp"

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "flash/geom/rectangle.hpp"

namespace flash::display {

struct GraphicsCommand {
    enum class Kind { BeginFill, EndFill, LineStyle, MoveTo, LineTo, CurveTo, DrawRect, DrawCircle, DrawEllipse };
    Kind kind;
    double a = 0, b = 0, c = 0, d = 0;  // coordinates, radius or thickness as the kind needs
    std::uint32_t color = 0;
    double alpha = 1;
};

class Graphics {
public:
    void beginFill(std::uint32_t color, double alpha = 1);
    void endFill();
    // NaN thickness switches strokes off.
    void lineStyle(double thickness = std::numeric_limits<double>::quiet_NaN(), std::uint32_t color = 0,
                   double alpha = 1);
    void moveTo(double x, double y);
    void lineTo(double x, double y);
    void curveTo(double controlX, double controlY, double anchorX, double anchorY);
    void drawRect(double x, double y, double width, double height);
    void drawCircle(double x, double y, double radius);
    void drawEllipse(double x, double y, double width, double height);
    void clear();

    const std::vector<GraphicsCommand>& commands() const { return commands_; }
    // Extents of what was drawn, strokes included; none when nothing was.
    std::optional<geom::Rectangle> bounds() const { return bounds_; }
    // New on every change and never shared with other content, for render caches.
    std::uint64_t version() const { return version_; }

private:
    void include(double l, double t, double r, double b, bool stroked);
    std::vector<GraphicsCommand> commands_;
    std::optional<geom::Rectangle> bounds_;
    double penX_ = 0, penY_ = 0;
    double lineWidth_ = std::numeric_limits<double>::quiet_NaN();
    std::uint64_t version_ = freshContentVersion();
};

}  // namespace flash::display
