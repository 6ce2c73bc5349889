/*
 * Wraps one text field child in a label component. The constructor makes the field unselectable,
 * sizes it to the box and shows "Label", and the text accessors pass straight through to it.
 * Bounds come from the box size, not the field. Styles are stored by name, and only a "textFormat"
 * style also reaches the field. breakCycles drops the styles, then the children, then the field.
 */
#include "fl/controls/label.hpp"

namespace fl::controls {

using flash::Value;

// The field takes its size from the initial boxW_ and boxH_, so these must be set before this body
// runs. Its text is set only after it becomes a child.
Label::Label() : field_(flash::make<flash::text::TextField>()) {
    field_->setSelectable(false);
    field_->setWidth(boxW_);
    field_->setHeight(boxH_);
    addChild(field_);
    field_->setText("Label");
}

const std::string& Label::text() const { return field_->text(); }
void Label::setText(const std::string& t) { field_->setText(t); }
std::string Label::htmlText() const { return field_->htmlText(); }
void Label::setHtmlText(const std::string& h) { field_->setHtmlText(h); }
const std::string& Label::autoSize() const { return field_->autoSize(); }
void Label::setAutoSize(const std::string& a) { field_->setAutoSize(a); }
bool Label::condenseWhite() const { return field_->condenseWhite(); }
void Label::setCondenseWhite(bool c) { field_->setCondenseWhite(c); }
bool Label::selectable() const { return field_->selectable(); }
void Label::setSelectable(bool s) { field_->setSelectable(s); }
bool Label::wordWrap() const { return field_->wordWrap(); }
void Label::setWordWrap(bool w) { field_->setWordWrap(w); }

// Every style is stored. Only a "textFormat" object that casts to TextFormat is applied: as the
// default for later text and to the text already shown.
void Label::setStyle(const std::string& name, const Value& value) {
    styles_[name] = value;
    if (name == "textFormat" && value.isObject())
        if (auto f = flash::ref_cast<flash::text::TextFormat>(value.asObject())) {
            field_->setDefaultTextFormat(f);
            field_->setTextFormat(f);
        }
}

// An unset name gives a default-constructed Value.
Value Label::getStyle(const std::string& name) const {
    auto it = styles_.find(name);
    return it == styles_.end() ? Value() : it->second;
}

// The box is kept apart from the field because boundsThrough reports the box, whatever size the
// field later takes.
void Label::setSize(double w, double h) {
    boxW_ = w;
    boxH_ = h;
    field_->setWidth(w);
    field_->setHeight(h);
}

// componentInspectorSetting is kept as a boolean on the label and never reaches Sprite. Every
// other name goes to Sprite.
void Label::setProperty(const std::string& name, Value value) {
    if (name == "componentInspectorSetting") {
        inspector_ = value.toBoolean();
        return;
    }
    Sprite::setProperty(name, std::move(value));
}

Value Label::getProperty(const std::string& name) const {
    if (name == "componentInspectorSetting") return inspector_;
    return Sprite::getProperty(name);
}

bool Label::hasProperty(const std::string& name) const {
    return name == "componentInspectorSetting" || Sprite::hasProperty(name);
}

// Example: a 100 x 20 box through a matrix that scales by 2 gives a 200 x 40 rectangle at the
// matrix's translation.
std::optional<flash::geom::Rectangle> Label::boundsThrough(const flash::geom::Matrix& m) const {
    // The box is the component's extent, whatever its text field does.
    return m.transformRect(flash::geom::Rectangle(0, 0, boxW_, boxH_));
}

// The field is released last, after Sprite has cleared its own links.
void Label::breakCycles() {
    styles_.clear();
    Sprite::breakCycles();
    field_.reset();
}

}  // namespace fl::controls
