#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <cstdint>
#include <cstdlib>
#include <cmath>
#include <unistd.h>
#include <cairo.h>

#include <functional>
#include <stdexcept>
#include <type_traits>
#include <algorithm>

#include "cli_support.hpp"
#include "swf/swf.hpp"

namespace {

using namespace cli;

class Cli : public FolderTest {
protected:
    Cli() : FolderTest("quarnyx-cli-") {}
    // The built library changed in one way, and what the program says as it refuses it.
    struct Misfit {
        const char* name;
        std::function<void(swf::Movie&)> change;
        const char* says;
    };
    // Each refused at load, before play is pressed (the script presses it).
    void expectRefused(const std::vector<Misfit>& misfits);
};

TEST_F(Cli, BadCommandLineExitsWithUsage) {
    auto r = runQuarnyx("--no-such-option");
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.output.find("--run-ms"), std::string::npos) << r.output;
    EXPECT_EQ(runQuarnyx("--headless").code, 2);
}

TEST_F(Cli, MalformedScriptStopsBeforeStartWithItsLine) {
    auto script = file("in.txt", "100 down 1 1\n200 fly 3 4\n");
    auto r = runQuarnyx("--headless --run-ms 100 --input " + script);
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.output.find("line 2"), std::string::npos) << r.output;
}

