// The document class: start-up, title, main loop, levels, enemies and their fire,
// shots, collisions, score and high score, ship loss, bomb, controls, lifecycle.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fl/controls/label.hpp"
#include "flash/display/bitmap.hpp"
#include "flash/display/bitmap_data.hpp"
#include "flash/display/movie_clip.hpp"
#include "flash/events/event.hpp"
#include "flash/events/keyboard_event.hpp"
#include "flash/events/mouse_event.hpp"
#include "flash/events/timer_event.hpp"
#include "flash/events/touch_event.hpp"
#include "flash/filters/bitmap_filter.hpp"
#include "flash/geom/point.hpp"
#include "flash/media/sound_channel.hpp"
#include "flash/media/sound_transform.hpp"
#include "flash/net/shared_object.hpp"
#include "flash/text/text_format.hpp"
#include "flash/utils/timer.hpp"
#include "game/game_objects.hpp"
#include "game/symbols.hpp"
#include "starfield/parallax_field.hpp"

namespace game {

// The document class keeps all game state in plain fields. The main timeline instances are bound
// by the names in kNamedClips and kNamedLabels. Enemies and both kinds of shot live in vectors of
// Refs, each with a spare Ref that the removal helpers take alongside it. Constants, counters and
// screen measures sit beside them.
class Quarnyx : public flash::display::MovieClip {
    using MovieClipRef = flash::Ref<flash::display::MovieClip>;
    using LabelRef = flash::Ref<fl::controls::Label>;
    using TimerRef = flash::Ref<flash::utils::Timer>;

public:
    Quarnyx();
    bool isDynamic() const override { return false; }
    void breakCycles() override;

    // Counters.
    std::uint32_t score_counter = 0;
    std::uint32_t high_score_counter = 0;
    std::uint32_t current_level = 1;
    // Lives and bombs start at 3, the same as LIFE_NUMBER and SEISMIC_CHARGE below. Both are
    // signed, unlike the score and level counters.
    std::int32_t life_counter = 3;
    std::int32_t charge_counter = 3;
    std::uint32_t enemy_proliferation = 0;

    bool bProduceEnemies = false;

    // Main timeline instances.
    MovieClipRef btn_right;
    MovieClipRef exagon_1;
    LabelRef txt_score;
    MovieClipRef btn_charge;
    MovieClipRef btn_left;
    MovieClipRef btn_fire;
    LabelRef txt_life;
    LabelRef txt_high_score;
    LabelRef txt_level;

    // The names the constructor binds them by; the library check asks for the same ones.
    template <class Ref>
    struct Named {
        const char* name;
        Ref Quarnyx::*member;
    };
    // The sizes 5 and 4 match the MovieClip and Label instance fields above. Adding an instance
    // means growing the count here as well as the table.
    static const std::array<Named<MovieClipRef>, 5> kNamedClips;
    static const std::array<Named<LabelRef>, 4> kNamedLabels;

    // The classes the game keeps more than one of at once, with the most of each, worked out
    // from the figures that drive the game; the library check weighs each symbol by them.
    static std::vector<std::pair<std::string, int>> mostAtOnce();

    MovieClipRef spaceShip;
    MovieClipRef mcBackground;

    // Sounds.
    flash::Ref<SoundExplosion> sndSoundExplosion;
    flash::Ref<TIE_Fly2> sndTIE_Fly2;
    flash::Ref<TIE_Fly3> sndTIE_Fly3;
    flash::Ref<ATST_ChinGuns> sndATST_ChinGuns;
    flash::Ref<SeismicCharge> sndCharge;
    flash::Ref<SW_Blaster> sndSW_Blaster;
    // Unlike the other sounds, this one is held as a bare Value rather than a typed Ref.
    flash::Value sndBadRomance;
    flash::Ref<MusicIsMyLife> sndMusicIsMyLife;

    // Timers.
    TimerRef fl_PressTimer;
    TimerRef fr_PressTimer;
    TimerRef resetTimer;
    TimerRef clearTimer;
    TimerRef nextLevelTimer;
    TimerRef brennikTimer;
    TimerRef reloadTimer;

