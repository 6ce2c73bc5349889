// The label component: a text field in a box, styled through setStyle.
#pragma once

#include <map>
#include <string>

#include "flash/display/sprite.hpp"
#include "flash/text/text_field.hpp"

namespace fl::controls {

class Label : public flash::display::Sprite {
public:
    // The box a new label has, and the one a placement's scale applies to.
    static constexpr double kDefaultWidth = 100, kDefaultHeight = 22;

    Label();
    std::string className() const override { return "Label"; }

    const std::string& text() const;
    void setText(const std::string& t);
    std::string htmlText() const;
    void setHtmlText(const std::string& h);
    const std::string& autoSize() const;
    void setAutoSize(const std::string& a);
    bool condenseWhite() const;
    void setCondenseWhite(bool c);
    bool enabled() const { return enabled_; }
    void setEnabled(bool e) { enabled_ = e; }
    bool selectable() const;
    void setSelectable(bool s);
    bool wordWrap() const;
    void setWordWrap(bool w);

    // "textFormat" takes a TextFormat and styles the text.
    void setStyle(const std::string& name, const flash::Value& value);
    flash::Value getStyle(const std::string& name) const;
    void clearStyle(const std::string& name) { styles_.erase(name); }

    // The text box; width and height set it too, keeping the scale.
    void setSize(double w, double h);
    void move(double x, double y) {
        setX(x);
        setY(y);
    }
    double width() const override { return boxW_ * scaleX(); }
    double height() const override { return boxH_ * scaleY(); }
    void setWidth(double w) override { setSize(w, boxH_); }
    void setHeight(double h) override { setSize(boxW_, h); }
    double boxWidth() const { return boxW_; }
    double boxHeight() const { return boxH_; }

    const flash::Ref<flash::text::TextField>& textField() const { return field_; }

    // The component flag the authoring tool writes around parameter groups.
    void setProperty(const std::string& name, flash::Value value) override;
    flash::Value getProperty(const std::string& name) const override;
    bool hasProperty(const std::string& name) const override;
    bool componentInspectorSetting() const { return inspector_; }

    std::optional<flash::geom::Rectangle> localBounds() const override {
        return flash::geom::Rectangle(0, 0, boxW_, boxH_);
    }
    std::optional<flash::geom::Rectangle> boundsThrough(const flash::geom::Matrix& m) const override;

    void breakCycles() override;

private:
    flash::Ref<flash::text::TextField> field_;
    std::map<std::string, flash::Value> styles_;
    double boxW_ = kDefaultWidth, boxH_ = kDefaultHeight;
    bool enabled_ = true;
    bool inspector_ = false;
};

}  // namespace fl::controls
