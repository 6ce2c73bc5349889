// Reading and writing a file of about 1 MB made of many small tags.
#include <benchmark/benchmark.h>

#include "samples.hpp"

namespace {

// Builds both files on the first call and returns the one asked for; later calls reuse them, so
// building is never timed.
const std::vector<std::uint8_t>& megabyte_file(bool compressed) {
    static const auto make = [](bool c) {
        swf::Movie m = swf::samples::many_small_tags(42000);
        m.header.compressed = c;
        return swf::write(m);
    };
    // These are function-local statics, so the two writes happen once per process, before either
    // benchmark's timing loop.
    static const std::vector<std::uint8_t> plain = make(false), packed = make(true);
    return compressed ? packed : plain;
}

void BM_Read(benchmark::State& state) {
    const auto& file = megabyte_file(state.range(0) != 0);
    // Kept from the last read so the counter shows how many tags one read yields.
    std::size_t tags = 0;
    for (auto _ : state) {
        const swf::Movie m = swf::read(file);
        tags = m.tags.size();
        benchmark::DoNotOptimize(m.tags.data());
    }
    // Count the uncompressed size (from the header) so both variants compare.
    const std::size_t length = file[4] | file[5] << 8 | file[6] << 16 | static_cast<std::size_t>(file[7]) << 24;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * length));
    state.counters["file_bytes"] = static_cast<double>(file.size());
    state.counters["tags"] = static_cast<double>(tags);
}
// 0 reads the uncompressed file and 1 reads the one written with the header's compressed flag;
// results label the argument cws.
BENCHMARK(BM_Read)->Arg(0)->Arg(1)->ArgName("cws")->Unit(benchmark::kMillisecond);

void BM_Write(benchmark::State& state) {
    // Parsed once outside the loop, so only writing is timed.
    const swf::Movie m = swf::read(megabyte_file(false));
    for (auto _ : state) {
        auto bytes = swf::write(m);
        benchmark::DoNotOptimize(bytes.data());
    }
    // Throughput counts the plain file's length for each iteration.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * megabyte_file(false).size()));
}
BENCHMARK(BM_Write)->Unit(benchmark::kMillisecond);

}  // namespace
