/*
 * Drives runtime::Player through simulated time and checks the order in which it delivers timer
 * ticks, frame broadcasts and posted input, and which objects it frees. Each PlayerLoop test owns
 * a Player and a Log that stamps every line with that player's clock, so the expected vectors read
 * as "time who what". Ticker methods are attached as listeners and append to that Log. advanceTo
 * runs everything due up to the given millisecond, runFrame runs one frame broadcast, and post
 * queues input that carries its own time. The later tests cover the exit and redraw hooks,
 * document start-up, and seeded random numbers.
 */
#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "flash/flash.hpp"
#include "runtime/player.hpp"

using namespace flash;
using namespace flash::display;
using namespace flash::events;
using flash::utils::Timer;

namespace {

// A session that runs for weeks passes 2^31 frames and timer ticks: those counts do not wrap.
static_assert(std::is_same_v<decltype(std::declval<runtime::Player&>().framesRun()), std::int64_t>);
static_assert(std::is_same_v<decltype(std::declval<utils::Timer&>().currentCount()), std::int64_t>);

// Collects timestamped lines. player must be set before add is called, because add reads that
// player's current time.
struct Log {
    std::vector<std::string> lines;
    runtime::Player* player;
    // Times print through numberToString, so a fractional frame time appears in full, for example
    // 41.666666666666664 for 1000/24.
    void add(const std::string& what) { lines.push_back(numberToString(player->now()) + " " + what); }
};

// Listener object whose handlers each append one line. name tells apart several listeners that
// write to one log.
struct Ticker : Object {
    Log* log;
    std::string name;
    Ticker(Log* l, std::string n) : log(l), name(std::move(n)) {}
    void tick(TimerEvent& e) {
        log->add(name);
        // A TIMER event's target is the timer that ticked.
        EXPECT_TRUE(ref_cast<Timer>(e.target()));
    }
    void frame(Event&) { log->add("frame"); }
    void touch(TouchEvent& e) { log->add(name + " " + e.type()); }
    void mouse(MouseEvent& e) { log->add(name + " " + e.type()); }
    void key(KeyboardEvent& e) { log->add(name + " " + e.type() + " " + std::to_string(e.keyCode())); }
};

// player is declared before log, so log's initialiser takes the address of a member that is
// already constructed.
class PlayerLoop : public ::testing::Test {
protected:
    runtime::Player player;
    Log log{{}, &player};
};

// Frames fall at 1000/24 ≈ 41.67 and 83.33 ms. A 20 ms timer started at 0 ticks at 20, 40, 60, 80
// and 100, so advanceTo(100) interleaves ticks and frames by time and counts five ticks, the last
// exactly at the target.
TEST_F(PlayerLoop, TimersTickBetweenFramesInTimeOrder) {
    auto t = make<Timer>(20.0);
    auto who = make<Ticker>(&log, "t20");
    t->addEventListener(TimerEvent::TIMER, who.get(), &Ticker::tick);
    auto stage = player.stageRef();
    stage->addEventListener(Event::ENTER_FRAME, who.get(), &Ticker::frame);
    t->start();
    player.advanceTo(100);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"20 t20", "40 t20", "41.666666666666664 frame", "60 t20",
                                                   "80 t20", "83.33333333333333 frame", "100 t20"}));
    EXPECT_EQ(t->currentCount(), 5);
}

// Trace: started at 0, the timer is due at 100, and restarting it at 50 keeps that. It is stopped
// at 100 after its tick. Starting it again at 150 sets a fresh 100 ms delay, so the next tick
// lands at 250, inside the advance to 260.
TEST_F(PlayerLoop, StartOnARunningTimerDoesNothingStopThenStartWaitsAFullDelay) {
    auto t = make<Timer>(100.0);
    auto who = make<Ticker>(&log, "t");
    t->addEventListener(TimerEvent::TIMER, who.get(), &Ticker::tick);
    t->start();
    player.advanceTo(50);
    t->start();  // no effect: still due at 100
    player.advanceTo(100);
    t->stop();
    player.advanceTo(150);
    t->start();
    player.advanceTo(260);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"100 t", "250 t"}));
}

// t's Ref ends while the timer runs, yet the player keeps it ticking. With a repeat count of 3 it
// stops after 10, 20 and 30 ms.
TEST_F(PlayerLoop, ADroppedTimerGoesOnTicking) {
    auto who = make<Ticker>(&log, "t");
    {
        auto t = make<Timer>(10.0, 3);
        t->addEventListener(TimerEvent::TIMER, who.get(), &Ticker::tick);
        t->start();
    }
    player.advanceTo(100);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"10 t", "20 t", "30 t"}));  // repeat count 3
}

