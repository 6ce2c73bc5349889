/*
 * Checks the runtime's value layer: how numbers become 32-bit integers and text, how a Value reads
 * as a string, number or boolean, how objects and errors print, and which object kinds accept new
 * properties. It also checks that Ref and WeakRef track an object's lifetime. Each test builds its
 * own objects with make and shares no state with the others.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "flash/object.hpp"

using namespace flash;

namespace {
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// One input together with the signed and the unsigned result expected from it.
struct IntCase {
    double in;
    std::int32_t asInt;
    std::uint32_t asUint;
};

TEST(Conversions, IntAndUintCutWrapAndZeroNonFinite) {
    // Fractions are cut toward zero and the result wraps modulo 2^32. For example, -2.9 becomes
    // -2, which as unsigned is 4294967296 - 2 = 4294967294. 4294967296.5 cuts to 2^32 and wraps to
    // 0, and 2147483648 wraps to the lowest int32.
    const IntCase cases[] = {
        {kNaN, 0, 0},
        {kInf, 0, 0},
        {-kInf, 0, 0},
        {-1, -1, 4294967295u},
        {4294967296.5, 0, 0},
        {2147483648.0, -2147483647 - 1, 2147483648u},
        {2.9, 2, 2},
        {-2.9, -2, 4294967294u},
        {81.5, 81, 81},
        {-163, -163, 4294967296u - 163},
        {1e20, 1661992960, 1661992960u},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(toInt32(c.in), c.asInt) << c.in;
        EXPECT_EQ(toUint32(c.in), c.asUint) << c.in;
    }
}

TEST(Conversions, NumberToTextLikeTheLanguage) {
    // Negative zero prints as "0". Exponent form starts at 1e21, so 1e20 still prints every digit.
    // Small numbers switch to exponent form below 0.000001.
    const std::pair<double, const char*> cases[] = {
        {kNaN, "NaN"}, {kInf, "Infinity"}, {-kInf, "-Infinity"}, {0.0, "0"},      {-0.0, "0"},
        {-5, "-5"},    {0.1, "0.1"},       {1e21, "1e+21"},       {0.65, "0.65"}, {2.5, "2.5"},
        {1e20, "100000000000000000000"},   {1.5e-7, "1.5e-7"},    {0.000001, "0.000001"},
        {574.45, "574.45"},                {4294967295.0, "4294967295"}, {0.1 + 0.2, "0.30000000000000004"},
    };
    for (const auto& [v, text] : cases) EXPECT_EQ(numberToString(v), text);
}

TEST(Conversions, ValuesToStringNumberAndBoolean) {
    EXPECT_EQ(Value().toString(), "undefined");
    EXPECT_EQ(Value(null).toString(), "null");
    EXPECT_EQ(Value(true).toString(), "true");
    EXPECT_EQ(Value(100.0).toString(), "100");
    EXPECT_TRUE(std::isnan(Value().toNumber()));
    EXPECT_EQ(Value(null).toNumber(), 0);
    // Surrounding spaces are ignored, an empty string reads as 0, a 0x prefix is read as hex, and
    // trailing text such as "px" gives NaN.
    EXPECT_EQ(Value("  42 ").toNumber(), 42);
    EXPECT_EQ(Value("").toNumber(), 0);
    EXPECT_EQ(Value("0x1F").toNumber(), 31);
    EXPECT_TRUE(std::isnan(Value("12px").toNumber()));
    EXPECT_EQ(Value().toUint32(), 0u);  // an absent stored value reads as 0
    EXPECT_FALSE(Value(kNaN).toBoolean());
    // Any non-empty string is true, even "0".
    EXPECT_TRUE(Value("0").toBoolean());
    EXPECT_FALSE(Value(kNaN) == Value(kNaN));
}

TEST(Objects, PrintAsObjectOfTheirClass) {
    auto o = make<DynamicObject>();
    EXPECT_EQ(o->toString(), "[object Object]");
    EXPECT_EQ(Value(o).toString(), "[object Object]");
}

TEST(Objects, DynamicAcceptsValuesSealedThrowsAnError) {
    auto d = make<DynamicObject>();
    d->setProperty("speedModifier", 0.5);
    EXPECT_EQ(d->getProperty("speedModifier").toNumber(), 0.5);
    EXPECT_TRUE(d->getProperty("absent").isUndefined());

    auto sealed = make<Object>();
    try {
        sealed->setProperty("componentInspectorSetting", true);
        FAIL() << "a sealed object took a new property";
    } catch (const Error& e) {  // callers catch it as a plain Error
        EXPECT_EQ(e.name(), "ReferenceError");
    }
}

TEST(Objects, ErrorsPrintWithTheirNameAndNumber) {
    ArgumentError e(2025, "The supplied DisplayObject must be a child of the caller.");
    EXPECT_EQ(e.errorID(), 2025);
    EXPECT_EQ(e.toString(), "ArgumentError: Error #2025: The supplied DisplayObject must be a child of the caller.");
    EXPECT_EQ(Error().toString(), "Error");
}

// The static counter rises in the constructor and falls in the destructor, so the test can see
// exactly when the object is freed.
struct Counted : Object {
    static inline int alive = 0;
    Counted() { ++alive; }
    ~Counted() override { --alive; }
};

TEST(Objects, RefsAndWeakRefsTrackLifetime) {
    WeakRef<Counted> weak;
    {
        Ref<Counted> a = make<Counted>();
        Ref<Object> up = a;  // implicit upcast
        weak = WeakRef<Counted>(a);
        EXPECT_EQ(Counted::alive, 1);
        // Both a and up hold the object, while the weak reference adds nothing to the count.
        EXPECT_EQ(a->refCount(), 2);
        EXPECT_TRUE(weak.lock());
        EXPECT_TRUE(ref_cast<Counted>(up));
        EXPECT_FALSE(ref_cast<DynamicObject>(up));
    }
    // Leaving the block drops both strong references, which frees the object and empties the weak
    // one.
    EXPECT_EQ(Counted::alive, 0);
    EXPECT_FALSE(weak.lock());
}

struct SelfWrapping : Object {
    SelfWrapping() {
        Ref<Object> self(this);  // wrapping `this` in a constructor must not free it
    }
};

TEST(Objects, ThisMayBeWrappedInsideAConstructor) {
    auto s = make<SelfWrapping>();
    // The count is 1 here, so the reference taken inside the constructor left no extra count
    // behind.
    EXPECT_EQ(s->refCount(), 1);
}

}  // namespace
