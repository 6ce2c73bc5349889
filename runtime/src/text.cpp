/*
 * Keeps one field-wide text format and a plain text string for a text field, and converts HTML
 * input to that plain text. Every change to text, box size or format ends in applyAutoSize, which
 * measures the text and, unless autoSize is "none", resizes the box and can move it. Measuring
 * goes through the player's measurer when a player is running. Otherwise it falls back to a crude
 * fixed-ratio measurer, also defined here, which counts characters and line breaks.
 */
#include <algorithm>
#include <cmath>

#include "flash/text/text_field.hpp"
#include "runtime/player.hpp"
#include "runtime/text_measurer.hpp"

namespace flash::text {

void TextFormatFields::mergeFrom(const TextFormatFields& o) {
    // Only fields that are set in o overwrite this format, so a partial TextFormat changes just
    // the values it carries.
    if (o.font) font = o.font;
    if (o.size) size = o.size;
    if (o.color) color = o.color;
    if (o.bold) bold = o.bold;
    if (o.italic) italic = o.italic;
    if (o.underline) underline = o.underline;
    if (o.align) align = o.align;
    if (o.leading) leading = o.leading;
    if (o.letterSpacing) letterSpacing = o.letterSpacing;
}

TextField::TextField() {
    // The platform's default format.
    format_.font = "Times New Roman";
    format_.size = 12;
    format_.color = 0;
    format_.bold = false;
    format_.italic = false;
    format_.underline = false;
    format_.align = "left";
    format_.leading = 0;
    format_.letterSpacing = 0;
}

void TextField::setText(const std::string& t) {
    text_.clear();
    // For example, "a\nb" is stored as "a\rb".
    for (char c : t) text_.push_back(c == '\n' ? '\r' : c);  // the platform keeps line ends as CR
    applyAutoSize();
}

void TextField::setHtmlText(const std::string& html) {
    std::string out;
    bool inTag = false;
    for (std::size_t i = 0; i < html.size(); ++i) {
        char c = html[i];
        if (c == '<') {
            inTag = true;
            std::string rest = html.substr(i, 4);
            // Only `<br>`, `<br/...` and closing `</p` tags become line breaks; every other tag is
            // dropped with its attributes.
            if (rest == "<br>" || rest == "<br/" || html.compare(i, 3, "</p") == 0) out.push_back('\r');
        } else if (c == '>') {
            inTag = false;
        } else if (!inTag) {
            out.push_back(c);
        }
    }
    auto replaceAll = [&](const std::string& from, const std::string& to) {
        // The search resumes after the inserted text, so a replacement is never scanned again
        // within the same pass.
        for (std::size_t p = 0; (p = out.find(from, p)) != std::string::npos; p += to.size()) out.replace(p, from.size(), to);
    };
    replaceAll("&lt;", "<");
    replaceAll("&gt;", ">");
    replaceAll("&quot;", "\"");
    replaceAll("&apos;", "'");
    // Ampersand goes last so "&amp;lt;" decodes once to "&lt;" rather than on to "<".
    replaceAll("&amp;", "&");
    if (condenseWhite_) {
        std::string c;
        for (char ch : out) {
            // CR is not counted as white space, so condensing keeps the line breaks made from
            // `<br>` and `</p>`.
            bool ws = ch == ' ' || ch == '\t' || ch == '\n';
            if (ws && !c.empty() && c.back() == ' ') continue;
            c.push_back(ws ? ' ' : ch);
        }
        out = c;
    }
    // Drops the single break left by a final `</p>`, so "<p>hi</p>" yields "hi".
    if (!out.empty() && out.back() == '\r') out.pop_back();
    text_ = out;
    applyAutoSize();
}

void TextField::setWidth(double w) {
    if (!std::isfinite(w)) return;
    // Negative sizes become 0, and NaN and infinite values are ignored.
    boxW_ = std::max(0.0, w);
    applyAutoSize();
}

void TextField::setHeight(double h) {
    if (!std::isfinite(h)) return;
    boxH_ = std::max(0.0, h);
    applyAutoSize();
}

// Keeps only the 24-bit RGB part, so 0xFF123456 is stored as 0x123456.
void TextField::setTextColor(std::uint32_t c) { format_.color = c & 0xFFFFFF; }

void TextField::setAutoSize(const std::string& a) {
    if (a != TextFieldAutoSize::NONE && a != TextFieldAutoSize::LEFT && a != TextFieldAutoSize::CENTER &&
        a != TextFieldAutoSize::RIGHT)
        throw ArgumentError(2008, "Parameter autoSize must be one of the accepted values.");
    autoSize_ = a;  // the box follows at the next change of text
}

void TextField::setWordWrap(bool w) {
    wordWrap_ = w;
}

Ref<TextFormat> TextField::defaultTextFormat() const {
    auto f = make<TextFormat>();
    // Slicing assignment copies only the format fields into the new TextFormat.
    static_cast<TextFormatFields&>(*f) = format_;
    return f;
}

void TextField::setDefaultTextFormat(const Ref<TextFormat>& f) {
    if (!f) throwNullReference();
    format_.mergeFrom(*f);
    applyAutoSize();
}

void TextField::setTextFormat(const Ref<TextFormat>& f, int, int) {
    if (!f) throwNullReference();
    // The whole field shares one format, so this merge applies to all of the text.
    format_.mergeFrom(*f);
    applyAutoSize();
}

Ref<TextFormat> TextField::getTextFormat() const { return defaultTextFormat(); }


namespace {
runtime::TextExtent measure(const TextField& f) {
    static const runtime::CrudeTextMeasurer crude;
    auto* p = runtime::Player::current();
    // Falls back to the crude measurer when no player exists, such as in code run outside
    // playback.
    const runtime::TextMeasurer& m = p ? p->textMeasurer() : crude;
    // With word wrap on, lines wrap 4 pixels short of the box width, matching the 4 that
    // applyAutoSize adds back. A wrap width of 0 means no wrapping.
    return m.measure(f.text(), f.effectiveFormat(), f.wordWrap() ? std::max(0.0, f.boxWidth() - 4) : 0);
}
}  // namespace

double TextField::textWidth() const { return text_.empty() ? 0 : measure(*this).width; }
double TextField::textHeight() const { return text_.empty() ? 0 : measure(*this).height; }
// Not guarded for empty text; the crude measurer reports 1 line for an empty string.
int TextField::numLines() const { return measure(*this).lines; }

void TextField::applyAutoSize() {
    if (autoSize_ == TextFieldAutoSize::NONE) return;
    auto e = measure(*this);
    // Empty text still gets one line of height: at size 12 that is 12*1.15+4 = 17.8.
    double h = (text_.empty() ? format_.size.value_or(12) * 1.15 : e.height) + 4;
    if (!wordWrap_) {
        double w = e.width + 4;
        // For example, a 100-wide box with 40-wide text gets w = 44. RIGHT shifts x by 56 so the
        // right edge stays put, CENTER shifts it by 28, and LEFT does not move it.
        double shift = autoSize_ == TextFieldAutoSize::RIGHT ? boxW_ - w
                       : autoSize_ == TextFieldAutoSize::CENTER ? (boxW_ - w) / 2
                                                                 : 0;
        if (shift != 0) setX(x() + shift);
        boxW_ = w;
    }
    boxH_ = h;
}

}  // namespace flash::text

namespace runtime {

TextExtent CrudeTextMeasurer::measure(const std::string& text, const flash::text::TextFormatFields& format,
                                      double wrapWidth) const {
    double size = format.size.value_or(12);
    // For example, at size 10 each character advances 5.5 and each line is 11.5 high.
    double charW = size * 0.55, lineH = size * 1.15;
    TextExtent e;
    e.lines = 0;
    double widest = 0;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = text.find_first_of("\r\n", start);
        // The loop runs at least once, so empty text counts as one line, and a trailing break adds
        // an empty last line.
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        double w = 0;
        for (unsigned char c : line)
            if ((c & 0xC0) != 0x80) w += charW;  // one advance per UTF-8 character
        if (wrapWidth > 0 && w > wrapWidth) {
            // For example, 30 characters at size 10 give w = 165. With a wrap width of 50 that is
            // ceil(3.3) = 4 lines, and the width is capped at 50.
            int n = static_cast<int>(std::ceil(w / wrapWidth));
            e.lines += n;
            widest = std::max(widest, wrapWidth);
        } else {
            e.lines += 1;
            widest = std::max(widest, w);
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    e.width = widest;
    e.height = e.lines * lineH;
    return e;
}

}  // namespace runtime