    flash::Ref<flash::filters::GlowFilter> glow;
    flash::Ref<flash::filters::DropShadowFilter> dropShadow;

    void frame1();

    // Handlers.
    void onBrennikTimer(flash::events::TimerEvent& event);
    void onTheGameButtonListener(flash::events::TouchEvent& event);
    void onTheGameButtonListener_2(flash::events::MouseEvent& event);
    void onClearTimer(flash::events::TimerEvent& event);
    void onResetTimer(flash::events::TimerEvent& event);
    void onPlayButtonListener(flash::events::TouchEvent& event);
    void onPlayButtonListener_2(flash::events::MouseEvent& event);
    void onNextLevelTimer(flash::events::TimerEvent& event);
    void fl_KeyboardDownHandler(flash::events::KeyboardEvent& event);
    void fl_KeyboardUpHandler(flash::events::KeyboardEvent& event);
    void fl_TapHandler_fire(flash::events::TouchEvent& event);
    // These three handlers take a pointer where the others take a reference, so their event
    // argument may be null.
    void onButtonChargeHandler(flash::events::TouchEvent* event);
    void fl_PressTimerHandler(flash::events::TimerEvent* event);
    void fl_PressBeginHandler(flash::events::TouchEvent& event);
    void fl_PressEndHandler(flash::events::TouchEvent& event);
    void fr_PressTimerHandler(flash::events::TimerEvent* event);
    void fr_PressBeginHandler(flash::events::TouchEvent& event);
    void fr_PressEndHandler(flash::events::TouchEvent& event);

private:
    friend struct GameTestAccess;

    void doLayout(flash::events::Event& event);
    void handleActivate(flash::events::Event& event);
    void handleDeactivate(flash::events::Event& event);
    void handleKeys(flash::events::KeyboardEvent& event);
    void onExit(flash::events::Event& event);
    void preInitGame();
    void initGame();
    void resetSpaceShip();
    void disableCommands();
    void enableCommands();
    void clearDisplay();
    void clearDisplayNoPause();
    void shipHit();
    void reset();
    void doGameOver();
    void doGameWon();
    void createEnemy();
    void destroyEnemy(flash::Ref<Enemy> enemy);
    void updateEnemy();
    bool checkCollision(const flash::Ref<Enemy>& enemy);
    void createShot();
    void destroyShot(flash::Ref<Shot> shot);
    void updateShot();
    void createShot2(std::int32_t x, std::int32_t y, std::int32_t velocity);
    void destroyShot2(flash::Ref<Shot2> shot);
    void updateShot2();
    bool checkCollision2(const flash::Ref<Shot2>& shot);
    void doEnemyFiring(std::uint32_t tries);
    void reloadTimerHandler(flash::events::TimerEvent& event);
    void updateLevel();
    void nextLevel();
    void enterFrameListener(flash::events::Event& event);
    void showCapabilities();
    std::uint32_t inchesToPixels(double inches);
    std::uint32_t mmToPixels(double millimetres);
    void center(flash::display::DisplayObject* target, flash::display::DisplayObject* container);

    void showLevelBackground();
    void setLevelPace();
    // Shared by the two end states: the picture raised with the play-again button beside it.
    void showEndScreen(const MovieClipRef& picture);
    // Both helpers work on one of the three lists below, together with its matching spare Ref. Any
    // box list passed to destroyFrom must be the same length as `list`, by the rule stated on the
    // box fields. A null pointer passes no boxes.
    template <class T>
    void removeAllFrom(std::vector<flash::Ref<T>>& list, flash::Ref<T>& tmp);
    template <class T>
    void destroyFrom(std::vector<flash::Ref<T>>& list, flash::Ref<T>& tmp, const flash::Ref<T>& item,
                     std::vector<std::optional<flash::geom::Rectangle>>* boxes);
    flash::display::Stage& theStage() const;
    // Returns a raw pointer, not a Ref, so the caller must not hold it beyond the label's life.
    fl::controls::Label* chargeLabel() const;

