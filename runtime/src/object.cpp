/*
 * Gives Object its lifetime and dynamic-property rules, and Value its conversions and equality.
 * Each Object registers with the Player current at construction and unregisters on destruction,
 * and release deletes it at zero references after clearing the shared weak slot. Dynamic
 * properties live in a map made on first write; only dynamic classes may add them, and reading an
 * absent one throws on a sealed class. The free functions below convert numbers and strings by
 * ECMAScript-style rules for ToInt32, ToUint32, number-to-string and string-to-number.
 */
#include "flash/object.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "runtime/player.hpp"

namespace flash {

Object::Object() {
    if (auto* p = runtime::Player::current()) p->objectCreated(this);
}

Object::~Object() {
    // Clears the weak slot in case release did not already; owner_ is null when no Player was
    // current at construction or after that Player has gone.
    if (slot_) slot_->object = nullptr;
    if (owner_) owner_->objectDestroyed(this);
}

void Object::release() const noexcept {
    if (--refs_ == 0) {
        // Weak references see the object gone before any destructor runs.
        if (slot_) slot_->object = nullptr;
        delete this;
    }
}

// Made on first request and shared by every later caller, so all weak references to this object
// see the same slot cleared when it goes.
std::shared_ptr<detail::WeakSlot> Object::weakSlot() const {
    if (!slot_) {
        slot_ = std::make_shared<detail::WeakSlot>();
        slot_->object = const_cast<Object*>(this);
    }
    return slot_;
}

void Object::setProperty(const std::string& name, Value value) {
    if (!isDynamic())
        throw ReferenceError(1056, "Cannot create property " + name + " on " + className() + ".");
    // The map is allocated only on the first write, so objects without dynamic properties carry
    // just an empty pointer.
    if (!props_) props_ = std::make_unique<std::map<std::string, Value>>();
    (*props_)[name] = std::move(value);
}

Value Object::getProperty(const std::string& name) const {
    if (props_) {
        auto it = props_->find(name);
        if (it != props_->end()) return it->second;
    }
    // A dynamic object answers undefined for a missing name, while a sealed one throws 1069.
    if (!isDynamic())
        throw ReferenceError(1069, "Property " + name + " not found on " + className() + " and there is no default value.");
    return Value();
}

bool Object::hasProperty(const std::string& name) const { return props_ && props_->count(name); }

bool Object::deleteProperty(const std::string& name) { return props_ && props_->erase(name) > 0; }

// Dropping the map releases the Values it held, which lets Player teardown cut reference cycles
// running through dynamic properties.
void Object::breakCycles() { props_.reset(); }

// ---- Value

std::string Value::toString() const {
    switch (kind()) {
        case Kind::Undefined: return "undefined";
        case Kind::Null: return "null";
        case Kind::Boolean: return asBoolean() ? "true" : "false";
        case Kind::Number: return numberToString(asNumber());
        case Kind::String: return asString();
        case Kind::Object: return asObject()->toString();
    }
    return {};
}

double Value::toNumber() const {
    switch (kind()) {
        // Undefined and objects convert to NaN, null and false to 0, true to 1.
        case Kind::Undefined: return std::nan("");
        case Kind::Null: return 0;
        case Kind::Boolean: return asBoolean() ? 1 : 0;
        case Kind::Number: return asNumber();
        case Kind::String: return stringToNumber(asString());
        case Kind::Object: return std::nan("");
    }
    return 0;
}

bool Value::toBoolean() const {
    switch (kind()) {
        case Kind::Undefined:
        case Kind::Null: return false;
        case Kind::Boolean: return asBoolean();
        // NaN and both zeros are false; every other number is true.
        case Kind::Number: return asNumber() != 0 && !std::isnan(asNumber());
        case Kind::String: return !asString().empty();
        case Kind::Object: return true;
    }
    return false;
}

std::int32_t Value::toInt32() const { return flash::toInt32(toNumber()); }
std::uint32_t Value::toUint32() const { return flash::toUint32(toNumber()); }

bool Value::operator==(const Value& o) const {
    if (kind() != o.kind()) return false;
    switch (kind()) {
        case Kind::Undefined:
        case Kind::Null: return true;
        case Kind::Boolean: return asBoolean() == o.asBoolean();
        case Kind::Number: return asNumber() == o.asNumber();
        case Kind::String: return asString() == o.asString();
        // Objects compare by identity, not content; numbers use ==, so NaN never equals NaN.
        case Kind::Object: return asObject().get() == o.asObject().get();
    }
    return false;
}

// ---- Errors

std::string Error::numbered(int id, const std::string& text) { return "Error #" + std::to_string(id) + ": " + text; }

void throwNullReference() {
    throw TypeError(1009, "Cannot access a property or method of a null object reference.");
}

// ---- Conversions

namespace {
constexpr double kTwo32 = 4294967296.0;

// Truncates, then reduces modulo 2^32 into [0, 2^32); NaN and infinities give 0. For -1.5: trunc
// gives -1, fmod gives -1, adding 2^32 yields 4294967295.
double wrap32(double v) {
    if (!std::isfinite(v)) return 0;
    double t = std::trunc(v);
    double m = std::fmod(t, kTwo32);
    if (m < 0) m += kTwo32;
    return m;
}
}  // namespace

std::int32_t toInt32(double v) noexcept {
    double m = wrap32(v);
    // Values at or above 2^31 become negative: 4294967295 turns into -1.
    if (m >= 2147483648.0) m -= kTwo32;
    return static_cast<std::int32_t>(m);
}

std::uint32_t toUint32(double v) noexcept { return static_cast<std::uint32_t>(wrap32(v)); }

std::string numberToString(double v) {
    if (std::isnan(v)) return "NaN";
    if (v == 0) return "0";
    if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
    std::string sign = v < 0 ? "-" : "";
    v = std::fabs(v);
    // Shortest round-trip digits, then laid out by the ECMAScript rules.
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    std::string s(buf, res.ptr);
    auto e = s.find('e');
    std::string mant = s.substr(0, e);
    // For 123.45, to_chars gives 1.2345e+02, so digits becomes 12345 (k = 5), exp10 is 2 and n =
    // 3, the position of the decimal point.
    int exp10 = std::atoi(s.c_str() + e + 1);
    std::string digits;
    for (char c : mant)
        if (c != '.') digits.push_back(c);
    int k = static_cast<int>(digits.size());
    int n = exp10 + 1;
    std::string out = sign;
    // Whole numbers, zero-padded: 1e20 has digits 1 and n = 21, giving 1 followed by 20 zeros;
    // 1e21 has n = 22 and falls to exponent form.
    if (k <= n && n <= 21) {
        out.append(digits).append(std::size_t(n - k), '0');
    } else if (0 < n && n <= 21) {
        out.append(digits, 0, std::size_t(n)).append(1, '.').append(digits, std::size_t(n));
    } else if (-6 < n && n <= 0) {
        out.append("0.").append(std::size_t(-n), '0').append(digits);
    } else {
        out.append(digits, 0, 1);
        if (k > 1) out.append(1, '.').append(digits, 1);
        int ex = n - 1;
        out.append(ex >= 0 ? "e+" : "e-").append(std::to_string(ex < 0 ? -ex : ex));
    }
    return out;
}

double stringToNumber(const std::string& str) noexcept {
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    std::size_t b = 0, e = str.size();
    while (b < e && isSpace(str[b])) ++b;
    while (e > b && isSpace(str[e - 1])) --e;
    std::string s = str.substr(b, e - b);
    // Empty or whitespace-only strings convert to 0.
    if (s.empty()) return 0;
    std::string body = s;
    double sign = 1;
    if (body[0] == '+' || body[0] == '-') {
        if (body[0] == '-') sign = -1;
        body = body.substr(1);
    }
    if (body == "Infinity") return sign * INFINITY;
    // Hex is accepted only unsigned: 0x1F gives 31 and -0x10 gives NaN; a bare 0x falls through to
    // the decimal path, where the x makes it NaN.
    if (body.size() > 2 && body[0] == '0' && (body[1] == 'x' || body[1] == 'X')) {
        if (s[0] == '-' || s[0] == '+') return std::nan("");
        double r = 0;
        for (std::size_t i = 2; i < body.size(); ++i) {
            char c = body[i];
            int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
            if (d < 0) return std::nan("");
            r = r * 16 + d;
        }
        return r;
    }
    // Only digits, point, exponent letters and signs pass, so spellings such as nan or inf, which
    // from_chars alone would take, give NaN.
    for (char c : body)
        if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-'))
            return std::nan("");
    double r = 0;
    auto res = std::from_chars(body.data(), body.data() + body.size(), r);
    // A partial parse such as 1.2.3, which stops at the second point, gives NaN.
    if (res.ec != std::errc() || res.ptr != body.data() + body.size()) {
        // An out-of-range number that still parsed whole goes through strtod, which gives HUGE_VAL
        // on overflow, so 1e400 becomes Infinity.
        if (res.ec == std::errc::result_out_of_range && res.ptr == body.data() + body.size())
            return sign * (std::strtod(body.c_str(), nullptr));
        return std::nan("");
    }
    return sign * r;
}

void trace(const std::string& line) {
    if (auto* p = runtime::Player::current()) p->trace(line);
}

double Math::random() {
    if (auto* p = runtime::Player::current()) return p->random();
    // With no Player, numbers come from one fixed-seed generator shared by all such calls, so the
    // sequence is the same each run; the top 53 bits scaled by 2^-53 give [0, 1).
    static std::mt19937_64 fallback(0);
    return static_cast<double>(fallback() >> 11) * 0x1.0p-53;
}

}  // namespace flash
