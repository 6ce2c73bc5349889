/*
 * Builds the bomb command button clip. The constructor fetches its count label by child name, then
 * applies a fixed set of label properties. breakCycles drops that label reference before the base
 * class drops its own.
 */
#include "game/bomb_button.hpp"

namespace Quarnyx_fla {

commandButton_bomb_5::commandButton_bomb_5() : MovieClip("Quarnyx_fla.commandButton_bomb_5") {
    label = flash::ref_cast<fl::controls::Label>(getChildByName(kLabelName));
    __setProp_label_commandButton_bomb_Layer1_0();
}

void commandButton_bomb_5::__setProp_label_commandButton_bomb_Layer1_0() {
    // The componentInspectorSetting writes bracket the property changes. An Error from either one
    // is swallowed, so the writes in between still run.
    try {
        flash::checked(label)->setProperty("componentInspectorSetting", true);
    } catch (const flash::Error&) {
    }
    flash::checked(label)->setAutoSize("none");
    label->setCondenseWhite(false);
    label->setEnabled(true);
    label->setHtmlText("");
    label->setSelectable(false);
    label->setText("0");
    label->setVisible(true);
    label->setWordWrap(false);
    try {
        flash::checked(label)->setProperty("componentInspectorSetting", false);
    } catch (const flash::Error&) {
    }
}

void commandButton_bomb_5::breakCycles() {
    label.reset();
    MovieClip::breakCycles();
}

}  // namespace Quarnyx_fla
