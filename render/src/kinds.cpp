// The display kinds: shape, morph shape, static text, text field, label, bitmap, container.
#include "kinds.hpp"

#include "fl/controls/label.hpp"
#include "flash/display/bitmap.hpp"
#include "flash/display/shape.hpp"
#include "flash/display/sprite.hpp"
#include "flash/text/text_field.hpp"

namespace render::detail {

namespace {

using flash::display::DisplayObject;

// A kind from its look: `K::look` reads the object, `K::paint` draws the look.
template <class K>
class Unit final : public Kind {
public:
    // Hashes every member of the look's tie() tuple: pointers and numbers by their bytes, strings
    // by length then bytes. A pointer member therefore keys on which object it names, not on what
    // that object holds.
    void key(const DisplayObject& o, Hasher& h) const override { h(K::look(o).tie()); }
    // Reads the look afresh rather than reusing the one key() built, so both must see the object
    // in the same state for the cached picture to match its key.
    void draw(const DisplayObject& o, Canvas& c, const cairo_matrix_t& m, const ColorTransform& ct) const override {
        K::paint(K::look(o), c, m, ct);
    }
};

// Code-drawn content of a shape or sprite.
struct GraphicsLook {
    const flash::display::Graphics* graphics = nullptr;  // null when nothing is drawn
    std::uint64_t version = 0;
    static GraphicsLook of(const flash::display::Graphics& g) {
        // With no commands the look stays (null, 0), so every empty Graphics gets one key and
        // paints nothing, whatever its version. Otherwise a redraw of the same Graphics changes
        // the version and hence the key.
        return g.commands().empty() ? GraphicsLook{} : GraphicsLook{&g, g.version()};
    }
    auto tie() const { return std::make_tuple(graphics, version); }
    void paint(Canvas& c, const cairo_matrix_t& m, const ColorTransform& ct) const {
        // Code-drawn content comes from the graphics cache and is drawn with no library.
        if (graphics) c.drawBuilt(c.caches.graphics(*graphics), m, ct, nullptr);
    }
};

// Unchecked cast: only reached from kinds that kindOf picks inside its Shape branch.
const flash::display::Shape& asShape(const DisplayObject& o) { return static_cast<const flash::display::Shape&>(o); }

template <class Character>
const Character& characterOf(const DisplayObject& o) {
    // kindOf picks these kinds only after a dynamic_cast of the character to that type succeeded,
    // so the character here is non-null and of that type.
    return static_cast<const Character&>(*asShape(o).character());
}

struct ShapeKind {
    struct Look {
        GraphicsLook graphics;
        const runtime::ShapeCharacter* shape;
        // The shape's own content is keyed by its character's address, appended after the graphics
        // members.
        auto tie() const { return std::tuple_cat(graphics.tie(), std::make_tuple(shape)); }
    };
    static Look look(const DisplayObject& o) {
        return {GraphicsLook::of(asShape(o).graphics()), &characterOf<runtime::ShapeCharacter>(o)};
    }
    static void paint(const Look& l, Canvas& c, const cairo_matrix_t& m, const ColorTransform& ct) {
        l.graphics.paint(c, m, ct);
        // The code-drawn content is painted first, so the character's shape lies over it.
        c.drawShape(c.caches.shape(*l.shape), l.shape->def.get(), m, ct, l.shape->library);
    }
};

struct MorphKind {
    struct Look {
        GraphicsLook graphics;
        const runtime::MorphShapeCharacter* morph;
        // The ratio is part of the key, so each ratio is cached as a picture of its own.
        double ratio;
        auto tie() const { return std::tuple_cat(graphics.tie(), std::make_tuple(morph, ratio)); }
    };
    static Look look(const DisplayObject& o) {
        return {GraphicsLook::of(asShape(o).graphics()), &characterOf<runtime::MorphShapeCharacter>(o), o.ratio()};
    }
    static void paint(const Look& l, Canvas& c, const cairo_matrix_t& m, const ColorTransform& ct) {
        l.graphics.paint(c, m, ct);
        // The morph cache is asked per ratio, e.g. 0.5 builds the shape halfway between its start
        // and end edges.
        c.drawBuilt(c.caches.morph(*l.morph, l.ratio), m, ct, l.morph->library);
    }
};

struct StaticTextKind {
    struct Look {
        GraphicsLook graphics;
        const runtime::StaticTextCharacter* text;
        auto tie() const { return std::tuple_cat(graphics.tie(), std::make_tuple(text)); }
    };
    static Look look(const DisplayObject& o) {
        return {GraphicsLook::of(asShape(o).graphics()), &characterOf<runtime::StaticTextCharacter>(o)};
    }
    static void paint(const Look& l, Canvas& c, const cairo_matrix_t& m, const ColorTransform& ct) {
        l.graphics.paint(c, m, ct);
        // Static text is drawn over any code-drawn content, as shapes are.
        c.drawStaticText(*l.text, m, ct);
    }
};

// A shape with code-drawn content only (or a character of a kind not drawn).
struct GraphicsKind {
    using Look = GraphicsLook;
    // Also chosen for a Shape whose character is null or of another type, so only its Graphics is
    // drawn.
    static Look look(const DisplayObject& o) { return GraphicsLook::of(asShape(o).graphics()); }
    static void paint(const Look& l, Canvas& c, const cairo_matrix_t& m, const ColorTransform& ct) {
        l.paint(c, m, ct);
    }
};

// The box is passed in so a label can lay its field out in the label's own box. Format fields left
// unset fall back: black, "Times New Roman", left aligned, size 12, no leading, neither bold nor
// italic.
TextLook textLook(const flash::text::TextField& f, double width, double height) {
    const flash::text::TextFormatFields& fmt = f.effectiveFormat();
    TextLook t;
    t.text = f.text();
    t.width = width;
    t.height = height;
    t.background = f.background();
    t.backgroundColor = f.backgroundColor();
    t.border = f.border();
    t.borderColor = f.borderColor();
    t.wordWrap = f.wordWrap();
    t.color = fmt.color.value_or(0);
    t.font = fmt.font.value_or("Times New Roman");
    t.align = fmt.align.value_or("left");
    t.size = fmt.size.value_or(12);
    t.leading = fmt.leading.value_or(0);
    t.bold = fmt.bold.value_or(false);
    t.italic = fmt.italic.value_or(false);
    return t;
}

struct TextFieldKind {
    using Look = TextLook;
    static Look look(const DisplayObject& o) {
        const auto& f = static_cast<const flash::text::TextField&>(o);
        // A plain field is drawn in its own box.
        return textLook(f, f.boxWidth(), f.boxHeight());
    }
    static void paint(const Look& l, Canvas& c, const cairo_matrix_t& m, const ColorTransform& ct) {
        c.drawText(l, m, ct);
    }
};

// The label's field is drawn in the label's box, unscaled, unless it is a child in its own right.
struct LabelKind {
    struct Look {
        GraphicsLook graphics;
        bool field = false;
        TextLook text;
        ColorTransform fieldCt;
        auto tie() const {
            // Each colour-transform member is tied, so changing any of the eight changes the key.
            return std::tuple_cat(graphics.tie(), std::tie(field), text.tie(),
                                  std::tie(fieldCt.redMultiplier, fieldCt.greenMultiplier, fieldCt.blueMultiplier,
                                           fieldCt.alphaMultiplier, fieldCt.redOffset, fieldCt.greenOffset,
                                           fieldCt.blueOffset, fieldCt.alphaOffset));
        }
    };
    static Look look(const DisplayObject& o) {
        const auto& l = static_cast<const fl::controls::Label&>(o);
        Look out;
        out.graphics = GraphicsLook::of(l.graphics());
        const auto& f = l.textField();
        // The field is drawn here only when it exists, is visible and is not parented by the
        // label; when the label is its parent the walk draws it as a child. Otherwise text and
        // fieldCt keep their defaults, which still go into the key.
        if (f && f->parent() != &l && f->visible()) {
            out.field = true;
            out.text = textLook(*f, l.boxWidth(), l.boxHeight());
            out.fieldCt = f->colorTransform();
        }
        return out;
    }
    static void paint(const Look& l, Canvas& c, const cairo_matrix_t& m, const ColorTransform& ct) {
        l.graphics.paint(c, m, ct);
        if (!l.field) return;
        // The field's own transform is concatenated onto the one the label is drawn with.
        ColorTransform fct = ct;
        fct.concat(l.fieldCt);
        c.drawText(l.text, m, fct);
    }
};

struct BitmapKind {
    struct Look {
        flash::Ref<flash::display::BitmapData> data;
        std::uint64_t version;
        bool smoothing;
        // Keyed by the BitmapData's address and version, so changing its pixels under a new
        // version gives a new key.
        auto tie() const { return std::make_tuple(data.get(), version, smoothing); }
    };
    static Look look(const DisplayObject& o) {
        const auto& b = static_cast<const flash::display::Bitmap&>(o);
        // A null BitmapData gets version 0 and paint draws nothing.
        return {b.bitmapData(), b.bitmapData() ? b.bitmapData()->version() : 0, b.smoothing()};
    }
    static void paint(const Look& l, Canvas& c, const cairo_matrix_t& m, const ColorTransform& ct) {
        if (!l.data) return;
        // As many pixels as its box covers within the target.
        double clip[4];
        // The identity matrix makes cairo report the clip extents in device pixels, the units
        // work() expects.
        cairo_identity_matrix(c.cr);
        cairo_clip_extents(c.cr, &clip[0], &clip[1], &clip[2], &clip[3]);
        PathCost box;
        // The bitmap's box runs from (0, 0) to its width and height in its own pixels, costed like
        // a rectangle's four edges.
        box.x1 = l.data->width(), box.y1 = l.data->height();
        box.edges = 4;
        // When the frame's work budget cannot afford the pixels the box covers, the bitmap is
        // skipped.
        if (!c.caches.work.afford(box.work(m, clip))) return;
        c.drawBitmapData(l.data, l.smoothing, m, ct);
    }
};

// Sprites and clips: their code-drawn content; the walk draws their children.
struct ContainerKind {
    using Look = GraphicsLook;
    static Look look(const DisplayObject& o) {
        // Containers that are not Sprites have no Graphics, so they get the empty look and draw
        // nothing of their own.
        auto* s = dynamic_cast<const flash::display::Sprite*>(&o);
        return s ? GraphicsLook::of(s->graphics()) : GraphicsLook{};
    }
    static void paint(const Look& l, Canvas& c, const cairo_matrix_t& m, const ColorTransform& ct) {
        l.paint(c, m, ct);
    }
};

}  // namespace

// One instance of each kind, made on first call and shared by every object of that kind.
const Kind& kindOf(const DisplayObject& o) {
    static const Unit<ShapeKind> shape;
    static const Unit<MorphKind> morph;
    static const Unit<StaticTextKind> staticText;
    static const Unit<GraphicsKind> graphics;
    static const Unit<TextFieldKind> textField;
    static const Unit<LabelKind> label;
    static const Unit<BitmapKind> bitmap;
    static const Unit<ContainerKind> container;
    // Checks run in order and the first match wins, so an object passing several checks gets the
    // earliest.
    if (auto* s = dynamic_cast<const flash::display::Shape*>(&o)) {
        const auto* ch = s->character().get();
        if (dynamic_cast<const runtime::ShapeCharacter*>(ch)) return shape;
        if (dynamic_cast<const runtime::MorphShapeCharacter*>(ch)) return morph;
        if (dynamic_cast<const runtime::StaticTextCharacter*>(ch)) return staticText;
        // A null character fails every cast above and lands here too.
        return graphics;
    }
    if (dynamic_cast<const flash::display::Bitmap*>(&o)) return bitmap;
    if (dynamic_cast<const flash::text::TextField*>(&o)) return textField;
    if (dynamic_cast<const fl::controls::Label*>(&o)) return label;
    // Every other object, Sprites included, is drawn as a container.
    return container;
}

}  // namespace render::detail