TEST_F(Cli, UnreadableLibrarySaysWhichFileTagAndOffset) {
    auto missing = runQuarnyx("--headless --run-ms 100 --library " + (dir / "none.swf").string());
    EXPECT_EQ(missing.code, 3);
    EXPECT_NE(missing.output.find("none.swf"), std::string::npos) << missing.output;

    // A real library cut short in the middle of its tags.
    std::ifstream in(QUARNYX_LIBRARY, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 5000u);
    auto cut = file("cut.swf", bytes.substr(0, bytes.size() / 2));
    auto r = runQuarnyx("--headless --run-ms 100 --library " + cut);
    EXPECT_EQ(r.code, 3);
    EXPECT_NE(r.output.find("cut.swf"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("offset"), std::string::npos) << r.output;
}

namespace {

swf::PlaceObject& placed(swf::Movie& m, const std::string& name) {
    for (auto& tag : m.tags)
        if (auto* p = std::get_if<swf::PlaceObject>(&tag); p && p->name == name) return *p;
    throw std::runtime_error("the built library places no " + name);
}

void unbind(swf::Movie& m, const std::function<bool(const swf::SymbolName&)>& which) {
    for (auto& tag : m.tags)
        if (auto* c = std::get_if<swf::SymbolClass>(&tag)) std::erase_if(c->symbols, which);
}

// The first top-level definition of kind T.
template <class T>
std::uint16_t firstId(swf::Movie& m) {
    for (auto& tag : m.tags)
        if (auto* t = std::get_if<T>(&tag)) return t->id;
    throw std::runtime_error("the built library lacks a definition of that kind");
}

// Adds a one-frame sprite of `tags` under a new id, and binds `name` to it ahead of every
// other binding, so that it is the first id the name finds.
void bindFirstToNewSprite(swf::Movie& m, const std::string& name, std::vector<swf::Tag> tags) {
    const std::uint16_t id = largestId(m);
    const auto table = std::find_if(m.tags.begin(), m.tags.end(),
                                    [](const swf::Tag& t) { return std::holds_alternative<swf::SymbolClass>(t); });
    if (table == m.tags.end()) throw std::runtime_error("the built library has no class table");
    swf::DefineSprite copy;
    copy.id = static_cast<std::uint16_t>(id + 1);
    copy.tags = std::move(tags);
    copy.tags.push_back(swf::ShowFrame{});
    auto& symbols = std::get<swf::SymbolClass>(*table).symbols;
    symbols.insert(symbols.begin(), {copy.id, name});
    m.tags.insert(table, std::move(copy));
}

// The tags of a timeline's first frame, without the placement named `without`.
std::vector<swf::Tag> firstFrameWithout(const std::vector<swf::Tag>& timeline, const std::string& without) {
    std::vector<swf::Tag> frame;
    for (const auto& tag : timeline) {
        if (std::holds_alternative<swf::ShowFrame>(tag)) break;
        const auto* p = std::get_if<swf::PlaceObject>(&tag);
        if (p && p->name == without) continue;
        if (p || std::holds_alternative<swf::RemoveObject2>(tag)) frame.push_back(tag);
    }
    return frame;
}

}  // namespace

// A library that reads but lacks what the game looks up is refused before anything runs,
// with the file and the missing piece named, instead of failing once play is pressed.
void Cli::expectRefused(const std::vector<Misfit>& misfits) {
    const std::string play = file("play.txt", "6100 down 574 396\n6150 up 574 396\n");
    for (const Misfit& c : misfits) {
        SCOPED_TRACE(c.name);
        const std::string library = mutatedLibrary(std::string(c.name) + ".swf", c.change);
        auto r = runQuarnyx("--headless --seed 1 --run-ms 7000 --input " + play + " --store-dir " + (dir / "store").string() +
                            " --library " + library);
        EXPECT_EQ(r.code, 3) << r.output;
        EXPECT_NE(r.output.find(library + ": does not fit the game"), std::string::npos) << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
    }
}

TEST_F(Cli, LibraryThatDoesNotFitTheGameIsRefusedAtLoad) {
    expectRefused({
        {"left-missing", [](swf::Movie& m) { placed(m, "btn_left").name = "btn_left_old"; },
         "no instance named btn_left (a clip)"},
        {"right-missing", [](swf::Movie& m) { placed(m, "btn_right").name.reset(); }, "no instance named btn_right"},
        {"fire-a-shape", [](swf::Movie& m) { placed(m, "btn_fire").character_id = firstShapeId(m); },
         "btn_fire is not a clip"},
        {"exagon-missing", [](swf::Movie& m) { placed(m, "exagon_1").name = "exagon_2"; },
         "no instance named exagon_1"},
        {"charge-a-label",
         [](swf::Movie& m) { placed(m, "btn_charge").character_id = boundId(m, "fl.controls.Label"); },
         "btn_charge is not a clip"},
        {"score-a-clip", [](swf::Movie& m) { placed(m, "txt_score").character_id = placed(m, "btn_left").character_id; },
         "txt_score is not a label"},
        {"level-missing", [](swf::Movie& m) { placed(m, "txt_level").name = "txt_lvl"; },
         "no instance named txt_level (a label)"},
        {"bomb-count-label-missing",
         [](swf::Movie& m) {
             const auto bomb = placed(m, "btn_charge").character_id;
             for (auto& tag : m.tags)
                 if (auto* sprite = std::get_if<swf::DefineSprite>(&tag); sprite && sprite->id == bomb)
                     for (auto& inner : sprite->tags)
                         if (auto* p = std::get_if<swf::PlaceObject>(&inner); p && p->name == "label") p->name = "count";
         },
         "btn_charge has no instance named label (a label)"},
        {"shot-on-the-timeline",
         [](swf::Movie& m) {
             // A symbol whose class needs arguments, placed where the document's timeline makes it.
             const auto shot = boundId(m, "Shot");
             for (auto& tag : m.tags)
                 if (auto* p = std::get_if<swf::PlaceObject>(&tag); p && !p->name && p->character_id) {
                     p->character_id = shot;
                     break;
                 }
         },
         "Shot is made with arguments, so no timeline can make it: the main timeline places it"},
        {"button-bound-as-document",
         [](swf::Movie& m) {
             // The document's class name on a sprite the document places as well: which of the
             // two the name stands for is left open (making one would make the other).
             const auto button = *placed(m, "btn_left").character_id;
             for (auto& tag : m.tags)
                 if (auto* c = std::get_if<swf::SymbolClass>(&tag)) c->symbols.push_back({button, "Quarnyx"});
         },
         "Quarnyx is bound to more than one symbol: the main timeline, character"},
        {"no-document-class", [](swf::Movie& m) { unbind(m, [](const swf::SymbolName& s) { return s.id == 0; }); },
         "no class is bound to the main timeline"},
        {"other-document-class",
         [](swf::Movie& m) {
             for (auto& tag : m.tags)
                 if (auto* c = std::get_if<swf::SymbolClass>(&tag))
                     for (auto& s : c->symbols)
                         if (s.id == 0) s.name = "Other";
         },
         "the main timeline is bound to \"Other\", not Quarnyx"},
        {"label-class-unbound",
         [](swf::Movie& m) { unbind(m, [](const swf::SymbolName& s) { return s.name == "fl.controls.Label"; }); },
         "no symbol is bound to fl.controls.Label"},
    });
    // The unchanged library passes the same checks.
    const std::string play = file("play.txt", "6100 down 574 396\n6150 up 574 396\n");
    const std::string same = mutatedLibrary("same.swf", [](swf::Movie&) {});
    auto r = runQuarnyx("--headless --seed 1 --run-ms 7000 --input " + play + " --library " + same);
    EXPECT_EQ(r.code, 0) << r.output;
}

// The check asks what the game itself will ask: the symbol each class name finds, the
// children of what that symbol makes, and every class the game makes by name. A name bound
// to two symbols leaves the choice open and is refused. Each of these libraries was taken
// (a crash on play, a title without its play button, a silent soundtrack).
TEST_F(Cli, LibraryIsCheckedWithTheLookupsOfTheGame) {
    expectRefused({
        {"document-bound-first-to-a-copy",
         [](swf::Movie& m) { bindFirstToNewSprite(m, "Quarnyx", firstFrameWithout(m.tags, "exagon_1")); },
         "Quarnyx is bound to more than one symbol"},
        {"bomb-button-bound-first-to-a-copy",
         [](swf::Movie& m) {
             const auto bomb = *placed(m, "btn_charge").character_id;
             bindFirstToNewSprite(m, "Quarnyx_fla.commandButton_bomb_5", firstFrameWithout(spriteOf(m, bomb).tags, "label"));
         },
         "Quarnyx_fla.commandButton_bomb_5 is bound to more than one symbol"},
        {"play-button-unbound",
         [](swf::Movie& m) { unbind(m, [](const swf::SymbolName& s) { return s.name == "PlayButton_2"; }); },
         "no symbol is bound to PlayButton_2"},
        {"play-button-a-shape", [](swf::Movie& m) { rebind(m, "PlayButton_2", firstShapeId(m)); },
         "PlayButton_2 is bound to character"},
        {"play-button-a-picture", [](swf::Movie& m) { rebind(m, "PlayButton_2", firstId<swf::DefineBitsJPEG3>(m)); },
         "which is not a clip"},
        {"play-button-a-sound", [](swf::Movie& m) { rebind(m, "PlayButton_2", firstId<swf::DefineSound>(m)); },
         "which is not a clip"},
        {"soundtrack-unbound",
         [](swf::Movie& m) { unbind(m, [](const swf::SymbolName& s) { return s.name == "MusicIsMyLife"; }); },
         "no symbol is bound to MusicIsMyLife"},
        {"effect-a-clip", [](swf::Movie& m) { rebind(m, "SW_Blaster", boundId(m, "Shot")); },
         "SW_Blaster is bound to character"},
        {"star-unbound",
         [](swf::Movie& m) { unbind(m, [](const swf::SymbolName& s) { return s.name == "StarLarge"; }); },
         "no symbol is bound to StarLarge"},
    });
}

// A library whose document cannot be made is refused as such, whether or not there is a
// display to open a window on.
TEST_F(Cli, DocumentThatCannotBeMadeIsRefusedBeforeTheWindow) {
    const std::string library = mutatedLibrary("shot-on-the-timeline.swf", [](swf::Movie& m) {
        const auto shot = boundId(m, "Shot");
        for (auto& tag : m.tags)
            if (auto* p = std::get_if<swf::PlaceObject>(&tag); p && !p->name && p->character_id) {
                p->character_id = shot;
                break;
            }
    });
    for (const char* env : {"env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER ", ""}) {
        SCOPED_TRACE(env);
        const std::string headless = *env ? "" : "--headless ";
        auto r = runQuarnyx(headless + "--mute --run-ms 100 --store-dir " + dir.string() + " --library " + library, env);
        EXPECT_EQ(r.code, 3) << r.output;
        EXPECT_NE(r.output.find("Shot is made with arguments, so no timeline can make it"), std::string::npos) << r.output;
    }
}

TEST_F(Cli, NoWindowSystemExitsWithFourAndSuggestsHeadless) {
    auto r = runQuarnyx("--mute --run-ms 100 --store-dir " + dir.string(),
                        "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER ");
    EXPECT_EQ(r.code, 4) << r.output;
    EXPECT_NE(r.output.find("--headless"), std::string::npos) << r.output;
}

TEST_F(Cli, HeadlessRunWritesScreenshotAndTrace) {
    auto shot = (dir / "splash.png").string();
    auto trace = (dir / "trace.txt").string();
    auto r = runQuarnyx("--headless --seed 1 --run-ms 500 --screenshot 400:" + shot + " --trace " + trace);
    EXPECT_EQ(r.code, 0) << r.output;
    std::ifstream png(shot, std::ios::binary);
    std::string head(24, '\0');
    png.read(head.data(), 24);
    ASSERT_TRUE(png) << "no screenshot";
    EXPECT_EQ(head.substr(1, 3), "PNG");
    auto be32 = [&](int at) {
        return (unsigned char)head[at] << 24 | (unsigned char)head[at + 1] << 16 | (unsigned char)head[at + 2] << 8 |
               (unsigned char)head[at + 3];
    };
    EXPECT_EQ(be32(16), 800);
    EXPECT_EQ(be32(20), 480);
    EXPECT_TRUE(fs::exists(trace));
}

}  // namespace