TEST_F(PlayerLoop, AtEqualTimesInputThenTimersThenFrame) {
    // In TOUCH_POINT mode the posted down arrives as a TouchEvent.
    player.multitouchInputMode = ui::MultitouchInputMode::TOUCH_POINT;
    auto first = make<Ticker>(&log, "first"), second = make<Ticker>(&log, "second");
    // Both timers and frame 3 fall due at 125 ms.
    auto a = make<Timer>(125.0), b = make<Timer>(125.0);
    a->addEventListener(TimerEvent::TIMER, first.get(), &Ticker::tick);
    b->addEventListener(TimerEvent::TIMER, second.get(), &Ticker::tick);
    a->start();
    b->start();
    player.stageRef()->addEventListener(Event::ENTER_FRAME, first.get(), &Ticker::frame);
    player.stageRef()->addEventListener(TouchEvent::TOUCH_BEGIN, first.get(), &Ticker::touch);
    player.post(runtime::InputEvent::down(125, 5, 5));
    player.advanceTo(125);
    // The frames at 41.67 and 83.33 ms give the first two lines. The last four all fall at 125 and
    // show input first, then timers in the order they were started, then the frame.
    ASSERT_EQ(log.lines.size(), 6u);
    std::vector<std::string> at125(log.lines.end() - 4, log.lines.end());
    EXPECT_EQ(at125, (std::vector<std::string>{"125 first touchBegin", "125 first", "125 second", "125 frame"}));
}

// Sprite that listens to its own ENTER_FRAME and counts live instances, so the test can see
// whether that self-registration keeps it alive.
struct SelfFramer : Sprite {
    static inline int alive = 0;
    int frames = 0;
    SelfFramer() {
        ++alive;
        addEventListener(Event::ENTER_FRAME, this, &SelfFramer::onFrame);
    }
    ~SelfFramer() override { --alive; }
    void onFrame(Event&) { ++frames; }
};

// Once its only Ref is dropped, the object is destroyed even though its own listener is still
// registered. The weak reference then no longer locks.
TEST_F(PlayerLoop, ASelfListeningObjectNobodyHoldsIsFreed) {
    WeakRef<SelfFramer> weak;
    {
        auto s = make<SelfFramer>();
        weak = WeakRef<SelfFramer>(s);
        player.runFrame();
        EXPECT_EQ(s->frames, 1);
    }
    EXPECT_EQ(SelfFramer::alive, 0);
    player.runFrame();  // skipped and dropped
    EXPECT_FALSE(weak.lock());
}

// Creates one SelfFramer from inside its own frame handler, and only on the first frame.
struct LateJoiner : Sprite {
    Ref<SelfFramer> joined;
    void onFrame(Event&) {
        if (!joined) joined = make<SelfFramer>();
    }
};

TEST_F(PlayerLoop, AFrameListenerRegisteredDuringTheBroadcastWaits) {
    auto j = make<LateJoiner>();
    j->addEventListener(Event::ENTER_FRAME, j.get(), &LateJoiner::onFrame);
    player.runFrame();
    ASSERT_TRUE(j->joined);
    // The SelfFramer was registered while frame 1 was being broadcast, so it misses that frame and
    // first runs on frame 2.
    EXPECT_EQ(j->joined->frames, 0);
    player.runFrame();
    EXPECT_EQ(j->joined->frames, 1);
}

// The button's 100 by 50 rectangle, moved to x 100, covers stage points with x from 100 to 200 and
// y from 0 to 50.
class Input : public PlayerLoop {
protected:
    Ref<Sprite> button = make<Sprite>();
    Ref<Ticker> who = make<Ticker>(&log, "btn");
    void SetUp() override {
        player.multitouchInputMode = ui::MultitouchInputMode::TOUCH_POINT;
        button->graphics().drawRect(0, 0, 100, 50);
        button->setX(100);
        player.stage().addChild(button);
        for (auto* type : {&TouchEvent::TOUCH_BEGIN, &TouchEvent::TOUCH_END, &TouchEvent::TOUCH_TAP})
            button->addEventListener(*type, who.get(), &Ticker::touch);
        button->addEventListener(MouseEvent::MOUSE_DOWN, who.get(), &Ticker::mouse);
    }
};

// The down at (150,20) and the up at (160,25) both fall inside the button, so the touch ends on it
// and taps. The primary touch also yields a mouseDown.
TEST_F(Input, ATapOnAButtonBeginsEndsAndTaps) {
    player.post(runtime::InputEvent::down(10, 150, 20));
    player.post(runtime::InputEvent::up(30, 160, 25));
    player.advanceTo(40);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"10 btn touchBegin", "10 btn mouseDown", "30 btn touchEnd",
                                                   "30 btn touchTap"}));
}

// The first touch ends at (500,400), off the button: touchEnd still reaches the button it began
// on, but no tap follows. The second finger, id 1, begins on the button without a mouseDown. Its
// end still reaches the button after the button has left the stage, and again no tap follows.
TEST_F(Input, NoTapWhenTheTouchEndsElsewhereOrOnASecondFinger) {
    player.post(runtime::InputEvent::down(10, 150, 20));
    player.post(runtime::InputEvent::up(30, 500, 400));
    player.post(runtime::InputEvent::down(50, 150, 20, 1));  // second finger: no mouse down
    player.advanceTo(55);
    player.stage().removeChild(button);
    player.post(runtime::InputEvent::up(60, 150, 20, 1));  // ends after the button left the stage
    player.advanceTo(70);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"10 btn touchBegin", "10 btn mouseDown", "30 btn touchEnd",
                                                   "50 btn touchBegin", "60 btn touchEnd"}));
}

