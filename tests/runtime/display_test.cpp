/*
 * Checks display-list behaviour through sprites, bitmaps, labels, text fields and filters. It
 * covers the errors raised by bad child operations, reordering and reparenting by index, positions
 * held as whole twips, and bounds that fold in children, scale and strokes. It also covers
 * conversion between local and stage points and the clamping of filter settings to their ranges.
 * Each test builds its own objects from the fixture's box helper or from scratch. A last test
 * checks that the content versions given out by graphics and bitmap data never repeat across newly
 * made objects.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "flash/flash.hpp"
#include "runtime/player.hpp"

using namespace flash;
using namespace flash::display;

namespace {

class DisplayList : public ::testing::Test {
protected:
    // Made before each test body; LocalAndGlobalPoints adds to its stage and expects
    // inner->stage() to be it.
    runtime::Player player;
    // A clip holding a w x h box at its origin.
    static Ref<Sprite> box(double w, double h) {
        // Only the rectangle matters here: the tests read the box's bounds, which run from (0,0)
        // to (w,h) before any scale or offset.
        auto s = make<Sprite>();
        s->graphics().beginFill(0);
        s->graphics().drawRect(0, 0, w, h);
        return s;
    }
};

// Removing a stranger gives ArgumentError #2025, an out-of-range index gives RangeError, and a
// sprite may not be added as its own child.
TEST_F(DisplayList, RemovingANonChildIsError2025) {
    auto parent = make<Sprite>(), stranger = make<Sprite>();
    try {
        parent->removeChild(stranger);
        FAIL();
    } catch (const ArgumentError& e) {
        EXPECT_EQ(e.errorID(), 2025);
    }
    EXPECT_THROW(parent->removeChildAt(0), RangeError);
    EXPECT_THROW(parent->getChildAt(0), RangeError);
    EXPECT_THROW(parent->addChild(parent), ArgumentError);
}

TEST_F(DisplayList, IndexOperations) {
    auto p = make<Sprite>();
    auto a = make<Sprite>(), b = make<Sprite>(), c = make<Sprite>();
    p->addChild(a);
    p->addChild(b);
    // Trace of the order: a, b gives [a,b]; c at 0 gives [c,a,b]; moving c to index 2 gives
    // [a,b,c]; swapping a and c gives [c,b,a]; removing index 0 hands back c and leaves [b,a].
    p->addChildAt(c, 0);  // bottom
    EXPECT_EQ(p->getChildIndex(c.get()), 0);
    EXPECT_EQ(p->getChildIndex(b.get()), 2);
    p->setChildIndex(c, p->numChildren() - 1);  // raise to the top
    EXPECT_EQ(p->getChildAt(2), c);
    p->swapChildren(a, c);
    EXPECT_EQ(p->getChildAt(0), c);
    EXPECT_EQ(p->removeChildAt(0), c);
    EXPECT_EQ(c->parent(), nullptr);
    EXPECT_EQ(p->numChildren(), 2);

    a->setName("btn_fire");
    EXPECT_EQ(p->getChildByName("btn_fire"), a);
    EXPECT_FALSE(p->getChildByName("nothing"));

    auto q = make<Sprite>();
    // Adding a child that has another parent takes it from that parent first, so p drops from 2
    // children to 1.
    q->addChild(a);  // taken from its old parent
    EXPECT_EQ(p->numChildren(), 1);
    EXPECT_EQ(a->parent(), q.get());
    EXPECT_TRUE(q->contains(a.get()));
    EXPECT_FALSE(p->contains(a.get()));
}

// A position is stored as whole twips, 20 to the pixel, cut toward zero: 0.66 gives 13.2 twips,
// kept as 13, read back as 0.65.
TEST_F(DisplayList, PositionsAreWholeTwipsCutTowardZero) {
    auto s = make<Sprite>();
    s->setY(s->y() + 0.66);
    EXPECT_EQ(s->yTwips(), 13);
    EXPECT_DOUBLE_EQ(s->y(), 0.65);

    s->setY(10);
    s->setY(s->y() + 0.66);
    s->setY(s->y() + 0.66);
    EXPECT_EQ(s->yTwips(), 226);  // 10.65, then 11.3

    // -0.66 gives -13.2 twips, cut to -13 rather than floored to -14; 0.04 gives 0.8, cut to 0.
    const std::pair<double, int> cases[] = {{1.32, 26}, {2, 40}, {-0.66, -13}, {0.04, 0}, {10.65 + 2, 253}};
    for (auto [v, twips] : cases) {
        s->setX(v);
        EXPECT_EQ(s->xTwips(), twips) << v;
    }

    auto parent = make<Sprite>();
    parent->addChild(s);
    // Set while parented, then read after removal.
    s->setX(-1000);
    parent->removeChild(s);
    EXPECT_EQ(s->x(), -1000);  // survives removal
}

// The picture spans x 0..100 and y 0..50, the button x -10..20 and y 40..60, so together they span
// 110 by 60.
TEST_F(DisplayList, SizesCoverChildrenWithScaleApplied) {
    auto title = make<Sprite>();
    auto picture = box(100, 50);
    auto button = box(30, 20);
    button->setX(-10);
    button->setY(40);
    title->addChild(picture);
    title->addChild(button);
    EXPECT_DOUBLE_EQ(title->width(), 110);
    EXPECT_DOUBLE_EQ(title->height(), 60);

    auto outer = make<Sprite>();
    outer->addChild(title);
    // With scaleX 2 and x 5, the union in outer's space runs from 5 + 2*(-10) = -15 to 5 + 2*100 =
    // 205.
    title->setScaleX(2);
    title->setX(5);
    EXPECT_DOUBLE_EQ(title->width(), 220);
    EXPECT_DOUBLE_EQ(outer->width(), 220);
    auto b = title->getBounds(outer.get());
    EXPECT_DOUBLE_EQ(b.x, -15);
    EXPECT_DOUBLE_EQ(b.right(), 205);
    // A parent's scale applies too: 60 tall at 0.5 gives 30.
    outer->setScaleY(0.5);
    EXPECT_DOUBLE_EQ(outer->height(), 30);
}

TEST_F(DisplayList, WidthAndHeightSettersScale) {
    auto s = box(40, 20);
    // Setting a size divides it by the unscaled size to get the scale: 100/40 = 2.5, then 10/20 =
    // 0.5.
    s->setWidth(100);
    EXPECT_DOUBLE_EQ(s->scaleX(), 2.5);
    EXPECT_DOUBLE_EQ(s->width(), 100);
    s->setHeight(10);
    EXPECT_DOUBLE_EQ(s->scaleY(), 0.5);

    auto empty = make<Sprite>();  // nothing to scale: the scale stays
    empty->setWidth(800);
    EXPECT_EQ(empty->scaleX(), 1);
    EXPECT_EQ(empty->width(), 0);
}

// Rectangles must overlap by a positive amount: b at 9 overlaps a's 0..10 by one pixel, while b at
// 10 only touches.
TEST_F(DisplayList, HitTestObjectComparesStageRectangles) {
    auto root = make<Sprite>();
    auto a = box(10, 10), b = box(10, 10);
    root->addChild(a);
    root->addChild(b);
    b->setX(9);
    b->setY(9);
    EXPECT_TRUE(a->hitTestObject(*b));
    b->setX(10);  // edges touching only
    EXPECT_FALSE(a->hitTestObject(*b));
    // With root scaled by 2, a spans 0..20 on the stage and b starts at 19, so they overlap again;
    // an empty sprite has no bounds and hits nothing.
    root->setScaleX(2);  // both scale alike
    b->setX(9.5);
    EXPECT_TRUE(a->hitTestObject(*b));
    EXPECT_FALSE(a->hitTestObject(*make<Sprite>()));
}

// A 4-wide stroke adds 2 on each side of the line: x runs from -2 to 12 (width 14) and y from -2
// to 2 (height 4).
TEST_F(DisplayList, GraphicsBoundsIncludeStrokes) {
    auto s = make<Sprite>();
    s->graphics().lineStyle(4, 0xFF0000);
    s->graphics().moveTo(0, 0);
    s->graphics().lineTo(10, 0);
    auto b = s->getBounds(s.get());
    EXPECT_DOUBLE_EQ(b.x, -2);
    EXPECT_DOUBLE_EQ(b.width, 14);
    EXPECT_DOUBLE_EQ(b.height, 4);
    // After clear() there are no bounds at all, and the circle that follows is expected without
    // any stroke: centre (5,5), radius 5 gives 0..10.
    s->graphics().clear();
    EXPECT_FALSE(s->graphics().bounds());
    s->graphics().drawCircle(5, 5, 5);
    EXPECT_EQ(s->getBounds(s.get()), geom::Rectangle(0, 0, 10, 10));
}

// Trace for (5,5): inner's scale gives (10,5), its y of 10 gives (10,15), and outer's x of 100
// gives (110,15). root() is the topmost object below the stage, here outer.
TEST_F(DisplayList, LocalAndGlobalPoints) {
    auto outer = make<Sprite>(), inner = make<Sprite>();
    player.stage().addChild(outer);
    outer->addChild(inner);
    outer->setX(100);
    inner->setScaleX(2);
    inner->setY(10);
    auto g = inner->localToGlobal({5, 5});
    EXPECT_EQ(g, geom::Point(110, 15));
    EXPECT_EQ(inner->globalToLocal(g), geom::Point(5, 5));
    EXPECT_EQ(inner->stage(), &player.stage());
    EXPECT_EQ(inner->root(), outer.get());
}

// A bitmap measures its data's size. A label measures the size given to setSize, and a textFormat
// style set on it reaches its inner text field's effective format.
TEST_F(DisplayList, BitmapsAndLabelsMeasureTheirBoxes) {
    auto bmp = make<Bitmap>(make<BitmapData>(40, 40, false, 0xFF000000));
    EXPECT_EQ(bmp->width(), 40);
    EXPECT_EQ(bmp->bitmapData()->getPixel32(3, 3), 0xFF000000u);

    auto label = make<fl::controls::Label>();
    label->setSize(150, 50);
    label->setText("0");
    EXPECT_EQ(label->width(), 150);
    EXPECT_EQ(label->height(), 50);
    EXPECT_EQ(label->text(), "0");
    label->setProperty("componentInspectorSetting", true);
    EXPECT_TRUE(label->componentInspectorSetting());
    auto fmt = make<text::TextFormat>(std::string("Helvetica"), 24.0, 0xFFFFFFu);
    label->setStyle("textFormat", Value(fmt));
    EXPECT_EQ(label->textField()->effectiveFormat().font, "Helvetica");
}

// With word wrap on, left auto-size keeps the given width of 800 and shrinks the height to the
// three lines; an unknown auto-size name is an ArgumentError.
TEST_F(DisplayList, TextFieldAutoSizeKeepsWidthWhenWrapping) {
    auto tf = make<text::TextField>();
    tf->setHeight(480);
    tf->setWidth(800);
    tf->setAutoSize(text::TextFieldAutoSize::LEFT);
    tf->setWordWrap(true);
    tf->setText("one\ntwo\nthree");
    EXPECT_EQ(tf->width(), 800);
    EXPECT_LT(tf->height(), 480);
    EXPECT_EQ(tf->numLines(), 3);
    EXPECT_THROW(tf->setAutoSize("sideways"), ArgumentError);
}

// filters() hands out fresh copies, while filtersView() shows the held objects, so the two differ
// by address.
TEST_F(DisplayList, FiltersKeepThePlatformDefaults) {
    filters::BevelFilter bevel;
    EXPECT_EQ(bevel.distance(), 4);
    EXPECT_EQ(bevel.angle(), 45);
    EXPECT_EQ(bevel.highlightColor(), 0xFFFFFFu);
    EXPECT_EQ(bevel.type, "inner");
    filters::BlurFilter blur;
    EXPECT_EQ(blur.blurX(), 4);
    EXPECT_EQ(blur.quality(), 1);
    auto s = make<Sprite>();
    s->setFilters({make<filters::BlurFilter>(8, 8)});
    auto copy = s->filters();
    ASSERT_EQ(copy.size(), 1u);
    EXPECT_NE(copy[0].get(), s->filtersView()[0].get());  // handed out as copies
}

// Blur is held to 0..255, and quality to 0..15. NaN and negative values fall to 0, and infinities
// go to the nearest end.
TEST_F(DisplayList, FilterSettingsAreHeldToTheirRanges) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    struct Blur {
        double given, held;
    };
    for (const Blur& b : {Blur{1e10, 255}, {1e4, 255}, {inf, 255}, {-5, 0}, {-inf, 0}, {nan, 0}, {12.5, 12.5}}) {
        filters::BlurFilter f(b.given, b.given);
        EXPECT_EQ(f.blurX(), b.held) << b.given;
        EXPECT_EQ(f.blurY(), b.held) << b.given;
    }
    EXPECT_EQ(filters::BlurFilter(4, 4, 99).quality(), 15);
    EXPECT_EQ(filters::BlurFilter(4, 4, -1).quality(), 0);

    // Glow keeps only the low 24 bits of the colour, so 0xFF123456 becomes 0x123456; alpha 7 is
    // held to 1, blurY NaN to 0, and strength to 255.
    filters::GlowFilter glow(0xFF123456, 7, 1e10, nan, 1e10, 16);
    EXPECT_EQ(glow.color(), 0x123456u);
    EXPECT_EQ(glow.alpha(), 1);
    EXPECT_EQ(glow.blurX(), 255);
    EXPECT_EQ(glow.blurY(), 0);
    EXPECT_EQ(glow.strength(), 255);
    EXPECT_EQ(glow.quality(), 15);
    glow.setStrength(nan);
    glow.setAlpha(-1);
    EXPECT_EQ(glow.strength(), 0);
    EXPECT_EQ(glow.alpha(), 0);

    // Distance is held to ±32768, and angles are wrapped into 0..360: -90 becomes 270, and an
    // infinite angle becomes 0.
    filters::DropShadowFilter shadow(1e10, -90, 0, nan);
    EXPECT_EQ(shadow.distance(), 32768);
    EXPECT_EQ(shadow.angle(), 270);
    EXPECT_EQ(shadow.alpha(), 0);
    shadow.setDistance(-inf);
    shadow.setAngle(inf);
    EXPECT_EQ(shadow.distance(), -32768);
    EXPECT_EQ(shadow.angle(), 0);

    // 725 wraps to 5; highlight alpha 2 is held to 1, shadow alpha NaN and strength -3 fall to 0.
    filters::BevelFilter bevel(nan, 725, 0xFFFFFF, 2, 0, nan, 4, 4, -3);
    EXPECT_EQ(bevel.distance(), 0);
    EXPECT_EQ(bevel.angle(), 5);
    EXPECT_EQ(bevel.highlightAlpha(), 1);
    EXPECT_EQ(bevel.shadowAlpha(), 0);
    EXPECT_EQ(bevel.strength(), 0);
    // A copy keeps the held values.
    auto copy = ref_cast<filters::BevelFilter>(bevel.clone());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->angle(), 5);
}

}  // namespace

// Render caches key content by its object and version: a new object must never reuse the version
// of one that went before it, even at the same address.
TEST_F(DisplayList, ContentVersionsAreNeverShared) {
    // Three rounds of four versions gives twelve; after sorting, adjacent_find finds no equal
    // neighbours only if all twelve differ. This requires each draw and each setPixel32 to move
    // the version.
    std::vector<std::uint64_t> seen;
    for (int i = 0; i < 3; ++i) {
        auto s = flash::make<flash::display::Sprite>();
        seen.push_back(s->graphics().version());
        s->graphics().drawRect(0, 0, 1, 1);
        seen.push_back(s->graphics().version());
        auto b = flash::make<flash::display::BitmapData>(2, 2);
        seen.push_back(b->version());
        b->setPixel32(0, 0, 0xFF000000);
        seen.push_back(b->version());
    }
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
}
