/*
 * Assembles the game's asset library as one SWF movie in memory. The Library constructor starts
 * background tasks that make and encode the pictures and sounds; finish then defines every bitmap,
 * shape, sprite, font, text, morph and sound as tags, records linkage names through link, and lays
 * out the main timeline. Character ids come from allocate in call order, with 1 to 7 kept for
 * sounds and 51 to 59 for the star clips, so the order of builder calls fixes every other id. Some
 * builders store ids in members that later builders place, so finish must run them in its set
 * order. The output holds sound definitions first, then all other definitions, the class table,
 * the stage placements and a single ShowFrame.
 */
#include "library.hpp"

#include <array>
#include <future>
#include <map>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "assets/content.hpp"
#include "shapes.hpp"
#include "text.hpp"

namespace quarnyx::builder {

namespace {

using swf::Tag;

// Character ids that other code relies on; everything else is numbered from kFirstFreeId.
constexpr std::uint16_t kFirstSoundId = 1;
// The nine ids 51 to 59 give three ids to each of the three star sizes; allocate jumps over this
// range.
constexpr std::uint16_t kFirstStarId = 51;
constexpr std::uint16_t kLastStarId = 59;
// Free ids start right after the seven sound ids.
constexpr std::uint16_t kFirstFreeId = 8;

// Sound symbols in id order from kFirstSoundId.
constexpr std::array<std::string_view, 7> kSoundOrder = {
    "TIE_Fly3", "TIE_Fly2", "SW_Blaster", "SeismicCharge", "MusicIsMyLife", "SoundExplosion", "ATST_ChinGuns"};

// The off-stage name clip's text: never shown, it only has to occupy its place.
const std::u16string kNameText = u"Quarny";

constexpr std::uint32_t kWhite = 0xFFFFFF, kBlack = 0x000000, kBlue = 0x0000FF, kGreen = 0x00FF00;

// Builds a plain placement of character id at depth; only the depth, id and matrix are set.
swf::PlaceObject place(std::uint16_t depth, std::uint16_t id, swf::Matrix matrix = {}) {
    swf::PlaceObject p;
    p.depth = depth;
    p.character_id = id;
    p.matrix = matrix;
    return p;
}

// Scales by sx and sy, then moves by a position given in pixels, which tw turns into twips.
swf::Matrix scaled(double sx, double sy, double xPx, double yPx) { return swf::Matrix::scale(sx, sy, tw(xPx), tw(yPx)); }

// One multiplier for red, green and blue in 256ths, plus an optional equal offset; alpha is left
// alone. For example, tint(92, 131) maps a channel value c to c*92/256+131. An add of 0 leaves out
// the add terms entirely.
swf::ColorTransform tint(std::int16_t mult, std::int16_t add = 0) {
    swf::ColorTransform c;
    c.has_mult = true;
    c.mult_r = c.mult_g = c.mult_b = mult;
    if (add != 0) {
        c.has_add = true;
        c.add_r = c.add_g = c.add_b = add;
    }
    return c;
}

// A picture pasted into a bitmap clip's shape.
struct Paste {
    std::uint16_t bitmap = 0;
    int width = 0, height = 0;  // pixels of the picture
    double x = 0, y = 0;        // top-left corner, pixels
    // Scale of the picture, so the covered size is width*sx by height*sy pixels.
    double sx = 1, sy = 1;

    // The covered rectangle in twips, as the rounded fill matrix puts it.
    std::array<double, 4> box() const {
        // Worked example: width 100, sx 0.5 and x 2 give x0 = 40 and x1 = 40 + round(1000) = 1040
        // twips. The extent is rounded the way the fill matrix is, so the rectangle and the bitmap
        // edges line up.
        const double x0 = tw(x), y0 = tw(y);
        return {x0, y0, x0 + std::round(width * 20.0 * sx), y0 + std::round(height * 20.0 * sy)};
    }
    // The fill sits at the same corner and scale as box, so the bitmap starts exactly where the
    // rectangle does.
    swf::FillStyle fill() const { return bitmapFill(bitmap, tw(x), tw(y), sx, sy); }
};

// A defined bitmap: its character id and its pixel size, which callers use to build pastes.
struct Bitmap {
    std::uint16_t id = 0;
    int width = 0, height = 0;
};

// Collects the library's tags while ids are handed out. One instance builds one movie, because
// finish takes every future's result and moves every stored tag out.
class Library {
public:
    // Pictures and sounds take most of the time, so they are made and coded on worker threads
    // while the rest is assembled; each result lands in its fixed place, so the output stays the same.
    explicit Library(LibraryOptions options) : options_(options) {
        // Starts one task per picture maker, each on its own thread. The future is stored under
        // the maker's name and is waited on only when bitmap asks for that name.
        for (const auto& maker : assets::pictureMakers()) {
            pictures_.emplace(std::string(maker.name), std::async(std::launch::async, [make = maker.make, q = options.jpegQuality] {
                                  const assets::Picture picture = make();
                                  // The quality and the maker are captured by value, so the task
                                  // does not depend on the Library object.
                                  assets::EncodedPicture coded = assets::encode(picture, q);
                                  return Coded{picture.width, picture.height, picture.hasAlpha, std::move(coded)};
                              }));
        }
        // LAME's encoder is kept on one thread.
        sounds_ = std::async(std::launch::async, [] {
            std::vector<assets::EncodedSound> out;
            // Sounds are made one after another in kSoundOrder, so entry i of the result matches
            // sound id kFirstSoundId + i, which sounds relies on.
            for (std::string_view name : kSoundOrder) out.push_back(assets::makeSound(name));
            return out;
        });
    }

