// Enemies, shots, enemy fire, collisions and the high score, ship loss and
// clearing, the bomb and the controls.
#include <algorithm>
#include <cmath>

#include "flash/display/stage.hpp"
#include "flash/system/capabilities.hpp"
#include "flash/utils/get_definition_by_name.hpp"
#include "game/quarnyx.hpp"

namespace game {

using flash::make;
using flash::Ref;
using flash::events::KeyboardEvent;
using flash::events::TimerEvent;
using flash::events::TouchEvent;
using flash::utils::Timer;
// A stage box for the collision passes; each shot's is worked out once per pass.
using StageBox = std::optional<flash::geom::Rectangle>;
using flash::display::DisplayObject;

// Walks the list with its working field; the first entry that is the given
// object leaves the list (with its stage box, while a pass keeps boxes) and
// the display list. An object not in the list changes nothing but the field.
template <class T>
void Quarnyx::destroyFrom(std::vector<Ref<T>>& list, Ref<T>& tmp, const Ref<T>& item,
                          std::vector<StageBox>* boxes) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        tmp = list[i];
        if (tmp == item) {
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
            if (boxes && i < boxes->size()) boxes->erase(boxes->begin() + static_cast<std::ptrdiff_t>(i));
            removeChild(item);
            return;
        }
    }
}

// ---- how many at once ----

std::vector<std::pair<std::string, int>> Quarnyx::mostAtOnce() {
    auto most = starfield::ParallaxField::starsOf(kStarAmount);
    // Every enemy of the fullest level may be alive together, and each may be shot down within
    // the frames an explosion lasts, beside the ship's own explosion.
    const int enemies = static_cast<int>(*std::max_element(kEnemyNumberLevel.begin(), kEnemyNumberLevel.end()));
    most.emplace_back("Enemy", enemies);
    most.emplace_back("Explosion", enemies + 1);
    most.emplace_back("SeismicExplosion", static_cast<int>(SEISMIC_CHARGE));
    // Fire has no pace of its own: take a shot every frame for as long as one takes to cross the
    // screen, and of the enemies a volley (a shot per level at most) every frame for as long as
    // one takes to fall past the ship.
    const double screen = flash::system::Capabilities::screenResolutionY();
    most.emplace_back("Shot", static_cast<int>(std::ceil(screen / SHOT_VELOCITY)));
    most.emplace_back("Shot2", static_cast<int>(LEVEL_NUMBER * std::ceil((screen + 10) / SHOT2_VELOCITY)));
    return most;
}

// ---- enemies ----

void Quarnyx::createEnemy() {
    const std::string id = "enemy" + flash::numberToString(enemy_counter);
    const std::uint32_t velocity = flash::toUint32(ENENY_VELOCITY + (current_level + current_level) / 5.0);
    _tmpEnemy = make<Enemy>(id, 1, velocity, 800);
    _tmpEnemy->setCacheAsBitmap(true);
    _enemyArr.push_back(_tmpEnemy);
    addChild(_tmpEnemy);
    enemy_counter = enemy_counter + 1;
}

void Quarnyx::updateEnemy() {
    if (_enemyArr.empty()) return;  // no boxes to work out for a pass that tests nothing
    shotBoxes_.clear();
    for (const auto& shot : _shotArr) shotBoxes_.push_back(shot->stageBounds());
    shipBox_ = spaceShip->stageBounds();
    inEnemyPass_ = true;
    // The length is read anew each step; the one that moves up into a removed
    // enemy's place waits for the next frame.
    for (std::uint32_t i = 0; i < _enemyArr.size(); ++i) {
        _tmpEnemy = _enemyArr[i];
        if (_tmpEnemy->y() > _enemy_limit_y)
            destroyEnemy(_tmpEnemy);
        else if (checkCollision(_tmpEnemy))
            destroyEnemy(_tmpEnemy);
    }
    inEnemyPass_ = false;
    shotBoxes_.clear();
}

void Quarnyx::destroyEnemy(Ref<Enemy> enemy) { destroyFrom(_enemyArr, _tmpEnemy, enemy, nullptr); }

// ---- player shots ----

void Quarnyx::fl_TapHandler_fire(TouchEvent& event) {
    createShot();
    sndATST_ChinGuns->play(0, 0, nullptr);
    event.updateAfterEvent();
}

void Quarnyx::createShot() {
    shot_counter = shot_counter + 1;
    const std::string id = "shot" + flash::numberToString(shot_counter);
    const std::int32_t x = flash::toInt32(spaceShip->x());
    const std::int32_t y = flash::toInt32(spaceShip->y() + DELTA_Y_SHIP);
    _tmpShot = make<Shot>(id, x, y, static_cast<std::int32_t>(SHOT_VELOCITY));
    _tmpShot->setCacheAsBitmap(true);
    _shotArr.push_back(_tmpShot);
    addChild(_tmpShot);
}

