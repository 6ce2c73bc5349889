/*
 * Dispatches events through listeners that each dispatcher keeps in one vector, ordered by
 * priority and then by registration serial. dispatchEvent runs capture on the ancestors from the
 * top down, then the target, then bubbling from the nearest parent upward. Listeners are keyed by
 * type, capture flag, object and method key, so a duplicate registration is ignored. A removed
 * entry is flagged as well as erased, so that a snapshot already in progress skips it. A global
 * serial counter orders registrations, and exceptions thrown by listeners are traced and
 * swallowed.
 */
#include <algorithm>

#include "flash/display/display_object.hpp"
#include "flash/events/event.hpp"
#include "flash/events/event_dispatcher.hpp"
#include "flash/events/touch_event.hpp"
#include "runtime/player.hpp"

namespace flash::events {

namespace {
// A registration counter shared by every dispatcher; it only ever increases.
std::uint64_t g_serial = 0;
}

void Event::requestRedraw() {
    if (auto* p = runtime::Player::current()) p->requestRedraw();
}

void Event::breakCycles() {
    // Releases the target references held by a stored event.
    target_.reset();
    currentTarget_.reset();
    Object::breakCycles();
}

TouchEvent::TouchEvent(std::string type, bool bubbles, bool cancelable, int touchPointID, bool isPrimaryTouchPoint,
                       double localX, double localY, double sizeX, double sizeY, double pressure,
                       Ref<display::InteractiveObject> relatedObject, bool ctrlKey, bool altKey, bool shiftKey,
                       bool commandKey, bool controlKey)
    : Event(std::move(type), bubbles, cancelable),
      touchPointID_(touchPointID),
      isPrimary_(isPrimaryTouchPoint),
      localX_(localX),
      localY_(localY),
      sizeX_(sizeX),
      sizeY_(sizeY),
      pressure_(pressure),
      related_(std::move(relatedObject)),
      ctrl_(ctrlKey),
      alt_(altKey),
      shift_(shiftKey),
      command_(commandKey),
      control_(controlKey) {}

TouchEvent::~TouchEvent() = default;

void TouchEvent::breakCycles() {
    related_.reset();
    Event::breakCycles();
}

EventDispatcher::EventDispatcher() = default;
EventDispatcher::~EventDispatcher() = default;

// Exposes the current counter, so a later dispatchAtTarget can be capped to the listeners
// registered up to now.
std::uint64_t EventDispatcher::currentSerial() { return g_serial; }

void EventDispatcher::throwCoercion(const std::string& from, const char* to) {
    throw TypeError(1034, "Type Coercion failed: cannot convert " + from + " to " + to + ".");
}

void EventDispatcher::listenerAdded(const std::string&) {}

void EventDispatcher::addBound(const std::string& type, Object* obj, std::string key, bool useCapture,
                               int priority, bool weak, std::function<void(Event&)> call) {
    // An identical live registration is a no-op and keeps its original priority.
    for (auto& l : listeners_)
        if (!l->removed && l->type == type && l->useCapture == useCapture && l->objectKey == obj &&
            l->methodKey == key)
            return;
    auto l = std::make_shared<Listener>();
    l->type = type;
    l->useCapture = useCapture;
    l->priority = priority;
    // Pre-increment makes serials start at 1 and strictly increase.
    l->serial = ++g_serial;
    l->objectKey = obj;
    l->methodKey = std::move(key);
    l->isWeak = weak;
    // A weak listener tracks obj without owning it; otherwise strong owns it.
    if (obj) {
        if (weak)
            l->weak = WeakRef<Object>(obj);
        else if (obj != static_cast<Object*>(this))
            l->strong = Ref<Object>(obj);  // a listener on itself must not keep itself alive
    }
    l->call = std::move(call);
    // Checked before the insert, so listenerAdded fires only for the first live listener of a
    // type.
    bool first = !hasEventListener(type);
    // Keep the list ordered: higher priority first, then registration order.
    auto pos = std::find_if(listeners_.begin(), listeners_.end(),
                            [&](const std::shared_ptr<Listener>& o) { return o->priority < priority; });
    // Inserting before the first lower priority puts a new listener after all equal priorities, so
    // 5, 0, 0 plus a new 0 gives 5, 0, 0, new.
    listeners_.insert(pos, std::move(l));
    if (first) listenerAdded(type);
}

void EventDispatcher::addEventListener(const std::string& type, const void* key, std::function<void(Event&)> fn,
                                       bool useCapture, int priority) {
    // Plain function listeners are keyed by a tag containing a NUL plus the address of key, so
    // removal needs the same key pointer.
    addBound(type, nullptr, std::string("fn\0", 3) + std::to_string(reinterpret_cast<std::uintptr_t>(key)),
             useCapture, priority, false, std::move(fn));
}

void EventDispatcher::removeEventListener(const std::string& type, const void* key, bool useCapture) {
    removeKey(type, nullptr, std::string("fn\0", 3) + std::to_string(reinterpret_cast<std::uintptr_t>(key)),
              useCapture);
}

void EventDispatcher::removeKey(const std::string& type, const void* obj, const std::string& key,
                                bool useCapture) {
    for (auto it = listeners_.begin(); it != listeners_.end(); ++it) {
        auto& l = **it;
        // Matches on the same fields as addBound and removes only the first live match.
        if (!l.removed && l.type == type && l.useCapture == useCapture && l.objectKey == obj && l.methodKey == key) {
            // Flagged so that any snapshot invoke has already taken skips it.
            l.removed = true;
            auto hold = *it;  // the strong reference may be the last one to the listener's object
            listeners_.erase(it);
            // Released only after the erase, once the vector no longer holds the entry.
            hold->strong.reset();
            return;
        }
    }
}

bool EventDispatcher::hasEventListener(const std::string& type) const {
    for (auto& l : listeners_)
        if (!l->removed && l->type == type && (!l->isWeak || !l->weak.expired())) return true;
    return false;
}

bool EventDispatcher::willTrigger(const std::string& type) const {
    // Also counts ancestors' listeners of any phase, since the event could reach them by capture
    // or by bubbling.
    if (hasEventListener(type)) return true;
    for (auto& p : propagationParents())
        if (p->hasEventListener(type)) return true;
    return false;
}

void EventDispatcher::invoke(Event& event, bool capturePhase, std::uint64_t maxSerial) {
    // Snapshot: listeners added now wait for the next dispatch.
    // Most dispatches on a node find no listener of their type: allocate only for a match.
    std::vector<std::shared_ptr<Listener>> snapshot;
    for (auto& l : listeners_)
        if (l->type == event.type() && l->useCapture == capturePhase && l->serial <= maxSerial) snapshot.push_back(l);
    if (snapshot.empty()) return;
    bool sawDead = false;
    // Holding self keeps this dispatcher alive even if a listener drops the last other reference
    // to it.
    Ref<Object> self(this);
    event.currentTarget_ = self;
    for (auto& l : snapshot) {
        if (l->removed) continue;
        Ref<Object> keep = l->strong;  // survives its own removal during the call
        // A weak listener is locked for the duration of the call; if its object is gone, the
        // listener is skipped and pruned after the loop.
        if (l->isWeak) {
            keep = l->weak.lock();
            if (!keep) {
                sawDead = true;
                continue;
            }
        }
        // An error from one listener is traced and stops neither the other listeners nor the
        // dispatch.
        try {
            l->call(event);
        } catch (const Error& e) {
            flash::trace(e.toString());
        } catch (const std::exception& e) {
            flash::trace(std::string("Error: ") + e.what());
        }
        // stopImmediate_ ends this node's remaining listeners, while stopPropagation_ is checked
        // only between nodes by dispatchEvent.
        if (event.stopImmediate_) break;
    }
    // Pruning waits until after the loop, so the vector is not changed while listeners run.
    if (sawDead)
        std::erase_if(listeners_, [](const std::shared_ptr<Listener>& l) {
            if (l->isWeak && l->weak.expired()) {
                l->removed = true;
                return true;
            }
            return false;
        });
}

// Delivers to this dispatcher only, with no capture or bubbling, and only to listeners whose
// serial is at most maxSerial; the stop flags are reset first.
void EventDispatcher::dispatchAtTarget(Event& event, std::uint64_t maxSerial) {
    event.target_ = Ref<Object>(this);
    event.phase_ = EventPhase::AT_TARGET;
    event.stopPropagation_ = event.stopImmediate_ = false;
    invoke(event, false, maxSerial);
    event.currentTarget_.reset();
}

bool EventDispatcher::dispatchEvent(Event& event) {
    // self keeps the target alive for the whole dispatch.
    Ref<EventDispatcher> self(this);
    event.target_ = Ref<Object>(this);
    event.stopPropagation_ = event.stopImmediate_ = false;
    // The chain is taken once up front, so re-parenting during the dispatch does not change the
    // path.
    auto chain = propagationParents();  // nearest parent first
    const auto all = ~std::uint64_t(0);
    event.phase_ = EventPhase::CAPTURING_PHASE;
    // Capture starts at the top ancestor, and a stop set at one node takes effect before the next
    // node.
    for (auto it = chain.rbegin(); it != chain.rend() && !event.stopPropagation_; ++it) (*it)->invoke(event, true, all);
    // The target's own listeners are skipped if capture stopped propagation.
    if (!event.stopPropagation_) {
        event.phase_ = EventPhase::AT_TARGET;
        invoke(event, false, all);
    }
    // Bubbling checks stopPropagation_ before each ancestor, so a stop made during capture or at
    // the target also prevents bubbling.
    if (event.bubbles()) {
        event.phase_ = EventPhase::BUBBLING_PHASE;
        for (auto& p : chain) {
            if (event.stopPropagation_) break;
            p->invoke(event, false, all);
        }
    }
    event.currentTarget_.reset();
    // The phase is left at AT_TARGET with currentTarget cleared, and the result is false only if
    // the event's default was prevented.
    event.phase_ = EventPhase::AT_TARGET;
    return !event.isDefaultPrevented();
}

void EventDispatcher::breakCycles() {
    // Every listener is flagged removed before release, so any running invoke snapshot skips it.
    for (auto& l : listeners_) l->removed = true;
    auto old = std::move(listeners_);
    listeners_.clear();
    old.clear();
    Object::breakCycles();
}

}  // namespace flash::events
