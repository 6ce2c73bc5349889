// Typed records for the tags the library reads and writes. Every record is a
// plain aggregate with defaults, so a builder fills it in field by field.
// Families that differ only by version (DefineShape 1-4, PlaceObject 2/3, ...)
// share one struct with a `version` member that selects the tag code.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "swf/types.hpp"

namespace swf {

// ---------------------------------------------------------------- tag codes

enum class TagCode : std::uint16_t {
    End = 0,
    ShowFrame = 1,
    DefineShape = 2,
    PlaceObject = 4,
    RemoveObject = 5,
    DefineBits = 6,
    SetBackgroundColor = 9,
    DefineText = 11,
    DefineSound = 14,
    StartSound = 15,
    SoundStreamHead = 18,
    SoundStreamBlock = 19,
    DefineBitsLossless = 20,
    DefineBitsJPEG2 = 21,
    DefineShape2 = 22,
    PlaceObject2 = 26,
    RemoveObject2 = 28,
    DefineShape3 = 32,
    DefineText2 = 33,
    DefineBitsJPEG3 = 35,
    DefineBitsLossless2 = 36,
    DefineEditText = 37,
    DefineSprite = 39,
    SoundStreamHead2 = 45,
    DefineMorphShape = 46,
    ExportAssets = 56,
    FileAttributes = 69,
    PlaceObject3 = 70,
    DefineFontAlignZones = 73,
    CSMTextSettings = 74,
    DefineFont3 = 75,
    SymbolClass = 76,
    Metadata = 77,
    DoABC = 82,
    DefineShape4 = 83,
    DefineMorphShape2 = 84,
    DefineSceneAndFrameLabelData = 86,
    DefineFontName = 88,
    StartSound2 = 89,
    DefineBitsJPEG4 = 90,
};

// Name of a tag code ("DefineShape3"), or "Tag<N>" for codes this library does not know.
std::string tag_name(std::uint16_t code);

// ---------------------------------------------------------------- shapes

enum class FillType : std::uint8_t {
    Solid = 0x00,
    LinearGradient = 0x10,
    RadialGradient = 0x12,
    FocalRadialGradient = 0x13,
    RepeatingBitmap = 0x40,
    ClippedBitmap = 0x41,
    NonSmoothedRepeatingBitmap = 0x42,
    NonSmoothedClippedBitmap = 0x43,
};

enum class SpreadMode : std::uint8_t { Pad = 0, Reflect = 1, Repeat = 2 };
enum class InterpolationMode : std::uint8_t { Normal = 0, Linear = 1 };

struct GradientRecord {
    std::uint8_t ratio = 0;
    Rgba color{};
    bool operator==(const GradientRecord&) const = default;
};

// GRADIENT / FOCALGRADIENT: at most 15 records.
struct Gradient {
    SpreadMode spread = SpreadMode::Pad;
    InterpolationMode interpolation = InterpolationMode::Normal;
    std::vector<GradientRecord> records;
    Fixed8 focal_point{};  // written only for FocalRadialGradient
    bool operator==(const Gradient&) const = default;
};

// FILLSTYLE. `color` for Solid; `matrix` + `gradient` for gradients;
// `bitmap_id` + `matrix` for bitmap fills.
struct FillStyle {
    FillType type = FillType::Solid;
    Rgba color{};
    Matrix matrix{};
    Gradient gradient{};
    std::uint16_t bitmap_id = 0;
    bool operator==(const FillStyle&) const = default;
};

enum class CapStyle : std::uint8_t { Round = 0, None = 1, Square = 2 };
enum class JoinStyle : std::uint8_t { Round = 0, Bevel = 1, Miter = 2 };

// LINESTYLE (DefineShape 1-3: width and colour) or LINESTYLE2 (DefineShape4: all fields).
struct LineStyle {
    std::uint16_t width = 20;  // twips
    Rgba color{};
    // LINESTYLE2 only:
    CapStyle start_cap = CapStyle::Round;
    JoinStyle join = JoinStyle::Round;
    bool no_hscale = false;
    bool no_vscale = false;
    bool pixel_hinting = false;
    bool no_close = false;
    CapStyle end_cap = CapStyle::Round;
    Fixed8 miter_limit{768};            // written only with JoinStyle::Miter
    std::optional<FillStyle> fill;      // when set, the stroke is filled with it instead of `color`
    bool operator==(const LineStyle&) const = default;
};

struct ShapeStyles {
    std::vector<FillStyle> fills;
    std::vector<LineStyle> lines;
    bool operator==(const ShapeStyles&) const = default;
};

// STYLECHANGERECORD. Style indices are 1-based into the current style arrays; 0 means none.
// At least one member must be set (an empty record is the end of a shape).
struct StyleChange {
    struct Point {
        std::int32_t x = 0, y = 0;
        bool operator==(const Point&) const = default;
    };
    std::optional<Point> move_to;  // absolute, relative to the shape origin
    std::optional<std::uint16_t> fill0;
    std::optional<std::uint16_t> fill1;
    std::optional<std::uint16_t> line;
    std::optional<ShapeStyles> new_styles;  // DefineShape2 and later
    bool operator==(const StyleChange&) const = default;
};

// STRAIGHTEDGERECORD: the writer picks the vertical or horizontal form when one delta is 0.
struct StraightEdge {
    std::int32_t dx = 0, dy = 0;
    bool operator==(const StraightEdge&) const = default;
};

// CURVEDEDGERECORD: quadratic curve, control point then anchor, both relative.
struct CurvedEdge {
    std::int32_t control_dx = 0, control_dy = 0, anchor_dx = 0, anchor_dy = 0;
    bool operator==(const CurvedEdge&) const = default;
};

using ShapeRecord = std::variant<StyleChange, StraightEdge, CurvedEdge>;

// DefineShape (version 1), DefineShape2, DefineShape3 (RGBA colours), DefineShape4 (LINESTYLE2, edge bounds).
struct DefineShape {
    std::uint8_t version = 3;  // 1..4
    std::uint16_t id = 0;
    Rect bounds{};
    Rect edge_bounds{};  // version 4
    bool uses_fill_winding_rule = false;   // version 4
    bool uses_non_scaling_strokes = false; // version 4
    bool uses_scaling_strokes = false;     // version 4
    ShapeStyles styles;
    std::vector<ShapeRecord> records;  // without the end record
    bool operator==(const DefineShape&) const = default;
};

// ---------------------------------------------------------------- morph shapes

struct MorphGradientRecord {
    std::uint8_t start_ratio = 0;
    Rgba start_color{};
    std::uint8_t end_ratio = 0;
    Rgba end_color{};
    bool operator==(const MorphGradientRecord&) const = default;
};

struct MorphGradient {
    SpreadMode spread = SpreadMode::Pad;
    InterpolationMode interpolation = InterpolationMode::Normal;
    std::vector<MorphGradientRecord> records;  // at most 15
    Fixed8 start_focal_point{}, end_focal_point{};  // FocalRadialGradient only
    bool operator==(const MorphGradient&) const = default;
};

struct MorphFillStyle {
    FillType type = FillType::Solid;
    Rgba start_color{}, end_color{};
    Matrix start_matrix{}, end_matrix{};
    MorphGradient gradient{};
    std::uint16_t bitmap_id = 0;
    bool operator==(const MorphFillStyle&) const = default;
};

// MORPHLINESTYLE (version 1: widths and colours) or MORPHLINESTYLE2 (version 2: all fields).
struct MorphLineStyle {
    std::uint16_t start_width = 20, end_width = 20;
    Rgba start_color{}, end_color{};
    CapStyle start_cap = CapStyle::Round;
    JoinStyle join = JoinStyle::Round;
    bool no_hscale = false;
    bool no_vscale = false;
    bool pixel_hinting = false;
    bool no_close = false;
    CapStyle end_cap = CapStyle::Round;
    Fixed8 miter_limit{768};
    std::optional<MorphFillStyle> fill;
    bool operator==(const MorphLineStyle&) const = default;
};

// DefineMorphShape (version 1) and DefineMorphShape2 (version 2, edge bounds and stroke flags).
// Start and end records must have the same sequence of edges; the end records carry no styles.
struct DefineMorphShape {
    std::uint8_t version = 1;  // 1 or 2
    std::uint16_t id = 0;
    Rect start_bounds{}, end_bounds{};
    Rect start_edge_bounds{}, end_edge_bounds{};  // version 2
    bool uses_non_scaling_strokes = false;        // version 2
    bool uses_scaling_strokes = false;            // version 2
    std::vector<MorphFillStyle> fills;
    std::vector<MorphLineStyle> lines;
    std::vector<ShapeRecord> start_records;
    std::vector<ShapeRecord> end_records;
    bool operator==(const DefineMorphShape&) const = default;
};

// ---------------------------------------------------------------- display list

enum class FilterId : std::uint8_t {
    DropShadow = 0, Blur = 1, Glow = 2, Bevel = 3, GradientGlow = 4, Convolution = 5, ColorMatrix = 6, GradientBevel = 7,
};

struct DropShadowFilter {
    Rgba color{0, 0, 0, 255};
    Fixed16 blur_x{4 << 16}, blur_y{4 << 16};
    Fixed16 angle{};     // radians
    Fixed16 distance{};  // pixels
    Fixed8 strength{256};
    bool inner_shadow = false, knockout = false, composite_source = true;
    std::uint8_t passes = 1;  // 5 bits
    bool operator==(const DropShadowFilter&) const = default;
};

struct BlurFilter {
    Fixed16 blur_x{}, blur_y{};
    std::uint8_t passes = 1;  // 5 bits
    bool operator==(const BlurFilter&) const = default;
};

struct GlowFilter {
    Rgba color{255, 0, 0, 255};
    Fixed16 blur_x{6 << 16}, blur_y{6 << 16};
    Fixed8 strength{512};
    bool inner_glow = false, knockout = false, composite_source = true;
    std::uint8_t passes = 1;  // 5 bits
    bool operator==(const GlowFilter&) const = default;
};

// Players read the highlight colour first, although the published table lists
// the shadow first; the members follow the order in the file.
struct BevelFilter {
    Rgba highlight_color{255, 255, 255, 255};
    Rgba shadow_color{0, 0, 0, 255};
    Fixed16 blur_x{4 << 16}, blur_y{4 << 16};
    Fixed16 angle{};
    Fixed16 distance{};
    Fixed8 strength{256};
    bool inner_shadow = true, knockout = false, composite_source = true, on_top = false;
    std::uint8_t passes = 1;  // 4 bits
    bool operator==(const BevelFilter&) const = default;
};

// A filter this library does not model (gradient glow/bevel, convolution, colour
// matrix), kept as its id and body. The body must have the size its id implies.
struct RawFilter {
    std::uint8_t id = 0;
    std::vector<std::uint8_t> body;
    bool operator==(const RawFilter&) const = default;
};

using Filter = std::variant<DropShadowFilter, BlurFilter, GlowFilter, BevelFilter, RawFilter>;

// PlaceObject2 (version 2) and PlaceObject3 (version 3: class name, filters, blend mode, bitmap cache, ...).
struct PlaceObject {
    std::uint8_t version = 2;  // 2 or 3
    bool move = false;
    std::uint16_t depth = 0;
    std::optional<std::uint16_t> character_id;
    std::optional<Matrix> matrix;
    std::optional<ColorTransform> color_transform;  // CXFORMWITHALPHA
    std::optional<std::uint16_t> ratio;
    std::optional<std::string> name;
    std::optional<std::uint16_t> clip_depth;
    std::optional<std::vector<std::uint8_t>> clip_actions;  // kept raw
    // version 3 only:
    bool has_image = false;
    std::optional<std::string> class_name;
    std::optional<std::vector<Filter>> filters;
    std::optional<std::uint8_t> blend_mode;
    std::optional<std::uint8_t> bitmap_cache;  // nonzero: cache as bitmap
    std::optional<std::uint8_t> visible;
    std::optional<Rgba> background_color;      // opaque background
    bool operator==(const PlaceObject&) const = default;
};

struct RemoveObject2 {
    std::uint16_t depth = 0;
    bool operator==(const RemoveObject2&) const = default;
};

struct ShowFrame {
    bool operator==(const ShowFrame&) const = default;
};

// ---------------------------------------------------------------- file-level records

struct SetBackgroundColor {
    Rgba color{};  // RGB; alpha not stored
    bool operator==(const SetBackgroundColor&) const = default;
};

struct FileAttributes {
    static constexpr std::uint32_t kUseDirectBlit = 0x40, kUseGpu = 0x20, kHasMetadata = 0x10,
                                   kActionScript3 = 0x08, kUseNetwork = 0x01;
    std::uint32_t flags = kHasMetadata | kActionScript3;
    bool operator==(const FileAttributes&) const = default;
};

struct Metadata {
    std::string xml;
    bool operator==(const Metadata&) const = default;
};

struct DefineSceneAndFrameLabelData {
    struct Scene {
        std::uint32_t offset = 0;
        std::string name;
        bool operator==(const Scene&) const = default;
    };
    struct FrameLabel {
        std::uint32_t frame = 0;
        std::string label;
        bool operator==(const FrameLabel&) const = default;
    };
    std::vector<Scene> scenes;
    std::vector<FrameLabel> frame_labels;
    bool operator==(const DefineSceneAndFrameLabelData&) const = default;
};

// SymbolClass and ExportAssets entries: character id (0 is the main timeline) and name.
struct SymbolName {
    std::uint16_t id = 0;
    std::string name;
    bool operator==(const SymbolName&) const = default;
};

struct SymbolClass {
    std::vector<SymbolName> symbols;
    bool operator==(const SymbolClass&) const = default;
};

struct ExportAssets {
    std::vector<SymbolName> assets;
    bool operator==(const ExportAssets&) const = default;
};

struct DoABC {
    std::uint32_t flags = 1;  // 1: lazy initialise
    std::string name;
    std::vector<std::uint8_t> abc;
    bool operator==(const DoABC&) const = default;
};

// ---------------------------------------------------------------- bitmaps

struct DefineBitsJPEG2 {
    std::uint16_t id = 0;
    std::vector<std::uint8_t> jpeg;
    bool operator==(const DefineBitsJPEG2&) const = default;
};

// JPEG data plus a zlib-compressed alpha plane (one byte per pixel; see zlib_compress / zlib_decompress).
struct DefineBitsJPEG3 {
    std::uint16_t id = 0;
    std::vector<std::uint8_t> jpeg;
    std::vector<std::uint8_t> alpha_zlib;
    bool operator==(const DefineBitsJPEG3&) const = default;
};

// DefineBitsLossless (version 1) and DefineBitsLossless2 (version 2, with alpha).
// Format 3: colour-mapped (color_table_size + 1 entries), 4: 15-bit (version 1 only), 5: 32-bit.
struct DefineBitsLossless {
    std::uint8_t version = 2;  // 1 or 2
    std::uint16_t id = 0;
    std::uint8_t format = 5;
    std::uint16_t width = 0, height = 0;
    std::uint8_t color_table_size = 0;  // format 3 only
    std::vector<std::uint8_t> data_zlib;
    bool operator==(const DefineBitsLossless&) const = default;
};

// ---------------------------------------------------------------- fonts and text

struct KerningRecord {
    std::uint16_t code1 = 0, code2 = 0;
    std::int16_t adjustment = 0;
    bool operator==(const KerningRecord&) const = default;
};

struct FontLayout {
    std::int16_t ascent = 0, descent = 0, leading = 0;
    std::vector<std::int16_t> advances;  // one per glyph
    std::vector<Rect> bounds;            // one per glyph
    std::vector<KerningRecord> kerning;
    bool operator==(const FontLayout&) const = default;
};

struct Glyph {
    std::uint16_t code = 0;               // UCS-2 character code
    std::vector<ShapeRecord> records;     // outline on the 1024-unit EM square scaled by 20
    bool operator==(const Glyph&) const = default;
};

// DefineFont3: wide codes always; offsets are made wide only when needed.
struct DefineFont3 {
    std::uint16_t id = 0;
    bool shift_jis = false, small_text = false, ansi = false, italic = false, bold = false;
    std::uint8_t language = 0;
    std::string name;  // stored bytes, as in the file
    std::vector<Glyph> glyphs;
    std::optional<FontLayout> layout;
    bool operator==(const DefineFont3&) const = default;
};

struct DefineFontName {
    std::uint16_t font_id = 0;
    std::string name;
    std::string copyright;
    bool operator==(const DefineFontName&) const = default;
};

// Alignment zones are kept as the body after the font id.
struct DefineFontAlignZones {
    std::uint16_t font_id = 0;
    std::vector<std::uint8_t> data;
    bool operator==(const DefineFontAlignZones&) const = default;
};

struct GlyphEntry {
    std::uint32_t index = 0;
    std::int32_t advance = 0;
    bool operator==(const GlyphEntry&) const = default;
};

struct TextRecord {
    std::optional<std::uint16_t> font_id;  // with text_height
    std::optional<Rgba> color;             // RGB in DefineText, RGBA in DefineText2
    std::optional<std::int16_t> x_offset;
    std::optional<std::int16_t> y_offset;
    std::uint16_t text_height = 0;         // twips; written when font_id is set
    std::vector<GlyphEntry> glyphs;        // at most 255
    bool operator==(const TextRecord&) const = default;
};

// DefineText (version 1) and DefineText2 (version 2, RGBA colours).
struct DefineText {
    std::uint8_t version = 1;
    std::uint16_t id = 0;
    Rect bounds{};
    Matrix matrix{};
    std::vector<TextRecord> records;
    bool operator==(const DefineText&) const = default;
};

struct CSMTextSettings {
    std::uint16_t text_id = 0;
    std::uint8_t use_flash_type = 1;  // 2 bits: 0 normal, 1 advanced anti-aliasing
    std::uint8_t grid_fit = 2;        // 3 bits: 0 none, 1 pixel, 2 sub-pixel
    float thickness = 0.0f;
    float sharpness = 0.0f;
    bool operator==(const CSMTextSettings&) const = default;
};

struct DefineEditText {
    std::uint16_t id = 0;
    Rect bounds{};
    bool word_wrap = false, multiline = false, password = false, read_only = false;
    bool auto_size = false, no_select = false, border = false, was_static = false, html = false, use_outlines = false;
    std::optional<std::uint16_t> font_id;
    std::optional<std::string> font_class;
    std::uint16_t font_height = 0;  // written when font_id or font_class is set
    std::optional<Rgba> text_color;
    std::optional<std::uint16_t> max_length;
    struct Layout {
        std::uint8_t align = 0;  // 0 left, 1 right, 2 centre, 3 justify
        std::uint16_t left_margin = 0, right_margin = 0, indent = 0;
        std::int16_t leading = 0;
        bool operator==(const Layout&) const = default;
    };
    std::optional<Layout> layout;
    std::string variable_name;
    std::optional<std::string> initial_text;
    bool operator==(const DefineEditText&) const = default;
};

// ---------------------------------------------------------------- sounds

enum class SoundFormat : std::uint8_t {
    UncompressedNativeEndian = 0, Adpcm = 1, Mp3 = 2, UncompressedLittleEndian = 3,
    Nellymoser16k = 4, Nellymoser8k = 5, Nellymoser = 6, Speex = 11,
};

// DefineSound. rate: 0 = 5.5 kHz, 1 = 11 kHz, 2 = 22 kHz, 3 = 44 kHz.
// For MP3 the body begins with the SeekSamples latency count, exposed as seek_samples;
// `data` is what follows it (the MP3 frames). For other formats seek_samples is unused.
struct DefineSound {
    std::uint16_t id = 0;
    SoundFormat format = SoundFormat::Mp3;
    std::uint8_t rate = 3;
    bool is_16bit = true;
    bool stereo = false;
    std::uint32_t sample_count = 0;
    std::int16_t seek_samples = 0;
    std::vector<std::uint8_t> data;
    bool operator==(const DefineSound&) const = default;
};

struct SoundStreamHead2 {
    std::uint8_t playback_rate = 3;
    bool playback_16bit = true;
    bool playback_stereo = false;
    SoundFormat compression = SoundFormat::Mp3;
    std::uint8_t stream_rate = 3;
    bool stream_16bit = true;
    bool stream_stereo = false;
    std::uint16_t sample_count = 0;             // per frame
    std::optional<std::int16_t> latency_seek;   // MP3 only, may be left out of an empty stream
    bool operator==(const SoundStreamHead2&) const = default;
};

// ---------------------------------------------------------------- other tags

// A tag this library does not model: code and body bytes, written back unchanged.
struct UnknownTag {
    std::uint16_t code = 0;
    std::vector<std::uint8_t> body;
    bool operator==(const UnknownTag&) const = default;
};

struct Tag;

// DefineSprite: its own timeline. `tags` holds control tags (no definitions) without the End tag.
struct DefineSprite {
    std::uint16_t id = 0;
    std::uint16_t frame_count = 1;
    std::vector<Tag> tags;
    bool operator==(const DefineSprite&) const;
};

using TagVariant = std::variant<ShowFrame, PlaceObject, RemoveObject2, DefineShape, DefineMorphShape, DefineSprite,
                                DefineBitsJPEG2, DefineBitsJPEG3, DefineBitsLossless, DefineFont3, DefineFontName,
                                DefineFontAlignZones, DefineText, CSMTextSettings, DefineEditText, DefineSound,
                                SoundStreamHead2, SetBackgroundColor, FileAttributes, Metadata,
                                DefineSceneAndFrameLabelData, SymbolClass, ExportAssets, DoABC, UnknownTag>;

// One tag of a timeline. It is a std::variant, so std::visit, std::get_if and
// std::holds_alternative apply directly; the End tag is implied and never stored.
struct Tag : TagVariant {
    using TagVariant::TagVariant;
    using TagVariant::operator=;

    // Tag code this record is written with (from its type and version).
    std::uint16_t code() const;
};

}  // namespace swf