void Quarnyx::updateShot() {
    for (std::uint32_t i = 0; i < _shotArr.size(); ++i) {
        _tmpShot = _shotArr[i];
        if (_tmpShot->y() < _shot_limit_y) destroyShot(_tmpShot);
    }
}

void Quarnyx::destroyShot(Ref<Shot> shot) {
    destroyFrom(_shotArr, _tmpShot, shot, inEnemyPass_ ? &shotBoxes_ : nullptr);
}

// ---- enemy fire ----

void Quarnyx::doEnemyFiring(std::uint32_t tries) {
    if (!bLoaded) return;
    for (std::uint32_t i = 0; i < tries; ++i) {
        const double r = flash::Math::random();
        const double n = static_cast<double>(_enemyArr.size());
        // ceil(r * n) names indices 1..n: the oldest enemy practically never
        // fires, and index n lies past the end.
        const std::int32_t index = flash::toInt32(std::ceil(r * n));
        if (index < 0 || static_cast<std::size_t>(index) >= _enemyArr.size()) continue;
        const Ref<Enemy>& enemy = _enemyArr[static_cast<std::size_t>(index)];
        createShot2(flash::toInt32(enemy->x()), flash::toInt32(enemy->y()), static_cast<std::int32_t>(SHOT2_VELOCITY));
    }
    reloadTimer = make<Timer>(_reloadSpeed);
    reloadTimer->addEventListener(TimerEvent::TIMER, this, &Quarnyx::reloadTimerHandler);
    reloadTimer->start();
    bLoaded = false;
}

void Quarnyx::reloadTimerHandler(TimerEvent& event) {
    flash::checked(flash::ref_cast<Timer>(event.target()))->stop();
    reloadTimer = nullptr;
    bLoaded = true;
}

void Quarnyx::createShot2(std::int32_t x, std::int32_t y, std::int32_t velocity) {
    shot2_counter = shot2_counter + 1;
    const std::string id = "shot2" + flash::numberToString(shot2_counter);
    _tmpShot2 = make<Shot2>(id, x, y, velocity);
    _tmpShot2->setCacheAsBitmap(true);
    _shot2Arr.push_back(_tmpShot2);
    addChild(_tmpShot2);
    sndSW_Blaster->play();
}

void Quarnyx::updateShot2() {
    if (_shot2Arr.empty()) return;
    shot2Boxes_.clear();
    for (const auto& shot : _shot2Arr) shot2Boxes_.push_back(shot->stageBounds());
    shipBox_ = spaceShip->stageBounds();
    inShot2Pass_ = true;
    for (std::uint32_t i = 0; i < _shot2Arr.size(); ++i) {
        _tmpShot2 = _shot2Arr[i];
        if (_tmpShot2->y() > _shot2_limit_y)
            destroyShot2(_tmpShot2);
        else if (checkCollision2(_tmpShot2))
            destroyShot2(_tmpShot2);  // the shot that hit, as the test left it
    }
    inShot2Pass_ = false;
    shot2Boxes_.clear();
}

void Quarnyx::destroyShot2(Ref<Shot2> shot) {
    destroyFrom(_shot2Arr, _tmpShot2, shot, inShot2Pass_ ? &shot2Boxes_ : nullptr);
}

// ---- collisions, score and high score ----

bool Quarnyx::checkCollision(const Ref<Enemy>& enemy) {
    const bool cached = inEnemyPass_ && shotBoxes_.size() == _shotArr.size();
    const StageBox enemyBox = enemy->stageBounds();
    for (std::uint32_t i = 0; i < _shotArr.size();) {
        _tmpShot = _shotArr[i];
        if (DisplayObject::boxesOverlap(cached ? shotBoxes_[i] : _tmpShot->stageBounds(), enemyBox)) {
            destroyShot(_tmpShot);
            score_counter = score_counter + 100;
            if (score_counter > high_score_counter) {
                high_score_counter = score_counter;
                _shared_object->data()->setProperty("highScore", high_score_counter);
                try {
                    _shared_object->flush(0);
                } catch (const flash::Error&) {
                    // The hit still counts; the store has reported why, and the next write that
                    // succeeds stores the best.
                }
            }
            auto explosion = make<Explosion>();
            explosion->setX(_tmpShot->x());
            explosion->setY(_tmpShot->y());
            addChild(explosion);
            sndSoundExplosion->play(0, 0, nullptr);
            return true;
        }
        ++i;
    }
    if (DisplayObject::boxesOverlap(enemyBox, inEnemyPass_ ? shipBox_ : spaceShip->stageBounds())) {
        shipHit();
        return true;
    }
    return false;
}

