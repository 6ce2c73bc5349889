// The self-moving game objects and the one-shot effect clips.
#pragma once

#include <cstdint>
#include <string>

#include "flash/display/movie_clip.hpp"
#include "flash/events/event.hpp"

namespace game {

struct GameTestAccess;

// An enemy ship: falls at a whole-pixel speed drawn once and drifts sideways by
// a fresh fraction of a pixel each frame, always the same way.
class Enemy : public flash::display::MovieClip {
public:
    // `velocity` is accepted and not used: the fall speed is drawn here.
    explicit Enemy(std::string id = "enemy0", std::int32_t y = 10, std::uint32_t velocity = 3,
                   std::uint32_t xRange = 800);
    void go();

private:
    friend struct GameTestAccess;
    void enterFrameListener(flash::events::Event& event);

    std::string _id;
    std::int32_t _x = 0;
    std::int32_t _y = 0;
    std::int32_t _velocity = 0;
    std::int32_t _directionFactor = 0;
    bool bGo = false;
    const flash::Value VELOCITY_FACTOR{3};
};

// The player's shot: flies straight up.
class Shot : public flash::display::MovieClip {
public:
    Shot(const std::string& id, std::int32_t x, std::int32_t y, std::int32_t velocity);
    void shoot();

private:
    friend struct GameTestAccess;
    void enterFrameListener(flash::events::Event& event);

    std::string _id;
    std::int32_t _x = 0;
    std::int32_t _y = 0;
    std::int32_t _velocity = 0;
    bool bShoot = false;
};

// The enemies' shot: falls straight down.
class Shot2 : public flash::display::MovieClip {
public:
    Shot2(const std::string& id, std::int32_t x, std::int32_t y, std::int32_t velocity);
    void shoot();

private:
    friend struct GameTestAccess;
    void enterFrameListener(flash::events::Event& event);

    std::string _id;
    std::int32_t _x = 0;
    std::int32_t _y = 0;
    std::int32_t _velocity = 0;
    bool bShoot = false;
};

// Hit marker; plays once and takes itself off its parent at its 30th frame.
class Explosion : public flash::display::MovieClip {
public:
    // The frame whose script takes it away: a clip of fewer frames would stay for good.
    static constexpr int kFramesNeeded = 30;
    Explosion();
    bool isDynamic() const override { return true; }
    void frame30();
};

// The bomb's blast; leaves at its 30th frame like Explosion, the rest unseen.
class SeismicExplosion : public flash::display::MovieClip {
public:
    static constexpr int kFramesNeeded = Explosion::kFramesNeeded;
    SeismicExplosion();
    bool isDynamic() const override { return true; }
    void frame30();
};

}  // namespace game