    swf::Movie finish();

private:
    // Hands out the next free id and skips the star range. When next_ reaches 51, it jumps to 60,
    // so that call returns 60 and leaves 61 as the next id.
    std::uint16_t allocate() {
        if (next_ == kFirstStarId) next_ = kLastStarId + 1;
        return next_++;
    }
    // Records a linkage name for a character. The names go into the SymbolClass table in the order
    // they were linked.
    void link(std::uint16_t id, std::string name) { classes_.push_back({id, std::move(name)}); }
    void define(Tag tag) { defs_.push_back(std::move(tag)); }

    // The picture of that name from the content's list, coded and defined as a bitmap.
    Bitmap bitmap(const std::string& name, std::optional<std::uint16_t> fixedId = std::nullopt);
    std::uint16_t shape(std::uint8_t version, swf::ShapeStyles styles, const std::vector<Path>& paths);
    // Each inner vector is one frame's tags. A fixed id bypasses allocate.
    std::uint16_t sprite(const std::vector<std::vector<Tag>>& frames, std::optional<std::uint16_t> fixedId = std::nullopt);
    std::uint16_t oneFrame(std::vector<Tag> tags) { return sprite({std::move(tags)}); }
    std::uint16_t bitmapClip(const std::vector<Paste>& pastes);
    std::uint16_t text(const EmbeddedFont& font, const StaticText& text);

    void sounds();
    void stars();
    void pictures();
    void vectors();
    void buttons();
    void explosions();
    void components();
    void mainTimeline();

    // The result of a picture task: the picture's size and alpha flag, together with its encoded
    // data.
    struct Coded {
        int width = 0, height = 0;
        bool hasAlpha = false;
        assets::EncodedPicture picture;
    };

    LibraryOptions options_;
    // Pending picture tasks by name. Each entry is removed once its result has been taken.
    std::map<std::string, std::future<Coded>> pictures_;
    std::future<std::vector<assets::EncodedSound>> sounds_;
    std::uint16_t next_ = kFirstFreeId;
    // Every definition except sounds, kept in the order defined, which is also their order in the
    // file.
    std::vector<Tag> defs_;
    std::vector<Tag> soundDefs_;  // ids 1 to 7, written first
    std::vector<swf::SymbolName> classes_;
    std::vector<Tag> stage_;  // the main timeline's placements