namespace {

// Stage pixels of a PNG, or empty.
std::vector<std::uint32_t> readPng(const std::string& path, int& w, int& h) {
    cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
    std::vector<std::uint32_t> px;
    if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
        w = cairo_image_surface_get_width(s);
        h = cairo_image_surface_get_height(s);
        int stride = cairo_image_surface_get_stride(s);
        const unsigned char* data = cairo_image_surface_get_data(s);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) px.push_back(reinterpret_cast<const std::uint32_t*>(data + y * stride)[x]);
    }
    cairo_surface_destroy(s);
    return px;
}

TEST_F(Cli, DesktopWindowDrawsWhatTheHeadlessHostDraws) {
    // The setup script installs xvfb: without it this check would be lost, so it fails.
    ASSERT_EQ(std::system("command -v xvfb-run >/dev/null 2>&1"), 0) << "xvfb-run is not installed (scripts/setup.sh installs xvfb)";
    // The splash, then the title, then the first frames of a game started by a tap on the play button.
    auto script = file("in.txt", "6200 down 574 396\n6260 up 574 396\n7000 key-down 39\n7300 key-up 39\n");
    const std::string common = " --seed 7 --run-ms 7600 --input " + script + " --store-dir " + (dir / "store").string();
    auto shots = [&](const std::string& tag) {
        std::string s;
        for (int ms : {1000, 6500, 7500}) s += " --screenshot " + std::to_string(ms) + ":" + (dir / (tag + std::to_string(ms) + ".png")).string();
        return s;
    };
    auto headless = runQuarnyx("--headless" + common + shots("h"));
    ASSERT_EQ(headless.code, 0) << headless.output;
    // Leaks are checked here too; D-Bus's lifetime block is on the known list (tests/lsan.supp).
#ifdef __SANITIZE_ADDRESS__
    // Under the sanitizers the window draws through SDL's software renderer: mesa's GL driver,
    // unloaded at exit, leaves blocks whose allocation LeakSanitizer can no longer name or suppress.
    const std::string windowEnv = "SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0 ";
#else
    const std::string windowEnv;
#endif
    std::string cmd = "env SDL_AUDIODRIVER=dummy " + windowEnv + "xvfb-run -a -s '-screen 0 1024x768x24' " + std::string(QUARNYX_EXE) +
                      " --mute" + common + shots("d") + " 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    for (int ms : {1000, 6500, 7500}) {
        int hw = 0, hh = 0, dw = 0, dh = 0;
        auto h = readPng((dir / ("h" + std::to_string(ms) + ".png")).string(), hw, hh);
        auto d = readPng((dir / ("d" + std::to_string(ms) + ".png")).string(), dw, dh);
        ASSERT_EQ(hw, 800);
        ASSERT_EQ(dw, 800);
        ASSERT_EQ(hh, dh);
        ASSERT_EQ(h.size(), d.size());
        std::size_t differing = 0;
        for (std::size_t i = 0; i < h.size(); ++i) {
            for (int shift : {0, 8, 16}) {
                int a = (h[i] >> shift) & 0xFF, b = (d[i] >> shift) & 0xFF;
                if (std::abs(a - b) > 8) {
                    ++differing;
                    break;
                }
            }
        }
        // The hosts follow different clocks but the same game time; allow a sliver of difference.
        EXPECT_LT(differing, h.size() / 200) << "at " << ms << " ms";
    }
}

}  // namespace

