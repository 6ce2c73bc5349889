// Core object model: intrusive reference counting, values, errors, conversions.
#pragma once

#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace runtime {
class Player;
}

namespace flash {

class Value;
class Object;

namespace detail {
// Shared with weak references; cleared when the object starts dying.
struct WeakSlot {
    Object* object = nullptr;
};
}  // namespace detail

// Base of everything the game and the runtime hand around.
// The count starts at 1 (a construction reference) so that `this` may be wrapped
// in a Ref inside a constructor; make<T>() adopts that first reference.
// Objects on the stack are never deleted by a Ref: their construction reference
// is never given back.
class Object {
public:
    Object();
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    void retain() const noexcept { ++refs_; }
    void release() const noexcept;
    long refCount() const noexcept { return refs_; }

    virtual std::string className() const { return "Object"; }
    std::string toString() const { return "[object " + className() + "]"; }

    // Dynamic classes accept any named value; sealed ones throw ReferenceError.
    virtual bool isDynamic() const { return false; }
    virtual void setProperty(const std::string& name, Value value);
    virtual Value getProperty(const std::string& name) const;
    virtual bool hasProperty(const std::string& name) const;
    bool deleteProperty(const std::string& name);
    std::map<std::string, Value> const* dynamicProperties() const { return props_.get(); }

    // Drops everything this object holds on to (listeners, children, scripts,
    // dynamic values); the Player calls it on every live object at teardown.
    virtual void breakCycles();

    std::shared_ptr<detail::WeakSlot> weakSlot() const;
    runtime::Player* owner() const noexcept { return owner_; }

private:
    friend class runtime::Player;
    mutable long refs_ = 1;
    mutable std::shared_ptr<detail::WeakSlot> slot_;
    std::unique_ptr<std::map<std::string, Value>> props_;
    runtime::Player* owner_ = nullptr;
    Object* livePrev_ = nullptr;
    Object* liveNext_ = nullptr;
};

// An Object of the platform's plain dynamic kind (`new Object()`).
class DynamicObject : public Object {
public:
    bool isDynamic() const override { return true; }
};

// Intrusive strong pointer.
template <class T>
class Ref {
public:
    Ref() noexcept = default;
    Ref(std::nullptr_t) noexcept {}
    Ref(T* p) noexcept : p_(p) {
        if (p_) p_->retain();
    }
    Ref(const Ref& o) noexcept : Ref(o.p_) {}
    Ref(Ref&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& o) noexcept : Ref(static_cast<T*>(o.get())) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(Ref<U>&& o) noexcept : p_(static_cast<T*>(o.detach())) {}
    ~Ref() {
        if (p_) p_->release();
    }
    Ref& operator=(Ref o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }

    // Takes over a reference without adding one.
    static Ref adopt(T* p) noexcept {
        Ref r;
        r.p_ = p;
        return r;
    }
    T* detach() noexcept { return std::exchange(p_, nullptr); }

    T* get() const noexcept { return p_; }
    T* operator->() const noexcept { return p_; }
    T& operator*() const noexcept { return *p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }
    void reset() noexcept { Ref().swap(*this); }
    void swap(Ref& o) noexcept { std::swap(p_, o.p_); }

    template <class U>
    bool operator==(const Ref<U>& o) const noexcept {
        return static_cast<const void*>(p_) == static_cast<const void*>(o.get());
    }
    bool operator==(std::nullptr_t) const noexcept { return p_ == nullptr; }
    bool operator==(const T* o) const noexcept { return p_ == o; }

private:
    T* p_ = nullptr;
};

template <class T, class... Args>
Ref<T> make(Args&&... args) {
    return Ref<T>::adopt(new T(std::forward<Args>(args)...));
}

template <class U, class T>
Ref<U> ref_cast(const Ref<T>& r) {
    return Ref<U>(dynamic_cast<U*>(r.get()));
}

// Observes an object without keeping it alive.
template <class T>
class WeakRef {
public:
    WeakRef() = default;
    WeakRef(std::nullptr_t) {}
    WeakRef(T* p) : p_(p), slot_(p ? p->weakSlot() : nullptr) {}
    WeakRef(const Ref<T>& r) : WeakRef(r.get()) {}
    Ref<T> lock() const { return expired() ? Ref<T>() : Ref<T>(p_); }
    bool expired() const { return !slot_ || slot_->object == nullptr; }
    // Identity only; never dereference.
    T* unsafeGet() const { return p_; }

private:
    T* p_ = nullptr;
    std::shared_ptr<detail::WeakSlot> slot_;
};

struct Undefined {
    bool operator==(const Undefined&) const { return true; }
};
struct Null {
    bool operator==(const Null&) const { return true; }
};
inline constexpr Undefined undefined{};
inline constexpr Null null{};

// An AS3 value: undefined, null, Boolean, Number, String or an object.
class Value {
public:
    enum class Kind { Undefined, Null, Boolean, Number, String, Object };

