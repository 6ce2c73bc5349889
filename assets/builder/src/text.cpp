#include "text.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace quarnyx::builder {

namespace {

// DefineFont3 outlines sit on a 1024-unit EM square scaled by 20.
constexpr double kFontUnits = 20.0;

Outline toOutline(const assets::Contour& c, double scale, double dx, double dy) {
    Outline o;
    o.start = {c.start.x * scale + dx, c.start.y * scale + dy};
    for (const auto& s : c.segments) {
        Pt to{s.to.x * scale + dx, s.to.y * scale + dy};
        if (s.curve)
            o.curveTo({s.control.x * scale + dx, s.control.y * scale + dy}, to);
        else
            o.lineTo(to);
    }
    return o;
}

// Twice the signed area; positive when the contour runs clockwise on screen (y down).
double signedArea(const assets::Contour& c) {
    double sum = 0;
    assets::Point p = c.start;
    for (const auto& s : c.segments) {
        sum += p.x * s.to.y - s.to.x * p.y;
        p = s.to;
    }
    return sum;
}

double advanceTwips(const assets::GlyphOutline& g, double sizePx) { return g.advance * sizePx * 20.0 / assets::kEmSquare; }

}  // namespace

std::uint32_t EmbeddedFont::index(char16_t code) const {
    auto it = std::lower_bound(glyphs.begin(), glyphs.end(), code,
                               [](const assets::GlyphOutline& g, char16_t c) { return g.code < c; });
    if (it == glyphs.end() || it->code != code) throw std::out_of_range("glyph not embedded");
    return static_cast<std::uint32_t>(it - glyphs.begin());
}

EmbeddedFont loadFont(std::uint16_t id, const std::string& family, bool bold, const std::u16string& chars) {
    EmbeddedFont font;
    font.id = id;
    font.glyphs = assets::outlines(family, bold, chars);
    std::sort(font.glyphs.begin(), font.glyphs.end(),
              [](const assets::GlyphOutline& a, const assets::GlyphOutline& b) { return a.code < b.code; });
    return font;
}

swf::DefineFont3 fontRecord(const EmbeddedFont& font, const std::string& name, bool bold) {
    swf::DefineFont3 rec;
    rec.id = font.id;
    rec.bold = bold;
    rec.name = name;
    for (const auto& g : font.glyphs) {
        // Outer contours may run either way depending on the font's format; the largest one
        // decides which side of every edge the glyph's body lies on.
        double largest = 0;
        for (const auto& c : g.contours) {
            const double a = signedArea(c);
            if (std::abs(a) > std::abs(largest)) largest = a;
        }
        const bool bodyOnRight = largest >= 0;
        std::vector<Path> paths;
        for (const auto& c : g.contours) {
            Path p;
            p.outline = toOutline(c, kFontUnits, 0, 0);
            (bodyOnRight ? p.fill1 : p.fill0) = 1;
            paths.push_back(std::move(p));
        }
        rec.glyphs.push_back({static_cast<std::uint16_t>(g.code), encodePaths(paths)});
    }
    return rec;
}

// Pen positions of a line's glyphs in twips, whole numbers, plus the position after the last.
std::vector<double> penPositions(const EmbeddedFont& font, const StaticText& text, const TextLine& line) {
    std::vector<double> pens;
    double pen = line.x * 20.0;
    for (char16_t ch : line.text) {
        pens.push_back(std::round(pen));
        pen += advanceTwips(font.glyphs[font.index(ch)], text.sizePx) + text.letterSpacing * 20.0;
    }
    pens.push_back(std::round(pen));
    return pens;
}

Bounds inkBounds(const EmbeddedFont& font, const StaticText& text) {
    Bounds ink;
    const double scale = text.sizePx * 20.0 / assets::kEmSquare;
    for (const auto& line : text.lines) {
        const std::vector<double> pens = penPositions(font, text, line);
        const double base = tw(line.y);
        for (std::size_t i = 0; i < line.text.size(); ++i) {
            const auto& g = font.glyphs[font.index(line.text[i])];
            for (const auto& c : g.contours) ink.add(outlineBounds(toOutline(c, scale, pens[i], base)));
        }
    }
    if (!ink.empty) {
        const double ox = tw(text.originX), oy = tw(text.originY);
        ink.xMin += ox;
        ink.xMax += ox;
        ink.yMin += oy;
        ink.yMax += oy;
    }
    return ink;
}

swf::DefineText textRecord(std::uint16_t id, const EmbeddedFont& font, const StaticText& text) {
    swf::DefineText rec;
    rec.version = 1;
    rec.id = id;
    rec.matrix = swf::Matrix::translate(tw(text.originX), tw(text.originY));
    // A text laid out in a box keeps the box as its bounds, so its clip measures the same whichever
    // metric-alike font lent the outlines; only a text without a box is measured by its ink.
    if (text.box) {
        const Bounds& b = *text.box;
        rec.bounds = Bounds{double(tw(b.xMin)), double(tw(b.xMax)), double(tw(b.yMin)), double(tw(b.yMax)), false}.rect();
    } else {
        rec.bounds = inkBounds(font, text).rect();
    }
    bool first = true;
    for (const auto& line : text.lines) {
        swf::TextRecord r;
        if (first) {
            r.font_id = font.id;
            r.text_height = static_cast<std::uint16_t>(tw(text.sizePx));
            r.color = rgb(text.color);
            first = false;
        }
        r.x_offset = static_cast<std::int16_t>(tw(line.x));
        r.y_offset = static_cast<std::int16_t>(tw(line.y));
        const std::vector<double> pens = penPositions(font, text, line);
        for (std::size_t i = 0; i < line.text.size(); ++i)
            r.glyphs.push_back({font.index(line.text[i]), static_cast<std::int32_t>(pens[i + 1] - pens[i])});
        rec.records.push_back(std::move(r));
    }
    return rec;
}

}  // namespace quarnyx::builder
