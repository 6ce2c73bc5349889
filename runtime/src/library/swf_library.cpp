/*
 * Builds a SwfLibrary from SWF bytes and answers the runtime's lookups into it. loadFromBytes
 * parses the movie, then a Loader takes the top-level tags in file order. It stores characters by
 * id and queues the control tags of sprites and of the main timeline. It then applies font names
 * and symbol bindings, builds each sprite's timeline and then the main one, checks nesting and
 * instance counts, and wraps placed bitmaps in shapes. Structural faults throw LibraryError with
 * the tag's file offset, while lesser oddities become warnings. instantiate and registerClasses
 * turn ids and bound names into runtime objects.
 */
#include "runtime/swf_library.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <set>
#include <sstream>

#include "fl/controls/label.hpp"
#include "flash/display/bitmap_data.hpp"
#include "flash/display/movie_clip.hpp"
#include "flash/display/shape.hpp"
#include "flash/media/sound.hpp"
#include "flash/text/text_field.hpp"
#include "library/library_internal.hpp"
#include "runtime/class_registry.hpp"
#include "runtime/player.hpp"
#include "runtime/read_file.hpp"
#include "runtime/warnings.hpp"

namespace runtime {

using namespace library_detail;

namespace {

// "file" and "content" problems give only the file and the problem. Others add the tag name, "
// (tag N)" when code is not negative, and " at offset N".
std::string describe(const std::string& file, const std::string& tag, std::size_t offset, const std::string& problem,
                     int code) {
    std::ostringstream s;
    s << file << ": ";
    if (tag == "file" || tag == "content") {
        s << problem;
        return s.str();
    }
    s << tag;
    if (code >= 0) s << " (tag " << code << ")";
    s << " at offset " << offset << ": " << problem;
    return s.str();
}

constexpr int kMaxDepth = 16383;                        // timeline depths the authoring tool can write
constexpr int kMaxFrames = 16000;                       // frames of one timeline
constexpr long kMaxTotalFrames = 200'000;  // frames of all timelines together
constexpr int kMaxNesting = 64;                         // clips inside clips
constexpr int kMaxMaking = 2 * kMaxNesting;             // clips being made inside one another
constexpr long kMaxInstances = 1'000'000;               // display objects one symbol may place, all frames, nested
// Warnings a library keeps; past them they are only counted (a tag can make one per filter).
constexpr std::size_t kKeptWarnings = 1000;
const std::string kLabelClass = "fl.controls.Label";

// Counts the sprites being made inside one another. A class bound to a sprite may make
// the clip of another symbol by its name, and such bindings can lead back into the clip
// being made: that stops with the platform's stack overflow error instead of the stack.
class MakingClip {
public:
    // A constructor that throws runs no destructor, so the count is lowered here before throwing
    // to keep it balanced.
    MakingClip() {
        if (++depth_ > kMaxMaking) {
            --depth_;
            throw flash::Error(flash::Error::numbered(1023, "Stack overflow occurred."), 1023);
        }
    }
    ~MakingClip() { --depth_; }
    MakingClip(const MakingClip&) = delete;
    MakingClip& operator=(const MakingClip&) = delete;

private:
    // Each thread counts its own clips being made.
    static inline thread_local int depth_ = 0;
};

// Fonts, sounds and Other cannot be placed on a timeline.
bool isDisplayable(CharacterKind k) {
    return k == CharacterKind::Shape || k == CharacterKind::Morph || k == CharacterKind::Text ||
           k == CharacterKind::EditText || k == CharacterKind::Sprite || k == CharacterKind::Bitmap;
}

// A shape showing a whole bitmap at one pixel per pixel, for bitmaps placed directly.
swf::DefineShape bitmapShape(int id, int w, int h) {
    // The bounds and edges are in twips, and the fill matrix scales the bitmap by 20, so one
    // bitmap pixel covers one pixel. Example: a 32 x 16 bitmap gives 640 x 320 twips. fill1 = 1
    // selects the single fill style, and the four edges close the rectangle from the origin.
    swf::DefineShape s;
    s.version = 3;
    s.id = static_cast<std::uint16_t>(id);
    s.bounds = {0, w * 20, 0, h * 20};
    swf::FillStyle fill;
    fill.type = swf::FillType::ClippedBitmap;
    fill.bitmap_id = static_cast<std::uint16_t>(id);
    fill.matrix = swf::Matrix::scale(20, 20);
    s.styles.fills.push_back(fill);
    swf::StyleChange start;
    start.move_to = swf::StyleChange::Point{0, 0};
    start.fill1 = 1;
    s.records = {start, swf::StraightEdge{w * 20, 0}, swf::StraightEdge{0, h * 20}, swf::StraightEdge{-w * 20, 0},
                 swf::StraightEdge{0, -h * 20}};
    return s;
}

std::string stripNul(std::string s) {
    // Example: "Arial\0x" becomes "Arial".
    if (auto z = s.find('\0'); z != std::string::npos) s.resize(z);
    return s;
}

// Parses the file's records into a library.
class Loader {
public:
    Loader(SwfLibrary& lib, SwfLibrary::Data& d, std::span<const std::uint8_t> bytes)
        : lib_(lib), d_(d), bytes_(bytes) {}