    // Shared between symbols.
    Bitmap playIcon_{}, playAgain_{}, arrow_{};
    // Set by buttons and placed by mainTimeline; each stays 0 until buttons has run.
    std::uint16_t nameClip_ = 0, leftButton_ = 0, rightButton_ = 0, fireButton_ = 0, bombButton_ = 0;
    // label_ is set in buttons, while pentagon_ and disc_ are set in vectors. mainTimeline and
    // explosions read them, so those must run later.
    std::uint16_t label_ = 0, pentagon_ = 0, disc_ = 0;
};

// Waits for the picture's task, and any error raised while making or encoding the picture is
// rethrown here. The entry is then erased, so each picture can be defined only once; a second
// request for the same name throws like an unknown name. A picture with alpha becomes a JPEG with
// a zlib-compressed alpha plane, and any other picture becomes a plain JPEG definition.
Bitmap Library::bitmap(const std::string& name, std::optional<std::uint16_t> fixedId) {
    auto it = pictures_.find(name);
    if (it == pictures_.end()) throw std::runtime_error("no picture named " + name);
    Coded coded = it->second.get();
    pictures_.erase(it);
    // A fixed id is used as given and does not advance next_.
    const std::uint16_t id = fixedId ? *fixedId : allocate();
    if (coded.hasAlpha)
        define(swf::DefineBitsJPEG3{id, std::move(coded.picture.jpeg), swf::zlib_compress(coded.picture.alpha)});
    else
        define(swf::DefineBitsJPEG2{id, std::move(coded.picture.jpeg)});
    return {id, coded.width, coded.height};
}

std::uint16_t Library::shape(std::uint8_t version, swf::ShapeStyles styles, const std::vector<Path>& paths) {
    const std::uint16_t id = allocate();
    define(makeShape(id, version, std::move(styles), paths));
    return id;
}

// Adds a ShowFrame after each frame's tags, so frame_count equals the number of inner vectors. An
// empty tag list still yields one blank frame, which components uses.
std::uint16_t Library::sprite(const std::vector<std::vector<Tag>>& frames, std::optional<std::uint16_t> fixedId) {
    swf::DefineSprite s;
    s.id = fixedId ? *fixedId : allocate();
    s.frame_count = static_cast<std::uint16_t>(frames.size());
    for (const auto& frame : frames) {
        s.tags.insert(s.tags.end(), frame.begin(), frame.end());
        s.tags.emplace_back(swf::ShowFrame{});
    }
    const std::uint16_t id = s.id;
    define(std::move(s));
    return id;
}

// Puts all pastes into one shape, one rectangle per paste. Each path uses the fill just pushed,
// counted from 1: the first paste gets fill 1 and the second gets fill 2. The shape is wrapped in
// a one-frame sprite at depth 1, and the sprite's id is returned.
std::uint16_t Library::bitmapClip(const std::vector<Paste>& pastes) {
    swf::ShapeStyles styles;
    std::vector<Path> paths;
    for (const auto& p : pastes) {
        styles.fills.push_back(p.fill());
        const auto [x0, y0, x1, y1] = p.box();
        paths.push_back({rectangle(x0, y0, x1, y1), 0, static_cast<std::uint16_t>(styles.fills.size()), 0});
    }
    return oneFrame({place(1, shape(1, std::move(styles), paths))});
}

// Defines the text under a fresh id, then adds a text-settings tag for that same id.
std::uint16_t Library::text(const EmbeddedFont& font, const StaticText& t) {
    const std::uint16_t id = allocate();
    define(textRecord(id, font, t));
    define(swf::CSMTextSettings{id, 1, 2, 0.0f, 0.0f});
    return id;
}

// ---------------------------------------------------------------- sounds

void Library::sounds() {
    // Blocks until the sound task ends and rethrows any error from it.
    std::vector<assets::EncodedSound> coded = sounds_.get();
    std::uint16_t id = kFirstSoundId;
    for (std::size_t i = 0; i < kSoundOrder.size(); ++i) {
        const std::string_view name = kSoundOrder[i];
        assets::EncodedSound& s = coded[i];
        swf::DefineSound tag;
        tag.id = id;
        tag.format = swf::SoundFormat::Mp3;
        // The sound header stores only a rate code: 11025, 22050 and 44100 Hz map to 1, 2 and 3.
        // Any other rate stops the build with an error that names the sound.
        switch (s.rateHz) {
            case 11025: tag.rate = 1; break;
            case 22050: tag.rate = 2; break;
            case 44100: tag.rate = 3; break;
            default: throw std::runtime_error("sound " + std::string(name) + " has a rate SWF cannot store");
        }
        tag.is_16bit = true;
        tag.stereo = s.stereo;
        tag.sample_count = s.sampleCount;
        tag.seek_samples = static_cast<std::int16_t>(s.seekSamples);
        tag.data = std::move(s.mp3);
        // Kept apart from defs_, so finish can write the sounds before every other definition no
        // matter when this method runs.
        soundDefs_.emplace_back(std::move(tag));
        // Example: the third name, SW_Blaster, gets id 3.
        link(id, std::string(name));
        ++id;
    }
}

// ---------------------------------------------------------------- stars

void Library::stars() {
    static constexpr std::array<std::pair<int, const char*>, 3> kStars = {
        {{1, "StarSmall"}, {2, "StarNormal"}, {3, "StarLarge"}}};  // size, and the name of clip and picture
    // Each star takes three consecutive fixed ids: bitmap, shape, then sprite. So StarSmall uses
    // 51 to 53, StarNormal 54 to 56 and StarLarge 57 to 59.
    std::uint16_t id = kFirstStarId;
    for (const auto& [size, name] : kStars) {
        const Bitmap b = bitmap(name, id);
        swf::ShapeStyles styles;
        // Smoothing is turned off, so the bitmap is drawn without filtering.
        styles.fills.push_back(bitmapFill(b.id, 0, 0, 1, 1, /*smooth=*/false));
        // The side is in twips: size 1 gives 20 twips, one pixel, and size 3 gives 60.
        const double side = size * 20.0;
        // Defined through makeShape directly rather than through shape, because shape would
        // allocate an id outside the reserved range.
        define(makeShape(id + 1, 1, std::move(styles), {{rectangle(0, 0, side, side), 0, 1, 0}}));
        sprite({{place(1, id + 1)}}, id + 2);
        // Only the sprite is linked, under the same name as its picture.
        link(id + 2, name);
        id += 3;
    }
}

// ---------------------------------------------------------------- bitmap clips

void Library::pictures() {
    // Pictures shown whole, their top-left corner at the origin, bound under the picture's own name.
    for (const char* name : {"Brennik", "Brennik_2", "Backgroung_Space_1", "Backgroung_Space_2", "Backgroung_Space_3",
                             "Backgroung_Space_4", "GameOver", "YouWon"}) {
        // Each name is used twice: to find the picture's task and as the clip's linkage name.
        const Bitmap b = bitmap(name);
        link(bitmapClip({{b.id, b.width, b.height, 0, 0}}), name);
    }

    {
        // The title is the picture twice: a copy offset down-right peeks out from behind
        // the front one. Only its visible L-shaped rim is drawn, so the fills never overlap.
        const Bitmap b = bitmap("TheGame");
        const Paste front{b.id, b.width, b.height, 0.05, 0.15};
        const Paste back{b.id, b.width, b.height, 5.9, 1.35};
        const auto [fx0, fy0, fx1, fy1] = front.box();
        const auto [bx0, by0, bx1, by1] = back.box();
        swf::ShapeStyles styles;
        // Fill 1 is the front copy and fill 2 the back copy, matching the third field of each
        // path.
        styles.fills = {front.fill(), back.fill()};
        // The rim starts at the front's right edge on the back's top line, runs round the back's
        // right and bottom edges, and returns along the front's bottom and right edges.
        std::vector<Path> paths = {
            {rectangle(fx0, fy0, fx1, fy1), 0, 1, 0},
            {polygon({{fx1, by0}, {bx1, by0}, {bx1, by1}, {bx0, by1}, {bx0, fy1}, {fx1, fy1}}), 0, 2, 0},
        };
        link(oneFrame({place(1, shape(1, std::move(styles), paths))}), "TheGame");
    }

    // Both bitmaps are kept in members, because vectors reuses them for PlayButton_2.
    playIcon_ = bitmap("PlayIcon");
    playAgain_ = bitmap("PlayAgain");
    // One shape holds the icon at the origin and the lettering pasted at (-80, 99) pixels.
    link(bitmapClip({{playIcon_.id, playIcon_.width, playIcon_.height, 0, 0},
                     {playAgain_.id, playAgain_.width, playAgain_.height, -80, 99}}),
         "PlayButton");

    {
        const Bitmap b = bitmap("Spaceship");
        link(bitmapClip({{b.id, b.width, b.height, -24.5, -1.3, 0.3333282, 0.3333282}}), "Spaceship");
    }
    {
        const Bitmap b = bitmap("Enemy");
        link(bitmapClip({{b.id, b.width, b.height, -24.35, -30.6, 0.687775, 0.687775}}), "Enemy");
    }
}

// ---------------------------------------------------------------- vector clips

void Library::vectors() {
    {
        // Title play button: a shaded ellipse under the lettering and the icon, each its own shape
        // because they overlap.
        swf::ShapeStyles styles;
        styles.fills = {linearFill(kWhite, kBlack, tw(-143), tw(187), tw(3))};
        const std::uint16_t oval = shape(3, std::move(styles), {{ellipse(tw(22), tw(3), tw(165), tw(75)), 0, 1, 0}});
        // Each paste becomes its own shape, unlike bitmapClip, which merges pastes into one shape.
        // This lets the three parts be stacked at depths 1 to 3.
        auto pasted = [&](const Paste& p) {
            swf::ShapeStyles s;
            s.fills = {p.fill()};
            const auto [x0, y0, x1, y1] = p.box();
            return shape(1, std::move(s), {{rectangle(x0, y0, x1, y1), 0, 1, 0}});
        };
        const std::uint16_t lettering =
            pasted({playAgain_.id, playAgain_.width, playAgain_.height, -119, -41, 0.927826, 1.0});
        const std::uint16_t icon =
            pasted({playIcon_.id, playIcon_.width, playIcon_.height, 8, -51.05, 1.100006, 1.060608});
        link(oneFrame({place(1, oval), place(2, lettering), place(3, icon)}), "PlayButton_2");
    }
    {
        // Player's shot: a blue bar on a gradient trapezoid, with white edges.
        swf::ShapeStyles styles;
        styles.fills = {solidFill(kBlue), radialFill(kGreen, kBlack, tw(-0.2), tw(15.5), tw(5.6), tw(5.6))};
        styles.lines = {lineStyle(2, kWhite), lineStyle(20, kWhite)};
        const Outline trapezoid = polygon({at(-3.65, 12.6), at(3.8, 12.6), at(5.25, 18.35),
                                           at(-5.65, 18.35)});
        // An open path with no fill: it runs up the bar's left side and then across its top.
        Outline edge;
        edge.start = at(-1.5, 12.6);
        edge.lineTo(at(-1.5, 2.65)).lineTo(at(1.5, 2.65));
        const std::vector<Path> paths = {
            {rectangle(tw(-1.5), tw(2.65), tw(1.5), tw(12.6)), 0, 1, 0},
            {trapezoid, 0, 2, 1},
            {edge, 0, 0, 2},
        };
        link(oneFrame({place(1, shape(3, std::move(styles), paths))}), "Shot");
    }
    {
        // Enemy's shot: a grey block with short coloured strokes around it.
        swf::ShapeStyles styles;
        styles.fills = {solidFill(0xCCCCCC)};
        styles.lines = {lineStyle(20, kBlue), lineStyle(20, kGreen), lineStyle(20, 0xFF00FF), lineStyle(20, kWhite)};
        // Each stroke is a single straight segment, drawn with a line style only.
        auto stroke = [](double x0, double y0, double x1, double y1) {
            Outline o;
            o.start = at(x0, y0);
            o.lineTo(at(x1, y1));
            return o;
        };
        const std::vector<Path> strokes = {
            {rectangle(tw(-0.1), tw(-2.55), tw(4.45), tw(3.05)), 0, 1, 0},
            {stroke(-1.7, -2.0, -1.7, 2.0), 0, 0, 1},   // blue, left
            {stroke(0.0, -5.85, 4.0, -5.85), 0, 0, 2},  // green, above
            {stroke(6.25, -3.0, 6.25, 3.5), 0, 0, 3},   // magenta, right
            {stroke(-0.5, 4.0, 5.0, 4.0), 0, 0, 4},     // white, below
        };
        link(oneFrame({place(1, shape(3, std::move(styles), strokes))}), "Shot2");
    }
    {
        // Vector ship: two right triangles meeting along the middle, an arrowhead pointing up.
        swf::ShapeStyles styles;
        styles.fills = {solidFill(0x003399), solidFill(0x990099)};
        styles.lines = {lineStyle(0, kWhite)};
        // Both triangles share the top and base heights. The left one's vertical edge sits at -0.2
        // px and the right one's at 0, which leaves a gap of 0.2 px along the middle.
        const double top = tw(0.45), base = tw(34.25);
        const std::vector<Path> paths = {
            {polygon({{double(tw(-0.2)), top}, {double(tw(-0.2)), base}, {double(tw(-27.75)), base}}), 0, 1, 1},
            {polygon({{0, top}, {0, base}, {double(tw(27.55)), base}}), 2, 0, 1},
        };
        link(oneFrame({place(1, shape(3, std::move(styles), paths))}), "Ship");
    }
    {
        // Pentagon of the main timeline.
        swf::ShapeStyles styles;
        styles.fills = {linearFill(kWhite, kBlack, tw(-10.3), tw(42), tw(15.825))};
        const Outline pentagon = polygon({at(2.05, 43.85), at(-10.3, 10.75), at(14.3, -12.2),
                                          at(42, 6.6), at(34.2, 41.2)});
        // Kept only as an id for mainTimeline; it gets no linkage name.
        pentagon_ = oneFrame({place(1, shape(3, std::move(styles), {{pentagon, 0, 1, 0}}))});
    }
    {
        // Explosion disc, shared by both explosion clips.
        swf::ShapeStyles styles;
        styles.fills = {radialFill(kGreen, kBlack, 0, 0, tw(14.75), tw(14.75))};
        // Kept for explosions, which places it in both explosion sprites.
        disc_ = oneFrame({place(1, shape(3, std::move(styles), {{ellipse(0, 0, tw(14.75), tw(14.75)), 0, 1, 0}}))});
    }
}

// ---------------------------------------------------------------- texts and buttons

void Library::buttons() {
    // Each font embeds only the characters its texts use, plus a no-break space.
    const std::u16string nbsp = u"\u00A0";
    // Font ids are allocated before any text, so the three fonts take the next three ids in this
    // order.
    const EmbeddedFont roman = loadFont(allocate(), "Times New Roman", false, u"next level...." + nbsp);
    const EmbeddedFont helvetica = loadFont(allocate(), "Helvetica", false, u"FIRESEISMIC CHARGE" + nbsp);
    const EmbeddedFont romanBold = loadFont(allocate(), "Times New Roman", true, kNameText);
    // Each font is defined first and then named by a DefineFontName tag carrying the same id.
    define(fontRecord(roman, "Times New Roman", false));
    define(swf::DefineFontName{roman.id, "Times New Roman", "glyph outlines from the installed serif font"});
    define(fontRecord(helvetica, "Helvetica", false));
    define(swf::DefineFontName{helvetica.id, "Helvetica", "glyph outlines from the installed sans font"});
    define(fontRecord(romanBold, "Times New Roman", true));
    define(swf::DefineFontName{romanBold.id, "Times New Roman Bold", "glyph outlines from the installed serif font"});

    {
        // Next-level banner: a glowing oval and its caption.
        swf::ShapeStyles styles;
        styles.fills = {radialFill(kGreen, kBlack, tw(0.5), tw(0.1), tw(178.5), tw(73.4))};
        const std::uint16_t oval =
            shape(3, std::move(styles), {{ellipse(tw(0.5), tw(0.1), tw(178.5), tw(73.4)), 0, 1, 0}});
        StaticText banner{30, kBlue, -65.5, -19.25, {{u"next level....", 0, 27}}};
        banner.box = Bounds{-65.3, 102.1, -15.1, 9.15, false};
        const std::uint16_t caption = text(roman, banner);
        link(oneFrame({place(1, oval), place(2, caption)}), "NextLevel");
    }
    {
        // The off-stage name clip: its text is spaced out to span x -53.95 to 11.85 of the clip,
        // its lowest ink 0.8 px above the clip's origin.
        StaticText name{18, 0xCC2EB4, 0, 0, {{kNameText, 0, 0}}};
        // Measures the unspaced ink, then sets the letter spacing so the ink spans the 65.8 px
        // between -53.95 and 11.85. The shortfall is shared over the five gaps between the six
        // letters: if the ink were 50 px wide, each gap would grow by 15.8/5 = 3.16 px. inkBounds
        // works in twips, hence the divisions by 20.
        const Bounds natural = inkBounds(romanBold, name);
        name.letterSpacing = (65.8 - (natural.xMax - natural.xMin) / 20.0) / (kNameText.size() - 1);
        // Measures again after spacing, then moves the origin so the spaced ink's left edge lands
        // at -53.95 and its lowest point at -0.8.
        const Bounds spaced = inkBounds(romanBold, name);
        name.originX = -53.95 - spaced.xMin / 20.0;
        name.originY = -0.8 - spaced.yMax / 20.0;
        name.box = Bounds{-53.95, 11.85, -15.95, -0.8, false};
        nameClip_ = oneFrame({place(1, text(romanBold, name))});
    }

    // The shared button panel, blue and green.
    auto panel = [&](std::uint32_t color) {
        swf::ShapeStyles styles;
        styles.fills = {radialFill(color, kBlack, 0, 0, tw(63.4), tw(63.4))};
        styles.lines = {lineStyle(20, kWhite)};
        return shape(3, std::move(styles), {{rectangle(tw(-54.95), tw(-31.5), tw(55), tw(31.5)), 0, 1, 1}});
    };
    const std::uint16_t bluePanel = panel(kBlue);
    const std::uint16_t greenPanel = panel(kGreen);

    // The arrow icon points down; each direction button turns it a quarter turn.
    arrow_ = bitmap("ArrowIcon");
    const std::uint16_t arrow = bitmapClip({{arrow_.id, arrow_.width, arrow_.height, 0, 0}});
    // Builds a pure quarter-turn matrix: the scale terms are 0 and the skew terms are +sin and
    // -sin, with 65536 standing for 1.0 in 16.16 fixed point. With sin 1, a point (x, y) goes to
    // (tx - y, ty + x); with sin -1, it goes to (tx + y, ty - x).
    auto turned = [](int sin, std::int32_t tx, std::int32_t ty) {
        swf::Matrix m;
        m.has_scale = true;
        m.scale_x = m.scale_y = swf::Fixed16::from_raw(0);
        m.has_rotate = true;
        m.rotate_skew0 = swf::Fixed16::from_raw(sin * 65536);
        m.rotate_skew1 = swf::Fixed16::from_raw(-sin * 65536);
        m.translate_x = tx;
        m.translate_y = ty;
        return m;
    };
    // Both turned icons cover x -27.7 to 22.3 and y -53 to 47.
    leftButton_ = oneFrame({place(1, bluePanel), place(2, arrow, turned(1, tw(22.3), tw(-53)))});
    rightButton_ = oneFrame({place(1, bluePanel), place(2, arrow, turned(-1, tw(-27.7), tw(47)))});

    StaticText fireText{14, 0x999999, -35, -12.05, {{u"FIRE", 22, 11}}};
    fireText.box = Bounds{-12.25, 18.7, -13.1, -0.05, false};
    const std::uint16_t fire = text(helvetica, fireText);
    fireButton_ = oneFrame({place(1, bluePanel), place(2, fire)});

    // The label component: a placeholder box that the runtime replaces with a text label.
    {
        swf::ShapeStyles styles;
        styles.fills = {solidFill(kWhite, 0)};
        // A 100 by 22 px box. It is linked under the component class name and is placed as the
        // score, life, level and high-score fields and inside the bomb button.
        label_ = oneFrame({place(1, shape(3, std::move(styles), {{rectangle(0, 0, tw(100), tw(22)), 0, 1, 0}}))});
        link(label_, "fl.controls.Label");
    }

    StaticText bombText{8, 0x999999, -36.4, -25.75, {{u"SEISMIC ", 21, 6}, {u"CHARGE", 20, 16}}};
    bombText.box = Bounds{-15.65, 18.7, -27.5, -8.45, false};
    const std::uint16_t caption = text(helvetica, bombText);
    // Placed at depth 3 with the instance name label, with each channel scaled to 92/256 and
    // raised by 131.
    swf::PlaceObject count = place(3, label_, scaled(0.300003, 1.363632, -5.75, 4.25));
    count.name = "label";
    count.color_transform = tint(92, 131);
    bombButton_ = oneFrame({place(1, greenPanel), place(2, caption), count});
    // Of the buttons, only the bomb button gets a linkage name; the others exist only through
    // their stage placements.
    link(bombButton_, "Quarnyx_fla.commandButton_bomb_5");
}

// ---------------------------------------------------------------- explosions

struct DiscFrame {
    // Scale of the disc in this frame.
    double sx = 1, sy = 1;
    std::int32_t tx = 0, ty = 0;  // twips
    // Bevel highlight and shadow colours, as 0xRRGGBB.
    std::uint32_t highlight = 0xFF9900, shadow = 0x666600;
    double bevelBlur = 15;
    double blur = 0;
    std::int16_t alpha = 256;  // 256ths
};

double lerp(double a, double b, double t) { return a + (b - a) * t; }

// Blends two 0xRRGGBB colours channel by channel, rounding halves away from zero. For example,
// mix(0xFF9900, 0x666666, 0.5) gives red 178.5 rounded to 179, green 127.5 rounded to 128 and blue
// 51, which is 0xB38033.
std::uint32_t mix(std::uint32_t from, std::uint32_t to, double t) {
    std::uint32_t out = 0;
    for (int shift = 16; shift >= 0; shift -= 8) {
        const double a = (from >> shift) & 0xFF, b = (to >> shift) & 0xFF;
        out |= static_cast<std::uint32_t>(std::lround(lerp(a, b, t))) << shift;
    }
    return out;
}

// The hit explosion, frame by frame: it grows, greys and blurs, then fades out.
std::vector<DiscFrame> explosionFrames() {
    static constexpr std::array<double, 10> kGrowth = {0.60811, 0.76277, 0.91743, 1.07207, 1.22673,
                                                       1.38138, 1.53604, 1.69067, 1.84534, 2.0};
    static constexpr std::array<std::int16_t, 10> kFade = {230, 205, 179, 154, 128, 102, 77, 51, 26, 0};
    // Frames are numbered from 1 here, so frame n is stored at index n - 1.
    std::vector<DiscFrame> frames(30);
    for (int n = 1; n <= 30; ++n) {
        DiscFrame& f = frames[n - 1];
        // Frames 1 to 10 only grow; their colours, bevel and blur keep the defaults.
        if (n <= 10) {
            f.sx = f.sy = kGrowth[n - 1];
        } else if (n <= 20) {
            // Frame 15, for example, has k = 5: bevel blur 22.5, blur 15, and colours halfway
            // between their start and end values. Frame 20 reaches 30 and 30, the values that
            // frames 21 to 30 then keep.
            const int k = n - 10;
            f.sx = f.sy = 2.0;
            f.highlight = mix(0xFF9900, 0x666666, k / 10.0);
            f.shadow = mix(0x666600, 0x999999, k / 10.0);
            f.bevelBlur = 15 + 1.5 * k;
            f.blur = 3.0 * k;
        } else {
            f.sx = f.sy = 2.0;
            f.highlight = 0x666666;
            f.shadow = 0x999999;
            f.bevelBlur = 30;
            f.blur = 30;
            // Frame 21 takes alpha 230, and frame 30 reaches 0.
            f.alpha = kFade[n - 21];
        }
    }
    return frames;
}

// The bomb's disc: it shares the hit explosion's look but is stretched, then swells and shrinks.
std::vector<DiscFrame> seismicDiscFrames() {
    // Starts from the hit explosion's frames, so colours, filters and the fade carry over; only
    // scale and offset are replaced. Frames 1 and 10 keep the hit explosion's scale.
    std::vector<DiscFrame> frames = explosionFrames();
    for (int n = 2; n <= 9; ++n) {
        // For frames 2 to 9, t runs from 0 to 1, so frame 2 has sx 2.95142 and frame 9 has sx
        // 19.35455. Offsets are in twips and rounded: frame 5, with t = 3/7, gets tx -2 and ty
        // -13.
        const double t = (n - 2) / 7.0;
        DiscFrame& f = frames[n - 1];
        f.sx = lerp(2.95142, 19.35455, t);
        f.sy = lerp(0.7229, 1.52647, t);
        f.tx = static_cast<std::int32_t>(std::lround(lerp(0, -4, t)));
        f.ty = static_cast<std::int32_t>(std::lround(lerp(-3, -27, t)));
    }
    // Frame 11 restarts at 2.32205 and frame 20 reaches 5.22034. Frames 21 to 30 then shrink from
    // 4.89828 back to 2.0.
    for (int n = 11; n <= 20; ++n) frames[n - 1].sx = frames[n - 1].sy = lerp(2.32205, 5.22034, (n - 11) / 9.0);
    for (int n = 21; n <= 30; ++n) frames[n - 1].sx = frames[n - 1].sy = lerp(4.89828, 2.0, (n - 21) / 9.0);
    return frames;
}

// With an id, the disc is placed new at the given depth; without one, the placement moves the
// object already there. Version 3 carries the filter list. The alpha multiplier is written only
// when it differs from 256. Every frame sends the full matrix and both filters, bevel first and
// then blur.
swf::PlaceObject discPlacement(std::uint16_t depth, std::optional<std::uint16_t> id, const DiscFrame& f) {
    swf::PlaceObject p;
    p.version = 3;
    p.depth = depth;
    p.move = !id.has_value();
    p.character_id = id;
    p.matrix = swf::Matrix::scale(f.sx, f.sy, f.tx, f.ty);
    if (f.alpha != 256) {
        swf::ColorTransform c;
        c.has_mult = true;
        c.mult_a = f.alpha;
        p.color_transform = c;
    }
    swf::BevelFilter bevel;
    bevel.highlight_color = rgb(f.highlight);
    bevel.shadow_color = rgb(f.shadow);
    bevel.blur_x = bevel.blur_y = swf::Fixed16::from_double(f.bevelBlur);
    bevel.angle = swf::Fixed16::from_double(1.5707855);
    bevel.distance = swf::Fixed16::from_double(10);
    bevel.strength = swf::Fixed8::from_double(1.0);
    bevel.inner_shadow = true;
    bevel.knockout = false;
    bevel.composite_source = true;
    bevel.on_top = false;
    bevel.passes = 1;
    swf::BlurFilter blur;
    blur.blur_x = blur.blur_y = swf::Fixed16::from_double(f.blur);
    blur.passes = 1;
    p.filters = std::vector<swf::Filter>{bevel, blur};
    return p;
}

void Library::explosions() {
    {
        // Frame 1 places the disc, and every later frame only updates it at depth 1.
        const std::vector<DiscFrame> states = explosionFrames();
        std::vector<std::vector<Tag>> frames;
        for (std::size_t i = 0; i < states.size(); ++i)
            frames.push_back({discPlacement(1, i == 0 ? std::optional(disc_) : std::nullopt, states[i])});
        link(sprite(frames), "Explosion");
    }

    // The blast: a morph from a small disc to a wide ellipse, both white at the centre.
    swf::DefineMorphShape blast;
    // The morph takes the next id before blastEnd and flash, which fixes their ids in that order.
    blast.id = allocate();
    const Outline from = ellipse(tw(0.6), tw(-0.15), tw(23.6), tw(23.6));
    const Outline to = ellipse(tw(1.85), tw(-0.25), tw(500), tw(250));
    const std::vector<Path> fromPaths = {{from, 0, 1, 0}}, toPaths = {{to, 0, 1, 0}};
    // The bounds come from the outlines alone, with no line widths added.
    blast.start_bounds = pathBounds(fromPaths, {}).rect();
    blast.end_bounds = pathBounds(toPaths, {}).rect();
    swf::MorphFillStyle fill;
    fill.type = swf::FillType::RadialGradient;
    // Both ends use the same gradient, white at ratio 0 to black at 255. Only the matrix changes,
    // following the ellipse's growth.
    fill.gradient.records = {{0, rgb(kWhite), 0, rgb(kWhite)}, {255, rgb(kBlack), 255, rgb(kBlack)}};
    fill.start_matrix = radialFill(kWhite, kBlack, tw(0.6), tw(-0.15), tw(23.6), tw(23.6)).matrix;
    fill.end_matrix = radialFill(kWhite, kBlack, tw(1.85), tw(-0.25), tw(500), tw(250)).matrix;
    blast.fills = {fill};
    blast.start_records = encodePaths(fromPaths);
    // The end records carry no fill index; the fill comes from the start records and the morph
    // fill style.
    blast.end_records = encodePaths({{to, 0, 0, 0}});
    define(blast);

    swf::ShapeStyles endStyles;
    endStyles.fills = {radialFill(kWhite, kBlack, tw(1.85), tw(-0.25), tw(500), tw(250))};
    // A plain shape with the morph's end outline and fill, shown once the morph is removed.
    const std::uint16_t blastEnd = shape(3, std::move(endStyles), toPaths);

    // The flash of frame 9, with a stray grey fleck up and to the left.
    swf::ShapeStyles flashStyles;
    flashStyles.fills = {radialFill(kGreen, kBlack, tw(-0.2), tw(-1.35), tw(261.1), tw(121.95)), solidFill(0xA3A3A3)};
    const std::uint16_t flash = shape(3, std::move(flashStyles),
                                      {{ellipse(tw(-0.2), tw(-1.35), tw(261.1), tw(121.95)), 0, 1, 0},
                                       {ellipse(tw(-324), tw(-156), tw(3), tw(1.75)), 0, 2, 0}});

    const std::vector<DiscFrame> disc = seismicDiscFrames();
    // 48 frames in all: the morph runs through frame 47, and frame 48 swaps it for blastEnd at the
    // same depth.
    std::vector<std::vector<Tag>> frames(48);
    for (int n = 1; n <= 48; ++n) {
        std::vector<Tag>& tags = frames[n - 1];
        if (n <= 47) {
            swf::PlaceObject morph;
            morph.depth = 1;
            if (n == 1) {
                morph.character_id = blast.id;
                morph.matrix = swf::Matrix{};
            } else {
                morph.move = true;
            }
            // Steps of 1/47 on the 65536 scale: 0, 1394, 2789, ... 40437 at frame 30.
            morph.ratio = static_cast<std::uint16_t>(std::lround((n - 1) / 47.0 * 65536.0));
            tags.emplace_back(morph);
        } else {
            tags.emplace_back(swf::RemoveObject2{1});
            tags.emplace_back(place(1, blastEnd));
        }
        // Depth 2 holds the flash on frame 9 only.
        if (n == 9) tags.emplace_back(place(2, flash));
        if (n == 10) tags.emplace_back(swf::RemoveObject2{2});
        // Depth 3 carries the disc from frame 1 to frame 30: it is placed on frame 1, moved
        // afterwards, and removed on frame 31.
        if (n <= 30) tags.emplace_back(discPlacement(3, n == 1 ? std::optional(disc_) : std::nullopt, disc[n - 1]));
        if (n == 31) tags.emplace_back(swf::RemoveObject2{3});
    }
    link(sprite(frames), "SeismicExplosion");
}

// ---------------------------------------------------------------- components

void Library::components() {
    // Components and skins that come with the component set; the game never places them.
    static constexpr std::array<const char*, 20> kNames = {
        "fl.controls.Button", "fl.controls.TextArea", "fl.controls.UIScrollBar", "fl.core.ComponentShim",
        "focusRectSkin", "ScrollTrack_skin", "ScrollArrowUp_upSkin", "ScrollArrowUp_overSkin",
        "ScrollArrowUp_downSkin", "ScrollArrowUp_disabledSkin", "ScrollArrowDown_upSkin",
        "ScrollArrowDown_overSkin", "ScrollArrowDown_downSkin", "ScrollArrowDown_disabledSkin",
        "ScrollThumb_upSkin", "ScrollThumb_overSkin", "ScrollThumb_downSkin", "ScrollBar_thumbIcon",
        "TextArea_upSkin", "TextArea_disabledSkin"};
    // Each name gets an empty one-frame sprite, so only the linkage name is present.
    for (const char* name : kNames) link(oneFrame({}), name);
}

// ---------------------------------------------------------------- main timeline

void Library::mainTimeline() {
    // Depths follow the order of the add calls, from 1 for the name clip up to 10 for the high
    // score. The returned reference points into stage_ and is used at once, before another add can
    // move the vector's storage.
    auto add = [&](std::uint16_t id, swf::Matrix m, const char* name) -> swf::PlaceObject& {
        swf::PlaceObject p = place(static_cast<std::uint16_t>(stage_.size() + 1), id, m);
        if (name) p.name = name;
        stage_.emplace_back(p);
        return std::get<swf::PlaceObject>(stage_.back());
    };
    // The name clip gets no instance name, and each of its channels is scaled to 92/256.
    add(nameClip_, scaled(1, 1, -77.85, 173.55), nullptr).color_transform = tint(92);
    add(leftButton_, scaled(1.2732391, 1, 77.05, 441.3), "btn_left");
    add(rightButton_, scaled(1.2733002, 1, 265.9, 441.3), "btn_right");
    add(fireButton_, scaled(1.2733002, 1, 713.9, 440.8), "btn_fire");
    add(bombButton_, scaled(1, 1, 508.85, 440.8), "btn_charge");
    // The same label component is placed four times, each time with its own scale, position and
    // instance name.
    add(label_, scaled(1.5, 2.2727051, 221.2, 10), "txt_score");
    add(label_, scaled(0.899994, 2.2727051, 706.3, 10), "txt_life");
    add(label_, scaled(1.5, 2.2727051, 7.8, 10), "txt_level");
    add(pentagon_, scaled(1, 1, -102.85, 81), "exagon_1");
    add(label_, scaled(2.299988, 2.2727051, 380.4, 10), "txt_high_score");
}

// The order matters. pictures must run before vectors because of the play bitmaps. vectors must
// run before explosions and mainTimeline because of disc_ and pentagon_. buttons must run before
// mainTimeline because of the buttons and label_. Because ids come from allocate in call order,
// reordering these calls changes every later id.
swf::Movie Library::finish() {
    stars();
    pictures();
    vectors();
    buttons();
    explosions();
    components();
    mainTimeline();
    sounds();  // last, as the soundtrack takes longest to code

    // frame_size is in twips, so 16000 by 9600 is 800 by 480 pixels. frame_rate is 8.8 fixed
    // point, so 0x1800 is 24 frames per second.
    swf::Movie movie;
    movie.header.compressed = false;
    movie.header.version = 12;
    movie.header.frame_size = {0, 16000, 0, 9600};
    movie.header.frame_rate = 0x1800;
    movie.header.frame_count = 1;

    auto& tags = movie.tags;
    // FileAttributes is the first tag and declares that metadata is present and that the movie
    // uses ActionScript 3.
    tags.emplace_back(swf::FileAttributes{swf::FileAttributes::kHasMetadata | swf::FileAttributes::kActionScript3});
    tags.emplace_back(swf::Metadata{
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
        "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
        "<dc:format>application/x-shockwave-flash</dc:format><dc:title>Quarnyx</dc:title>"
        "</rdf:Description></rdf:RDF></x:xmpmeta>"});
    tags.emplace_back(swf::SetBackgroundColor{rgb(0x999999)});
    tags.emplace_back(swf::DefineSceneAndFrameLabelData{{{0, "Scene 1"}}, {}});
    // Sounds come first, so ids 1 to 7 are defined before anything else.
    for (auto& d : soundDefs_) tags.push_back(std::move(d));
    for (auto& d : defs_) tags.push_back(std::move(d));

    swf::SymbolClass table;
    // Id 0 binds the main timeline itself to the class Quarnyx; the linked symbols follow in link
    // order.
    table.symbols.push_back({0, "Quarnyx"});
    table.symbols.insert(table.symbols.end(), classes_.begin(), classes_.end());
    tags.emplace_back(std::move(table));
    // The stage placements and a single ShowFrame make up the movie's only frame.
    for (auto& p : stage_) tags.push_back(std::move(p));
    tags.emplace_back(swf::ShowFrame{});
    return movie;
}

}  // namespace

// Uses a fresh Library for each call, because finish uses up its futures and moves out its tags.
swf::Movie buildLibrary(const LibraryOptions& options) { return Library(options).finish(); }

}  // namespace quarnyx::builder