    // Constants.
    const std::int32_t OUT_SCREEN = -4000;
    const std::uint32_t DELTA_Y_SHIP = 5;
    // The non-static const members make Quarnyx impossible to copy-assign. The static constexpr
    // ones can also be used in constant expressions.
    static constexpr std::uint32_t SHOT_VELOCITY = 20;
    static constexpr std::uint32_t SHOT2_VELOCITY = 9;
    const std::uint32_t ENENY_VELOCITY = 5;
    const double SOUNDTRACK_VOLUME = 0.6;
    static constexpr std::uint32_t SEISMIC_CHARGE = 3;
    const std::uint32_t LIFE_NUMBER = 3;
    static constexpr std::uint32_t LEVEL_NUMBER = 4;
    const std::uint32_t RELOAD_SPEED_BASE = 2200;
    const std::uint32_t ENEMY_PROLIFERATION_BASE = 48;
    // Enemies of each level (none before the first).
    static constexpr std::array<double, 5> kEnemyNumberLevel{0, 45, 60, 75, 90};
    std::vector<double> enemyNumberLevelArr;
    // Small stars of the field; the other sizes follow from it.
    static constexpr int kStarAmount = 40;

    // These counters are double rather than integer, unlike the counters above.
    double _counter = 0;
    double shot_counter = 0;
    double shot2_counter = 0;
    double enemy_counter = 0;
    // Starts as quiet NaN, so every comparison with it is false until a real reload speed is
    // stored.
    double _reloadSpeed = std::numeric_limits<double>::quiet_NaN();

    bool bLoaded = false;
    bool bGameWon = false;
    bool bGameOver = false;
    bool bWeCanGo = false;

    // All screen measures and limits are zero until something fills them in; anything that uses
    // them first works with zero.
    std::uint32_t _screenDPI = 0;
    std::uint32_t _screenResolutionX = 0;
    std::uint32_t _screenResolutionY = 0;
    std::uint32_t _enemy_limit_y = 0;
    std::uint32_t _shot_limit_y = 0;
    std::uint32_t _shot2_limit_y = 0;
    std::uint32_t _delta_game_over = 0;
    std::uint32_t _delta_play_button = 0;

    flash::Ref<starfield::ParallaxField> parallaxField;
    MovieClipRef gameOver;
    MovieClipRef youWon;
    MovieClipRef btnPlay;
    MovieClipRef btnPlay_2;
    MovieClipRef mcNextLevel;
    MovieClipRef mcBrennik;
    MovieClipRef mcTheGame;
    flash::Ref<flash::display::BitmapData> _bmpData;
    flash::Ref<flash::display::Bitmap> _bmp;

    // Each list is paired with the spare Ref that follows it. That Ref is what removeAllFrom and
    // destroyFrom take together with the list.
    std::vector<flash::Ref<Enemy>> _enemyArr;
    flash::Ref<Enemy> _tmpEnemy;
    std::vector<flash::Ref<Shot>> _shotArr;
    flash::Ref<Shot> _tmpShot;
    std::vector<flash::Ref<Shot2>> _shot2Arr;
    flash::Ref<Shot2> _tmpShot2;

    flash::Ref<flash::media::SoundChannel> _channel;
    flash::Ref<flash::media::SoundTransform> _transform;

    flash::Ref<flash::text::TextFormat> _textFormat;
    flash::geom::Point offset0;
    flash::geom::Point offset1;
    flash::Ref<flash::net::SharedObject> _shared_object;

    // Stage boxes of the shots, kept in step with their lists while a collision
    // pass runs (empty otherwise).
    std::vector<std::optional<flash::geom::Rectangle>> shotBoxes_;
    std::vector<std::optional<flash::geom::Rectangle>> shot2Boxes_;
    // The ship's stage box, kept alongside the shot boxes above. It is nullopt when no box is
    // held.
    std::optional<flash::geom::Rectangle> shipBox_;
    bool inEnemyPass_ = false;
    bool inShot2Pass_ = false;
};

}  // namespace game
