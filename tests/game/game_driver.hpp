// Drives the game on a Player's virtual clock over the in-code test library and
// records what it writes: trace lines, sound log lines and the exit request.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/quarnyx.hpp"
#include "runtime/player.hpp"

namespace game {

// Reaches the document class's and the game objects' inner state for checks.
struct GameTestAccess {
    static Quarnyx& q(const flash::Ref<Quarnyx>& d) { return *d; }
    static std::vector<flash::Ref<Enemy>>& enemies(Quarnyx& g) { return g._enemyArr; }
    static std::vector<flash::Ref<Shot>>& shots(Quarnyx& g) { return g._shotArr; }
    static std::vector<flash::Ref<Shot2>>& shots2(Quarnyx& g) { return g._shot2Arr; }
    static double& counter(Quarnyx& g) { return g._counter; }
    static double& enemyCounter(Quarnyx& g) { return g.enemy_counter; }
    static double& shotCounter(Quarnyx& g) { return g.shot_counter; }
    static double& shot2Counter(Quarnyx& g) { return g.shot2_counter; }
    static double reloadSpeed(const Quarnyx& g) { return g._reloadSpeed; }
    static bool& loaded(Quarnyx& g) { return g.bLoaded; }
    static bool& gameOver(Quarnyx& g) { return g.bGameOver; }
    static bool& gameWon(Quarnyx& g) { return g.bGameWon; }
    static bool weCanGo(const Quarnyx& g) { return g.bWeCanGo; }
    static std::uint32_t enemyLimit(const Quarnyx& g) { return g._enemy_limit_y; }
    static std::uint32_t shot2Limit(const Quarnyx& g) { return g._shot2_limit_y; }
    static const flash::Ref<flash::display::MovieClip>& screen(const Quarnyx& g, const std::string& which) {
        if (which == "gameOver") return g.gameOver;
        if (which == "youWon") return g.youWon;
        if (which == "btnPlay") return g.btnPlay;
        if (which == "btnPlay_2") return g.btnPlay_2;
        if (which == "mcNextLevel") return g.mcNextLevel;
        if (which == "mcBrennik") return g.mcBrennik;
        return g.mcTheGame;
    }
    static const flash::Ref<starfield::ParallaxField>& field(const Quarnyx& g) { return g.parallaxField; }
    static const flash::Ref<flash::media::SoundChannel>& channel(const Quarnyx& g) { return g._channel; }
    static const flash::Ref<flash::net::SharedObject>& store(const Quarnyx& g) { return g._shared_object; }
    static const flash::Ref<flash::display::Bitmap>& bmp(const Quarnyx& g) { return g._bmp; }

    static void createEnemy(Quarnyx& g) { g.createEnemy(); }
    static void createShot(Quarnyx& g) { g.createShot(); }
    static void createShot2(Quarnyx& g, int x, int y) { g.createShot2(x, y, 9); }
    static void doEnemyFiring(Quarnyx& g, std::uint32_t tries) { g.doEnemyFiring(tries); }
    static bool checkCollision(Quarnyx& g, const flash::Ref<Enemy>& e) { return g.checkCollision(e); }
    static void updateEnemy(Quarnyx& g) { g.updateEnemy(); }
    static void updateShot(Quarnyx& g) { g.updateShot(); }
    static void updateShot2(Quarnyx& g) { g.updateShot2(); }
    static void destroyEnemy(Quarnyx& g, const flash::Ref<Enemy>& e) { g.destroyEnemy(e); }
    static void reset(Quarnyx& g) { g.reset(); }
    static void enableCommands(Quarnyx& g) { g.enableCommands(); }
    static void disableCommands(Quarnyx& g) { g.disableCommands(); }
    static void showCapabilities(Quarnyx& g) { g.showCapabilities(); }
    static std::uint32_t inchesToPixels(Quarnyx& g, double v) { return g.inchesToPixels(v); }
    static std::uint32_t mmToPixels(Quarnyx& g, double v) { return g.mmToPixels(v); }
    static void center(Quarnyx& g, flash::display::DisplayObject* t, flash::display::DisplayObject* c) {
        g.center(t, c);
    }

    static std::int32_t velocity(const Enemy& e) { return e._velocity; }
    static std::int32_t direction(const Enemy& e) { return e._directionFactor; }
    static const std::string& id(const Enemy& e) { return e._id; }
    static void setVelocity(Enemy& e, std::int32_t v) { e._velocity = v; }
    static const std::string& id(const Shot& s) { return s._id; }
};

}  // namespace game

namespace gametest {

struct RunOptions {
    std::uint64_t seed = 1;
    std::optional<std::filesystem::path> storeDir;
    bool keepTrace = true;
    bool keepSounds = true;
    double screenDPI = 96;
    // The library the game runs over; the in-code test library when null.
    std::shared_ptr<const runtime::Library> library;
};

// One run of the game from its document class on.
class GameRun {
public:
    explicit GameRun(RunOptions options = {});
    ~GameRun();

    runtime::Player& player() { return *player_; }
    game::Quarnyx& game() { return *doc_; }
    const flash::Ref<game::Quarnyx>& doc() const { return doc_; }

    // Runs everything due up to `ms` of game time.
    void advanceTo(double ms) { player_->advanceTo(ms); }
    void advanceBy(double ms) { player_->advanceTo(player_->now() + ms); }
    // Runs until `n` more frames have passed.
    void frames(int n);
    // Waits out the splash, presses the title's play button and lets go.
    void startGame();
    // A tap (press and release) at a stage point, `ms` from now.
    void tap(double x, double y, double ms = 1);
    void key(std::uint32_t code, double ms = 1);

    // A listener's error in the trace fails the test unless expected here by a part of its
    // line, such as "Error #2025".
    void expectError(const std::string& part) { expectedErrors_.push_back(part); }

    std::vector<std::string> traces;
    std::vector<std::string> sounds;
    std::optional<int> exitCode;

    // Traces from index `from` on.
    std::vector<std::string> tracesSince(std::size_t from) const;
    std::size_t countSounds(const std::string& what, std::size_t from = 0) const;

private:
    std::shared_ptr<const runtime::Library> library_;
    std::unique_ptr<runtime::Player> player_;
    flash::Ref<game::Quarnyx> doc_;
    std::vector<std::string> expectedErrors_;
    std::vector<std::string> errors_;  // every error line, kept even when the trace is not
};

}  // namespace gametest