    void run(swf::Movie movie);
    std::size_t unkeptWarnings() const { return unkeptWarnings_; }

private:
    using Path = std::vector<std::size_t>;  // tag index, then index inside a sprite

    // tag points into the swf::Movie that run holds by value, so it stays valid only while run is
    // running.
    struct ControlTag {
        const swf::Tag* tag;
        std::size_t order;  // definitions before this position may be placed
        Path path;
    };
    struct PendingSprite {
        int id;
        std::size_t order;
        int frameCount;
        std::vector<ControlTag> tags;
        Path path;
    };

    [[noreturn]] void fail(const Path& path, std::uint16_t code, const std::string& problem);
    void warn(const Path& path, std::uint16_t code, const std::string& problem);
    std::size_t offsetOf(const Path& path);

    void define(int id, CharacterKind kind, std::size_t order, const Path& path, std::uint16_t code);
    void take(swf::Tag& tag, std::size_t index);
    std::shared_ptr<Timeline> buildTimeline(int ownerId, int frameCount, const std::vector<ControlTag>& tags,
                                            const Path& ownerPath, std::uint16_t ownerCode);
    std::optional<PlaceCommand> place(int ownerId, const swf::PlaceObject& p, const ControlTag& at,
                                      std::map<int, int>& standing);
    int labelBox(double w, double h);
    void checkNesting();

