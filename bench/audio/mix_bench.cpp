#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "audio/mixer.hpp"
#include "audio/mixer_output.hpp"
#include "audio/resample.hpp"
#include "audio/sound_cache.hpp"
#include "audio/sound_stream.hpp"
#include "runtime/swf_library.hpp"

namespace {

std::shared_ptr<const audio::DecodedSound> tone(std::size_t frames, int channels) {
    auto s = std::make_shared<audio::DecodedSound>();
    s->channels = channels;
    s->samples.resize(frames * static_cast<std::size_t>(channels));
    for (std::size_t i = 0; i < s->samples.size(); ++i)
        s->samples[i] = static_cast<std::int16_t>(8000 * std::sin(2 * std::numbers::pi * 440.0 * i / 44100));
    return s;
}

// One second of output with `range(0)` channels playing (half mono, half stereo), in 1024-frame buffers.
void MixOneSecond(benchmark::State& state) {
    const auto channels = static_cast<int>(state.range(0));
    audio::Mixer mixer(static_cast<std::size_t>(channels));
    const auto mono = tone(44100, 1), stereo = tone(44100, 2);
    for (int i = 0; i < channels; ++i) mixer.play(i % 2 ? stereo : mono, 0, 1 << 30, 0.5, (i % 5) / 5.0 - 0.4);
    std::vector<float> out(2 * 1024);
    for (auto _ : state) {
        for (int b = 0; b < 44100 / 1024 + 1; ++b) mixer.render(out.data(), 1024);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetLabel("per second of audio");
}
BENCHMARK(MixOneSecond)->Arg(1)->Arg(20)->Arg(32)->Unit(benchmark::kMicrosecond);

// Bringing one second of 11025 Hz mono to the output rate, as the soundtrack's decode does.
void ResampleOneSecond(benchmark::State& state) {
    const int rate = static_cast<int>(state.range(0));
    std::vector<float> in(static_cast<std::size_t>(rate));
    for (std::size_t i = 0; i < in.size(); ++i) in[i] = 0.3f * static_cast<float>(std::sin(0.05 * i));
    for (auto _ : state) benchmark::DoNotOptimize(audio::resample(in, 1, rate, 44100));
}
BENCHMARK(ResampleOneSecond)->Arg(11025)->Arg(22050)->Unit(benchmark::kMicrosecond);

// The library's soundtrack: decoded whole, as every sound once was before the first frame, against
// streaming one second of it, the load it now puts on the audio thread.
std::shared_ptr<const runtime::SoundAsset> librarySound(const std::string& name) {
    static const auto library = runtime::SwfLibrary::load(QUARNYX_LIBRARY);
    return library->findSound(name);
}

std::shared_ptr<const runtime::SoundAsset> soundtrack() { return librarySound("MusicIsMyLife"); }

void SoundtrackDecodedWhole(benchmark::State& state) {
    const auto a = soundtrack();
    for (auto _ : state)
        benchmark::DoNotOptimize(audio::decode(audio::soundSource(*a)));
}
BENCHMARK(SoundtrackDecodedWhole)->Unit(benchmark::kMillisecond);

// What a stream costs before its first sample: the walk that counts the frames its data holds.
void SoundtrackDescribedForStreaming(benchmark::State& state) {
    const auto a = soundtrack();
    for (auto _ : state) benchmark::DoNotOptimize(audio::describeStream(audio::soundSource(*a)));
}
BENCHMARK(SoundtrackDescribedForStreaming)->Unit(benchmark::kMillisecond);

void SoundtrackStreamedOneSecond(benchmark::State& state) {
    const auto a = soundtrack();
    const auto sound = std::make_shared<const audio::DecodedSound>(audio::describeStream(audio::soundSource(*a)));
    audio::SoundStream stream(sound);
    std::vector<std::int16_t> out(1024);
    std::uint64_t at = 0;
    for (auto _ : state) {
        for (int b = 0; b < 44100 / 1024 + 1; ++b, at += 1024) stream.read(at % sound->frames(), out.data(), 1024);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetLabel("per second of audio");
}
BENCHMARK(SoundtrackStreamedOneSecond)->Unit(benchmark::kMicrosecond);

// The game thread asking for a sound that is ready (the player's gun), a millisecond apart, while
// the warmer decodes others back to back (the explosion, over and over under new keys): the time
// per iteration is the wait of one play, "max_us" the longest.
void ReadySoundWhileTheWarmerDecodes(benchmark::State& state) {
    const auto shot = librarySound("ATST_ChinGuns"), explosion = librarySound("SoundExplosion");
    audio::SoundCache cache(nullptr);
    cache.get(shot.get(), audio::soundSource(*shot));
    std::atomic<bool> stop{false};
    std::vector<char> keys(100000);
    std::thread warmer([&] {
        for (std::size_t i = 0; i < keys.size() && !stop.load(std::memory_order_relaxed); ++i)
            cache.get(&keys[i], audio::soundSource(*explosion));
    });
    double longest = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(cache.get(shot.get(), audio::soundSource(*shot)));
        longest = std::max(longest, std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    }
    stop = true;
    warmer.join();
    state.counters["max_us"] = longest;
}
BENCHMARK(ReadySoundWhileTheWarmerDecodes)->Unit(benchmark::kMicrosecond)->Iterations(1000)->UseRealTime();

}  // namespace
