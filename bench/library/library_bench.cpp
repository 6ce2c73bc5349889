// Opening the asset library and building what a game start shows; clips whose shapes are placed with many filters.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <type_traits>
#include <variant>
#include <vector>

#include "flash/display/movie_clip.hpp"
#include "flash/utils/get_definition_by_name.hpp"
#include "runtime/player.hpp"
#include "runtime/swf_library.hpp"
#include "swf/swf.hpp"

namespace {

// The file is read once, on first use, and the same bytes serve every benchmark, so no reading is
// timed; an empty or unreadable file throws instead of handing an empty buffer to the parser.
const std::vector<std::uint8_t>& fileBytes() {
    static const std::vector<std::uint8_t> bytes = [] {
        std::ifstream in(QUARNYX_LIBRARY_FILE, std::ios::binary);
        std::vector<std::uint8_t> read(std::istreambuf_iterator<char>(in), {});
        if (read.empty()) throw std::runtime_error("cannot read " QUARNYX_LIBRARY_FILE);
        return read;
    }();
    return bytes;
}

// Each name is looked up with getDefinitionByName in buildGameStart, so each must be among the
// classes registered from the library before a build.
const std::vector<std::string>& startSymbols() {
    static const std::vector<std::string> names{"Brennik", "NextLevel",    "PlayButton", "GameOver",          "YouWon",
                                                "TheGame", "PlayButton_2", "Spaceship",  "Backgroung_Space_1"};
    return names;
}

// The document clip, the screens and a star field of 90 stars.
void buildGameStart(runtime::Player& player, const std::shared_ptr<runtime::SwfLibrary>& lib) {
    // The document clip is made from timeline 0 of the library, and every screen and star is added
    // as its child.
    auto doc = flash::make<flash::display::MovieClip>(lib->timeline(0), lib, "Quarnyx");
    for (const auto& name : startSymbols())
        doc->addChild(flash::utils::getDefinitionByName(name)->constructAs<flash::display::MovieClip>());
    for (int i = 0; i < 30; ++i)
        for (const char* star : {"StarSmall", "StarNormal", "StarLarge"})
            doc->addChild(flash::utils::getDefinitionByName(star)->constructAs<flash::display::MovieClip>());
    // The width is read and passed through DoNotOptimize so that the building is not optimized
    // away.
    benchmark::DoNotOptimize(doc->width());
    (void)player;
}

void BM_ParseFile(benchmark::State& state) {
    const auto& bytes = fileBytes();
    for (auto _ : state) benchmark::DoNotOptimize(swf::read(bytes));
    // Reporting iterations times file size gives a throughput in bytes per second; for example, 50
    // iterations of a 2 MB file count as 100 MB.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_ParseFile)->Unit(benchmark::kMillisecond);

void BM_OpenLibrary(benchmark::State& state) {
    const auto& bytes = fileBytes();
    // These are the same bytes and the same throughput unit as BM_ParseFile, so the two figures
    // can be set side by side.
    for (auto _ : state) benchmark::DoNotOptimize(runtime::SwfLibrary::loadFromBytes(bytes, "bench.swf"));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_OpenLibrary)->Unit(benchmark::kMillisecond);

// The player and library are made once, outside the loop, so only the building of the start
// screens is timed.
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
    // A fresh player and library each iteration put loading, class registration and building all
    // inside the timing.
    for (auto _ : state) {
        runtime::Player player;
        auto lib = runtime::SwfLibrary::loadFromBytes(fileBytes(), "bench.swf");
        player.setLibrary(lib);
        lib->registerClasses(player.classes());
        buildGameStart(player, lib);
    }
}
BENCHMARK(BM_OpenAndBuildGameStart)->Unit(benchmark::kMillisecond);

// The built library with one more sprite: ten of its first shape, each placed with 255 small blurs. Returns its id.
std::uint16_t addFilteredClip(swf::Movie& m) {
    // shape becomes the id of the first DefineShape, or stays 0 if there is none; largest becomes
    // the highest 16-bit id of any tag.
    std::uint16_t shape = 0, largest = 0;
    for (const auto& tag : m.tags) {
        if (const auto* s = std::get_if<swf::DefineShape>(&tag); s && !shape) shape = s->id;
        std::visit(
            [&](const auto& t) {
                // The first check lets only tags that have an id member through, and the second
                // counts only ids typed as 16-bit; with ids 1 to 57, the new clip gets id 58.
                if constexpr (requires { t.id; })
                    if constexpr (std::is_same_v<std::remove_cvref_t<decltype(t.id)>, std::uint16_t>)
                        largest = std::max(largest, t.id);
            },
            static_cast<const swf::TagVariant&>(tag));
    }
    swf::BlurFilter blur;
    blur.blur_x = blur.blur_y = swf::Fixed16::from_double(2);
    swf::DefineSprite clip;
    clip.id = static_cast<std::uint16_t>(largest + 1);
    // Depths 1 to 10 each get a PlaceObject of version 3 with 255 copies of the blur, 2550 filters
    // in the sprite.
    for (std::uint16_t depth = 1; depth <= 10; ++depth) {
        swf::PlaceObject p;
        p.version = 3;
        p.depth = depth;
        p.character_id = shape;
        p.filters = std::vector<swf::Filter>(255, blur);
        clip.tags.push_back(p);
    }
    // The ShowFrame closes the sprite's single frame.
    clip.tags.push_back(swf::ShowFrame{});
    const auto id = clip.id;
    // The sprite goes just before the first SymbolClass tag, or at the end when there is none.
    const auto table = std::find_if(m.tags.begin(), m.tags.end(),
                                    [](const swf::Tag& t) { return std::holds_alternative<swf::SymbolClass>(t); });
    m.tags.insert(table, std::move(clip));
    return id;
}

// This is glibc's count of heap bytes in chunks that are in use.
double heapInUseBytes() { return static_cast<double>(mallinfo2().uordblks); }

// Instances of a clip whose shapes are placed with filters: the time to make them and the heap each one holds.
void BM_BuildFilteredClips(benchmark::State& state) {
    // The movie is parsed, extended and written back, so that the loaded library holds the
    // filtered sprite.
    swf::Movie movie = swf::read(fileBytes());
    const int id = addFilteredClip(movie);
    runtime::Player player;
    auto lib = runtime::SwfLibrary::loadFromBytes(swf::write(movie), "bench.swf");
    player.setLibrary(lib);
    const auto count = static_cast<int>(state.range(0));
    double held = 0;
    for (auto _ : state) {
        std::vector<flash::Ref<flash::display::DisplayObject>> made;
        made.reserve(static_cast<std::size_t>(count));
        // The vector is reserved before the first reading, so its own buffer is not counted; only
        // the last iteration's difference survives in held.
        const double before = heapInUseBytes();
        for (int i = 0; i < count; ++i) made.push_back(lib->instantiate(id));
        held = heapInUseBytes() - before;
        benchmark::DoNotOptimize(made.data());
    }
    // For example, 5 MiB held for 100 clips gives 51.2 KiB per clip.
    state.counters["heap_per_clip_KiB"] = held / count / 1024.0;
    state.counters["clips"] = count;
}
BENCHMARK(BM_BuildFilteredClips)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace
