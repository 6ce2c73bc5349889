// The Player: owns the stage and the services, runs the clock and the event queue.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "flash/desktop/native_application.hpp"
#include "flash/display/stage.hpp"
#include "flash/object.hpp"
#include "flash/utils/timer.hpp"
#include "runtime/audio_output.hpp"
#include "runtime/class_registry.hpp"
#include "runtime/input.hpp"
#include "runtime/library.hpp"
#include "runtime/text_measurer.hpp"

namespace flash::net {
class SharedObject;
}

namespace runtime {

// Display objects one player keeps alive at once. The game at its busiest (level 4, firing every
// frame) has under 300, and the library check, counting every class at its most at once, puts
// the built library at some 1,200; twenty thousand take about 10 MB and draw in about a frame.
// A library from which the game would make more is refused at load; at run time, making one
// more past it fails with the platform's out-of-memory error, reported once, and play goes on.
inline constexpr std::size_t kMaxDisplayObjects = 20'000;

struct PlayerConfig {
    // Folder of the local store; none keeps the store in memory.
    std::optional<std::filesystem::path> storeDir;
    std::uint64_t seed = 0;
    double screenResolutionX = 800;
    double screenResolutionY = 480;
    double screenDPI = 96;
    double frameRate = 24;
    int stageWidth = 800;
    int stageHeight = 480;
    std::size_t maxDisplayObjects = kMaxDisplayObjects;
};

class Player {
public:
    explicit Player(PlayerConfig config = {});
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    // The active Player: the newest one alive (or the one a Scope selects).
    static Player* current();
    class Scope {
    public:
        explicit Scope(Player& p) : prev_(current_) { current_ = &p; }
        ~Scope() { current_ = prev_; }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        Player* prev_;
    };

    const PlayerConfig& config() const { return config_; }
    flash::display::Stage& stage() { return *stage_; }
    const flash::Ref<flash::display::Stage>& stageRef() const { return stage_; }
    ClassRegistry& classes() { return classes_; }
    const flash::Ref<flash::desktop::NativeApplication>& nativeApplication() const { return app_; }

    // The library that symbols and sounds come from (null until one is loaded).
    void setLibrary(std::shared_ptr<const Library> lib) { library_ = std::move(lib); }
    const Library* library() const { return library_.get(); }

    // Sinks and hooks.
    void setTraceSink(std::function<void(const std::string&)> f) { trace_ = std::move(f); }
    void trace(const std::string& line) const {
        if (trace_) trace_(line);
    }
    void setSoundLogSink(std::function<void(const std::string&)> f) { soundLog_ = std::move(f); }
    void soundLog(const std::string& line) const {
        if (soundLog_) soundLog_(line);
    }
    void setAudioOutput(std::shared_ptr<AudioOutput> out);
    AudioOutput& audio() { return *audio_; }
    void setExitHook(std::function<void(int)> f) { exitHook_ = std::move(f); }
    void requestExit(int code);
    std::optional<int> exitRequested() const { return exitCode_; }
    // Called after every frame (draw) and for redraw requests between frames.
    void setDrawHook(std::function<void()> f) { draw_ = std::move(f); }
    void setRedrawHook(std::function<void()> f) { redraw_ = std::move(f); }
    void requestRedraw();
    void setTextMeasurer(std::shared_ptr<const TextMeasurer> m) { measurer_ = std::move(m); }
    const TextMeasurer& textMeasurer() const { return *measurer_; }

    double random();
    void seed(std::uint64_t s) { rng_.seed(s); }

    std::string multitouchInputMode = "gesture";

    // Constructs the document class, adds it to the stage and returns it.
    flash::Ref<flash::display::DisplayObject> startDocument(const std::string& className);
    const flash::Ref<flash::display::DisplayObject>& document() const { return document_; }

