// Opening the asset library and building what a game start shows.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "flash/display/movie_clip.hpp"
#include "flash/utils/get_definition_by_name.hpp"
#include "runtime/player.hpp"
#include "runtime/swf_library.hpp"
#include "swf/swf.hpp"

namespace {

const std::vector<std::uint8_t>& fileBytes() {
    static const std::vector<std::uint8_t> bytes = [] {
        std::ifstream in(QUARNYX_LIBRARY_FILE, std::ios::binary);
        std::vector<std::uint8_t> read(std::istreambuf_iterator<char>(in), {});
        if (read.empty()) throw std::runtime_error("cannot read " QUARNYX_LIBRARY_FILE);
        return read;
    }();
    return bytes;
}

const std::vector<std::string>& startSymbols() {
    static const std::vector<std::string> names{"Brennik", "NextLevel",    "PlayButton", "GameOver",          "YouWon",
                                                "TheGame", "PlayButton_2", "Spaceship",  "Backgroung_Space_1"};
    return names;
}

// The document clip, the screens and a star field of 90 stars.
void buildGameStart(runtime::Player& player, const std::shared_ptr<runtime::SwfLibrary>& lib) {
    auto doc = flash::make<flash::display::MovieClip>(lib->timeline(0), lib, "Quarnyx");
    for (const auto& name : startSymbols())
        doc->addChild(flash::utils::getDefinitionByName(name)->constructAs<flash::display::MovieClip>());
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