    SwfLibrary& lib_;
    SwfLibrary::Data& d_;
    std::span<const std::uint8_t> bytes_;
    // Filled on the first offsetOf call only, so a file with no problems is never scanned twice.
    std::optional<std::vector<TagPos>> positions_;
    std::vector<PendingSprite> sprites_;
    std::vector<ControlTag> mainTags_;
    // Frame labels from scene data, keyed by zero-based frame.
    std::map<std::uint32_t, std::string> mainLabels_;
    std::vector<std::pair<std::uint16_t, std::string>> fontNames_;
    // Rounded twip size to made-up id, so equal boxes share one id.
    std::map<std::pair<std::int64_t, std::int64_t>, int> boxIds_;
    // Bitmaps placed directly. run gives each one a shape after all timelines are built.
    std::set<int> placedBitmaps_;
    long totalFrames_ = 0;
    std::size_t pictureBytes_ = 0;  // the decoded pictures so far
    std::vector<std::pair<swf::SymbolClass, Path>> symbolTables_;
    std::size_t unkeptWarnings_ = 0;
};

// Follows the path through nested TagPos lists. If the scan stopped short, it returns the offset
// of the deepest tag reached, or 0 if none was reached.
std::size_t Loader::offsetOf(const Path& path) {
    if (!positions_) positions_ = scanTags(bytes_);
    const std::vector<TagPos>* level = &*positions_;
    std::size_t offset = 0;
    for (std::size_t i : path) {
        if (i >= level->size()) break;
        offset = (*level)[i].offset;
        level = &(*level)[i].inner;
    }
    return offset;
}

void Loader::fail(const Path& path, std::uint16_t code, const std::string& problem) {
    throw LibraryError(d_.file, swf::tag_name(code), offsetOf(path), problem, code);
}

// Past kKeptWarnings, warnings are only counted. loadFromBytes adds that count to its summary.
void Loader::warn(const Path& path, std::uint16_t code, const std::string& problem) {
    if (d_.warnings.size() >= kKeptWarnings) {
        ++unkeptWarnings_;
        return;
    }
    d_.warnings.push_back(describe(d_.file, swf::tag_name(code), offsetOf(path), problem, code));
}

// Each id may be defined once, and 0 never. The recorded order lets place reject characters
// defined at or after the placing tag.
void Loader::define(int id, CharacterKind kind, std::size_t order, const Path& path, std::uint16_t code) {
    if (id == 0) fail(path, code, "character id 0 is reserved for the main timeline");
    if (d_.entries.count(id)) fail(path, code, "character id " + std::to_string(id) + " is defined twice");
    d_.entries[id] = {kind, order};
}

void Loader::take(swf::Tag& tag, std::size_t index) {
    // A top-level tag's path is just its index.
    const Path path{index};
    const std::uint16_t code = tag.code();
    const SwfLibrary* self = &lib_;
    if (auto* t = std::get_if<swf::DefineShape>(&tag)) {
        define(t->id, CharacterKind::Shape, index, path, code);
        const int id = t->id;
        // The definition is moved out of the movie's tag. Nothing reads that tag again.
        d_.drawables[id] =
            std::make_shared<ShapeCharacter>(id, std::make_shared<swf::DefineShape>(std::move(*t)), self);
    } else if (auto* t = std::get_if<swf::DefineMorphShape>(&tag)) {
        define(t->id, CharacterKind::Morph, index, path, code);
        const int id = t->id;
        d_.drawables[id] =
            std::make_shared<MorphShapeCharacter>(id, std::make_shared<swf::DefineMorphShape>(std::move(*t)), self);
    } else if (auto* t = std::get_if<swf::DefineText>(&tag)) {
        define(t->id, CharacterKind::Text, index, path, code);
        const int id = t->id;
        d_.drawables[id] =
            std::make_shared<StaticTextCharacter>(id, std::make_shared<swf::DefineText>(std::move(*t)), self);
    } else if (auto* t = std::get_if<swf::DefineEditText>(&tag)) {
        define(t->id, CharacterKind::EditText, index, path, code);
        d_.editTexts[t->id] = std::make_shared<swf::DefineEditText>(std::move(*t));
    } else if (auto* t = std::get_if<swf::DefineSprite>(&tag)) {
        define(t->id, CharacterKind::Sprite, index, path, code);
        // The declared count is checked first. At least one frame is counted, so a count of 0
        // still adds 1 toward kMaxTotalFrames.
        if (t->frame_count > kMaxFrames)
            fail(path, code,
                 "frame count " + std::to_string(t->frame_count) + " exceeds " + std::to_string(kMaxFrames));
        PendingSprite s{t->id, index, std::max<int>(1, t->frame_count), {}, path};
        totalFrames_ += s.frameCount;
        if (totalFrames_ > kMaxTotalFrames)
            fail(path, code, "the timelines together have more than " + std::to_string(kMaxTotalFrames) + " frames");
        // All inner tags get the sprite's own index as their order, so a sprite may only place
        // characters defined before it.
        for (std::size_t k = 0; k < t->tags.size(); ++k) s.tags.push_back({&t->tags[k], index, {index, k}});
        sprites_.push_back(std::move(s));
    } else if (std::holds_alternative<swf::DefineBitsJPEG2>(tag) || std::holds_alternative<swf::DefineBitsJPEG3>(tag) ||
               std::holds_alternative<swf::DefineBitsLossless>(tag)) {
        auto bitmap = std::make_unique<BitmapCharacter>();
        // One lambda serves both JPEG kinds. A size jpegSize cannot read leaves the bitmap's size
        // unset.
        auto fromJpeg = [&bitmap]<class Jpeg>(Jpeg& j) {
            bitmap->id = j.id;
            if (auto size = jpegSize(j.jpeg)) bitmap->width = size->width, bitmap->height = size->height;
            bitmap->source = std::make_shared<Jpeg>(std::move(j));
        };
        if (auto* j2 = std::get_if<swf::DefineBitsJPEG2>(&tag)) {
            fromJpeg(*j2);
        } else if (auto* j3 = std::get_if<swf::DefineBitsJPEG3>(&tag)) {
            fromJpeg(*j3);
        } else {
            auto& l = std::get<swf::DefineBitsLossless>(tag);
            bitmap->id = l.id;
            bitmap->width = l.width;
            bitmap->height = l.height;
            bitmap->source = std::make_shared<swf::DefineBitsLossless>(std::move(l));
        }
        define(bitmap->id, CharacterKind::Bitmap, index, path, code);
        // A bitmap with no readable size, or one too large for BitmapData, gets a warning and does
        // not count toward the total. Any other adds 4 bytes per pixel: 1024 x 1024 adds 4 MiB.
        // Passing kMaxPictureBytes fails the load.
        if (bitmap->width <= 0 || bitmap->height <= 0)
            warn(path, code, "bitmap " + std::to_string(bitmap->id) + " has no readable size");
        else if (!flash::display::BitmapData::sizeAllowed(bitmap->width, bitmap->height))
            warn(path, code,
                 "bitmap " + std::to_string(bitmap->id) + " claims " + std::to_string(bitmap->width) + " x " +
                     std::to_string(bitmap->height) + " pixels, too large to decode; it is not drawn");
        else if ((pictureBytes_ += std::size_t(4) * bitmap->width * bitmap->height) > kMaxPictureBytes)
            fail(path, code,
                 "bitmap " + std::to_string(bitmap->id) + " (" + std::to_string(bitmap->width) + " x " +
                     std::to_string(bitmap->height) + ") takes the library's pictures to " +
                     std::to_string(pictureBytes_ >> 20) + " MiB decoded, past the " +
                     std::to_string(kMaxPictureBytes >> 20) + " MiB they may take");
        d_.bitmaps[bitmap->id] = std::move(bitmap);
    } else if (auto* t = std::get_if<swf::DefineFont3>(&tag)) {
        define(t->id, CharacterKind::Font, index, path, code);
        auto font = std::make_unique<FontCharacter>();
        font->id = t->id;
        font->name = stripNul(t->name);
        font->def = std::make_shared<swf::DefineFont3>(std::move(*t));
        d_.fonts[font->id] = std::move(font);
    } else if (auto* t = std::get_if<swf::DefineFontName>(&tag)) {
        // Names are applied in run after all tags are taken. When a font is named twice, the later
        // name stays.
        fontNames_.emplace_back(t->font_id, stripNul(t->name));
        if (!d_.fonts.count(t->font_id)) warn(path, code, "names font " + std::to_string(t->font_id) + ", not defined");
    } else if (auto* t = std::get_if<swf::DefineSound>(&tag)) {
        define(t->id, CharacterKind::Sound, index, path, code);
        auto sound = std::make_shared<SoundAsset>();
        sound->format = static_cast<int>(t->format);
        sound->rateHz = soundRateHz(t->rate);
        sound->stereo = t->stereo;
        sound->is16Bit = t->is_16bit;
        sound->sampleCount = t->sample_count;
        // Seek samples are kept only for MP3 data and are 0 for every other format.
        sound->seekSamples = t->format == swf::SoundFormat::Mp3 ? t->seek_samples : 0;
        sound->data = std::move(t->data);
        d_.sounds[t->id] = std::move(sound);
    } else if (auto* t = std::get_if<swf::SetBackgroundColor>(&tag)) {
        d_.background = rgb(t->color);
    } else if (auto* t = std::get_if<swf::SymbolClass>(&tag)) {
        // Tables are read in run, once every definition is known, so they may bind ids defined
        // later in the file.
        symbolTables_.emplace_back(std::move(*t), path);
    } else if (auto* t = std::get_if<swf::DefineSceneAndFrameLabelData>(&tag)) {
        // A later label for the same frame replaces an earlier one.
        for (auto& l : t->frame_labels) mainLabels_[l.frame] = l.label;
    } else if (std::holds_alternative<swf::PlaceObject>(tag) || std::holds_alternative<swf::RemoveObject2>(tag) ||
               std::holds_alternative<swf::ShowFrame>(tag) || std::holds_alternative<swf::UnknownTag>(tag)) {
        // Unknown tags are queued too, because buildTimeline reads RemoveObject and FrameLabel
        // from their raw bodies.
        mainTags_.push_back({&tag, index, path});
    }
    // Everything else (file attributes, metadata, text settings, scripts, stream heads) is not shown.
}

int Loader::labelBox(double w, double h) {
    // Boxes are kept in whole twips, as positions are.
    const auto tw = std::llround(w * 20), th = std::llround(h * 20);
    // Example: 100.02 px is 2000.4 twips, which rounds to 2000, so the box is 100 px. New ids
    // count up from kFirstLabelBoxId, so the first size gets 0x10000 and a repeated size gets its
    // old id back.
    auto [it, fresh] = boxIds_.try_emplace({tw, th}, SwfLibrary::Data::kFirstLabelBoxId + int(boxIds_.size()));
    if (fresh) d_.labelBoxes[it->second] = {tw / 20.0, th / 20.0};
    return it->second;
}

// standing maps each depth to the character this timeline last put there. place keeps it current
// and uses it to spot the label component.
std::optional<PlaceCommand> Loader::place(int ownerId, const swf::PlaceObject& p, const ControlTag& at,
                                          std::map<int, int>& standing) {
    const std::uint16_t code = at.tag->code();
    // Depth 0 and depths above kMaxDepth are skipped with a warning, not a failure.
    if (p.depth == 0 || p.depth > kMaxDepth) {
        warn(at.path, code, "depth " + std::to_string(p.depth) + " is out of range; placement skipped");
        return std::nullopt;
    }
    PlaceCommand c;
    c.depth = p.depth;
    c.move = p.move;
    if (p.character_id) {
        const int id = *p.character_id;
        if (id == ownerId) fail(at.path, code, "character " + std::to_string(id) + " places itself");
        auto e = d_.entries.find(id);
        // An order equal to or past at.order means the character is defined by this sprite or
        // later.
        if (e == d_.entries.end() || e->second.order >= at.order)
            fail(at.path, code, "places character " + std::to_string(id) + ", which is not defined before");
        if (!isDisplayable(e->second.kind)) {
            warn(at.path, code, "character " + std::to_string(id) + " cannot be shown; placement skipped");
            return std::nullopt;
        }
        // Remembered so run can give the bitmap a drawable shape.
        if (e->second.kind == CharacterKind::Bitmap) placedBitmaps_.insert(id);
        c.characterId = id;
        standing[p.depth] = id;
    } else if (!p.move) {
        warn(at.path, code, "places nothing at depth " + std::to_string(p.depth));
        return std::nullopt;
    }
    if (p.matrix) c.matrix = toMatrix(*p.matrix);
    if (p.color_transform) c.colorTransform = toColorTransform(*p.color_transform);
    // Example: 32768 becomes about 0.5.
    if (p.ratio) c.ratio = *p.ratio / 65535.0;
    if (p.name) c.name = *p.name;
    if (p.clip_depth) {
        // A clip depth must be above the placement's own depth to mask anything.
        if (*p.clip_depth > p.depth)
            c.clipDepth = *p.clip_depth;
        else
            warn(at.path, code, "clip depth " + std::to_string(*p.clip_depth) + " is not above its own depth; ignored");
    }
    if (p.filters) {
        std::vector<flash::Ref<flash::filters::BitmapFilter>> list;
        for (const auto& f : *p.filters) {
            if (auto made = toFilter(f))
                list.push_back(std::move(made));
            else
                warn(at.path, code, "a filter of a kind not shown is left out");
        }
        // The list is set even when every filter was left out, and may then be empty.
        c.filters = std::make_shared<const std::vector<flash::Ref<flash::filters::BitmapFilter>>>(std::move(list));
    }
    if (p.bitmap_cache) c.cacheAsBitmap = *p.bitmap_cache != 0;
    if (p.blend_mode) c.blendMode = blendModeName(*p.blend_mode);
    if (p.visible) c.visible = *p.visible != 0;

    // The label component takes the placement's scale as the size of its box
    // and stands unscaled, so its text is drawn at its own size.
    auto onDepth = standing.find(p.depth);
    // The label test covers both a fresh placement and a move of what stands at the depth. Only a
    // fresh placement turns the scale into a box id. A move keeps its earlier box and loses the
    // scale.
    if (d_.labelComponentId && onDepth != standing.end() && onDepth->second == *d_.labelComponentId && c.matrix) {
        const flash::geom::Matrix& m = *c.matrix;
        if (c.characterId) {
            // The column lengths give the scale even under rotation. Example: a scale of 2 on x
            // makes the box twice kDefaultWidth wide. The rotation itself is dropped by the reset
            // below.
            const double sx = std::hypot(m.a, m.b), sy = std::hypot(m.c, m.d);
            c.characterId = labelBox(fl::controls::Label::kDefaultWidth * sx, fl::controls::Label::kDefaultHeight * sy);
        }
        c.matrix = flash::geom::Matrix(1, 0, 0, 1, m.tx, m.ty);
    }
    return c;
}

std::shared_ptr<Timeline> Loader::buildTimeline(int ownerId, int frameCount, const std::vector<ControlTag>& tags,
                                                const Path& ownerPath, std::uint16_t ownerCode) {
    auto tl = std::make_shared<Timeline>();
    tl->id = ownerId;
    // Frame 1 exists before any ShowFrame.
    tl->frames.resize(1);
    std::map<int, int> standing;  // depth -> character, to follow the label component
    bool dropped = false;
    for (const ControlTag& at : tags) {
        const swf::Tag& tag = *at.tag;
        // Tags reaching a frame past frameCount get a null frame, and their commands are dropped
        // below.
        Frame* frame = static_cast<int>(tl->frames.size()) <= frameCount ? &tl->frames.back() : nullptr;
        if (std::holds_alternative<swf::ShowFrame>(tag)) {
            if (static_cast<int>(tl->frames.size()) > kMaxFrames)
                fail(at.path, tag.code(), "more than " + std::to_string(kMaxFrames) + " frames");
            tl->frames.emplace_back();
            continue;
        }
        std::optional<TimelineCommand> cmd;
        std::optional<std::string> label;
        if (auto* p = std::get_if<swf::PlaceObject>(&tag)) {
            if (auto c = place(ownerId, *p, at, standing)) cmd = std::move(*c);
        } else if (auto* r = std::get_if<swf::RemoveObject2>(&tag)) {
            // Forgetting the depth stops a later move there from being taken for a label.
            standing.erase(r->depth);
            cmd = RemoveCommand{r->depth};
        } else if (auto* u = std::get_if<swf::UnknownTag>(&tag)) {
            if (u->code == 5 && u->body.size() >= 4) {  // RemoveObject: character id, depth
                // The RemoveObject body is the character id (2 bytes), then the depth,
                // little-endian.
                const int depth = u->body[2] | u->body[3] << 8;
                standing.erase(depth);
                cmd = RemoveCommand{depth};
            } else if (u->code == 43) {  // FrameLabel
                label = stripNul(std::string(u->body.begin(), u->body.end()));
            } else if (u->code == 4) {
                warn(at.path, u->code, "PlaceObject (version 1) is not supported; skipped");
            }
        } else if (ownerId != 0) {
            warn(at.path, tag.code(), "a definition inside a sprite is ignored");
        }
        if (!cmd && !label) continue;
        if (!frame) {
            dropped = true;
            continue;
        }
        if (cmd) frame->commands.push_back(std::move(*cmd));
        if (label) frame->label = std::move(label);
    }
    // Frames past the count never took commands (see `frame` above); the tags after the
    // last ShowFrame make a frame only when the count says so.
    if (dropped)
        warn(ownerPath, ownerCode, "frames beyond the frame count " + std::to_string(frameCount) + " are ignored");
    // Cuts the empty frame opened by a final ShowFrame, or pads with empty frames when there are
    // fewer ShowFrames than the count. Example: a count of 2 and two ShowFrames give 3 frames, cut
    // to 2.
    tl->frames.resize(frameCount);
    return tl;
}

void Loader::checkNesting() {
    // Children are defined before their parents, so one pass in file order does.
    std::map<int, std::pair<int, long>> measure;  // sprite -> nesting, instances
    auto of = [&](const Timeline& tl) {
        // A timeline that places no measured sprite has nesting 1. Each placed sprite raises it to
        // that sprite's nesting + 1.
        int nesting = 1;
        long count = 0;
        for (const auto& f : tl.frames)
            for (const auto& cmd : f.commands)
                if (auto* p = std::get_if<PlaceCommand>(&cmd); p && p->characterId) {
                    long inner = 0;
                    if (auto m = measure.find(*p->characterId); m != measure.end()) {
                        nesting = std::max(nesting, m->second.first + 1);
                        inner = m->second.second;
                    }
                    // Each placement counts 1 plus everything its character makes. The cap at
                    // kMaxInstances + 1 keeps the sum from overflowing. Example: two placements of
                    // a sprite that makes 3 give 8. Label boxes and non-sprites are not in measure
                    // and count 1.
                    count = std::min(kMaxInstances + 1, count + 1 + inner);
                }
        return std::make_pair(nesting, count);
    };
    for (const auto& s : sprites_) {
        auto m = of(*d_.timelines.at(s.id));
        if (m.first > kMaxNesting)
            fail(s.path, 39, "clips nest deeper than " + std::to_string(kMaxNesting) + " levels");
        if (m.second > kMaxInstances) fail(s.path, 39, "the symbol would make more than a million objects");
        measure[s.id] = m;
    }
    // The main timeline is measured last, so every sprite it places is already in measure.
    auto m = of(*d_.timelines.at(0));
    if (m.first > kMaxNesting || m.second > kMaxInstances)
        throw LibraryError(d_.file, "main timeline", 0, "the main timeline nests too deep or places too many objects");
}

void Loader::run(swf::Movie movie) {
    d_.header = movie.header;
    // Symbol bindings must be read before any timeline is built, because place needs
    // labelComponentId.
    for (std::size_t i = 0; i < movie.tags.size(); ++i) take(movie.tags[i], i);
    for (auto& [fontId, name] : fontNames_)
        if (auto f = d_.fonts.find(fontId); f != d_.fonts.end()) f->second->name = name;

    for (auto& [table, path] : symbolTables_) {
        for (auto& s : table.symbols) {
            const int id = s.id;
            // Id 0 binds a class to the main timeline, so it needs no definition.
            if (id != 0 && !d_.entries.count(id))
                fail(path, 76,
                     "binds " + runtime::quoted(s.name) + " to character " + std::to_string(id) + ", which is not defined");
            d_.symbols.emplace_back(id, s.name);
            // Every binding stays in symbols. A name keeps its first id, and an id keeps its first
            // name.
            d_.idOfName.try_emplace(s.name, id);
            d_.nameOfId.try_emplace(id, s.name);
            // Each matching binding overwrites labelComponentId, so the last sprite bound to the
            // label class stays.
            if (s.name == kLabelClass && id != 0 && d_.entries[id].kind == CharacterKind::Sprite)
                d_.labelComponentId = id;
        }
    }

    for (const auto& s : sprites_) d_.timelines[s.id] = buildTimeline(s.id, s.frameCount, s.tags, s.path, 39);
    if (d_.header.frame_count > kMaxFrames)
        throw LibraryError(
            d_.file, "header", 0,
            "frame count " + std::to_string(d_.header.frame_count) + " exceeds " + std::to_string(kMaxFrames));
    // The main timeline has at least one frame, even when the header's count is 0.
    auto main = buildTimeline(0, std::max<int>(1, d_.header.frame_count), mainTags_, {}, 0);
    for (auto& [frame, label] : mainLabels_)
        if (frame < main->frames.size()) main->frames[frame].label = label;
    d_.timelines[0] = std::move(main);
    checkNesting();

    // Only placed bitmaps with a size become drawables. instantiate returns null for any other
    // bitmap.
    for (int id : placedBitmaps_) {
        const auto& b = *d_.bitmaps.at(id);
        if (b.width > 0 && b.height > 0)
            d_.drawables[id] = std::make_shared<ShapeCharacter>(
                id, std::make_shared<swf::DefineShape>(bitmapShape(id, b.width, b.height)), &lib_);
    }
}

std::vector<std::uint8_t> readFile(const std::string& path) {
    FileContents contents = readRegularFile(path, swf::kMaxFileSize);
    if (contents.what != FileContents::What::Bytes)
        throw LibraryError(path, "file", 0, contents.problem());
    return std::move(contents.bytes);
}

}  // namespace

LibraryError::LibraryError(std::string file, std::string tag, std::size_t offset, std::string problem, int tagCode)
    : std::runtime_error(describe(file, tag, offset, problem, tagCode)),
      file_(std::move(file)),
      tag_(std::move(tag)),
      tagCode_(tagCode),
      offset_(offset),
      problem_(std::move(problem)) {}

SwfLibrary::SwfLibrary(std::unique_ptr<Data> data) : d_(std::move(data)) {}
SwfLibrary::~SwfLibrary() = default;

std::shared_ptr<SwfLibrary> SwfLibrary::load(const std::string& path) {
    auto bytes = readFile(path);
    return loadFromBytes(bytes, path);
}

std::shared_ptr<SwfLibrary> SwfLibrary::loadFromBytes(std::span<const std::uint8_t> bytes, const std::string& name) {
    swf::Movie movie;
    try {
        movie = swf::read(bytes);
    } catch (const swf::ParseError& e) {
        // A ParseError keeps its tag and offset. Any other failure is reported as a header problem
        // at offset 0.
        throw LibraryError(name, e.tag_name(), e.offset(), e.problem(), e.tag_code());
    } catch (const std::exception& e) {
        throw LibraryError(name, "header", 0, e.what());
    }
    auto data = std::make_unique<Data>();
    data->file = name;
    // Owned by a shared_ptr from the start, because the lookups below call shared_from_this.
    std::shared_ptr<SwfLibrary> lib(new SwfLibrary(std::move(data)));
    Loader loader(*lib, *lib->d_, bytes);
    loader.run(std::move(movie));
    // The oddities of a usable library reach the user, but no more than a screenful of them.
    constexpr std::size_t kShown = 20;
    const auto& warnings = lib->d_->warnings;
    // The first 20 warnings are shown and the rest are counted, uncapped ones included. Example:
    // 1000 kept plus 5 uncounted give "985 more warnings like these".
    for (std::size_t i = 0; i < warnings.size() && i < kShown; ++i) warn(warnings[i]);
    if (warnings.size() > kShown)
        warn(name + ": " + std::to_string(warnings.size() - kShown + loader.unkeptWarnings()) +
             " more warnings like these");
    return lib;
}

// Goes from name to id to timeline. A name bound to a character without a timeline gives nullopt,
// and a name bound to 0 gives the main timeline.
std::optional<SymbolDefinition> SwfLibrary::findSymbol(const std::string& linkageName) const {
    auto it = d_->idOfName.find(linkageName);
    if (it == d_->idOfName.end()) return std::nullopt;
    auto tl = timeline(it->second);
    if (!tl) return std::nullopt;
    return SymbolDefinition{std::move(tl), std::shared_ptr<const CharacterDictionary>(shared_from_this())};
}

std::shared_ptr<const SoundAsset> SwfLibrary::findSound(const std::string& linkageName) const {
    auto it = d_->idOfName.find(linkageName);
    return it == d_->idOfName.end() ? nullptr : sound(it->second);
}

std::uint32_t SwfLibrary::backgroundColor() const {
    return d_->background;
}
double SwfLibrary::frameRate() const {
    // The frame rate is 8.8 fixed point: 0x1800 gives 24.
    return d_->header.frame_rate / 256.0;
}
double SwfLibrary::stageWidth() const {
    return pixelRect(d_->header.frame_size).width;
}
double SwfLibrary::stageHeight() const {
    return pixelRect(d_->header.frame_size).height;
}

const BitmapCharacter* SwfLibrary::bitmap(int id) const {
    auto it = d_->bitmaps.find(id);
    return it == d_->bitmaps.end() ? nullptr : it->second.get();
}

const FontCharacter* SwfLibrary::font(int id) const {
    auto it = d_->fonts.find(id);
    return it == d_->fonts.end() ? nullptr : it->second.get();
}

std::shared_ptr<const Character> SwfLibrary::character(int id) const {
    auto it = d_->drawables.find(id);
    // The character keeps the library alive: it points back into it.
    return it == d_->drawables.end() ? nullptr : std::shared_ptr<const Character>(shared_from_this(), it->second.get());
}

std::shared_ptr<const Timeline> SwfLibrary::timeline(int id) const {
    auto it = d_->timelines.find(id);
    // This aliasing pointer points at the timeline but shares ownership of the whole library.
    return it == d_->timelines.end() ? nullptr : std::shared_ptr<const Timeline>(shared_from_this(), it->second.get());
}

std::shared_ptr<const SoundAsset> SwfLibrary::sound(int id) const {
    auto it = d_->sounds.find(id);
    // Unlike character and timeline, this hands out the sound's own pointer and does not keep the
    // library alive.
    return it == d_->sounds.end() ? nullptr : it->second;
}

const std::vector<std::pair<int, std::string>>& SwfLibrary::symbolClasses() const {
    return d_->symbols;
}

std::optional<int> SwfLibrary::symbolId(const std::string& linkageName) const {
    auto it = d_->idOfName.find(linkageName);
    return it == d_->idOfName.end() ? std::nullopt : std::optional<int>(it->second);
}

const std::string* SwfLibrary::linkageName(int id) const {
    auto it = d_->nameOfId.find(id);
    return it == d_->nameOfId.end() ? nullptr : &it->second;
}

const std::vector<std::string>& SwfLibrary::warnings() const {
    return d_->warnings;
}
const std::string& SwfLibrary::fileName() const {
    return d_->file;
}

flash::Ref<flash::display::DisplayObject> SwfLibrary::instantiate(int id) const {
    using namespace flash::display;
    // Label boxes are checked first, because their made-up ids have no entries.
    if (auto box = d_->labelBoxes.find(id); box != d_->labelBoxes.end()) {
        auto label = flash::make<fl::controls::Label>();
        label->setSize(box->second.width, box->second.height);
        return label;
    }
    // The label component placed without a matrix keeps the label's default box.
    if (d_->labelComponentId && id == *d_->labelComponentId) return flash::make<fl::controls::Label>();
    auto e = d_->entries.find(id);
    if (e == d_->entries.end()) return nullptr;
    switch (e->second.kind) {
        case CharacterKind::Shape:
        case CharacterKind::Morph:
        case CharacterKind::Text:
        case CharacterKind::Bitmap: {
            auto c = character(id);
            if (!c) return nullptr;
            return flash::make<Shape>(std::move(c));
        }
        case CharacterKind::EditText: {
            // take stores every EditText definition here, so at() finds each one with an EditText
            // entry.
            const swf::DefineEditText& t = *d_->editTexts.at(id);
            auto field = flash::make<flash::text::TextField>();
            const auto box = pixelRect(t.bounds);
            field->setWidth(box.width);
            field->setHeight(box.height);
            field->setWordWrap(t.word_wrap);
            field->setMultiline(t.multiline);
            field->setSelectable(!t.no_select);
            if (t.initial_text) field->setText(*t.initial_text);
            return field;
        }
        case CharacterKind::Sprite: {
            // Counts this clip until instantiate returns, a registry factory's work included.
            const MakingClip making;
            const std::string* name = linkageName(id);
            if (name) {
                // A factory for the bound name is used only while a player is current and only if
                // it makes a DisplayObject. Otherwise a plain clip of the timeline is made, named
                // by its linkage name or "MovieClip".
                if (Player* player = Player::current())
                    if (const ClassRegistry::Factory* make = player->classes().find(*name))
                        if (auto object = flash::ref_cast<DisplayObject>((*make)())) return object;
            }
            return flash::make<MovieClip>(timeline(id), std::shared_ptr<const CharacterDictionary>(shared_from_this()),
                                          name ? *name : "MovieClip");
        }
        default:
            return nullptr;
    }
}

// Registers one factory for each name not yet in the registry and returns how many it added. Id 0,
// undefined ids, and kinds other than the label component, sprites and sounds are skipped.
int SwfLibrary::registerClasses(ClassRegistry& registry) const {
    int added = 0;
    for (const auto& symbol : d_->symbols) {
        // Named variables, not a structured binding: the lambdas below capture them, which clang before 16 refuses.
        const int id = symbol.first;
        const std::string& name = symbol.second;
        if (id == 0 || registry.has(name)) continue;
        auto e = d_->entries.find(id);
        if (e == d_->entries.end()) continue;
        // The factories capture self, so the library lives as long as the registry holds them.
        std::shared_ptr<const SwfLibrary> self = shared_from_this();
        if (d_->labelComponentId && id == *d_->labelComponentId) {
            registry.registerClass<fl::controls::Label>(name);
        } else if (e->second.kind == CharacterKind::Sprite) {
            registry.registerClass(name, [self, id, name = name]() -> flash::Ref<flash::Object> {
                return flash::make<flash::display::MovieClip>(self->timeline(id),
                                                              std::shared_ptr<const CharacterDictionary>(self), name);
            });
        } else if (e->second.kind == CharacterKind::Sound) {
            registry.registerClass(
                name, [name = name]() -> flash::Ref<flash::Object> { return flash::make<flash::media::Sound>(name); });
        } else {
            continue;
        }
        ++added;
    }
    return added;
}

}  // namespace runtime
