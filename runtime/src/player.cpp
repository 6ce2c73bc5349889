/*
 * Runs a simulated player. A Player is current for its lifetime, keeps every live Object in a
 * doubly linked list, and drives a virtual clock: advanceTo merges queued input, running timers
 * and frames in time order and runs each due item, raising itemDepth_ so that redraw requests made
 * during an item wait for afterItem or the frame's draw. Input is hit-tested against the display
 * list and turned into touch, mouse, keyboard and application events. The destructor breaks cycles
 * among live objects, then detaches survivors so they stop reporting to it.
 */
#include "runtime/player.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "flash/display/movie_clip.hpp"
#include "flash/events/keyboard_event.hpp"
#include "flash/events/mouse_event.hpp"
#include "flash/events/touch_event.hpp"
#include "flash/net/shared_object.hpp"
#include "flash/ui/multitouch.hpp"
#include "runtime/warnings.hpp"

namespace runtime {

using flash::Ref;
using namespace flash::display;
using namespace flash::events;

Player* Player::current() { return current_; }

// prevCurrent_ remembers the Player current before this one, so nested Players restore it on
// destruction.
Player::Player(PlayerConfig config) : config_(std::move(config)), prevCurrent_(current_) {
    current_ = this;
    // Seeding from the config makes random() repeat for the same seed.
    rng_.seed(config_.seed);
    audio_ = std::make_shared<SilentAudioOutput>();
    measurer_ = std::make_shared<CrudeTextMeasurer>();
    stage_ = flash::make<Stage>(config_.stageWidth, config_.stageHeight);
    stage_->setFrameRate(config_.frameRate);
    app_ = flash::make<flash::desktop::NativeApplication>();
}

Player::~Player() {
    Player* saved = current_;
    current_ = this;
    // Break every cycle among the objects of this run, then let them go.
    std::vector<Ref<flash::Object>> all;
    all.reserve(liveCount_);
    for (auto* o = liveHead_; o; o = o->liveNext_)
        if (o->refs_ > 0) all.emplace_back(o);
    for (auto& o : all) o->breakCycles();
    document_.reset();
    runningTimers_.clear();
    frameListeners_.clear();
    touches_.clear();
    sharedObjects_.clear();
    app_.reset();
    stage_.reset();
    // Dropping the Refs now frees whatever only cycles had kept alive.
    all.clear();
    // Whatever outlives the Player no longer reports to it.
    for (auto* o = liveHead_; o;) {
        auto* next = o->liveNext_;
        o->owner_ = nullptr;
        o->livePrev_ = o->liveNext_ = nullptr;
        o = next;
    }
    liveHead_ = nullptr;
    // Another Player made current meanwhile stays current; otherwise the one before this Player
    // returns.
    current_ = (saved == this || saved == nullptr) ? prevCurrent_ : saved;
}

void Player::objectCreated(flash::Object* o) {
    o->owner_ = this;
    o->liveNext_ = liveHead_;
    if (liveHead_) liveHead_->livePrev_ = o;
    liveHead_ = o;
    ++liveCount_;
}

void Player::objectDestroyed(flash::Object* o) {
    // The head has no livePrev_, so liveHead_ moves forward instead of a neighbour being relinked.
    if (o->livePrev_)
        o->livePrev_->liveNext_ = o->liveNext_;
    else if (liveHead_ == o)
        liveHead_ = o->liveNext_;
    if (o->liveNext_) o->liveNext_->livePrev_ = o->livePrev_;
    o->livePrev_ = o->liveNext_ = nullptr;
    o->owner_ = nullptr;
    --liveCount_;
}

void Player::displayObjectCreated(DisplayObject* d) {
    // At the cap every creation throws an out-of-memory Error; the warning is given once per
    // Player.
    if (liveDisplayObjects_ >= config_.maxDisplayObjects) {
        if (!displayCapReported_) {
            displayCapReported_ = true;
            warn("the game has " + std::to_string(liveDisplayObjects_) +
                 " display objects alive, as many as it may; no more are made until some go");
        }
        throw flash::Error(flash::Error::numbered(kOutOfMemory, "The system is out of memory."), kOutOfMemory);
    }
    ++liveDisplayObjects_;
    // While startDocument constructs the document class, the first display object made is taken as
    // the document and attached to the stage under construction.
    if (!documentPending_) return;
    documentPending_ = false;
    documentUnderConstruction_ = d;
    stage_->attachUnderConstruction(d);
}

Ref<DisplayObject> Player::startDocument(const std::string& className) {
    Scope scope(*this);
    documentPending_ = true;
    documentUnderConstruction_ = nullptr;
    Ref<flash::Object> obj;
    // Any throw from construction clears the pending state and detaches what was attached before
    // rethrowing.
    try {
        obj = classes_.construct(className);
    } catch (...) {
        documentPending_ = false;
        if (documentUnderConstruction_) stage_->forgetUnderConstruction(documentUnderConstruction_);
        documentUnderConstruction_ = nullptr;
        throw;
    }
    documentPending_ = false;
    documentUnderConstruction_ = nullptr;
    auto d = flash::ref_cast<DisplayObject>(obj);
    if (!d) throw flash::TypeError(1034, "Type Coercion failed: cannot convert " + className + " to flash.display.DisplayObject.");
    // Added to the stage only if its constructor did not already place it there.
    if (d->parent() != stage_.get()) stage_->addChild(d);
    document_ = d;
    return d;
}

void Player::setAudioOutput(std::shared_ptr<AudioOutput> out) {
    // A null output falls back to silence, so audio_ is never null.
    audio_ = out ? std::move(out) : std::make_shared<SilentAudioOutput>();
}

void Player::requestExit(int code) {
    exitCode_ = code;
    if (exitHook_) exitHook_(code);
}

void Player::requestRedraw() {
    // Inside an item (input, timer or frame), redraw requests collapse into one flag served once
    // the item ends.
    if (itemDepth_ > 0) {
        redrawWanted_ = true;
        return;
    }
    if (redraw_) redraw_();
}

void Player::afterItem() {
    if (redrawWanted_) {
        redrawWanted_ = false;
        if (redraw_) redraw_();
    }
}

// The top 53 bits of the 64-bit draw scaled by 2^-53 give a double in [0, 1).
double Player::random() { return static_cast<double>(rng_() >> 11) * 0x1.0p-53; }

// ---- clock

double Player::frameTime(std::int64_t k) const { return frameOrigin_ + (k - frameOriginIndex_) * 1000.0 / stage_->frameRate(); }

// Rebases the schedule at the current time and count, so later frames follow the new rate. Going
// from 30 to 60 at now_ = 1000 with frameCount_ = 30, frameTime(31) is 1000 + 1 × 1000/60 ≈
// 1016.7.
void Player::frameRateChanged() {
    if (!stage_) return;
    frameOrigin_ = now_;
    frameOriginIndex_ = frameCount_;
}

// Stopped timers still listed are skipped; on equal due times the lower startSerial wins, so
// simultaneous timers fire in start order.
flash::utils::Timer* Player::earliestTimer() const {
    flash::utils::Timer* best = nullptr;
    for (auto& t : runningTimers_) {
        if (!t->running()) continue;
        if (!best || t->nextDue() < best->nextDue() ||
            (t->nextDue() == best->nextDue() && t->startSerial() < best->startSerial()))
            best = t.get();
    }
    return best;
}

// inputs_ is kept sorted by time, so its front is the earliest input.
double Player::nextDueTime() const {
    double due = nextFrameTime();
    if (!inputs_.empty()) due = std::min(due, inputs_.front().time);
    if (auto* t = earliestTimer()) due = std::min(due, t->nextDue());
    return due;
}

void Player::advanceTo(double ms) {
    Scope scope(*this);
    // Each pass runs one due item and then looks again, since any item may queue input, start or
    // stop timers or change the frame rate.
    for (;;) {
        double frameDue = nextFrameTime();
        auto* timer = earliestTimer();
        double timerDue = timer ? timer->nextDue() : std::numeric_limits<double>::infinity();
        double inputDue = inputs_.empty() ? std::numeric_limits<double>::infinity() : inputs_.front().time;
        // Equal times: input, then timers, then the frame.
        if (inputDue <= timerDue && inputDue <= frameDue) {
            if (inputDue > ms) break;
            // The clock never moves back: an overdue timer or frame runs at the current time.
            now_ = std::max(now_, inputDue);
            InputEvent in = inputs_.front();
            inputs_.pop_front();
            ++itemDepth_;
            handleInput(in);
            --itemDepth_;
            afterItem();
        } else if (timerDue <= frameDue) {
            if (timerDue > ms) break;
            now_ = std::max(now_, timerDue);
            runDueTimer(timer);
        } else {
            if (frameDue > ms) break;
            now_ = std::max(now_, frameDue);
            runFrame();
        }
    }
    // After the last item at or before ms, the clock still lands on ms.
    now_ = std::max(now_, ms);
}

void Player::runDueTimer(flash::utils::Timer* t) {
    // The Ref keeps the timer alive if its tick stops it and timerStopped drops the list's
    // reference.
    Ref<flash::utils::Timer> keep(t);
    ++itemDepth_;
    t->tick();
    --itemDepth_;
    afterItem();
}

void Player::timerStarted(flash::utils::Timer* t) {
    // A timer already listed is not added twice, so a restarted timer appears once.
    for (auto& r : runningTimers_)
        if (r.get() == t) return;
    runningTimers_.emplace_back(t);
}

void Player::timerStopped(flash::utils::Timer* t) {
    for (auto it = runningTimers_.begin(); it != runningTimers_.end(); ++it)
        if (it->get() == t) {
            // Held until erase returns, so the timer is not destroyed while its own entry is being
            // removed.
            auto keep = *it;
            runningTimers_.erase(it);
            return;
        }
}

void Player::frameListenerAdded(EventDispatcher* d) {
    for (auto& w : frameListeners_)
        if (w.unsafeGet() == d) {
            if (!w.expired()) return;
            w = flash::WeakRef<EventDispatcher>(d);  // an earlier object at the same address died
            return;
        }
    frameListeners_.emplace_back(d);
}

namespace {
// Pre-order: a clip is listed before its children, so parents step first.
void collectClips(DisplayObject* o, std::vector<Ref<MovieClip>>& out) {
    if (auto* mc = o->asMovieClip()) out.emplace_back(mc);
    if (auto* c = o->asContainer())
        for (auto& ch : c->children()) collectClips(ch.get(), out);
}
}  // namespace

void Player::runFrame() {
    Scope scope(*this);
    ++itemDepth_;
    ++frameCount_;
    // Timelines first, depth-first over what is on the stage now.
    std::vector<Ref<MovieClip>> clips;
    collectClips(stage_.get(), clips);
    // The list is gathered first, and a clip taken off the stage by an earlier clip's step is
    // skipped.
    for (auto& mc : clips)
        if (mc->stage() == stage_.get()) mc->stepFrame();
    // Then the frame broadcast, to listeners present when it starts.
    auto serial = EventDispatcher::currentSerial();
    // n is fixed before the loop, so listeners registered during the broadcast wait for the next
    // frame; indexing survives the vector growing meanwhile.
    std::size_t n = frameListeners_.size();
    bool dead = false;
    for (std::size_t i = 0; i < n; ++i) {
        auto d = frameListeners_[i].lock();
        // Expired entries are only noted here and swept after the loop, so indices stay stable.
        if (!d) {
            dead = true;
            continue;
        }
        if (!d->hasEventListener(Event::ENTER_FRAME)) continue;
        Event e(Event::ENTER_FRAME);
        d->dispatchAtTarget(e, serial);
    }
    if (dead) std::erase_if(frameListeners_, [](const auto& w) { return w.expired(); });
    --itemDepth_;
    // The draw that follows covers any redraw requested during the frame.
    redrawWanted_ = false;
    if (draw_) draw_();
}

// ---- input

void Player::post(InputEvent in) {
    // Input is never scheduled before the current time.
    in.time = std::max(in.time, now_);
    // Keep arrival order among equal times.
    auto pos = std::upper_bound(inputs_.begin(), inputs_.end(), in.time,
                                [](double t, const InputEvent& o) { return t < o.time; });
    inputs_.insert(pos, in);
}

namespace {
// The deepest object under the point; non-interactive hits go to their container.
DisplayObject* hitAt(DisplayObject* o, double x, double y) {
    // Invisible objects and masks hide their whole subtree from hits.
    if (!o->visible() || o->isMask()) return nullptr;
    if (auto* c = o->asContainer()) {
        const auto& kids = c->children();
        // Children are tried topmost first, from the end of the list.
        for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
            DisplayObject* h = hitAt(it->get(), x, y);
            if (!h) continue;
            // With mouseChildren off, or a non-interactive hit, the container takes the hit if it
            // is interactive itself.
            if (!c->mouseChildren() || !h->isInteractive()) return c->isInteractive() ? c : h;
            return h;
        }
    }
    // The bounds are moved to stage coordinates and tested as a rectangle with inclusive edges.
    if (o->localBounds()) {
        // Own content only; children were tested above.
        auto own = o->concatenatedMatrix().transformRect(*o->localBounds());
        if (x >= own.x && x <= own.right() && y >= own.y && y <= own.bottom()) return o;
    }
    return nullptr;
}
}  // namespace

