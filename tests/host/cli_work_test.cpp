// Libraries that the loader accepts but whose drawing would cost far more than a frame may: vector work placed many
// times on the title screen, and thousands of symbols whose filters are cut. The program plays them to the end within
// the renderer's budgets, in bounded memory, and says no more than a screenful about them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli_support.hpp"
#include "swf/swf.hpp"

namespace {

using namespace cli;

// A comb of `teeth` teeth, each `toothTw` wide and `heightTw` tall, on a base 200 twips deep, as one outline in fill 1
// (2 x teeth + 3 edges or a few more). `styled` false leaves the styles out, as a morph's end outline does.
std::vector<swf::ShapeRecord> comb(int teeth, int toothTw, int heightTw, bool styled = true) {
    std::vector<swf::ShapeRecord> r;
    swf::StyleChange start;
    start.move_to = swf::StyleChange::Point{0, heightTw};
    if (styled) start.fill1 = 1;
    r.push_back(start);
    for (int i = 0; i < teeth; ++i) {
        r.push_back(swf::StraightEdge{toothTw / 2, -heightTw});
        r.push_back(swf::StraightEdge{toothTw / 2, heightTw});
    }
    r.push_back(swf::StraightEdge{0, 200});
    // Back along the base in steps the format holds.
    for (int back = teeth * (toothTw / 2) * 2; back > 0; back -= 50000)
        r.push_back(swf::StraightEdge{-std::min(back, 50000), 0});
    r.push_back(swf::StraightEdge{0, -200});
    return r;
}

swf::Rgba opaque(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return swf::Rgba{r, g, b, 255}; }

// Defines `tag` just before the title's play button, which places it.
void define(swf::Movie& m, swf::Tag tag) {
    const std::uint16_t button = boundId(m, "PlayButton_2");
    const auto at = std::find_if(m.tags.begin(), m.tags.end(), [&](const swf::Tag& t) {
        const auto* s = std::get_if<swf::DefineSprite>(&t);
        return s && s->id == button;
    });
    if (at == m.tags.end()) throw std::runtime_error("the built library defines no play button");
    m.tags.insert(at, std::move(tag));
}

// Places `what` on the first frame of the title's play button, `count` times from depth 1000; `change` sets each
// placement (its index given).
void placeOnTitle(swf::Movie& m, std::uint16_t what, int count,
                  const std::function<void(swf::PlaceObject&, int)>& change = {}) {
    auto& tags = spriteOf(m, boundId(m, "PlayButton_2")).tags;
    auto at = std::find_if(tags.begin(), tags.end(),
                           [](const swf::Tag& t) { return std::holds_alternative<swf::ShowFrame>(t); });
    std::vector<swf::Tag> placed;
    for (int i = 0; i < count; ++i) {
        swf::PlaceObject p;
        p.depth = static_cast<std::uint16_t>(1000 + i);
        p.character_id = what;
        if (change) change(p, i);
        placed.push_back(p);
    }
    tags.insert(at, placed.begin(), placed.end());
}

struct Row {
    const char* name;
    std::function<void(swf::Movie&)> change;
};

const Row rows[] = {
    // One static text of 4 x 255 entries of a 20,000-edge glyph.
    {"glyph-text",
     [](swf::Movie& m) {
         const auto font = static_cast<std::uint16_t>(largestId(m) + 1), text = static_cast<std::uint16_t>(font + 1);
         swf::DefineFont3 f;
         f.id = font;
         f.name = "Comb";
         f.glyphs.push_back(swf::Glyph{u'A', comb(10000, 2, 16000)});
         define(m, f);
         swf::DefineText t;
         t.id = text;
         t.bounds = {0, 16000, 0, 9600};
         for (int r = 0; r < 4; ++r) {
             swf::TextRecord rec;
             rec.font_id = font;
             rec.text_height = 400;
             rec.color = opaque(0, 255, 0);
             rec.x_offset = 0;
             rec.y_offset = static_cast<std::int16_t>(400 + 2400 * r);
             rec.glyphs.assign(255, swf::GlyphEntry{0, 60});
             t.records.push_back(rec);
         }
         define(m, t);
         placeOnTitle(m, text, 1);
     }},
    // A 100,000-edge shape placed 30 times.
    {"shape-30",
     [](swf::Movie& m) {
         swf::DefineShape s;
         s.id = static_cast<std::uint16_t>(largestId(m) + 1);
         s.bounds = {0, 8000, 0, 600};
         s.styles.fills.push_back(swf::FillStyle{swf::FillType::Solid, opaque(255, 0, 0)});
         s.records = comb(50000, 2, 400);
         define(m, s);
         placeOnTitle(m, s.id, 30);
     }},
    // A 50,000-edge morph shape at 60 ratios.
    {"morph-60",
     [](swf::Movie& m) {
         swf::DefineMorphShape s;
         s.id = static_cast<std::uint16_t>(largestId(m) + 1);
         s.start_bounds = s.end_bounds = {0, 8000, 0, 1000};
         swf::MorphFillStyle f;
         f.start_color = opaque(0, 0, 255);
         f.end_color = opaque(255, 0, 255);
         s.fills.push_back(f);
         s.start_records = comb(25000, 2, 400);
         s.end_records = comb(25000, 4, 800, false);
         define(m, s);
         placeOnTitle(m, s.id, 60, [](swf::PlaceObject& p, int i) {
             p.ratio = static_cast<std::uint16_t>(i * 65535 / 59);
         });
     }},
    // 6,000 sprites of their own, each placed with a wide blur: about as many as the display-object check lets the play
    // button hold (it refuses 8,000).
    {"blurred-sprites",
     [](swf::Movie& m) {
         const std::uint16_t shape = firstShapeId(m);
         std::uint16_t id = largestId(m);
         const std::uint16_t first = static_cast<std::uint16_t>(id + 1);
         for (int i = 0; i < 6000; ++i) {
             swf::DefineSprite s;
             s.id = ++id;
             swf::PlaceObject p;
             p.depth = 1;
             p.character_id = shape;
             s.tags.push_back(p);
             s.tags.push_back(swf::ShowFrame{});
             define(m, std::move(s));
         }
         swf::BlurFilter blur;
         blur.blur_x = blur.blur_y = swf::Fixed16::from_double(200);
         blur.passes = 3;
         auto& tags = spriteOf(m, boundId(m, "PlayButton_2")).tags;
         auto at = std::find_if(tags.begin(), tags.end(),
                                [](const swf::Tag& t) { return std::holds_alternative<swf::ShowFrame>(t); });
         std::vector<swf::Tag> placed;
         for (int i = 0; i < 6000; ++i) {
             swf::PlaceObject p;
             p.version = 3;
             p.depth = static_cast<std::uint16_t>(1000 + i);
             p.character_id = static_cast<std::uint16_t>(first + i);
             p.filters = std::vector<swf::Filter>{blur};
             placed.push_back(p);
         }
         tags.insert(at, placed.begin(), placed.end());
     }},
};

std::size_t linesOf(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

class CliWork : public FolderTest {
protected:
    CliWork() : FolderTest("quarnyx-cli-work-") {}

    // The title drawn twice (screenshots are of the stage's size): its first drawn frame and a later one.
    Result play(const std::string& library, const std::string& tag) {
        std::string shots;
        for (int ms : {3000, 6500})
            shots += " --screenshot " + std::to_string(ms) + ":" + (dir / (tag + std::to_string(ms) + ".png")).string();
        return runQuarnyx("--headless --seed 1 --run-ms 6600" + shots + " --library " + library);
    }
};

// Each once took seconds to minutes a frame, hundreds of megabytes, or thousands of lines.
TEST_F(CliWork, LibrariesOfCostlyDrawingPlayWithinTheBudgetAndSayLittle) {
    const Result plain = play(QUARNYX_LIBRARY, "plain");
    ASSERT_EQ(plain.code, 0) << plain.output;
    const std::size_t plainLines = linesOf(plain.output);
    for (const Row& row : rows) {
        const std::string library = mutatedLibrary(std::string(row.name) + ".swf", row.change);
        SCOPED_TRACE(row.name);
        const Result r = play(library, row.name);
        ASSERT_EQ(r.code, 0) << r.output.substr(0, 4000);
        // The loader's own screenful, then the drawing's.
        EXPECT_LE(linesOf(r.output), plainLines + 2 * 21) << r.output.substr(0, 4000);
        EXPECT_LT(r.peakMiB, 300);
    }
}

}  // namespace