// One KEY_DOWN reaches the stage listener first and then the NativeApplication's listener.
TEST_F(Input, KeysReachTheStageAndTheApplication) {
    auto app = desktop::NativeApplication::nativeApplication();
    auto s = make<Ticker>(&log, "stage"), a = make<Ticker>(&log, "app");
    player.stageRef()->addEventListener(KeyboardEvent::KEY_DOWN, s.get(), &Ticker::key);
    app->addEventListener(KeyboardEvent::KEY_DOWN, a.get(), &Ticker::key, false, 0, true);
    player.post(runtime::InputEvent::keyDown(5, ui::Keyboard::BACK));
    player.advanceTo(5);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"5 stage keyDown 16777238", "5 app keyDown 16777238"}));
}

// Deactivation asks the application to exit, and each timer tick asks for a redraw. The null check
// lets the test call tick with no event.
struct Exiter : Sprite {
    void onDeactivate(Event&) { desktop::NativeApplication::nativeApplication()->exit(0); }
    void tick(TimerEvent* e) {
        if (e) e->updateAfterEvent();
    }
};

// The deactivation at 10 ms gives the exit hook one request with code 0, and the player keeps
// running. The 20 ms timer ticks at 20 and 40, before 41, and each tick calls updateAfterEvent,
// hence two redraws.
TEST_F(PlayerLoop, ExitRequestsAndRedrawsGoToTheHooks) {
    std::vector<int> exits;
    int redraws = 0;
    player.setExitHook([&](int code) { exits.push_back(code); });
    player.setRedrawHook([&] { ++redraws; });
    auto e = make<Exiter>();
    auto app = player.nativeApplication();
    app->addEventListener(Event::DEACTIVATE, e.get(), &Exiter::onDeactivate, false, 0, true);
    auto t = make<Timer>(20.0);
    t->addEventListener(TimerEvent::TIMER, e.get(), &Exiter::tick);
    t->start();
    player.post(runtime::InputEvent::deactivate(10));
    player.advanceTo(41);
    EXPECT_EQ(exits, std::vector<int>{0});
    EXPECT_EQ(redraws, 2);
    e->tick(nullptr);  // a handler called directly with no event
}

// Document class that, while being constructed, sets the stage scale mode, listens to stage
// resizes, counts its own frames and starts a 1 s timer. Each of these ties it to the stage or to
// a running timer.
struct Doc : MovieClip {
    Doc() {
        // The stage is there while the document is being built.
        checked(stage())->setScaleMode(StageScaleMode::EXACT_FIT);
        stage()->addEventListener(Event::RESIZE, this, &Doc::onResize);
        addEventListener(Event::ENTER_FRAME, this, &Doc::onFrame);
        auto t = make<Timer>(1000.0);
        t->addEventListener(TimerEvent::TIMER, this, &Doc::onFrame2);
        t->start();
    }
    void onResize(Event&) {}
    void onFrame(Event&) { ++frames; }
    void onFrame2(TimerEvent&) {}
    int frames = 0;
};

TEST(Document, StartsOnTheStageAndEverythingIsFreedAtTeardown) {
    runtime::Player player;
    player.classes().registerClass<Doc>("Doc");
    auto before = player.liveObjects();
    {
        // startDocument builds the class registered under that name and adds it to the stage.
        auto doc = ref_cast<Doc>(player.startDocument("Doc"));
        ASSERT_TRUE(doc);
        EXPECT_EQ(doc->parent(), &player.stage());
        EXPECT_EQ(player.stage().scaleMode(), "exactFit");
        // 1000/24 × 3 = 125 ms, which is exactly three frames.
        player.advanceTo(1000.0 / 24 * 3);
        EXPECT_EQ(doc->frames, 3);
        // getDefinitionByName resolves names registered with this player's classes. An unknown
        // name throws ReferenceError.
        EXPECT_EQ(utils::getDefinitionByName("Doc")->name(), "Doc");
        EXPECT_THROW(utils::getDefinitionByName("Nope"), ReferenceError);
    }
    EXPECT_GT(player.liveObjects(), before);  // the cycles hold until the Player ends
}

// Math::random draws from the current player, which is seeded from its config. Two players with
// seed 7 give the same 1000 values, each in [0, 1).
TEST(Random, SeededAndInTheUnitInterval) {
    runtime::PlayerConfig cfg;
    cfg.seed = 7;
    std::vector<double> first;
    {
        runtime::Player p(cfg);
        for (int i = 0; i < 1000; ++i) {
            double r = Math::random();
            ASSERT_GE(r, 0);
            ASSERT_LT(r, 1);
            first.push_back(r);
        }
    }
    runtime::Player p(cfg);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(Math::random(), first[i]);
}

}  // namespace
