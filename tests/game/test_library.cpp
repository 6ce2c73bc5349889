/*
 * Builds an asset library in memory from a dictionary of character makers, one-frame and explosion
 * timelines kept under linkage names, and sound assets. The constructor registers each box, label
 * and clip with TestDictionary, which hands back a fresh id that the placement commands then refer
 * to, so a character must be registered before any placement uses its id. findSymbol pairs a
 * stored timeline with the one shared dictionary, so every placed id resolves no matter which
 * symbol placed it. findSound looks sound assets up by name.
 */
#include "test_library.hpp"

#include <vector>

#include "fl/controls/label.hpp"
#include "flash/display/movie_clip.hpp"
#include "flash/display/shape.hpp"
#include "runtime/player.hpp"

namespace gametest {

using flash::Ref;
using flash::display::DisplayObject;
using flash::geom::Matrix;
using flash::geom::Rectangle;
using runtime::PlaceCommand;
using runtime::Timeline;

namespace {
// Stands for any shape, text or picture: only its bounds matter to the game.
class BoxCharacter : public runtime::Character {
public:
    explicit BoxCharacter(Rectangle r) : r_(r) {}
    // The argument is ignored, so a box reports the same rectangle for every call.
    Rectangle bounds(double) const override { return r_; }

private:
    Rectangle r_;
};

// Bounds from "x range; y range" as the symbol table gives them.
Rectangle span(double x0, double x1, double y0, double y1) { return {x0, y0, x1 - x0, y1 - y0}; }
}  // namespace

// Derives from enable_shared_from_this so clip makers can refer back to the dictionary; it must
// already be owned by a shared_ptr, as TestLibrary's make_shared ensures, before clip is called,
// or weak_from_this is empty.
class TestDictionary : public runtime::CharacterDictionary, public std::enable_shared_from_this<TestDictionary> {
public:
    using Maker = std::function<Ref<DisplayObject>()>;

    // An unknown id gives nullptr; a known id runs its maker again, so each placement gets a new
    // object.
    Ref<DisplayObject> instantiate(int characterId) const override {
        auto it = makers_.find(characterId);
        return it == makers_.end() ? nullptr : it->second();
    }