bool Quarnyx::checkCollision2(const Ref<Shot2>&) {
    const bool cached = inShot2Pass_ && shot2Boxes_.size() == _shot2Arr.size();
    const StageBox shipBox = inShot2Pass_ ? shipBox_ : spaceShip->stageBounds();
    for (std::uint32_t i = 0; i < _shot2Arr.size();) {
        _tmpShot2 = _shot2Arr[i];
        if (DisplayObject::boxesOverlap(cached ? shot2Boxes_[i] : _tmpShot2->stageBounds(), shipBox)) {
            shipHit();
            return true;
        }
        ++i;
    }
    return false;
}

// ---- ship loss, clearing and respawn ----

// An enemy or an enemy shot touched the ship: it explodes where it stands and is lost.
void Quarnyx::shipHit() {
    auto explosion = make<Explosion>();
    addChild(explosion);
    explosion->setX(spaceShip->x());
    explosion->setY(spaceShip->y());
    sndSoundExplosion->play(0, 0, nullptr);
    reset();
    shipBox_ = spaceShip->stageBounds();  // the ship has moved
}

void Quarnyx::reset() {
    if (life_counter > 1) {
        spaceShip->setY(-1000);
        spaceShip->setX(-1000);
        disableCommands();
        life_counter = life_counter - 1;
        resetTimer->addEventListener(TimerEvent::TIMER, this, &Quarnyx::onResetTimer);
        resetTimer->start();
    } else {
        doGameOver();
    }
}

void Quarnyx::onResetTimer(TimerEvent&) {
    resetTimer->stop();
    resetTimer->removeEventListener(TimerEvent::TIMER, this, &Quarnyx::onResetTimer);
    // A game that ended meanwhile gets no ship back.
    if (bGameOver || bGameWon) return;
    clearDisplay();
    resetSpaceShip();
    enableCommands();
}

template <class T>
void Quarnyx::removeAllFrom(std::vector<Ref<T>>& list, Ref<T>& tmp) {
    for (std::uint32_t i = 0; i < list.size(); ++i) {
        tmp = list[i];
        removeChild(tmp);
    }
    list.clear();
}

void Quarnyx::clearDisplay() {
    bProduceEnemies = false;
    clearDisplayNoPause();
    clearTimer->addEventListener(TimerEvent::TIMER, this, &Quarnyx::onClearTimer);
    clearTimer->start();
}

void Quarnyx::onClearTimer(TimerEvent&) {
    clearTimer->stop();
    clearTimer->removeEventListener(TimerEvent::TIMER, this, &Quarnyx::onClearTimer);
    bProduceEnemies = true;
}

void Quarnyx::clearDisplayNoPause() {
    removeAllFrom(_enemyArr, _tmpEnemy);
    removeAllFrom(_shotArr, _tmpShot);
    removeAllFrom(_shot2Arr, _tmpShot2);
}

void Quarnyx::resetSpaceShip() {
    spaceShip->setX(theStage().stageWidth() / 2.0);
    spaceShip->setY(theStage().stageHeight() - 120);
    fl_PressTimer->stop();
    fr_PressTimer->stop();
}

// ---- bomb ----

void Quarnyx::onButtonChargeHandler(TouchEvent* event) {
    if (charge_counter < 1) return;
    sndCharge->play(0, 0, nullptr);
    auto blast = make<SeismicExplosion>();
    addChild(blast);
    blast->setX(theStage().stageWidth() / 2.0);
    blast->setY(theStage().stageHeight() / 2.0);
    sndCharge->play(0, 0, nullptr);
    clearDisplayNoPause();
    charge_counter = charge_counter - 1;
    if (event) event->updateAfterEvent();
}

// ---- controls ----

