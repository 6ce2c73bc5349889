// Opening the asset library and building what a game start shows.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>

#include "flash/display/movie_clip.hpp"
#include "flash/utils/get_definition_by_name.hpp"
#include "runtime/player.hpp"
#include "runtime/swf_library.hpp"
#include "swf/swf.hpp"

namespace {

#ifdef QUARNYX_LIBRARY_FILE
const char* const kFile = QUARNYX_LIBRARY_FILE;
#else
const char* const kFile = nullptr;
#endif

// Without the built library: a stand-in with the same kinds of content.
std::vector<std::uint8_t> standIn() {
    swf::Movie m;
    std::vector<swf::SymbolName> names{{0, "Quarnyx"}};
    int id = 1;
    for (int s = 0; s < 40; ++s) {
        swf::DefineShape shape;
        shape.id = static_cast<std::uint16_t>(id);
        shape.bounds = {0, 2000, 0, 2000};
        shape.styles.fills.push_back({});
        swf::StyleChange start;
        start.move_to = swf::StyleChange::Point{0, 0};
        start.fill1 = 1;
        shape.records = {start, swf::StraightEdge{2000, 0}, swf::StraightEdge{0, 2000}, swf::StraightEdge{-2000, 0},
                         swf::StraightEdge{0, -2000}};
        m.tags.push_back(shape);
        swf::DefineSprite sprite;
        sprite.id = static_cast<std::uint16_t>(id + 1);
        swf::PlaceObject p;
        p.depth = 1;
        p.character_id = static_cast<std::uint16_t>(id);
        sprite.tags = {p, swf::ShowFrame{}};
        m.tags.push_back(sprite);
        names.push_back({static_cast<std::uint16_t>(id + 1), "Symbol" + std::to_string(s)});
        id += 2;
    }
    m.tags.push_back(swf::ShowFrame{});
    m.tags.push_back(swf::SymbolClass{names});
    return swf::write(m);
}

const std::vector<std::uint8_t>& fileBytes() {
    static const std::vector<std::uint8_t> bytes = [] {
        if (!kFile) return standIn();
        std::ifstream in(kFile, std::ios::binary);
        return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
    }();
    return bytes;
}

const std::vector<std::string>& startSymbols() {
    static const std::vector<std::string> names = [] {
        if (!kFile) return std::vector<std::string>{"Symbol0", "Symbol1", "Symbol2", "Symbol3", "Symbol4"};
        return std::vector<std::string>{"Brennik", "NextLevel",    "PlayButton", "GameOver",          "YouWon",
                                        "TheGame", "PlayButton_2", "Spaceship",  "Backgroung_Space_1"};
    }();
    return names;
}

// The document clip, the screens and a star field of 90 stars.
void buildGameStart(runtime::Player& player, const std::shared_ptr<runtime::SwfLibrary>& lib) {
    auto doc = flash::make<flash::display::MovieClip>(lib->timeline(0), lib, "Quarnyx");
    for (const auto& name : startSymbols())
        doc->addChild(flash::utils::getDefinitionByName(name)->constructAs<flash::display::MovieClip>());
    if (kFile)
        for (int i = 0; i < 30; ++i)
            for (const char* star : {"StarSmall", "StarNormal", "StarLarge"})
                doc->addChild(flash::utils::getDefinitionByName(star)->constructAs<flash::display::MovieClip>());
    benchmark::DoNotOptimize(doc->width());
    (void)player;
}

void BM_ParseFile(benchmark::State& state) {
    const auto& bytes = fileBytes();
    for (auto _ : state) benchmark::DoNotOptimize(swf::read(bytes));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_ParseFile)->Unit(benchmark::kMillisecond);

void BM_OpenLibrary(benchmark::State& state) {
    const auto& bytes = fileBytes();
    for (auto _ : state) benchmark::DoNotOptimize(runtime::SwfLibrary::loadFromBytes(bytes, "bench.swf"));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_OpenLibrary)->Unit(benchmark::kMillisecond);

void BM_BuildGameStartSymbols(benchmark::State& state) {
    runtime::Player player;
    auto lib = runtime::SwfLibrary::loadFromBytes(fileBytes(), "bench.swf");
    player.setLibrary(lib);
    lib->registerClasses(player.classes());
    for (auto _ : state) buildGameStart(player, lib);
}
BENCHMARK(BM_BuildGameStartSymbols)->Unit(benchmark::kMillisecond);

// From the file's bytes to a built game start, as the program does it.
void BM_OpenAndBuildGameStart(benchmark::State& state) {
    for (auto _ : state) {
        runtime::Player player;
        auto lib = runtime::SwfLibrary::loadFromBytes(fileBytes(), "bench.swf");
        player.setLibrary(lib);
        lib->registerClasses(player.classes());
        buildGameStart(player, lib);
    }
}
BENCHMARK(BM_OpenAndBuildGameStart)->Unit(benchmark::kMillisecond);

}  // namespace
