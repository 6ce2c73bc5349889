/*
 * Defines the moving game pieces and the explosion clips. Enemies drift sideways at random while
 * falling at a per-enemy speed. Player shots climb and enemy shots fall by their velocity each
 * frame. Each mover places itself in its constructor through go or shoot, and from then on its own
 * ENTER_FRAME listener moves it. Both explosion clips detach themselves from their parent when
 * their last needed frame plays.
 */
#include "game/game_objects.hpp"

#include <cmath>


namespace game {

using flash::events::Event;

Enemy::Enemy(std::string id, std::int32_t y, std::uint32_t /*velocity*/, std::uint32_t xRange)
    : MovieClip("Enemy") {
    _id = std::move(id);
    _directionFactor = flash::Math::random() < 0.5 ? -1 : 1;
    _x = flash::toInt32(std::ceil(flash::Math::random() * xRange));
    _y = y;
    // Speed is a whole number of at most ceil(VELOCITY_FACTOR). For example, a factor of 5 and a
    // random value of 0.31 give ceil(1.55) = 2 pixels per frame. The velocity argument is not
    // used.
    _velocity = flash::toInt32(std::ceil(VELOCITY_FACTOR.toNumber() * flash::Math::random()));
    bGo = false;
    go();
    addEventListener(Event::ENTER_FRAME, this, &Enemy::enterFrameListener);
}

void Enemy::go() {
    setX(_x);
    setY(_y);
    bGo = true;
}

void Enemy::enterFrameListener(Event&) {
    if (!bGo) return;
    // Sideways drift is under one pixel per frame, in the direction fixed at construction. y grows
    // by _velocity, so the enemy moves down the stage.
    setX(x() + _directionFactor * flash::Math::random());
    setY(y() + _velocity);
}

Shot::Shot(const std::string& id, std::int32_t x, std::int32_t y, std::int32_t velocity) : MovieClip("Shot") {
    flash::trace("inside the " + toString() + " class, instance: " + id);
    _id = id;
    _x = x;
    _y = y;
    _velocity = velocity;
    bShoot = false;
    shoot();
    addEventListener(Event::ENTER_FRAME, this, &Shot::enterFrameListener);
}

void Shot::shoot() {
    setX(_x);
    setY(_y);
    bShoot = true;
}

void Shot::enterFrameListener(Event&) {
    if (bShoot) setY(y() - _velocity);
}

Shot2::Shot2(const std::string& id, std::int32_t x, std::int32_t y, std::int32_t velocity) : MovieClip("Shot2") {
    flash::trace("inside the " + toString() + " class, instance: " + id);
    _id = id;
    _x = x;
    _y = y;
    _velocity = velocity;
    bShoot = false;
    shoot();
    addEventListener(Event::ENTER_FRAME, this, &Shot2::enterFrameListener);
}

void Shot2::shoot() {
    setX(_x);
    setY(_y);
    bShoot = true;
}

void Shot2::enterFrameListener(Event&) {
    if (bShoot) setY(y() + _velocity);
}

// The script goes on the last frame the code needs, at zero-based index kFramesNeeded - 1. It
// stops the clip and detaches it, so each explosion plays once.
Explosion::Explosion() : MovieClip("Explosion") { addFrameScript(kFramesNeeded - 1, [this] { frame30(); }); }

void Explosion::frame30() {
    stop();
    flash::checked(parent())->removeChild(flash::Ref<flash::display::DisplayObject>(this));
}

SeismicExplosion::SeismicExplosion() : MovieClip("SeismicExplosion") {
    addFrameScript(kFramesNeeded - 1, [this] { frame30(); });
}

void SeismicExplosion::frame30() {
    stop();
    flash::checked(parent())->removeChild(flash::Ref<flash::display::DisplayObject>(this));
}

}  // namespace game
