// Start-up, title and game start, main loop, levels and end of game, lifecycle.
#include "game/quarnyx.hpp"

#include <cmath>

#include "flash/desktop/native_application.hpp"
#include "flash/display/stage.hpp"
#include "flash/system/capabilities.hpp"
#include "flash/ui/keyboard.hpp"
#include "flash/ui/multitouch.hpp"
#include "flash/utils/get_definition_by_name.hpp"
#include "game/bomb_button.hpp"

namespace game {

using flash::make;
using flash::Ref;
using flash::display::MovieClip;
using flash::events::Event;
using flash::events::KeyboardEvent;
using flash::events::MouseEvent;
using flash::events::TimerEvent;
using flash::events::TouchEvent;
using flash::utils::Timer;

namespace {
// Finds a timeline child by its instance name and casts the reference to T. Used for every named
// clip and label.
template <class T>
Ref<T> childNamed(const MovieClip& clip, const std::string& name) {
    return flash::ref_cast<T>(clip.getChildByName(name));
}
const std::string kRule = "---------------------------------";
}  // namespace

// Each entry pairs an instance name with the member it fills, so one loop binds them all. A new
// named instance needs an entry here and a larger array size.
const std::array<Quarnyx::Named<Quarnyx::MovieClipRef>, 5> Quarnyx::kNamedClips{{
    {"btn_right", &Quarnyx::btn_right},
    {"exagon_1", &Quarnyx::exagon_1},
    {"btn_charge", &Quarnyx::btn_charge},
    {"btn_left", &Quarnyx::btn_left},
    {"btn_fire", &Quarnyx::btn_fire},
}};
const std::array<Quarnyx::Named<Quarnyx::LabelRef>, 4> Quarnyx::kNamedLabels{{
    {"txt_score", &Quarnyx::txt_score},
    {"txt_life", &Quarnyx::txt_life},
    {"txt_high_score", &Quarnyx::txt_high_score},
    {"txt_level", &Quarnyx::txt_level},
}};

// Order matters here. The named children are bound first because the label styling below
// dereferences them. theStage reads stage() through flash::checked, so the clip must already be on
// the stage when constructed.
Quarnyx::Quarnyx() : MovieClip("Quarnyx") {
    // The main timeline's frame is built by now; bind its named instances.
    for (const auto& [name, member] : kNamedClips) this->*member = childNamed<MovieClip>(*this, name);
    for (const auto& [name, member] : kNamedLabels) this->*member = childNamed<fl::controls::Label>(*this, name);

    // Per-level enemy quotas. updateLevel indexes this copy by current_level, which starts at 1,
    // so entry 0 is never read there.
    enemyNumberLevelArr.assign(kEnemyNumberLevel.begin(), kEnemyNumberLevel.end());
    glow = make<flash::filters::GlowFilter>();
    dropShadow = make<flash::filters::DropShadowFilter>();
    // Delays are in milliseconds: 20 ms press timers, a 3 s reset and level pause, a 2 s clear and
    // a 6 s splash.
    fl_PressTimer = make<Timer>(20);
    fr_PressTimer = make<Timer>(20);
    resetTimer = make<Timer>(3000);
    clearTimer = make<Timer>(2000);
    nextLevelTimer = make<Timer>(3000);
    brennikTimer = make<Timer>(6000);
    _enemyArr.clear();
    _shotArr.clear();
    _shot2Arr.clear();
    offset0 = flash::geom::Point();
    offset1 = flash::geom::Point();
    _shared_object = flash::net::SharedObject::getLocal("quarnyxSharedObjectID");

    addFrameScript(0, [this] { frame1(); });
    flash::ui::Multitouch::setInputMode(flash::ui::MultitouchInputMode::TOUCH_POINT);
    addEventListener(Event::ENTER_FRAME, this, &Quarnyx::enterFrameListener);

    _textFormat = make<flash::text::TextFormat>();
    _textFormat->color = 0xDDEEDD;
    _textFormat->font = "Helvetica";
    _textFormat->size = 20;
    // One TextFormat, wrapped once, styles all five labels, including the count label inside the
    // bomb button.
    const flash::Value format(_textFormat);
    flash::checked(txt_score)->setStyle("textFormat", format);
    flash::checked(txt_high_score)->setStyle("textFormat", format);
    flash::checked(txt_life)->setStyle("textFormat", format);
    flash::checked(txt_level)->setStyle("textFormat", format);
    flash::checked(chargeLabel())->setStyle("textFormat", format);

    // The banner, play button and end screens are created once and stay children for the whole
    // run. initGame moves them to OUT_SCREEN, and showEndScreen or updateLevel bring them back
    // into view.
    mcNextLevel = make<NextLevel>();
    mcNextLevel->setAlpha(0.7);
    addChild(mcNextLevel);
    btnPlay = make<PlayButton>();
    addChild(btnPlay);
    btnPlay->addEventListener(TouchEvent::TOUCH_TAP, this, &Quarnyx::onPlayButtonListener);
    btnPlay->addEventListener(MouseEvent::MOUSE_DOWN, this, &Quarnyx::onPlayButtonListener_2);
    gameOver = make<GameOver>();
    addChild(gameOver);
    youWon = make<YouWon>();
    addChild(youWon);

    _channel = make<flash::media::SoundChannel>();
    _transform = make<flash::media::SoundTransform>();
    sndSoundExplosion = make<SoundExplosion>();
    sndTIE_Fly2 = make<TIE_Fly2>();
    sndTIE_Fly3 = make<TIE_Fly3>();
    sndATST_ChinGuns = make<ATST_ChinGuns>();
    sndCharge = make<SeismicCharge>();
    sndSW_Blaster = make<SW_Blaster>();
    sndMusicIsMyLife = make<MusicIsMyLife>();

    // The splash shows for 6 s. onBrennikTimer then replaces it with the title screen.
    mcBrennik = make<Brennik>();
    addChild(mcBrennik);
    brennikTimer->addEventListener(TimerEvent::TIMER, this, &Quarnyx::onBrennikTimer);
    brennikTimer->start();

    using flash::desktop::NativeApplication;
    // The trailing true asks for weak listeners, so the application's listener list does not keep
    // the game alive. The EXITING listener below is registered normally.
    NativeApplication::nativeApplication()->addEventListener(Event::ACTIVATE, this, &Quarnyx::handleActivate,
                                                             false, 0, true);
    NativeApplication::nativeApplication()->addEventListener(Event::DEACTIVATE, this, &Quarnyx::handleDeactivate,
                                                             false, 0, true);
    NativeApplication::nativeApplication()->addEventListener(KeyboardEvent::KEY_DOWN, this, &Quarnyx::handleKeys,
                                                             false, 0, true);
    NativeApplication::nativeApplication()->addEventListener(Event::EXITING, this, &Quarnyx::onExit);

    flash::display::Stage& stage = theStage();
    stage.setScaleMode(flash::display::StageScaleMode::EXACT_FIT);
    stage.setAlign(flash::display::StageAlign::TOP_LEFT);
    stage.addEventListener(Event::RESIZE, this, &Quarnyx::doLayout);

    using flash::system::Capabilities;
    // Screen size sets the movement limits: 10 px below the bottom edge for enemies and enemy
    // shots, and y 0 for player shots. For example, a 480 px high screen gives 490.
    _screenDPI = flash::toUint32(Capabilities::screenDPI());
    _screenResolutionX = flash::toUint32(Capabilities::screenResolutionX());
    _screenResolutionY = flash::toUint32(Capabilities::screenResolutionY());
    _enemy_limit_y = _screenResolutionY + 10;
    _shot_limit_y = 0;
    _shot2_limit_y = _screenResolutionY + 10;
    _delta_game_over = 50;
    _delta_play_button = 50;
    stage.setStageWidth(static_cast<int>(_screenResolutionX));
    stage.setStageHeight(static_cast<int>(_screenResolutionY));
}

void Quarnyx::frame1() {}

flash::display::Stage& Quarnyx::theStage() const {
    flash::display::Stage* s = stage();
    return *flash::checked(s);
}

// If btn_charge is the bomb button class, the typed label member is used. Otherwise the label is
// looked up by the same child name. Returns null when btn_charge is unset or no Label child is
// found.
fl::controls::Label* Quarnyx::chargeLabel() const {
    if (!btn_charge) return nullptr;
    if (auto* button = dynamic_cast<Quarnyx_fla::commandButton_bomb_5*>(btn_charge.get())) return button->label.get();
    return dynamic_cast<fl::controls::Label*>(btn_charge->getChildByName(Quarnyx_fla::commandButton_bomb_5::kLabelName).get());
}

// ---- title and game start ----

void Quarnyx::onBrennikTimer(TimerEvent&) {
    // The timer is stopped and unhooked so the title is built only once. The play button is placed
    // in the title's own coordinates, 100 px right of and 120 px below its centre.
    brennikTimer->stop();
    brennikTimer->removeEventListener(TimerEvent::TIMER, this, &Quarnyx::onBrennikTimer);
    removeChild(mcBrennik);
    mcTheGame = make<TheGame>();
    addChild(mcTheGame);
    btnPlay_2 = make<PlayButton_2>();
    mcTheGame->addChild(btnPlay_2);
    btnPlay_2->setX(mcTheGame->width() / 2 + 100);
    btnPlay_2->setY(mcTheGame->height() / 2 + 120);
    btnPlay_2->addEventListener(TouchEvent::TOUCH_TAP, this, &Quarnyx::onTheGameButtonListener);
    btnPlay_2->addEventListener(MouseEvent::MOUSE_DOWN, this, &Quarnyx::onTheGameButtonListener_2);
}

void Quarnyx::onTheGameButtonListener(TouchEvent& event) {
    removeChild(mcTheGame);  // a second delivery stops here with error 2025
    preInitGame();
    event.updateAfterEvent();
}

void Quarnyx::onTheGameButtonListener_2(MouseEvent& event) {
    removeChild(mcTheGame);
    preInitGame();
    event.updateAfterEvent();
}

void Quarnyx::preInitGame() {
    parallaxField = make<starfield::ParallaxField>();
    parallaxField->createField(Ref<MovieClip>(this), 10, 10, 800, 480, kStarAmount, 0, 2);
    spaceShip = make<Spaceship>();
    addChild(spaceShip);
    // initGame runs both before and after bWeCanGo is set, and each call restarts the soundtrack
    // and resets the counters. exagon_1 then receives a 40x40 opaque black bitmap.
    initGame();
    bWeCanGo = true;
    initGame();
    _bmpData = make<flash::display::BitmapData>(40, 40, false, 0);
    _bmp = make<flash::display::Bitmap>(_bmpData);
    flash::checked(exagon_1)->addChild(_bmp);
}

void Quarnyx::initGame() {
    // A finished game's pauses and volley cycle must not carry into the new one.
    nextLevelTimer->stop();
    nextLevelTimer->removeEventListener(TimerEvent::TIMER, this, &Quarnyx::onNextLevelTimer);
    resetTimer->stop();
    resetTimer->removeEventListener(TimerEvent::TIMER, this, &Quarnyx::onResetTimer);
    if (reloadTimer) {
        reloadTimer->stop();
        reloadTimer->removeEventListener(TimerEvent::TIMER, this, &Quarnyx::reloadTimerHandler);
    }

    spaceShip->setCacheAsBitmap(true);
    _channel->stop();
    // The old channel is stopped first so two soundtracks never overlap. play(0, 1000) starts at 0
    // ms and loops 1000 times.
    _channel = sndMusicIsMyLife->play(0, 1000);
    // No free channel: keep a silent one so the next start has something to stop.
    if (!_channel) _channel = make<flash::media::SoundChannel>();
    _transform->setVolume(SOUNDTRACK_VOLUME);
    _channel->setSoundTransform(_transform);

    bGameWon = false;
    bGameOver = false;
    current_level = 1;
    score_counter = 0;
    // Read from the local store on every start, not carried over in memory from the previous game.
    high_score_counter = _shared_object->data()->getProperty("highScore").toUint32();
    life_counter = static_cast<std::int32_t>(LIFE_NUMBER);
    charge_counter = static_cast<std::int32_t>(SEISMIC_CHARGE);
    enemy_counter = 0;
    _counter = 0;

    showLevelBackground();

    // exagon_1 is parked at (-100, -100), and the end screens and banner at OUT_SCREEN, so none of
    // them shows while playing.
    exagon_1->setY(-100);
    exagon_1->setX(-100);
    for (const MovieClipRef& screen : {gameOver, btnPlay, youWon, mcNextLevel}) {
        screen->setY(OUT_SCREEN);
        screen->setX(OUT_SCREEN);
    }

    bLoaded = true;
    setLevelPace();

    clearDisplay();
    resetSpaceShip();
    enableCommands();
}

// Child 0 always holds the current level's background.
void Quarnyx::showLevelBackground() {
    // The old background is removed by index, so no other child may be moved to index 0. The class
    // comes from the level: level 3 loads Backgroung_Space_3.
    removeChildAt(0);
    mcBackground = flash::utils::getDefinitionByName("Backgroung_Space_" + std::to_string(current_level))
                       ->constructAs<MovieClip>();
    addChildAt(mcBackground, 0);
}

// Reload delay and enemy cadence of the current level.
void Quarnyx::setLevelPace() {
    // Reload delay drops by 200 per level. Enemy spacing is divided by 1 + level/5 and rounded up,
    // so level 1 divides by 1.2 and level 5 by 2.
    _reloadSpeed = std::ceil(RELOAD_SPEED_BASE - 200.0 * current_level);
    enemy_proliferation =
        flash::toUint32(std::ceil(ENEMY_PROLIFERATION_BASE / ((current_level + current_level) / 10.0 + 1)));
}

void Quarnyx::onPlayButtonListener(TouchEvent& event) {
    initGame();
    event.updateAfterEvent();
}

void Quarnyx::onPlayButtonListener_2(MouseEvent& event) {
    initGame();
    event.updateAfterEvent();
}

// ---- main loop ----

void Quarnyx::enterFrameListener(Event&) {
    // Idle until preInitGame sets bWeCanGo. _counter counts frames since the level started,
    // because initGame and nextLevel zero it.
    if (!bWeCanGo) return;
    _counter = _counter + 1;

    txt_score->setText("score: " + std::to_string(score_counter));
    txt_high_score->setText("high score: " + std::to_string(high_score_counter));
    txt_life->setText("ship: " + std::to_string(life_counter));
    // After a win, current_level is one past LEVEL_NUMBER, so the label shows LEVEL_NUMBER
    // instead.
    txt_level->setText("level: " + std::to_string(bGameWon ? LEVEL_NUMBER : current_level));
    flash::checked(chargeLabel())->setText(std::to_string(charge_counter));

    // Controls and labels are lifted to the top every frame, then the visible ship above them.
    // Children added during play would otherwise sit over them.
    for (const flash::Ref<flash::display::DisplayObject>& top :
         {Ref<flash::display::DisplayObject>(btn_left), Ref<flash::display::DisplayObject>(btn_right),
          Ref<flash::display::DisplayObject>(btn_fire), Ref<flash::display::DisplayObject>(btn_charge),
          Ref<flash::display::DisplayObject>(txt_score), Ref<flash::display::DisplayObject>(txt_high_score),
          Ref<flash::display::DisplayObject>(txt_life), Ref<flash::display::DisplayObject>(txt_level)})
        setChildIndex(top, numChildren() - 1);
    if (spaceShip && spaceShip->visible()) setChildIndex(spaceShip, numChildren() - 1);

    // Per frame: level logic and spawning, enemies, player shots, enemy fire for the current
    // level, then enemy shots.
    updateLevel();
    updateEnemy();
    updateShot();
    doEnemyFiring(current_level);
    updateShot2();
    flash::trace("enterFrameListener ---  children: " + std::to_string(numChildren()));
}

// ---- levels and end of game ----

void Quarnyx::updateLevel() {
    flash::trace(kRule);
    flash::trace("current_level " + std::to_string(current_level));
    flash::trace("enemy_counter " + flash::numberToString(enemy_counter));
    flash::trace("_counter " + flash::numberToString(_counter));
    flash::trace("_enemyArr.length " + std::to_string(_enemyArr.size()));
    flash::trace(kRule);
    if (bGameOver || bGameWon) return;
    if (current_level > LEVEL_NUMBER) return;
    const double quota = enemyNumberLevelArr[current_level];
    // A level ends once its quota has been spawned and _enemyArr is empty. Until the 3 s pause
    // fires, this branch repeats every frame. That leaves the pause unchanged, because the
    // listener is already added and the timer already running.
    if (enemy_counter >= quota && _enemyArr.empty()) {
        flash::trace("updateLevel() --------current_level " + std::to_string(current_level) +
                     "  --- nextLevel() calling ....");
        if (current_level < LEVEL_NUMBER) {
            mcNextLevel->setX(theStage().stageWidth() / 2.0);
            mcNextLevel->setY(theStage().stageHeight() / 2.0);
        }
        nextLevelTimer->addEventListener(TimerEvent::TIMER, this, &Quarnyx::onNextLevelTimer);
        nextLevelTimer->start();
        return;
    }
    // One enemy spawns every enemy_proliferation frames; 50 spawns on frames 50, 100 and so on.
    // Spawning stops when the quota is reached or an end screen clears bProduceEnemies.
    if (bProduceEnemies && std::fmod(_counter, enemy_proliferation) == 0 && enemy_counter < quota) createEnemy();
}

void Quarnyx::onNextLevelTimer(TimerEvent& event) {
    // Unhooked first so each level pause is a single tick.
    nextLevelTimer->stop();
    nextLevelTimer->removeEventListener(TimerEvent::TIMER, this, &Quarnyx::onNextLevelTimer);
    event.updateAfterEvent();
    if (bGameOver) {
        // The game ended during the pause: only take the banner away.
        mcNextLevel->setY(-1000);
        mcNextLevel->setX(-1000);
        return;
    }
    nextLevel();
}

// Going past LEVEL_NUMBER ends the game as won without loading a background. Otherwise it repeats
// initGame's per-level resets, disabling commands before the display is cleared and enabling them
// after the ship is reset.
void Quarnyx::nextLevel() {
    mcNextLevel->setY(-1000);
    mcNextLevel->setX(-1000);
    current_level = current_level + 1;
    if (current_level > LEVEL_NUMBER) {
        doGameWon();
        return;
    }
    showLevelBackground();
    enemy_counter = 0;
    _counter = 0;
    disableCommands();
    setLevelPace();
    clearDisplay();
    resetSpaceShip();
    enableCommands();
}

// Parks the ship, stops spawning and disables commands, then raises the picture and, above it, the
// play button. The picture sits _delta_game_over px from the left and is centred vertically: a 480
// stage and a 200 high picture give y 140.
void Quarnyx::showEndScreen(const MovieClipRef& picture) {
    life_counter = 0;
    spaceShip->setY(-1000);
    spaceShip->setX(-1000);
    bProduceEnemies = false;
    disableCommands();
    const int top = numChildren() - 1;
    setChildIndex(picture, top);
    picture->setX(_delta_game_over);
    picture->setY((theStage().stageHeight() - picture->height()) / 2);
    setChildIndex(btnPlay, top);
    btnPlay->setX(picture->x() + picture->width() + _delta_play_button);
    btnPlay->setY(picture->y());
}

void Quarnyx::doGameOver() {
    bGameOver = true;
    showEndScreen(gameOver);
}

void Quarnyx::doGameWon() {
    bGameWon = true;
    showEndScreen(youWon);
}

// ---- lifecycle ----

void Quarnyx::doLayout(Event&) {}

void Quarnyx::handleActivate(Event&) {
    flash::desktop::NativeApplication::nativeApplication()->setSystemIdleMode(
        flash::desktop::SystemIdleMode::NORMAL);
}

// Losing focus quits the app rather than pausing it.
void Quarnyx::handleDeactivate(Event&) { flash::desktop::NativeApplication::nativeApplication()->exit(0); }

void Quarnyx::handleKeys(KeyboardEvent& event) {
    if (event.keyCode() == flash::ui::Keyboard::BACK) flash::desktop::NativeApplication::nativeApplication()->exit(0);
}

void Quarnyx::onExit(Event&) { flash::desktop::NativeApplication::nativeApplication()->exit(0); }

// Drops every reference the game holds to clips, timers, sounds and the local store, so cycles
// through its children and listeners can be freed. The base class then drops its own.
void Quarnyx::breakCycles() {
    btn_right.reset();
    exagon_1.reset();
    txt_score.reset();
    btn_charge.reset();
    btn_left.reset();
    btn_fire.reset();
    txt_life.reset();
    txt_high_score.reset();
    txt_level.reset();
    spaceShip.reset();
    mcBackground.reset();
    parallaxField.reset();
    gameOver.reset();
    youWon.reset();
    btnPlay.reset();
    btnPlay_2.reset();
    mcNextLevel.reset();
    mcBrennik.reset();
    mcTheGame.reset();
    _enemyArr.clear();
    _shotArr.clear();
    _shot2Arr.clear();
    _tmpEnemy.reset();
    _tmpShot.reset();
    _tmpShot2.reset();
    for (TimerRef* t : {&fl_PressTimer, &fr_PressTimer, &resetTimer, &clearTimer, &nextLevelTimer, &brennikTimer,
                        &reloadTimer})
        t->reset();
    _channel.reset();
    _shared_object.reset();
    MovieClip::breakCycles();
}

}  // namespace game
