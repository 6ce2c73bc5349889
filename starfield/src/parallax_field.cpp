/*
 * Fills a container clip with star clips of three classes and scrolls them every frame by the
 * field's speed times a per-star modifier. createField records the box, adds stars of each type
 * through addStars and calls enable. enable hooks gameLoop to the container's ENTER_FRAME. On each
 * frame, gameLoop first adjusts speed from the four pressed flags, then moves every star and wraps
 * any star that reaches an edge of the box. starsArray and starSizes_ are always appended and
 * cleared together, so index i in one matches index i in the other.
 */
#include "starfield/parallax_field.hpp"

#include <algorithm>
#include <cmath>

#include "flash/utils/get_definition_by_name.hpp"

namespace starfield {

using flash::Ref;
using flash::display::MovieClip;
using flash::display::Sprite;
using flash::events::Event;

const std::array<ParallaxField::StarType, 3> ParallaxField::kStarTypes{{
    {STAR_SMALL, "StarSmall", 1.0, 0.33},
    {STAR_NORMAL, "StarNormal", 0.6, 0.66},
    {STAR_LARGE, "StarLarge", 0.3, 1.0},
}};

namespace {
// Rounds half up: 10 stars at share 0.6 gives floor(6.5) = 6, and at share 0.3 gives floor(3.5) =
// 3.
double starCount(int amount, double share) { return std::floor(amount * share + 0.5); }
}  // namespace

std::vector<std::pair<std::string, int>> ParallaxField::starsOf(int starAmount) {
    std::vector<std::pair<std::string, int>> stars;
    for (const auto& t : kStarTypes)
        stars.emplace_back(t.className, std::max(0, static_cast<int>(starCount(starAmount, t.share))));
    return stars;
}

ParallaxField::ParallaxField() {
    acceleration = 0.25;
    starsArray.clear();
    // Speeds stay NaN until createField sets them.
    speedX = std::numeric_limits<double>::quiet_NaN();
    speedY = std::numeric_limits<double>::quiet_NaN();
}

void ParallaxField::createField(Ref<MovieClip> container, int containerX_, int containerY_, int containerWidth_,
                                int containerHeight_, int starAmount, int speedX_, int speedY_) {
    flash::trace("createField");
    pathToContainer = std::move(container);
    containerX = containerX_;
    containerY = containerY_;
    containerWidth = containerWidth_;
    containerHeight = containerHeight_;
    speedX = speedX_;
    speedY = speedY_;
    addStars(starAmount, STAR_SMALL);
    addStars(starAmount, STAR_NORMAL);
    addStars(starAmount, STAR_LARGE);
    // Stars are added in the same order as kStarTypes: small, normal, then large.
    enable();
}

void ParallaxField::addStars(int amount, const std::string& type) {
    flash::trace("Adding stars...");
    const char* className = nullptr;
    double count = std::numeric_limits<double>::quiet_NaN();
    double modifier = std::numeric_limits<double>::quiet_NaN();
    for (const auto& t : kStarTypes)
        if (type == t.type) {
            className = t.className;
            count = starCount(amount, t.share);
            modifier = t.modifier;
        }
    flash::trace(std::string(" type:   ") + (className ? className : "null"));
    flash::trace(" amount: " + flash::numberToString(count));
    for (int i = 0; static_cast<double>(i) < count; ++i) {
        Ref<MovieClip> star = flash::utils::getDefinitionByName(className)->constructAs<MovieClip>();
        // The random offset keeps the whole star inside the box horizontally. The next line does
        // the same vertically.
        star->setX(containerX + flash::Math::random() * (containerWidth - star->width()));
        star->setY(containerY + flash::Math::random() * (containerHeight - star->height()));
        // Stored on the dynamic instance and read back by updateStars on every frame.
        star->setProperty("speedModifier", modifier);
        starsArray.push_back(star);
        // Each star's size is recorded once here, so the frame loop does not measure it again.
        starSizes_.emplace_back(star->width(), star->height());
        flash::checked(pathToContainer)->addChild(star);
    }
    flash::trace("Stars Added \n");
}

void ParallaxField::enable() {
    if (isStarted) {
        flash::trace("Parallax effect already running.");
        return;
    }
    flash::trace("Starting parallax effect...");
    isStarted = true;
    // The isStarted flag ensures gameLoop is registered on the container only once.
    flash::checked(pathToContainer)->addEventListener(Event::ENTER_FRAME, this, &ParallaxField::gameLoop);
}

void ParallaxField::disable() {
    if (isStarted) {
        flash::trace("Stopping parallax effect...");
        isStarted = false;
        flash::checked(pathToContainer)->removeEventListener(Event::ENTER_FRAME, this, &ParallaxField::gameLoop);
    } else {
        flash::trace("Parallax effect is not running.");
    }
}

void ParallaxField::createStarBox() {
    flash::trace("Creating star container...");
    flash::trace(" path:   " + flash::checked(pathToContainer)->toString());
    flash::trace(" x:      " + std::to_string(containerX));
    flash::trace(" y:      " + std::to_string(containerY));
    flash::trace(" width:  " + std::to_string(containerWidth));
    flash::trace(" height: " + std::to_string(containerHeight));
    starBox = flash::make<Sprite>();
    starBox->graphics().beginFill(0x000000, 1.0);
    starBox->setX(containerX);
    starBox->setY(containerY);
    starBox->setWidth(containerWidth);
    starBox->setHeight(containerHeight);
    auto boxMask = flash::make<Sprite>();
    boxMask->graphics().beginFill(0xFF0000, 1.0);
    boxMask->graphics().drawRect(containerX, containerY, containerWidth, containerHeight);
    // The mask is added as a child of the container before it is assigned to the box.
    pathToContainer->addChild(boxMask);
    starBox->setMask(boxMask);
    pathToContainer->addChild(starBox);
    flash::trace(" Container Created \n");
}

void ParallaxField::gameLoop(Event&) {
    // Speed changes first, so a key held this frame already moves the stars this frame.
    updateSpeed();
    updateStars();
}

void ParallaxField::updateSpeed() {
    // Up takes precedence over down, and right over left. Each held key changes the speed by
    // acceleration (0.25) per frame.
    if (upPressed())
        speedY = speedY - acceleration;
    else if (downPressed())
        speedY = speedY + acceleration;
    if (rightPressed())
        speedX = speedX + acceleration;
    else if (leftPressed())
        speedX = speedX - acceleration;
}

void ParallaxField::updateStars() {
    starArrayLength = static_cast<int>(starsArray.size());
    for (int i = 0; i < starArrayLength; ++i) {
        MovieClip& star = *starsArray[static_cast<std::size_t>(i)];
        // Small stars move at 0.33 of the speed and large ones at the full speed, which gives the
        // parallax.
        const double modifier = star.getProperty("speedModifier").toNumber();
        star.setX(star.x() + speedX * modifier);
        star.setY(star.y() + speedY * modifier);
        const auto [w, h] = starSizes_[static_cast<std::size_t>(i)];
        // A star reaching the right limit (the box's right edge minus the star's width) re-enters
        // at the left edge with a fresh random y. One at or past the left edge jumps to the right
        // limit.
        if (star.x() >= containerX + (containerWidth - w)) {
            star.setX(containerX);
            star.setY(containerY + flash::Math::random() * (containerHeight - h));
        } else if (star.x() <= containerX) {
            star.setX(containerX + containerWidth - w);
            star.setY(containerY + flash::Math::random() * (containerHeight - h));
        }
        // The vertical check runs after the horizontal one, so in one frame a star may be
        // repositioned on both axes.
        if (star.y() >= containerY + (containerHeight - h)) {
            star.setX(containerX + flash::Math::random() * (containerWidth - w));
            star.setY(containerY);
        } else if (star.y() <= containerY) {
            star.setX(containerX + flash::Math::random() * (containerWidth - w));
            star.setY(containerY + containerHeight - h);
        }
    }
}

void ParallaxField::breakCycles() {
    // Dropping the star, container and box references breaks the reference cycles with the
    // container before the base class clears its own.
    starsArray.clear();
    starSizes_.clear();
    pathToContainer.reset();
    starBox.reset();
    MovieClip::breakCycles();
}

}  // namespace starfield