    // The clock (ms of game time).
    double now() const { return now_; }
    // Runs everything due up to and including `ms`, in time order.
    void advanceTo(double ms);
    double nextDueTime() const;
    // When the next frame is due, at the stage's frame rate as it is now.
    double nextFrameTime() const { return frameTime(frameCount_ + 1); }
    std::int64_t framesRun() const { return frameCount_; }
    // One frame at once, whatever the clock (for tests and benchmarks).
    void runFrame();

    // Input at its time (not before now(); earlier times count as now); runs when the clock gets
    // there, after the input posted before it at the same time.
    void post(InputEvent in);

    // The topmost interactive object at a stage point (the stage when none).
    flash::Ref<flash::display::InteractiveObject> hitTarget(double x, double y) const;

    // Runtime internals.
    void timerStarted(flash::utils::Timer* t);
    void timerStopped(flash::utils::Timer* t);
    std::uint64_t nextTimerSerial() { return ++timerSerial_; }
    void frameListenerAdded(flash::events::EventDispatcher* d);
    // The stage's frame rate changed: frames from now on follow the new rate.
    void frameRateChanged();
    void objectCreated(flash::Object* o);
    // The first display object made by startDocument is the document clip. Past the cap on live
    // display objects it throws Error #1000 instead, and the object is not made.
    void displayObjectCreated(flash::display::DisplayObject* d);
    static constexpr int kOutOfMemory = 1000;
    void displayObjectDestroyed() { --liveDisplayObjects_; }
    std::size_t liveDisplayObjects() const { return liveDisplayObjects_; }
    void objectDestroyed(flash::Object* o);
    std::map<std::string, flash::Ref<flash::net::SharedObject>>& sharedObjects() { return sharedObjects_; }
    std::map<std::string, std::vector<std::uint8_t>>& memoryStore() { return memoryStore_; }
    std::size_t liveObjects() const { return liveCount_; }

private:
    void handleInput(const InputEvent& in);
    void runDueTimer(flash::utils::Timer* t);
    void afterItem();
    double frameTime(std::int64_t k) const;
    flash::utils::Timer* earliestTimer() const;

    PlayerConfig config_;
    Player* prevCurrent_;
    flash::Ref<flash::display::Stage> stage_;
    flash::Ref<flash::desktop::NativeApplication> app_;
    flash::Ref<flash::display::DisplayObject> document_;
    ClassRegistry classes_;
    std::shared_ptr<const Library> library_;
    std::function<void(const std::string&)> trace_, soundLog_;
    std::shared_ptr<AudioOutput> audio_;
    std::function<void(int)> exitHook_;
    std::optional<int> exitCode_;
    std::function<void()> draw_, redraw_;
    bool redrawWanted_ = false;
    int itemDepth_ = 0;
    std::shared_ptr<const TextMeasurer> measurer_;
    std::mt19937_64 rng_;

    double now_ = 0;
    std::int64_t frameCount_ = 0;
    double frameOrigin_ = 0;
    std::int64_t frameOriginIndex_ = 0;
    std::deque<InputEvent> inputs_;
    std::vector<flash::Ref<flash::utils::Timer>> runningTimers_;
    std::uint64_t timerSerial_ = 0;
    std::vector<flash::WeakRef<flash::events::EventDispatcher>> frameListeners_;

    struct TouchState {
        flash::Ref<flash::display::InteractiveObject> target;
    };
    std::map<int, TouchState> touches_;

    std::map<std::string, flash::Ref<flash::net::SharedObject>> sharedObjects_;
    std::map<std::string, std::vector<std::uint8_t>> memoryStore_;

    bool documentPending_ = false;
    flash::display::DisplayObject* documentUnderConstruction_ = nullptr;
    flash::Object* liveHead_ = nullptr;
    std::size_t liveCount_ = 0;
    std::size_t liveDisplayObjects_ = 0;
    bool displayCapReported_ = false;

    static inline Player* current_ = nullptr;
    friend class Scope;
};

}  // namespace runtime