    Value() = default;
    Value(Undefined) {}
    Value(Null) : v_(Null{}) {}
    Value(std::nullptr_t) : v_(Null{}) {}
    Value(bool b) : v_(b) {}
    Value(double d) : v_(d) {}
    Value(int i) : v_(static_cast<double>(i)) {}
    Value(unsigned u) : v_(static_cast<double>(u)) {}
    Value(long long i) : v_(static_cast<double>(i)) {}
    Value(const char* s) : v_(std::string(s)) {}
    Value(std::string s) : v_(std::move(s)) {}
    template <class T, class = std::enable_if_t<std::is_base_of_v<Object, T>>>
    Value(const Ref<T>& o) : v_(make(o)) {}

    Kind kind() const { return static_cast<Kind>(v_.index()); }
    bool isUndefined() const { return kind() == Kind::Undefined; }
    bool isNull() const { return kind() == Kind::Null; }
    bool isBoolean() const { return kind() == Kind::Boolean; }
    bool isNumber() const { return kind() == Kind::Number; }
    bool isString() const { return kind() == Kind::String; }
    bool isObject() const { return kind() == Kind::Object; }

    bool asBoolean() const { return std::get<bool>(v_); }
    double asNumber() const { return std::get<double>(v_); }
    const std::string& asString() const { return std::get<std::string>(v_); }
    const Ref<Object>& asObject() const { return std::get<Ref<Object>>(v_); }

    // ECMAScript conversions.
    std::string toString() const;
    double toNumber() const;
    bool toBoolean() const;
    std::int32_t toInt32() const;
    std::uint32_t toUint32() const;

    // Strict equality (===); NaN is not equal to itself.
    bool operator==(const Value& o) const;

private:
    using Storage = std::variant<Undefined, Null, bool, double, std::string, Ref<Object>>;
    template <class T>
    static Storage make(const Ref<T>& o) {
        if (o) return Storage(std::in_place_index<5>, Ref<Object>(o.get()));
        return Storage(Null{});
    }
    Storage v_;
};

// Errors of the platform, thrown as C++ exceptions.
class Error : public std::exception {
public:
    explicit Error(std::string message = "", int id = 0) : message_(std::move(message)), id_(id) {}
    // Builds "Error #<id>: <text>" as the platform words its messages.
    static std::string numbered(int id, const std::string& text);

    const std::string& message() const noexcept { return message_; }
    int errorID() const noexcept { return id_; }
    virtual std::string name() const { return "Error"; }
    std::string toString() const { return message_.empty() ? name() : name() + ": " + message_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
    int id_;
};

#define QUARNYX_ERROR_CLASS(Name)                                                    \
    class Name : public Error {                                                      \
    public:                                                                          \
        using Error::Error;                                                          \
        Name(int id, const std::string& text) : Error(Error::numbered(id, text), id) {} \
        std::string name() const override { return #Name; }                          \
    };
QUARNYX_ERROR_CLASS(ArgumentError)
QUARNYX_ERROR_CLASS(TypeError)
QUARNYX_ERROR_CLASS(RangeError)
QUARNYX_ERROR_CLASS(ReferenceError)
QUARNYX_ERROR_CLASS(IllegalOperationError)
#undef QUARNYX_ERROR_CLASS

// The platform's null-reference error (#1009).
[[noreturn]] void throwNullReference();
// Throws TypeError #1009 when p is null; hands p back.
template <class P>
decltype(auto) checked(P&& p) {
    if (!p) throwNullReference();
    return std::forward<P>(p);
}

// Number conversions of the language.
std::int32_t toInt32(double v) noexcept;
std::uint32_t toUint32(double v) noexcept;
std::string numberToString(double v);
// ECMAScript ToNumber of a string ("" -> 0, junk -> NaN).
double stringToNumber(const std::string& s) noexcept;

// One debug line through the current Player's trace sink.
void trace(const std::string& line);

namespace Math {
// Uniform in [0, 1) from the current Player's generator.
double random();
}  // namespace Math

}  // namespace flash