    int box(Rectangle r) {
        // One BoxCharacter is shared by every Shape made from this id.
        auto character = std::make_shared<BoxCharacter>(r);
        return add([character] { return Ref<DisplayObject>(flash::make<flash::display::Shape>(character)); });
    }
    int label(double w, double h) {
        return add([w, h] {
            auto l = flash::make<fl::controls::Label>();
            l->setSize(w, h);
            return Ref<DisplayObject>(l);
        });
    }
    // A nested clip; when the player knows a class by `className`, placing it
    // constructs that class, as the loader does for bound symbols.
    int clip(std::shared_ptr<const Timeline> timeline, std::string className = "MovieClip") {
        // A weak reference, because the dictionary owns this maker and a shared_ptr captured in it
        // would form a cycle that is never freed.
        std::weak_ptr<const TestDictionary> self = weak_from_this();
        return add([timeline, className, self]() -> Ref<DisplayObject> {
            // A registered factory is used only when a player is current and the name is not the
            // default "MovieClip"; otherwise a plain clip is built from the timeline.
            if (auto* p = runtime::Player::current(); p && className != "MovieClip")
                if (const auto* make = p->classes().find(className)) return flash::ref_cast<DisplayObject>((*make)());
            // self.lock() is null if the dictionary is already gone.
            return flash::make<flash::display::MovieClip>(timeline, self.lock(), className);
        });
    }

private:
    int add(Maker m) {
        // Pre-increment from 0 means ids start at 1 and rise in registration order; 0 is never
        // issued.
        makers_[++lastId_] = std::move(m);
        return lastId_;
    }
    std::map<int, Maker> makers_;
    int lastId_ = 0;
};

namespace {
PlaceCommand place(int depth, int id, Matrix m = {}, std::string name = "") {
    PlaceCommand pc;
    pc.depth = depth;
    pc.characterId = id;
    pc.matrix = m;
    // An empty name leaves pc.name as default-constructed, which the startup test reads back as an
    // unnamed child.
    if (!name.empty()) pc.name = std::move(name);
    return pc;
}

std::shared_ptr<const Timeline> oneFrame(std::vector<PlaceCommand> places) {
    auto t = std::make_shared<Timeline>();
    t->frames.emplace_back();
    for (auto& p : places) t->frames[0].commands.emplace_back(std::move(p));
    return t;
}

// Matrix arguments are a, b, c, d, tx, ty: scale on the diagonal, translation last, no rotation or
// skew.
Matrix at(double x, double y, double sx = 1, double sy = 1) { return Matrix(sx, 0, 0, sy, x, y); }

// A disc that grows over the first ten frames, then the remaining frames unchanged.
std::shared_ptr<const Timeline> explosionTimeline(int discId, int frames) {
    auto t = std::make_shared<Timeline>();
    // `frames` must be at least 10 for the loop below to stay inside the vector; both callers pass
    // 30 or 48.
    t->frames.resize(static_cast<std::size_t>(frames));
    t->frames[0].commands.emplace_back(place(1, discId, at(0, 0, 0.60811, 0.60811)));
    for (int f = 2; f <= 10; ++f) {
        PlaceCommand move;
        move.depth = 1;
        move.move = true;
        // Linear from 0.60811 to 2: frame 2 gives 0.60811 + 1.38189 / 9 ≈ 0.7617, and frame 10
        // gives exactly 2.0.
        double s = 0.60811 + (2.0 - 0.60811) * (f - 1) / 9.0;
        move.matrix = at(0, 0, s, s);
        // Index f - 1 holds frame f, counting frames from one.
        t->frames[static_cast<std::size_t>(f - 1)].commands.emplace_back(move);
    }
    return t;
}

std::shared_ptr<const runtime::SoundAsset> sound(int rate, bool stereo, std::uint32_t samples, int seek) {
    auto s = std::make_shared<runtime::SoundAsset>();
    s->format = 2;
    s->rateHz = rate;
    s->stereo = stereo;
    s->sampleCount = samples;
    s->seekSamples = seek;
    return s;
}
}  // namespace

TestLibrary::TestLibrary() : dictionary_(std::make_shared<TestDictionary>()) {
    TestDictionary& d = *dictionary_;
    // Captures d by reference; each picture is a one-frame timeline with a single box at depth 1.
    auto picture = [&](const std::string& name, Rectangle bounds) { symbols_[name] = oneFrame({place(1, d.box(bounds))}); };

    picture("Brennik", span(0, 800, 0, 480));
    picture("Brennik_2", span(0, 1024, 0, 600));
    picture("TheGame", span(0.05, 805.9, 0.15, 481.35));
    picture("PlayButton_2", span(-143, 187, -72, 78));
    picture("PlayButton", span(-80, 211, 0, 178));
    picture("GameOver", span(0, 313, 0, 193));
    picture("YouWon", span(0, 284, 0, 148));
    picture("NextLevel", span(-178, 179, -73.3, 73.5));
    picture("Spaceship", span(-24.5, 24.5, -1.3, 74.7));
    picture("Ship", span(-27.75, 27.55, 0.45, 34.25));
    picture("Enemy", span(-24.35, 25.15, -30.6, 31.3));
    picture("Shot", span(-5.7, 5.3, 2.15, 18.4));
    picture("Shot2", span(-2.2, 6.75, -6.35, 4.5));
    // Builds the names Backgroung_Space_1 to Backgroung_Space_4, spelled as the game looks them
    // up.
    for (int level = 1; level <= 4; ++level) picture("Backgroung_Space_" + std::to_string(level), span(0, 800, 0, 480));
    picture("StarSmall", span(0, 1, 0, 1));
    picture("StarNormal", span(0, 2, 0, 2));
    picture("StarLarge", span(0, 3, 0, 3));

    // A 29.5-pixel square centred on the origin, shared by both explosions, which differ only in
    // length: 30 and 48 frames.
    const int disc = d.box(span(-14.75, 14.75, -14.75, 14.75));
    symbols_["Explosion"] = explosionTimeline(disc, 30);
    symbols_["SeismicExplosion"] = explosionTimeline(disc, 48);

    // The bomb button: green panel, caption, and the label that shows the bombs left.
    const int panel = d.box(span(-55.45, 55.5, -32, 32));
    symbols_["Quarnyx_fla.commandButton_bomb_5"] =
        oneFrame({place(1, panel), place(2, d.box(span(-15.65, 18.7, -27.5, -8.45))),
                  place(3, d.label(30, 30), at(-5.75, 4.25), "label")});
    // The bomb timeline is also registered as a clip under its class name, so placing btn_charge
    // can construct that class, whose label field the startup test reads.
    const int bombButton = d.clip(symbols_["Quarnyx_fla.commandButton_bomb_5"], "Quarnyx_fla.commandButton_bomb_5");

    // The arrow and fire buttons reuse the bomb button's panel id as a plain box.
    const int arrowButton = d.clip(oneFrame({place(1, panel), place(2, d.box(span(-27.7, 22.3, -53, 47)))}));
    const int fireButton = d.clip(oneFrame({place(1, panel), place(2, d.box(span(-12.25, 18.7, -13.1, -0.05)))}));
    const int nameClip = d.clip(oneFrame({place(1, d.box(span(-53.95, 11.85, -15.95, -0.8)))}));
    const int pentagon = d.clip(oneFrame({place(1, d.box(span(-10.3, 42, -12.2, 43.85)))}));

    // The ten placements use depths 1 to 10; only the name clip at depth 1 has no name.
    symbols_["Quarnyx"] = oneFrame({
        place(1, nameClip, at(-77.85, 173.55)),
        place(2, arrowButton, at(77.05, 441.3, 1.2732391, 1), "btn_left"),
        place(3, arrowButton, at(265.9, 441.3, 1.2733002, 1), "btn_right"),
        place(4, fireButton, at(713.9, 440.8, 1.2733002, 1), "btn_fire"),
        place(5, bombButton, at(508.85, 440.8), "btn_charge"),
        place(6, d.label(150, 50), at(221.2, 10), "txt_score"),
        place(7, d.label(90, 50), at(706.3, 10), "txt_life"),
        place(8, d.label(150, 50), at(7.8, 10), "txt_level"),
        place(9, pentagon, at(-102.85, 81), "exagon_1"),
        place(10, d.label(230, 50), at(380.4, 10), "txt_high_score"),
    });

    sounds_["TIE_Fly3"] = sound(11025, false, 13613, 1661);
    sounds_["TIE_Fly2"] = sound(11025, false, 17764, 1661);
    sounds_["SW_Blaster"] = sound(11025, false, 13035, 1661);
    sounds_["SeismicCharge"] = sound(11025, false, 34962, 1661);
    // 2818656 samples at 11025 Hz are about 255.7 seconds of music.
    sounds_["MusicIsMyLife"] = sound(11025, false, 2818656, 1669);
    sounds_["SoundExplosion"] = sound(44100, true, 92160, 0);
    sounds_["ATST_ChinGuns"] = sound(22050, false, 21323, 1633);
}

TestLibrary::~TestLibrary() = default;

std::optional<runtime::SymbolDefinition> TestLibrary::findSymbol(const std::string& linkageName) const {
    auto it = symbols_.find(linkageName);
    if (it == symbols_.end()) return std::nullopt;
    return runtime::SymbolDefinition{it->second, dictionary_};
}

std::shared_ptr<const runtime::SoundAsset> TestLibrary::findSound(const std::string& linkageName) const {
    auto it = sounds_.find(linkageName);
    return it == sounds_.end() ? nullptr : it->second;
}

}  // namespace gametest