Ref<InteractiveObject> Player::hitTarget(double x, double y) const {
    DisplayObject* h = nullptr;
    const auto& kids = stage_->children();
    // Stage children are tried topmost first, stopping at the first hit.
    for (auto it = kids.rbegin(); it != kids.rend() && !h; ++it) h = hitAt(it->get(), x, y);
    // Climb to something that takes input.
    while (h && !h->isInteractive()) h = h->parent();
    // With nothing interactive under the point, the stage itself is the target.
    if (!h) return Ref<InteractiveObject>(stage_.get());
    return Ref<InteractiveObject>(static_cast<InteractiveObject*>(h));
}

void Player::handleInput(const InputEvent& in) {
    using Kind = InputEvent::Kind;
    // Touch events go only in TOUCH_POINT mode; mouse events go for touch id 0 in either mode.
    bool touchMode = multitouchInputMode == flash::ui::MultitouchInputMode::TOUCH_POINT;
    auto localize = [&](auto& ev, DisplayObject* t) {
        auto p = t->globalToLocal({in.x, in.y});
        ev.setLocalX(p.x);
        ev.setLocalY(p.y);
        ev.setStagePoint(in.x, in.y);
    };
    auto sendTouch = [&](const std::string& type, const Ref<InteractiveObject>& target) {
        TouchEvent ev(type, true, false, in.id, in.id == 0);
        localize(ev, target.get());
        target->dispatchEvent(ev);
    };
    auto sendMouse = [&](const std::string& type, const Ref<InteractiveObject>& target, bool buttonDown) {
        MouseEvent me(type, true, false);
        me.setButtonDown(buttonDown);
        localize(me, target.get());
        target->dispatchEvent(me);
    };
    auto sendToApp = [&](const std::string& type, bool cancelable) {
        Event e(type, false, cancelable);
        app_->dispatchEvent(e);
    };
    switch (in.kind) {
        case Kind::Down: {
            auto target = hitTarget(in.x, in.y);
            // The target at press time is kept per id, so moves and the end of that touch go to it
            // rather than to what lies under the point later.
            touches_[in.id].target = target;
            if (touchMode) sendTouch(TouchEvent::TOUCH_BEGIN, target);
            if (in.id == 0) sendMouse(MouseEvent::MOUSE_DOWN, target, true);
            break;
        }
        case Kind::Move: {
            auto it = touches_.find(in.id);
            if (touchMode && it != touches_.end()) sendTouch(TouchEvent::TOUCH_MOVE, it->second.target);
            // Mouse moves go to whatever is under the point now, with buttonDown set while id 0 is
            // pressed.
            if (in.id == 0) sendMouse(MouseEvent::MOUSE_MOVE, hitTarget(in.x, in.y), it != touches_.end());
            break;
        }
        case Kind::Up: {
            auto it = touches_.find(in.id);
            // An Up with no matching Down still sends MOUSE_UP, but no TOUCH_END, tap or click.
            Ref<InteractiveObject> began = it != touches_.end() ? it->second.target : nullptr;
            if (it != touches_.end()) touches_.erase(it);
            auto under = hitTarget(in.x, in.y);
            if (touchMode && began) {
                sendTouch(TouchEvent::TOUCH_END, began);
                // A tap only when the touch ends over the object it began on, still on stage.
                auto* c = began->asContainer();
                bool over = under == began || (c && c->contains(under.get()));
                if (over && began->stage() == stage_.get()) sendTouch(TouchEvent::TOUCH_TAP, began);
            }
            if (in.id == 0) {
                sendMouse(MouseEvent::MOUSE_UP, under, false);
                // A click, unlike a tap, needs the very same object; releasing over a child of the
                // pressed object gives none.
                if (began && under == began) sendMouse(MouseEvent::CLICK, under, false);
            }
            break;
        }
        case Kind::KeyDown:
        case Kind::KeyUp: {
            const auto& type = in.kind == Kind::KeyDown ? KeyboardEvent::KEY_DOWN : KeyboardEvent::KEY_UP;
            // charCode is kept only for printable ASCII 32 to 126 and is 0 otherwise; the raw code
            // is passed unchanged.
            std::uint32_t charCode = (in.code >= 32 && in.code < 127) ? in.code : 0;
            // Keys go to the focused object, or to the stage when nothing has focus, and then
            // separately to the NativeApplication with a second event.
            Ref<EventDispatcher> focus = stage_->focus() ? Ref<EventDispatcher>(stage_->focus()) : Ref<EventDispatcher>(stage_);
            KeyboardEvent ke(type, true, false, charCode, in.code);
            focus->dispatchEvent(ke);
            KeyboardEvent ka(type, true, false, charCode, in.code);
            app_->dispatchEvent(ka);
            break;
        }
        case Kind::Activate: sendToApp(Event::ACTIVATE, false); break;
        case Kind::Deactivate: sendToApp(Event::DEACTIVATE, false); break;
        // Only EXITING is cancelable.
        case Kind::Exiting: sendToApp(Event::EXITING, true); break;
    }
}

}  // namespace runtime
