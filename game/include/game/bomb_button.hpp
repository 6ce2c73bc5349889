// The bomb button's timeline class: sets up the label that shows the bombs left.
#pragma once

#include "fl/controls/label.hpp"
#include "flash/display/movie_clip.hpp"

namespace Quarnyx_fla {

class commandButton_bomb_5 : public flash::display::MovieClip {
public:
    commandButton_bomb_5();
    bool isDynamic() const override { return true; }
    void breakCycles() override;

    // The instance name the label is found by.
    static constexpr const char* kLabelName = "label";
    flash::Ref<fl::controls::Label> label;

    // Writes the label's component parameters between the two flag writes.
    void __setProp_label_commandButton_bomb_Layer1_0();
};

}  // namespace Quarnyx_fla