namespace {

// Interleaved 16-bit stereo samples of a WAV file written by the program.
std::vector<std::int16_t> readWav(const std::string& path, int& rate, int& channels) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::int16_t> samples;
    if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) return samples;
    auto le = [&](std::size_t at, int n) {
        std::uint32_t v = 0;
        for (int i = n - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
        return v;
    };
    std::size_t pos = 12;
    while (pos + 8 <= bytes.size()) {
        std::string id = bytes.substr(pos, 4);
        std::size_t size = le(pos + 4, 4);
        if (id == "fmt ") {
            channels = static_cast<int>(le(pos + 10, 2));
            rate = static_cast<int>(le(pos + 12, 4));
        } else if (id == "data") {
            for (std::size_t i = pos + 8; i + 1 < pos + 8 + size && i + 1 < bytes.size(); i += 2)
                samples.push_back(static_cast<std::int16_t>(le(i, 2)));
        }
        pos += 8 + size + (size & 1);
    }
    return samples;
}

double rms(const std::vector<std::int16_t>& s, double fromMs, double toMs) {
    std::size_t a = static_cast<std::size_t>(fromMs * 44.1) * 2, b = static_cast<std::size_t>(toMs * 44.1) * 2;
    double sum = 0;
    for (std::size_t i = a; i < b && i < s.size(); ++i) sum += double(s[i]) * s[i];
    return b > a ? std::sqrt(sum / double(b - a)) : 0;
}

