/*
 * The root container of the display list. It holds the stage size, scale mode, alignment, frame
 * rate, background colour and the focused interactive object.
 */
#pragma once

#include <string>

#include "flash/display/display_object_container.hpp"

namespace flash::display {

// The values setScaleMode takes; the default, "showAll", is SHOW_ALL.
struct StageScaleMode {
    static inline const std::string EXACT_FIT = "exactFit";
    static inline const std::string NO_BORDER = "noBorder";
    static inline const std::string NO_SCALE = "noScale";
    static inline const std::string SHOW_ALL = "showAll";
};

// Alignment words, a vertical letter and a horizontal letter joined, as in "TL" for top left.
struct StageAlign {
    static inline const std::string TOP = "T";
    static inline const std::string BOTTOM = "B";
    static inline const std::string LEFT = "L";
    static inline const std::string RIGHT = "R";
    static inline const std::string TOP_LEFT = "TL";
    static inline const std::string TOP_RIGHT = "TR";
    static inline const std::string BOTTOM_LEFT = "BL";
    static inline const std::string BOTTOM_RIGHT = "BR";
};

// The root of the display list; the Player owns it.
class Stage : public DisplayObjectContainer {
public:
    // With no size given, the stage is 800 x 480.
    Stage(int width = 800, int height = 480);
    std::string className() const override { return "Stage"; }

    int stageWidth() const { return stageWidth_; }
    int stageHeight() const { return stageHeight_; }
    // A change dispatches Event.RESIZE on the stage.
    void setStageWidth(int w);
    void setStageHeight(int h);
    const std::string& scaleMode() const { return scaleMode_; }
    void setScaleMode(const std::string& m) { scaleMode_ = m; }
    const std::string& align() const { return align_; }
    void setAlign(const std::string& a) { align_ = a; }
    double frameRate() const { return frameRate_; }
    void setFrameRate(double r);
    // The background colour as 0xRRGGBB, with no alpha byte; white by default.
    std::uint32_t color() const { return color_; }
    void setColor(std::uint32_t c) { color_ = c; }
    Ref<InteractiveObject> focus() const { return focus_; }
    // The stage holds a counted reference to the focused object, so that object stays alive while
    // it has focus.
    void setFocus(Ref<InteractiveObject> f) { focus_ = std::move(f); }

    void breakCycles() override;

private:
    int stageWidth_, stageHeight_;
    std::string scaleMode_ = "showAll";
    std::string align_;
    // The frame rate starts at 24, in frames per second.
    double frameRate_ = 24;
    std::uint32_t color_ = 0xFFFFFF;
    Ref<InteractiveObject> focus_;
};

}  // namespace flash::display
