// Sample records and movies shared by the tests, the seed generator and the benchmark.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "swf/swf.hpp"

namespace swf::samples {

// Each int is narrowed by a cast, so values outside 0..255 wrap, and 256 becomes 0.
inline std::vector<std::uint8_t> bytes(std::initializer_list<int> v) {
    std::vector<std::uint8_t> out;
    for (int b : v) out.push_back(static_cast<std::uint8_t>(b));
    return out;
}

// A square drawn clockwise from (0, 0) with fill style 1 on the right, filled
// with a clipped, non-smoothed bitmap scaled by 20 (one bitmap pixel per pixel).
inline DefineShape star_square(std::uint16_t id, std::uint16_t bitmap, std::int32_t side_px) {
    // The side converts to the shape's units at 20 per pixel, so side 3 gives 60.
    const std::int32_t s = side_px * 20;
    DefineShape sh;
    sh.version = 1;
    sh.id = id;
    sh.bounds = {0, s, 0, s};
    FillStyle fill;
    fill.type = FillType::NonSmoothedClippedBitmap;
    fill.bitmap_id = bitmap;
    fill.matrix = Matrix::scale(20.0, 20.0);
    sh.styles.fills.push_back(fill);
    StyleChange start;
    start.move_to = StyleChange::Point{0, 0};
    start.fill1 = 1;
    // The four edges sum to zero, so the path ends where the style change moved to.
    sh.records = {start, StraightEdge{s, 0}, StraightEdge{0, s}, StraightEdge{-s, 0}, StraightEdge{0, -s}};
    return sh;
}

// A shape with both fill sides, curves, a line, and a style change bringing new styles.
inline DefineShape rich_shape(std::uint8_t version) {
    DefineShape sh;
    sh.version = version;
    sh.id = 7;
    sh.bounds = {-1130, 1110, -650, 650};
    // Only version 4 carries edge bounds and the scaling-stroke and winding flags.
    if (version == 4) {
        sh.edge_bounds = {-1100, 1100, -630, 630};
        sh.uses_scaling_strokes = true;
        sh.uses_fill_winding_rule = true;
    }
    // Versions below 3 keep every gradient alpha at 255, because the version-1 fill shown in the
    // primitives test is written as three colour bytes with no alpha.
    const bool alpha = version >= 3;
    FillStyle radial;
    radial.type = FillType::RadialGradient;
    radial.matrix = Matrix{true, Fixed16::from_double(0.0671), Fixed16::from_double(0.0384), false, {}, {}, -10, 3};
    radial.gradient.records = {{0, {0, 0, 255, 255}}, {255, {0, 0, 0, alpha ? std::uint8_t{128} : std::uint8_t{255}}}};
    FillStyle linear;
    linear.type = FillType::LinearGradient;
    linear.matrix = Matrix{true, {13107}, {13107}, true, {-200}, {200}, 100, -100};
    linear.gradient.spread = SpreadMode::Reflect;
    linear.gradient.interpolation = InterpolationMode::Linear;
    // Fifteen records with ratios stepping by 17 from 0 to 238 and red stepping by 16 from 0 to
    // 224, so the ratios rise record by record.
    for (int i = 0; i < 15; ++i) {
        linear.gradient.records.push_back({static_cast<std::uint8_t>(i * 17), {static_cast<std::uint8_t>(i * 16), 255, 0, 255}});
    }
    FillStyle solid;
    solid.color = {0xCC, 0xCC, 0xCC, 255};
    sh.styles.fills = {radial, linear, solid};
    LineStyle white;
    white.width = 20;
    white.color = {255, 255, 255, 255};
    // The join, miter limit, caps and scaling flags are set only for version 4.
    if (version == 4) {
        white.join = JoinStyle::Miter;
        white.miter_limit = Fixed8::from_double(3.5);
        white.start_cap = CapStyle::None;
        white.end_cap = CapStyle::Square;
        white.no_hscale = true;
        white.pixel_hinting = true;
    }
    sh.styles.lines = {white};
    // Version 4 adds a second line style whose stroke is a focal gradient fill rather than a
    // colour.
    if (version == 4) {
        LineStyle filled;
        filled.width = 40;
        FillStyle focal;
        focal.type = FillType::FocalRadialGradient;
        focal.gradient.records = {{0, {255, 0, 0, 255}}, {200, {0, 255, 0, 10}}};
        focal.gradient.focal_point = Fixed8::from_double(-0.75);
        filled.fill = focal;
        filled.no_close = true;
        sh.styles.lines.push_back(filled);
    }
    StyleChange a;
    a.move_to = StyleChange::Point{-1100, -630};
    a.fill0 = 1;
    a.fill1 = 2;
    a.line = 1;
    sh.records.push_back(a);
    sh.records.push_back(StraightEdge{2200, 0});
    sh.records.push_back(CurvedEdge{0, 630, -1100, 630});
    sh.records.push_back(CurvedEdge{-1100, 0, 0, -630});
    sh.records.push_back(StraightEdge{3, -5});
    // Sets fill0 and the line to 0, leaving fill1 as it was.
    StyleChange b;
    b.fill0 = 0;
    b.line = 0;
    sh.records.push_back(b);
    sh.records.push_back(StraightEdge{0, -5});
    // Only from version 2 on does the shape get a style change that brings new styles.
    if (version >= 2) {
        StyleChange c;
        c.new_styles = ShapeStyles{};
        FillStyle bmp;
        bmp.type = FillType::RepeatingBitmap;
        bmp.bitmap_id = 3;
        bmp.matrix = Matrix::scale(20.0, 20.0, 40, -40);
        c.new_styles->fills = {bmp};
        c.fill1 = 1;
        c.move_to = StyleChange::Point{0, 0};
        sh.records.push_back(c);
        // Deltas of 65535 need 17 signed bits, the most a straight edge may use; the primitives
        // test refuses 65536.
        sh.records.push_back(StraightEdge{-65535, 65535});
        sh.records.push_back(StraightEdge{65535, -65535});
    }
    return sh;
}

inline DefineMorphShape morph(std::uint8_t version) {
    DefineMorphShape m;
    m.version = version;
    m.id = 30;
    m.start_bounds = {-460, 484, -475, 469};
    m.end_bounds = {-9963, 10037, -5005, 4995};
    // Only version 2 carries the start and end edge bounds and the scaling-stroke flag.
    if (version == 2) {
        m.start_edge_bounds = {-460, 484, -475, 469};
        m.end_edge_bounds = {-9963, 10037, -5005, 4995};
        m.uses_scaling_strokes = true;
    }
    MorphFillStyle f;
    f.type = FillType::RadialGradient;
    f.start_matrix = Matrix::scale(0.0288, 0.0288, 12, -3);
    f.end_matrix = Matrix::scale(0.61, 0.305, 37, -5);
    f.gradient.records = {{0, {255, 255, 255, 255}, 0, {255, 255, 255, 255}}, {255, {0, 0, 0, 255}, 255, {0, 0, 0, 255}}};
    MorphFillStyle solid;
    solid.start_color = {1, 2, 3, 4};
    solid.end_color = {5, 6, 7, 8};
    m.fills = {f, solid};
    MorphLineStyle l;
    l.start_width = 20;
    l.end_width = 60;
    l.start_color = {255, 0, 0, 255};
    l.end_color = {0, 0, 255, 0};
    if (version == 2) {
        l.join = JoinStyle::Bevel;
        l.fill = solid;
        l.start_color = l.end_color = Rgba{};  // not stored when the stroke has a fill
    }
    m.lines = {l};
    StyleChange s;
    s.move_to = StyleChange::Point{484, -3};
    s.fill0 = 1;
    s.line = 1;
    // The start and end paths have the same sequence of edge kinds: a style change, two curves,
    // then a straight edge.
    m.start_records = {s, CurvedEdge{0, 195, -138, 138}, CurvedEdge{-138, 138, -195, 0}, StraightEdge{-151, 0}};
    StyleChange e;
    e.move_to = StyleChange::Point{10037, -5};
    // The end style change only moves; fills and line come from the start records.
    m.end_records = {e, CurvedEdge{0, 2071, -2929, 2929}, CurvedEdge{-2929, 2929, -4142, 0}, StraightEdge{0, -40}};
    return m;
}

inline PlaceObject place3_with_filters() {
    PlaceObject p;
    p.version = 3;
    p.depth = 1;
    p.character_id = 31;
    p.matrix = Matrix::scale(0.60811, 0.60811);
    p.color_transform = ColorTransform{true, 256, 256, 256, 230, false, 0, 0, 0, 0};
    BevelFilter bevel;
    bevel.highlight_color = {0xFF, 0x99, 0x00, 0xFF};
    bevel.shadow_color = {0x66, 0x66, 0x00, 0xFF};
    // 15 << 16 is 15.0 in 16.16.
    bevel.blur_x = Fixed16{15 << 16};
    bevel.blur_y = Fixed16{15 << 16};
    // 256 is 1.0 in 8.8.
    bevel.strength = Fixed8{256};
    bevel.distance = Fixed16{10 << 16};
    bevel.angle = Fixed16::from_double(1.5707855);
    bevel.inner_shadow = true;
    bevel.composite_source = true;
    bevel.passes = 1;
    BlurFilter blur;
    blur.passes = 1;
    DropShadowFilter shadow;
    shadow.inner_shadow = true;
    shadow.passes = 3;
    GlowFilter glow;
    glow.knockout = true;
    RawFilter color_matrix{6, std::vector<std::uint8_t>(80, 0x3F)};
    RawFilter gradient_glow{4, std::vector<std::uint8_t>(30, 0)};  // two colours: 1 + 2 * 5 + 19 bytes
    // The first body byte holds the colour count, 2, which matches the 30-byte length in the
    // comment.
    gradient_glow.body[0] = 2;
    gradient_glow.body[29] = 0xA1;
    p.filters = std::vector<Filter>{bevel, blur, shadow, glow, color_matrix, gradient_glow};
    p.blend_mode = 3;
    p.bitmap_cache = 1;
    p.class_name = "flash.display.MovieClip";
    return p;
}

inline DefineFont3 font() {
    DefineFont3 f;
    f.id = 40;
    f.name = "Times New Roman";
    f.bold = true;
    f.language = 1;
    Glyph n;
    n.code = 'n';
    StyleChange s;
    s.move_to = StyleChange::Point{100, -400};
    s.fill1 = 1;
    n.records = {s, StraightEdge{300, 0}, CurvedEdge{50, 50, 0, 300}, StraightEdge{-350, 100}};
    Glyph space;
    // The space glyph has no records, so an empty shape must round trip.
    space.code = 0x00A0;
    f.glyphs = {n, space};
    return f;
}

inline DefineText text(std::uint8_t version) {
    DefineText t;
    t.version = version;
    t.id = 41;
    t.bounds = {-4, 3348, -300, 185};
    t.matrix = Matrix::translate(-1310, -385);
    TextRecord first;
    first.font_id = 40;
    // Only version 2 gets a translucent colour; version 1 keeps alpha at 255.
    first.color = Rgba{0, 0, 255, version == 2 ? std::uint8_t{200} : std::uint8_t{255}};
    first.x_offset = 20;
    first.y_offset = 540;
    first.text_height = 600;
    // Glyph indices 0 and 1 are the two glyphs of font(), whose id 40 this record names; the
    // advance -7 checks negative values.
    first.glyphs = {{0, 300}, {1, 150}, {0, -7}};
    TextRecord second;
    second.y_offset = 860;
    // The second record sets only a y offset and one glyph, so the other fields keep their
    // defaults.
    second.glyphs = {{1, 0}};
    t.records = {first, second};
    return t;
}

// One row per kind of record.
inline std::vector<std::pair<std::string, Tag>> record_table() {
    // The names become the round-trip test names, so each must be unique and made of letters and
    // digits for GoogleTest.
    std::vector<std::pair<std::string, Tag>> t;
    t.emplace_back("ShowFrame", ShowFrame{});
    t.emplace_back("SetBackgroundColor", SetBackgroundColor{{0x99, 0x99, 0x99, 255}});
    t.emplace_back("FileAttributes", FileAttributes{0x18});
    t.emplace_back("Metadata", Metadata{"<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'/>"});
    t.emplace_back("SceneAndFrameLabels",
                   DefineSceneAndFrameLabelData{{{0, "Scene 1"}, {200, "Zweite"}}, {{0, "start"}, {300000, "far"}}});
    t.emplace_back("StarSquare", star_square(53, 52, 1));
    t.emplace_back("Shape1", rich_shape(1));
    t.emplace_back("Shape2", rich_shape(2));
    t.emplace_back("Shape3", rich_shape(3));
    t.emplace_back("Shape4", rich_shape(4));
    t.emplace_back("MorphShape", morph(1));
    t.emplace_back("MorphShape2", morph(2));
    {
        DefineSprite s;
        s.id = 54;
        s.frame_count = 2;
        PlaceObject p;
        p.depth = 1;
        p.character_id = 53;
        p.matrix = Matrix{};
        // Two ShowFrame tags give the two frames that frame_count declares.
        s.tags = {p, ShowFrame{}, RemoveObject2{1}, ShowFrame{}};
        DefineSprite outer;
        outer.id = 55;
        // The outer sprite nests the whole inner timeline, followed by a default PlaceObject.
        outer.tags = {s, PlaceObject{}};
        t.emplace_back("SpriteTimeline", s);
        t.emplace_back("SpriteInSprite", outer);
    }
    {
        PlaceObject p;
        p.depth = 3;
        p.character_id = 12;
        p.matrix = Matrix{true, Fixed16{83443}, Fixed16{65536}, false, {}, {}, 1541, 8826};
        p.color_transform = ColorTransform{true, 92, 92, 92, 256, true, 131, 131, 131, 0};
        p.ratio = 40437;
        p.name = "btn_left";
        p.clip_depth = 9;
        t.emplace_back("PlaceObject2", p);
        PlaceObject moved;
        moved.move = true;
        moved.depth = 3;
        moved.matrix = Matrix::translate(-20, 20);
        t.emplace_back("PlaceObject2Move", moved);
        // Copies the full PlaceObject2 above and adds clip action bytes.
        PlaceObject actions = p;
        actions.clip_actions = bytes({0, 0, 1, 0, 0, 0, 0, 0});
        t.emplace_back("PlaceObject2ClipActions", actions);
    }
    t.emplace_back("PlaceObject3", place3_with_filters());
    {
        PlaceObject p;
        p.version = 3;
        p.depth = 2;
        p.visible = 0;
        p.background_color = Rgba{1, 2, 3, 255};
        t.emplace_back("PlaceObject3Visible", p);
    }
    // 65535 is the largest depth a 16-bit field holds.
    t.emplace_back("RemoveObject2", RemoveObject2{65535});
    t.emplace_back("JPEG2", DefineBitsJPEG2{52, bytes({0xFF, 0xD8, 0xFF, 0xD9})});
    t.emplace_back("JPEG3", DefineBitsJPEG3{60, bytes({0xFF, 0xD8, 0xFF, 0xD9}), zlib_compress(bytes({0, 128, 255, 7}))});
    t.emplace_back("Lossless", DefineBitsLossless{1, 61, 3, 2, 2, 1, zlib_compress(bytes({1, 2, 3, 4, 5, 6, 0, 1, 0, 0, 1, 0, 0, 0}))});
    t.emplace_back("Lossless2", DefineBitsLossless{2, 62, 5, 1, 1, 0, zlib_compress(bytes({255, 1, 2, 3}))});
    t.emplace_back("Font3", font());
    {
        DefineFont3 f = font();
        f.italic = true;
        f.small_text = true;
        f.layout = FontLayout{900, 200, 30, {1100, 500}, {{0, 600, -800, 0}, {}}, {{'n', 'n', -20}, {0xA0, 'n', 5}}};
        t.emplace_back("Font3Layout", f);
    }
    t.emplace_back("FontName", DefineFontName{40, "Times New Roman", "(c) nobody"});
    t.emplace_back("FontAlignZones", DefineFontAlignZones{40, bytes({0x40, 2, 0, 0, 0, 0, 0x03})});
    t.emplace_back("Text", text(1));
    t.emplace_back("Text2", text(2));
    t.emplace_back("CSMTextSettings", CSMTextSettings{41, 1, 2, 0.0f, -1.5f});
    {
        DefineEditText e;
        e.id = 70;
        e.bounds = {-40, 2040, -40, 480};
        e.word_wrap = true;
        e.read_only = true;
        e.html = true;
        e.font_id = 40;
        e.font_height = 360;
        e.text_color = Rgba{0, 0, 0, 255};
        e.max_length = 10;
        e.layout = DefineEditText::Layout{2, 0, 0, 0, 40};
        e.variable_name = "";
        e.initial_text = "Label";
        t.emplace_back("EditText", e);
        DefineEditText plain;
        plain.id = 71;
        plain.font_class = "Helvetica";
        plain.font_height = 280;
        plain.variable_name = "v";
        t.emplace_back("EditTextFontClass", plain);
    }
    {
        DefineSound s;
        s.id = 5;
        s.format = SoundFormat::Mp3;
        s.rate = 1;
        s.is_16bit = true;
        s.stereo = false;
        s.sample_count = 2818656;
        s.seek_samples = 1669;
        s.data = bytes({0xFF, 0xE3, 0x18, 0xC4, 0, 0, 0, 0});
        t.emplace_back("SoundMp3", s);
        DefineSound pcm;
        pcm.id = 8;
        pcm.format = SoundFormat::UncompressedLittleEndian;
        pcm.rate = 3;
        pcm.stereo = true;
        pcm.sample_count = 1;
        pcm.data = bytes({1, 2, 3, 4});
        t.emplace_back("SoundPcm", pcm);
    }
    t.emplace_back("SoundStreamHead2Empty", SoundStreamHead2{});
    {
        SoundStreamHead2 h;
        h.stream_rate = 1;
        h.sample_count = 459;
        h.latency_seek = -12;
        t.emplace_back("SoundStreamHead2Seek", h);
    }
    t.emplace_back("SymbolClass", SymbolClass{{{53, "StarSmall"}, {0, "Quarnyx"}, {17, "Quarnyx_fla.commandButton_bomb_5"}}});
    t.emplace_back("ExportAssets", ExportAssets{{{5, "MusicIsMyLife"}}});
    t.emplace_back("DoABC", DoABC{1, "", bytes({0, 0, 0, 0, 1, 2, 3})});
    t.emplace_back("Unknown", UnknownTag{15, bytes({1, 0, 0})});
    t.emplace_back("UnknownStreamBlock", UnknownTag{19, bytes({0xFF, 0xE3})});
    return t;
}

// A small movie using every record kind.
inline Movie movie(bool compressed) {
    Movie m;
    m.header.compressed = compressed;
    // The table is a temporary, so its tags are moved out and their names dropped; a final
    // ShowFrame closes the movie.
    for (auto& [name, tag] : record_table()) m.tags.push_back(std::move(tag));
    m.tags.push_back(ShowFrame{});
    return m;
}

// A movie of `count` small tags, for the benchmark.
inline Movie many_small_tags(int count) {
    Movie m;
    m.tags.push_back(FileAttributes{});
    for (int i = 0; i < count; ++i) {
        // Cycles through four kinds: a shape, a placement, a text, then a frame.
        switch (i % 4) {
            // Shape ids follow i, and sides cycle from 1 to 3 pixels.
            case 0: m.tags.push_back(star_square(static_cast<std::uint16_t>(i), 1, 1 + i % 3)); break;
            case 1: {
                PlaceObject p;
                p.depth = static_cast<std::uint16_t>(i);
                // i - 1 is the shape made in the previous step, since i % 4 == 1 follows i % 4 ==
                // 0; ids and depths wrap above 65535.
                p.character_id = static_cast<std::uint16_t>(i - 1);
                p.matrix = Matrix::scale(1.2733002, 1.0, 5318, 8826);
                m.tags.push_back(p);
                break;
            }
            case 2: m.tags.push_back(text(2)); break;
            default: m.tags.push_back(ShowFrame{}); break;
        }
    }
    return m;
}

// The fuzzer's seed corpus: a few small files covering every record kind.
inline std::vector<std::pair<std::string, std::vector<std::uint8_t>>> seed_files() {
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> out;
    out.emplace_back("all_records.swf", write(movie(false)));
    out.emplace_back("all_records_cws.swf", write(movie(true)));
    {
        Movie m;
        m.tags.push_back(FileAttributes{});
        m.tags.push_back(SetBackgroundColor{{0x99, 0x99, 0x99, 255}});
        const char* names[] = {"StarSmall", "StarNormal", "StarLarge"};
        SymbolClass symbols;
        for (std::uint16_t i = 0; i < 3; ++i) {
            // Bitmap ids are 52, 55 and 58; each shape takes the next id and each sprite the one
            // after, so no ids collide.
            const auto bitmap = static_cast<std::uint16_t>(52 + 3 * i);
            m.tags.push_back(DefineBitsJPEG2{bitmap, bytes({0xFF, 0xD8, 0xFF, 0xD9})});
            // Side i + 1 gives squares of 1, 2 and 3 pixels.
            m.tags.push_back(star_square(static_cast<std::uint16_t>(bitmap + 1), bitmap, i + 1));
            DefineSprite clip;
            clip.id = static_cast<std::uint16_t>(bitmap + 2);
            PlaceObject p;
            p.depth = 1;
            p.character_id = static_cast<std::uint16_t>(bitmap + 1);
            p.matrix = Matrix{};
            clip.tags = {p, ShowFrame{}};
            m.tags.push_back(clip);
            // Each sprite id is paired with its name in one SymbolClass written after all three
            // sprites.
            symbols.symbols.push_back({clip.id, names[i]});
        }
        m.tags.push_back(symbols);
        m.tags.push_back(ShowFrame{});
        out.emplace_back("stars.swf", write(m));
    }
    {
        Movie m;
        // An older file version holding both morph versions and the filtered placement.
        m.header.version = 8;
        m.tags = {morph(1), morph(2), place3_with_filters(), ShowFrame{}};
        out.emplace_back("morph_filters.swf", write(m));
    }
    {
        Movie m;
        // The text sample is written compressed, so the seed set holds a CWS file besides
        // all_records_cws.swf.
        m.header.compressed = true;
        m.tags = {font(), DefineFontName{40, "Times New Roman", ""}, text(1), text(2),
                  CSMTextSettings{41, 1, 2, 0.0f, 0.0f}, ShowFrame{}};
        out.emplace_back("text.swf", write(m));
    }
    return out;
}

}  // namespace swf::samples