TEST_F(Cli, AudioOutRecordsTheSoundsOfTheRun) {
    // Silence through the splash and the title; the soundtrack from the tap on; a shot fired at 8000 ms.
    auto script = file("in.txt", "6100 down 574 396\n6150 up 574 396\n8000 key-down 32\n8010 key-up 32\n");
    auto wav = (dir / "out.wav").string();
    auto r = runQuarnyx("--headless --seed 5 --run-ms 9000 --input " + script + " --audio-out " + wav);
    ASSERT_EQ(r.code, 0) << r.output;
    int rate = 0, channels = 0;
    auto s = readWav(wav, rate, channels);
    EXPECT_EQ(rate, 44100);
    EXPECT_EQ(channels, 2);
    EXPECT_NEAR(static_cast<double>(s.size()) / 2, 9000 * 44.1, 2);
    EXPECT_LT(rms(s, 0, 6000), 1.0);
    double music = rms(s, 6300, 7900);
    double withShot = rms(s, 8000, 8500);
    EXPECT_GT(music, 100.0);
    EXPECT_GT(withShot, music);
}

// Outputs that cannot be written end the run with 1 and say so; arguments that cannot work are usage errors.
TEST_F(Cli, UnwritableOutputsAndImpossibleArgumentsHaveTheirExitCodes) {
    const std::string play = file("play.txt", "6100 down 574 396\n6150 up 574 396\n6300 key-down 32\n6330 key-up 32\n");
    struct Case {
        std::string args;
        int code;
        std::string said;
    };
    const Case cases[] = {
        {"--trace /dev/full", 1, "quarnyx: cannot write the trace to /dev/full: No space left on device\n"},
        {"--sound-log /dev/full", 1, "quarnyx: cannot write the sound log to /dev/full: No space left on device\n"},
        {"--input " + dir.string(), 2, "quarnyx: cannot read the input script \"" + dir.string() + "\": it is a folder\n"},
        {"--window 8193x480", 2, "quarnyx: --window: \"8193x480\" is not a size like 1280x768 (at most 8192 a side)\n"},
    };
    for (const auto& c : cases) {
        const std::string args = c.args.rfind("--input", 0) == 0 ? c.args : c.args + " --input " + play;
        auto r = runQuarnyx("--headless --seed 1 --run-ms 7000 " + args);
        EXPECT_EQ(r.code, c.code) << c.args << "\n" << r.output;
        EXPECT_EQ(r.output.substr(0, c.said.size()), c.said) << c.args;
        if (c.code == 1) {
            EXPECT_EQ(r.output, c.said) << "said once";
        }
    }
}

}  // namespace