void Quarnyx::enableCommands() {
    fl_PressTimer->addEventListener(TimerEvent::TIMER, this, &Quarnyx::fl_PressTimerHandler);
    fr_PressTimer->addEventListener(TimerEvent::TIMER, this, &Quarnyx::fr_PressTimerHandler);
    btn_left->addEventListener(TouchEvent::TOUCH_BEGIN, this, &Quarnyx::fl_PressBeginHandler);
    btn_left->addEventListener(TouchEvent::TOUCH_END, this, &Quarnyx::fl_PressEndHandler);
    btn_right->addEventListener(TouchEvent::TOUCH_BEGIN, this, &Quarnyx::fr_PressBeginHandler);
    btn_right->addEventListener(TouchEvent::TOUCH_END, this, &Quarnyx::fr_PressEndHandler);
    btn_fire->addEventListener(TouchEvent::TOUCH_TAP, this, &Quarnyx::fl_TapHandler_fire);
    btn_charge->addEventListener(TouchEvent::TOUCH_TAP, this, &Quarnyx::onButtonChargeHandler);
    theStage().addEventListener(KeyboardEvent::KEY_DOWN, this, &Quarnyx::fl_KeyboardDownHandler);
    theStage().addEventListener(KeyboardEvent::KEY_UP, this, &Quarnyx::fl_KeyboardUpHandler);
}

void Quarnyx::disableCommands() {
    fl_PressTimer->removeEventListener(TimerEvent::TIMER, this, &Quarnyx::fl_PressTimerHandler);
    fr_PressTimer->removeEventListener(TimerEvent::TIMER, this, &Quarnyx::fr_PressTimerHandler);
    btn_left->removeEventListener(TouchEvent::TOUCH_BEGIN, this, &Quarnyx::fl_PressBeginHandler);
    btn_left->removeEventListener(TouchEvent::TOUCH_END, this, &Quarnyx::fl_PressEndHandler);
    btn_right->removeEventListener(TouchEvent::TOUCH_BEGIN, this, &Quarnyx::fr_PressBeginHandler);
    btn_right->removeEventListener(TouchEvent::TOUCH_END, this, &Quarnyx::fr_PressEndHandler);
    btn_fire->removeEventListener(TouchEvent::TOUCH_TAP, this, &Quarnyx::fl_TapHandler_fire);
    btn_charge->removeEventListener(TouchEvent::TOUCH_TAP, this, &Quarnyx::onButtonChargeHandler);
    theStage().removeEventListener(KeyboardEvent::KEY_DOWN, this, &Quarnyx::fl_KeyboardDownHandler);
    theStage().removeEventListener(KeyboardEvent::KEY_UP, this, &Quarnyx::fl_KeyboardUpHandler);
}

void Quarnyx::fl_PressBeginHandler(TouchEvent&) {
    fl_PressTimer->stop();
    fr_PressTimer->stop();
    fl_PressTimer->start();
}

void Quarnyx::fr_PressBeginHandler(TouchEvent&) {
    fl_PressTimer->stop();
    fr_PressTimer->stop();
    fr_PressTimer->start();
}

void Quarnyx::fl_PressEndHandler(TouchEvent&) { fl_PressTimer->stop(); }

void Quarnyx::fr_PressEndHandler(TouchEvent&) { fr_PressTimer->stop(); }

void Quarnyx::fl_PressTimerHandler(TimerEvent* event) {
    if (spaceShip->x() > 5) spaceShip->setX(spaceShip->x() - 10);
    if (event) event->updateAfterEvent();
}

void Quarnyx::fr_PressTimerHandler(TimerEvent* event) {
    if (spaceShip->x() < 795) spaceShip->setX(spaceShip->x() + 10);
    if (event) event->updateAfterEvent();
}

void Quarnyx::fl_KeyboardDownHandler(KeyboardEvent& event) {
    if (event.keyCode() == 90) onButtonChargeHandler(nullptr);
    if (event.keyCode() == 39) {
        TouchEvent press(TouchEvent::TOUCH_BEGIN);
        btn_right->dispatchEvent(press);
    } else if (event.keyCode() == 37) {
        TouchEvent press(TouchEvent::TOUCH_BEGIN);
        btn_left->dispatchEvent(press);
    } else if (event.keyCode() == 38) {
        spaceShip->setY(spaceShip->y() - 10);
    } else if (event.keyCode() == 40) {
        spaceShip->setY(spaceShip->y() + 10);
    } else if (event.keyCode() == 32) {
        TouchEvent tap(TouchEvent::TOUCH_TAP);
        btn_fire->dispatchEvent(tap);
    }
}

void Quarnyx::fl_KeyboardUpHandler(KeyboardEvent& event) {
    if (event.keyCode() == 39) {
        TouchEvent release(TouchEvent::TOUCH_END);
        btn_right->dispatchEvent(release);
    } else if (event.keyCode() == 37) {
        TouchEvent release(TouchEvent::TOUCH_END);
        btn_left->dispatchEvent(release);
    } else if (event.keyCode() == 38) {
        spaceShip->setY(spaceShip->y() - 10);
    } else if (event.keyCode() == 40) {
        spaceShip->setY(spaceShip->y() + 10);
    }
}

}  // namespace game
