/*
 * Tests the listener rules of EventDispatcher. A registration is keyed by object and method, and
 * priority orders the calls before registration order. Changes made during a dispatch take effect
 * on the next one, and a listener's error goes to the trace rather than out of dispatchEvent. Weak
 * registrations do not keep a listener alive, while strong ones do. Events pass through capture,
 * target and bubble phases along the display list, and a made-up TouchEvent carries its defaults.
 * Recorder writes tagged lines into a shared log so tests can compare call order, and the fixture
 * sends the player's trace output into traces.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "flash/flash.hpp"
#include "runtime/player.hpp"

using namespace flash;
using namespace flash::events;
using namespace flash::display;

namespace {

// Each handler writes a distinct line, so the log shows which ran and in what order; fail throws,
// and touch takes a pointer type that a plain Event does not match.
struct Recorder : Object {
    std::vector<std::string>* log;
    std::string tag;
    Recorder(std::vector<std::string>* l, std::string t) : log(l), tag(std::move(t)) {}
    void on(Event& e) { log->push_back(tag + ":" + e.type()); }
    void other(Event& e) { log->push_back(tag + "-other:" + e.type()); }
    void touch(TouchEvent*) { log->push_back(tag + ":touch"); }
    void fail(Event&) { throw ArgumentError(2025, "The supplied DisplayObject must be a child of the caller."); }
    // Logs the phase number: 1 for capture, 2 at the target, 3 while bubbling, as the phase test
    // expects.
    void phase(Event& e) { log->push_back(tag + ":" + std::to_string(e.eventPhase())); }
};

class Listeners : public ::testing::Test {
protected:
    runtime::Player player;
    std::vector<std::string> log;
    std::vector<std::string> traces;
    Ref<EventDispatcher> d = make<EventDispatcher>();
    // Installed before each test, so errors raised inside listeners land in traces.
    void SetUp() override {
        player.setTraceSink([this](const std::string& l) { traces.push_back(l); });
    }
};

TEST_F(Listeners, SecondRegistrationCountsOnceAndRemovalRemovesIt) {
    auto a = make<Recorder>(&log, "a");
    d->addEventListener("x", a.get(), &Recorder::on);
    d->addEventListener("x", a.get(), &Recorder::on, false, 5);  // another priority: still one
    Event e("x");
    d->dispatchEvent(e);
    EXPECT_EQ(log, (std::vector<std::string>{"a:x"}));

    // Removal matches the method as well as the object: other was never registered, so this
    // removes nothing.
    d->removeEventListener("x", a.get(), &Recorder::other);  // absent: nothing happens
    d->removeEventListener("x", a.get(), &Recorder::on);
    EXPECT_FALSE(d->hasEventListener("x"));
    d->dispatchEvent(e);
    EXPECT_EQ(log.size(), 1u);
}

// b's priority of 10 puts it first; the rest share priority 0 and run in the order added. a with
// another method is a separate listener.
TEST_F(Listeners, PriorityFirstThenRegistrationOrder) {
    auto a = make<Recorder>(&log, "a"), b = make<Recorder>(&log, "b"), c = make<Recorder>(&log, "c");
    d->addEventListener("x", a.get(), &Recorder::on);
    d->addEventListener("x", b.get(), &Recorder::on, false, 10);
    d->addEventListener("x", c.get(), &Recorder::on);
    d->addEventListener("x", a.get(), &Recorder::other);
    Event e("x");
    d->dispatchEvent(e);
    EXPECT_EQ(log, (std::vector<std::string>{"b:x", "a:x", "c:x", "a-other:x"}));
}

// Adds late and removes itself during its own call.
struct Adder : Object {
    Ref<EventDispatcher> target;
    Ref<Recorder> late;
    std::vector<std::string>* log;
    void on(Event&) {
        log->push_back("adder");
        target->addEventListener("x", late.get(), &Recorder::on);
        target->removeEventListener("x", this, &Adder::on);
    }
};

// First dispatch: adder runs and adds late, which waits for the next dispatch, and remover takes
// victim out before its turn, so only "adder" is logged. Second dispatch: adder is gone, remover
// logs nothing, and late runs.
TEST_F(Listeners, AddedDuringADispatchWaitsRemovedDuringItStops) {
    auto adder = make<Adder>();
    adder->target = d;
    adder->late = make<Recorder>(&log, "late");
    adder->log = &log;
    auto victim = make<Recorder>(&log, "victim");
    struct Remover : Object {
        Ref<EventDispatcher> d;
        Ref<Recorder> victim;
        void on(Event&) { d->removeEventListener("x", victim.get(), &Recorder::on); }
    };
    auto remover = make<Remover>();
    remover->d = d;
    remover->victim = victim;
    d->addEventListener("x", adder.get(), &Adder::on);
    d->addEventListener("x", remover.get(), &Remover::on);
    d->addEventListener("x", victim.get(), &Recorder::on);
    Event e("x");
    d->dispatchEvent(e);
    EXPECT_EQ(log, (std::vector<std::string>{"adder"}));
    d->dispatchEvent(e);
    EXPECT_EQ(log, (std::vector<std::string>{"adder", "late:x"}));
    adder->target.reset();  // break the test's own cycle
}

// The ArgumentError ends only a's call; b still runs, dispatchEvent does not throw, and the
// error's string reaches the trace.
TEST_F(Listeners, AnErrorEndsOnlyItsListenerAndGoesToTheTrace) {
    auto a = make<Recorder>(&log, "a"), b = make<Recorder>(&log, "b");
    d->addEventListener("x", a.get(), &Recorder::fail);
    d->addEventListener("x", b.get(), &Recorder::on);
    Event e("x");
    EXPECT_NO_THROW(d->dispatchEvent(e));
    EXPECT_EQ(log, (std::vector<std::string>{"b:x"}));
    EXPECT_EQ(traces, (std::vector<std::string>{
                          "ArgumentError: Error #2025: The supplied DisplayObject must be a child of the caller."}));
}

// A plain Event cannot be given to a handler taking TouchEvent*, so the handler is skipped and a
// TypeError #1034 is traced instead.
TEST_F(Listeners, WrongEventTypeIsACoercionError) {
    auto a = make<Recorder>(&log, "a");
    d->addEventListener("x", a.get(), &Recorder::touch);
    Event e("x");
    d->dispatchEvent(e);
    EXPECT_TRUE(log.empty());
    ASSERT_EQ(traces.size(), 1u);
    EXPECT_NE(traces[0].find("TypeError: Error #1034"), std::string::npos);
}

TEST_F(Listeners, WeakRegistrationDoesNotKeepAlive) {
    WeakRef<Recorder> weak;
    {
        auto a = make<Recorder>(&log, "a");
        weak = WeakRef<Recorder>(a);
        // The last argument asks for a weak registration, so the dispatcher does not hold a alive
        // once this scope ends.
        d->addEventListener("x", a.get(), &Recorder::on, false, 0, true);
        Event e("x");
        d->dispatchEvent(e);
    }
    EXPECT_FALSE(weak.lock());
    Event e("x");
    d->dispatchEvent(e);  // the dead listener is skipped and dropped
    EXPECT_EQ(log.size(), 1u);
    EXPECT_FALSE(d->hasEventListener("x"));
}

TEST_F(Listeners, StrongRegistrationKeepsAlive) {
    WeakRef<Recorder> weak;
    {
        auto a = make<Recorder>(&log, "a");
        weak = WeakRef<Recorder>(a);
        // Registered strongly, so the dispatcher keeps a alive after the local reference goes.
        d->addEventListener("x", a.get(), &Recorder::on);
    }
    EXPECT_TRUE(weak.lock());
    Event e("x");
    d->dispatchEvent(e);
    EXPECT_EQ(log.size(), 1u);
}

TEST_F(Listeners, CaptureTargetAndBubblePhasesAlongTheDisplayList) {
    auto outer = make<Sprite>(), inner = make<Sprite>(), leaf = make<Sprite>();
    outer->addChild(inner);
    inner->addChild(leaf);
    auto ro = make<Recorder>(&log, "outer"), rl = make<Recorder>(&log, "leaf"), ri = make<Recorder>(&log, "inner");
    // The true argument registers outer for the capture phase; the next line registers it again
    // for bubbling, as a separate listener.
    outer->addEventListener(TouchEvent::TOUCH_TAP, ro.get(), &Recorder::phase, true);
    outer->addEventListener(TouchEvent::TOUCH_TAP, ro.get(), &Recorder::phase);
    inner->addEventListener(TouchEvent::TOUCH_TAP, ri.get(), &Recorder::phase);
    leaf->addEventListener(TouchEvent::TOUCH_TAP, rl.get(), &Recorder::phase);
    TouchEvent tap(TouchEvent::TOUCH_TAP);  // bubbles by default
    leaf->dispatchEvent(tap);
    // Capture runs from the top down before the target, and bubbling runs from the target's parent
    // up; tap.target() stays the leaf throughout.
    EXPECT_EQ(log, (std::vector<std::string>{"outer:1", "leaf:2", "inner:3", "outer:3"}));
    EXPECT_EQ(tap.target().get(), leaf.get());

    log.clear();
    // The second argument turns bubbling off, so only capture and target listeners run.
    Event plain(TouchEvent::TOUCH_TAP, false);
    leaf->dispatchEvent(plain);
    EXPECT_EQ(log, (std::vector<std::string>{"outer:1", "leaf:2"}));
}

// A TouchEvent made in code bubbles, is not cancelable, has id 0 and no related object, and
// carries NaN for its positions, sizes and pressure.
TEST(TouchEventDefaults, AMadeUpEventHasThePlatformDefaults) {
    TouchEvent e(TouchEvent::TOUCH_BEGIN);
    EXPECT_TRUE(e.bubbles());
    EXPECT_FALSE(e.cancelable());
    EXPECT_EQ(e.touchPointID(), 0);
    EXPECT_FALSE(e.isPrimaryTouchPoint());
    EXPECT_TRUE(std::isnan(e.localX()) && std::isnan(e.localY()) && std::isnan(e.sizeX()) &&
                std::isnan(e.sizeY()) && std::isnan(e.pressure()));
    EXPECT_FALSE(e.relatedObject());
    EXPECT_FALSE(e.ctrlKey() || e.altKey() || e.shiftKey() || e.commandKey() || e.controlKey());
}

}  // namespace