namespace {

// Only a regular file is read as the library or the input script: whatever else the name points at
// is refused at once, with the file named. `timeout` turns a run that would wait forever into a failure.
TEST_F(Cli, FilesThatAreNotRegularAreRefusedWithTheirNames) {
    const std::string fifo = (dir / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const std::string folder = dir.string();
    struct Case {
        std::string args;
        int code;
        std::string said;
    };
    const Case cases[] = {
        {"--library " + fifo, 3, "quarnyx: cannot load the asset library: " + fifo + ": it is not a regular file\n"},
        {"--library " + folder, 3, "quarnyx: cannot load the asset library: " + folder + ": it is a folder\n"},
        {"--library /dev/zero", 3, "quarnyx: cannot load the asset library: /dev/zero: it is not a regular file\n"},
        {"--input " + fifo, 2, "quarnyx: cannot read the input script \"" + fifo + "\": it is not a regular file\n"},
        {"--input /dev/zero", 2, "quarnyx: cannot read the input script \"/dev/zero\": it is not a regular file\n"},
        {"--input /proc/self/mem", 2,
         "quarnyx: cannot read the input script \"/proc/self/mem\": it cannot be read: Input/output error\n"},
        {"--input " + (dir / "none.txt").string(), 2,
         "quarnyx: cannot read the input script \"" + (dir / "none.txt").string() + "\": there is no such file\n"},
    };
    for (const Case& c : cases) {
        auto r = runQuarnyx("--headless --seed 1 --run-ms 100 " + c.args, "timeout 60 ");
        EXPECT_EQ(r.code, c.code) << c.args << "\n" << r.output;
        EXPECT_EQ(r.output, c.said) << c.args;
    }
}

// Points the first start-of-frame marker of a JPEG stream at another size.
void claimSize(std::vector<std::uint8_t>& jpeg, int width, int height) {
    for (std::size_t i = 0; i + 8 < jpeg.size();) {
        const std::uint8_t m = jpeg[i + 1];
        if (jpeg[i] != 0xFF || m == 0xD8 || m == 0xD9) {
            i += jpeg[i] == 0xFF ? 2 : 1;
            continue;
        }
        if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) {
            jpeg[i + 5] = std::uint8_t(height >> 8), jpeg[i + 6] = std::uint8_t(height);
            jpeg[i + 7] = std::uint8_t(width >> 8), jpeg[i + 8] = std::uint8_t(width);
            return;
        }
        i += 2 + (std::size_t(jpeg[i + 2]) << 8 | jpeg[i + 3]);
    }
    throw std::runtime_error("no start-of-frame marker");
}

// The picture that a clip of pictures (bound under `name`) shows first.
std::uint16_t pictureOf(swf::Movie& m, const std::string& name) {
    const std::uint16_t clip = boundId(m, name);
    for (auto& tag : m.tags)
        if (auto* sprite = std::get_if<swf::DefineSprite>(&tag); sprite && sprite->id == clip)
            for (auto& inner : sprite->tags)
                if (auto* p = std::get_if<swf::PlaceObject>(&inner); p && p->character_id)
                    for (auto& def : m.tags)
                        if (auto* s = std::get_if<swf::DefineShape>(&def); s && s->id == *p->character_id)
                            return s->styles.fills.at(0).bitmap_id;
    throw std::runtime_error("no picture in " + name);
}

// A picture whose header claims more than can be decoded is reported once, by its id, and the
// rest of the stage is drawn as before: only the ship's own box differs from the unchanged library.
TEST_F(Cli, PictureTooLargeToDecodeIsReportedOnceAndTheRestIsDrawn) {
    std::uint16_t ship = 0;
    const std::string library = mutatedLibrary("huge-ship.swf", [&](swf::Movie& m) {
        ship = pictureOf(m, "Spaceship");
        for (auto& tag : m.tags) {
            if (auto* j = std::get_if<swf::DefineBitsJPEG3>(&tag); j && j->id == ship) claimSize(j->jpeg, 65500, 65500);
            if (auto* j = std::get_if<swf::DefineBitsJPEG2>(&tag); j && j->id == ship) claimSize(j->jpeg, 65500, 65500);
        }
    });
    const std::string play = file("play.txt", "6100 down 574 396\n6150 up 574 396\n");
    auto run = [&](const std::string& lib, const std::string& shot) {
        return runQuarnyx("--headless --seed 1 --run-ms 8600 --input " + play + " --library " + lib + " --screenshot 7000:" +
                          (dir / (shot + "-1.png")).string() + " --screenshot 8500:" + (dir / (shot + ".png")).string());
    };
    auto huge = run(library, "huge");
    ASSERT_EQ(huge.code, 0) << huge.output;
    const std::string said = "bitmap " + std::to_string(ship) + " claims 65500 x 65500 pixels, too large to decode";
    const auto at = huge.output.find(said);
    EXPECT_NE(at, std::string::npos) << huge.output;
    EXPECT_EQ(huge.output.find(said, at + 1), std::string::npos) << "said once\n" << huge.output;
    ASSERT_EQ(run(QUARNYX_LIBRARY, "plain").code, 0);

    int w = 0, h = 0, pw = 0, ph = 0;
    const auto shot = readPng((dir / "huge.png").string(), w, h);
    const auto plain = readPng((dir / "plain.png").string(), pw, ph);
    ASSERT_EQ(shot.size(), 800u * 480u);
    ASSERT_EQ(plain.size(), shot.size());
    int x0 = w, y0 = h, x1 = -1, y1 = -1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (shot[std::size_t(y) * w + x] != plain[std::size_t(y) * w + x])
                x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    ASSERT_GE(x1, 0) << "the ship is drawn all the same";
    // The ship starts at the bottom centre, about 50 x 80 pixels.
    EXPECT_GE(x0, 340);
    EXPECT_LE(x1, 460);
    EXPECT_GE(y0, 330);
    EXPECT_LE(y1, 460);
}

}  // namespace
