/*
 * Builds a Player around the game's document class, records what it emits, and steps its virtual
 * clock for tests. The constructor attaches the trace, sound and exit sinks before it registers
 * the classes and starts the document, so output from startup is captured. The input helpers post
 * a press and a release at one time and then advance the clock to that time. The destructor
 * releases the document and the player, then fails the test for each collected error line that no
 * expected part matches.
 */
#include "game_driver.hpp"

#include <gtest/gtest.h>

#include "game/register.hpp"
#include "test_library.hpp"
#include "trace_errors.hpp"

namespace gametest {

GameRun::GameRun(RunOptions options)
    : library_(options.library ? options.library : std::make_shared<TestLibrary>()) {
    runtime::PlayerConfig config;
    config.seed = options.seed;
    config.storeDir = options.storeDir;
    config.screenDPI = options.screenDPI;
    player_ = std::make_unique<runtime::Player>(config);
    runtime::Player::Scope scope(*player_);
    player_->setLibrary(library_);
    // Error lines are collected whether or not the trace is kept, so the destructor can still fail
    // a test run with keepTrace false.
    player_->setTraceSink([this, keep = options.keepTrace](const std::string& line) {
        if (tracecheck::isErrorLine(line)) errors_.push_back(line);
        if (keep) traces.push_back(line);
    });
    if (options.keepSounds)
        player_->setSoundLogSink([this](const std::string& line) { sounds.push_back(line); });
    player_->setExitHook([this](int code) { exitCode = code; });
    game::registerClasses(player_->classes());
    doc_ = flash::ref_cast<game::Quarnyx>(player_->startDocument("Quarnyx"));
}

GameRun::~GameRun() {
    // Both are released before the check, so lines the sink receives while they are torn down are
    // counted too.
    doc_.reset();
    player_.reset();
    for (const auto& line : tracecheck::unexpectedErrors(errors_, expectedErrors_))
        ADD_FAILURE() << "a listener failed: " << line;
}

void GameRun::frames(int n) {
    // The target is fixed before the loop. Each step jumps the clock to the next due time until
    // framesRun reaches the target, so an n of zero or less runs nothing.
    const int target = player_->framesRun() + n;
    while (player_->framesRun() < target) player_->advanceTo(player_->nextDueTime());
}

void GameRun::startGame() {
    advanceTo(6000);
    tap(600, 400, 50);
}

void GameRun::tap(double x, double y, double ms) {
    const double t = player_->now() + ms;
    player_->post(runtime::InputEvent::down(t, x, y));
    player_->post(runtime::InputEvent::up(t, x, y));
    player_->advanceTo(t);
}

void GameRun::key(std::uint32_t code, double ms) {
    const double t = player_->now() + ms;
    player_->post(runtime::InputEvent::keyDown(t, code));
    player_->post(runtime::InputEvent::keyUp(t, code));
    player_->advanceTo(t);
}

std::vector<std::string> GameRun::tracesSince(std::size_t from) const {
    // A `from` past the end is clamped to the size, which gives an empty vector instead of an
    // iterator out of range.
    return {traces.begin() + static_cast<std::ptrdiff_t>(std::min(from, traces.size())), traces.end()};
}

std::size_t GameRun::countSounds(const std::string& what, std::size_t from) const {
    std::size_t n = 0;
    for (std::size_t i = from; i < sounds.size(); ++i)
        if (sounds[i].find(what) != std::string::npos) ++n;
    return n;
}

}  // namespace gametest
