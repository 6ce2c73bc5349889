/*
 * A text box display object: the text string, the box size, colours, flags and one format for all
 * of its text. width and height report the box scaled by scaleX and scaleY, while boxWidth and
 * boxHeight give it unscaled. TextFormat objects come in through setDefaultTextFormat and
 * setTextFormat and end up in format_, which effectiveFormat exposes to readers. applyAutoSize
 * fits the box to the measured text when autoSize asks for it. The two string structs give the
 * values autoSize_ and type_ hold, and both defaults match their first entries.
 */
#pragma once

#include <cstdint>
#include <string>

#include "flash/display/display_object.hpp"
#include "flash/text/text_format.hpp"

namespace flash::text {

// The values autoSize takes; autoSize_ starts as "none", the same string as NONE, so a new field
// keeps its box size.
struct TextFieldAutoSize {
    static inline const std::string NONE = "none";
    static inline const std::string LEFT = "left";
    static inline const std::string CENTER = "center";
    static inline const std::string RIGHT = "right";
};

// setType stores whatever string it gets, so these two are the values to pass; type_ starts as
// "dynamic".
struct TextFieldType {
    static inline const std::string DYNAMIC = "dynamic";
    static inline const std::string INPUT = "input";
};

// A box of text. width and height are the box, not a scale.
class TextField : public display::InteractiveObject {
public:
    TextField();
    std::string className() const override { return "TextField"; }

    const std::string& text() const { return text_; }
    void setText(const std::string& t);
    // Tags are dropped; the text stays.
    std::string htmlText() const { return text_; }
    void setHtmlText(const std::string& html);

    // The box times the scale: a 100-pixel box with scaleX 2 reports 200, while boxWidth still
    // answers 100.
    double width() const override { return boxW_ * scaleX(); }
    double height() const override { return boxH_ * scaleY(); }
    void setWidth(double w) override;
    void setHeight(double h) override;
    double boxWidth() const { return boxW_; }
    double boxHeight() const { return boxH_; }

    bool background() const { return background_; }
    void setBackground(bool b) { background_ = b; }
    std::uint32_t backgroundColor() const { return backgroundColor_; }
    // Only the low 24 bits are kept: 0xFF112233 is stored as 0x112233. setBorderColor masks the
    // same way.
    void setBackgroundColor(std::uint32_t c) { backgroundColor_ = c & 0xFFFFFF; }
    bool border() const { return border_; }
    void setBorder(bool b) { border_ = b; }
    std::uint32_t borderColor() const { return borderColor_; }
    void setBorderColor(std::uint32_t c) { borderColor_ = c & 0xFFFFFF; }
    // A format with no colour set reads as 0, which is black.
    std::uint32_t textColor() const { return format_.color.value_or(0); }
    void setTextColor(std::uint32_t c);
    const std::string& autoSize() const { return autoSize_; }
    void setAutoSize(const std::string& a);
    bool wordWrap() const { return wordWrap_; }
    void setWordWrap(bool w);
    bool multiline() const { return multiline_; }
    void setMultiline(bool m) { multiline_ = m; }
    bool selectable() const { return selectable_; }
    void setSelectable(bool s) { selectable_ = s; }
    bool embedFonts() const { return embedFonts_; }
    void setEmbedFonts(bool e) { embedFonts_ = e; }
    const std::string& type() const { return type_; }
    void setType(const std::string& t) { type_ = t; }
    bool condenseWhite() const { return condenseWhite_; }
    void setCondenseWhite(bool c) { condenseWhite_ = c; }

    // The format new text takes.
    Ref<TextFormat> defaultTextFormat() const;
    void setDefaultTextFormat(const Ref<TextFormat>& f);
    // One format for the whole text here.
    void setTextFormat(const Ref<TextFormat>& f, int beginIndex = -1, int endIndex = -1);
    Ref<TextFormat> getTextFormat() const;
    // The format in effect, with the platform's defaults filled in.
    const TextFormatFields& effectiveFormat() const { return format_; }

    double textWidth() const;
    double textHeight() const;
    int numLines() const;

    // The bounds are always the unscaled box from the origin, whatever the text length, so a field
    // with no text still has its full box size.
    std::optional<geom::Rectangle> localBounds() const override { return geom::Rectangle(0, 0, boxW_, boxH_); }

    // Measured text plus the 2-pixel gutters; the box follows it when auto-sizing.
    void applyAutoSize();

private:
    std::string text_;
    // A new field starts as a 100 by 100 box.
    double boxW_ = 100, boxH_ = 100;
    bool background_ = false;
    std::uint32_t backgroundColor_ = 0xFFFFFF;
    bool border_ = false;
    std::uint32_t borderColor_ = 0;
    std::string autoSize_ = "none";
    bool wordWrap_ = false;
    bool multiline_ = false;
    bool selectable_ = true;
    bool embedFonts_ = false;
    bool condenseWhite_ = false;
    std::string type_ = "dynamic";
    // The single format for the whole text, read by textColor and effectiveFormat.
    TextFormatFields format_;
};

}  // namespace flash::text
