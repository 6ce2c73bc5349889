// Listener registration and dispatch through the capture, target and bubble phases.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "flash/events/event.hpp"

namespace flash::events {

class EventDispatcher : public Object {
public:
    EventDispatcher();
    ~EventDispatcher() override;
    std::string className() const override { return "EventDispatcher"; }

    // A bound method as listener: the same (object, method) for the same type and
    // phase counts once; the handler's event type is checked at each call.
    template <class T, class E>
    void addEventListener(const std::string& type, T* obj, void (T::*fn)(E&), bool useCapture = false,
                          int priority = 0, bool useWeakReference = false) {
        static_assert(std::is_base_of_v<Event, E>, "a listener takes an Event");
        addBound(type, obj, methodKey(fn), useCapture, priority, useWeakReference,
                 [obj, fn](Event& e) { (obj->*fn)(coerce<E>(e)); });
    }
    template <class T, class E>
    void addEventListener(const std::string& type, T* obj, void (T::*fn)(E*), bool useCapture = false,
                          int priority = 0, bool useWeakReference = false) {
        static_assert(std::is_base_of_v<Event, E>, "a listener takes an Event");
        addBound(type, obj, methodKey(fn), useCapture, priority, useWeakReference,
                 [obj, fn](Event& e) { (obj->*fn)(&coerce<E>(e)); });
    }
    template <class T, class E>
    void removeEventListener(const std::string& type, T* obj, void (T::*fn)(E&), bool useCapture = false) {
        removeKey(type, obj, methodKey(fn), useCapture);
    }
    template <class T, class E>
    void removeEventListener(const std::string& type, T* obj, void (T::*fn)(E*), bool useCapture = false) {
        removeKey(type, obj, methodKey(fn), useCapture);
    }

    // A plain function as listener, identified by `key` (for hosts and tests).
    // It keeps nothing alive.
    void addEventListener(const std::string& type, const void* key, std::function<void(Event&)> fn,
                          bool useCapture = false, int priority = 0);
    void removeEventListener(const std::string& type, const void* key, bool useCapture = false);

    bool hasEventListener(const std::string& type) const;
    bool willTrigger(const std::string& type) const;

    // Runs all phases before it returns; answers false if the default was prevented.
    bool dispatchEvent(Event& event);

    void breakCycles() override;

    // The chain from this object up to the stage (empty for non-display objects).
    virtual std::vector<Ref<EventDispatcher>> propagationParents() const { return {}; }

    // Runs this object's target-phase listeners for an event, skipping those added
    // after `maxSerial` (the frame broadcast uses it).
    void dispatchAtTarget(Event& event, std::uint64_t maxSerial);
    static std::uint64_t currentSerial();

protected:
    // Called when the first listener of a type arrives (the Player tracks frame listeners).
    virtual void listenerAdded(const std::string& type);

private:
    struct Listener {
        std::string type;
        bool useCapture;
        int priority;
        std::uint64_t serial;
        const void* objectKey;
        std::string methodKey;
        Ref<Object> strong;
        WeakRef<Object> weak;
        bool isWeak = false;
        bool removed = false;
        std::function<void(Event&)> call;
    };

    template <class E>
    static E& coerce(Event& e) {
        if (auto* p = dynamic_cast<E*>(&e)) return *p;
        throwCoercion(e.className(), typeid(E).name());
    }
    [[noreturn]] static void throwCoercion(const std::string& from, const char* to);

    template <class F>
    static std::string methodKey(F fn) {
        std::string k(typeid(F).name());
        k.push_back('\0');
        k.append(reinterpret_cast<const char*>(&fn), sizeof(fn));
        return k;
    }

    void addBound(const std::string& type, Object* obj, std::string key, bool useCapture, int priority,
                  bool weak, std::function<void(Event&)> call);
    void removeKey(const std::string& type, const void* obj, const std::string& key, bool useCapture);
    void invoke(Event& event, bool capturePhase, std::uint64_t maxSerial);

    std::vector<std::shared_ptr<Listener>> listeners_;
};

}  // namespace flash::events
