// A field of stars of three sizes that scroll through a box of a container clip,
// each at the field's speed scaled by its size, wrapping at the box's edges.
#pragma once

#include <array>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "flash/display/movie_clip.hpp"
#include "flash/display/sprite.hpp"
#include "flash/events/event.hpp"

namespace starfield {

class ParallaxField : public flash::display::MovieClip {
public:
    ParallaxField();
    std::string className() const override { return "ParallaxField"; }

    void createField(flash::Ref<flash::display::MovieClip> container, int containerX, int containerY,
                     int containerWidth, int containerHeight, int starAmount, int speedX, int speedY);
    void addStars(int amount, const std::string& type);
    void enable();
    void disable();

    bool upPressed() const { return _upPressed; }
    void setUpPressed(bool value) { _upPressed = value; }
    bool downPressed() const { return _downPressed; }
    void setDownPressed(bool value) { _downPressed = value; }
    bool leftPressed() const { return _leftPressed; }
    void setLeftPressed(bool value) { _leftPressed = value; }
    bool rightPressed() const { return _rightPressed; }
    void setRightPressed(bool value) { _rightPressed = value; }

    // Read-only views for the owner's diagnostics and tests.
    const std::vector<flash::Ref<flash::display::MovieClip>>& stars() const { return starsArray; }
    double currentSpeedX() const { return speedX; }
    double currentSpeedY() const { return speedY; }
    bool started() const { return isStarted; }
    const flash::Ref<flash::display::Sprite>& box() const { return starBox; }

    void breakCycles() override;

    // The star clips createField makes for a star amount: how many of each class.
    static std::vector<std::pair<std::string, int>> starsOf(int starAmount);

private:
    friend struct ParallaxFieldProbe;  // lets tests build the star box

    static inline const std::string STAR_SMALL = "small";
    static inline const std::string STAR_NORMAL = "normal";
    static inline const std::string STAR_LARGE = "large";
    // What addStars makes of each type: the class, its share of the amount, its speed.
    struct StarType {
        const std::string& type;
        const char* className;
        double share;
        double modifier;
    };
    static const std::array<StarType, 3> kStarTypes;  // in the order createField adds them

    void createStarBox();
    void gameLoop(flash::events::Event& event);
    void updateSpeed();
    void updateStars();

    double acceleration = 0;
    flash::Ref<flash::display::Sprite> starBox;
    std::vector<flash::Ref<flash::display::MovieClip>> starsArray;
    int starArrayLength = 0;
    flash::Ref<flash::display::MovieClip> pathToContainer;
    int containerX = 0;
    int containerY = 0;
    int containerWidth = 0;
    int containerHeight = 0;
    double speedX = std::numeric_limits<double>::quiet_NaN();
    double speedY = std::numeric_limits<double>::quiet_NaN();
    bool isStarted = false;
    bool _upPressed = false;
    bool _downPressed = false;
    bool _leftPressed = false;
    bool _rightPressed = false;

    // Width and height of each star, in step with starsArray: a star's size
    // never changes, so the per-frame pass need not measure it again.
    std::vector<std::pair<double, double>> starSizes_;
};

}  // namespace starfield
