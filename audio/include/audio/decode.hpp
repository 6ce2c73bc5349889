#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace audio {

// Rate and layout of everything the mixer plays and every sink writes.
inline constexpr int kOutputRate = 44100;
inline constexpr int kOutputChannels = 2;

// A sound ready for mixing: 44100 Hz, 16-bit, interleaved. Mono sources stay mono
// (one channel) to halve the memory of long tracks; the mixer spreads them to both sides.
struct DecodedSound {
    int channels = 2;                   // 1 or 2
    std::vector<std::int16_t> samples;  // frames() * channels
    int sourceRate = 0;                 // rate of the MP3 data as decoded
    std::uint32_t sourceFrames = 0;     // frames at the source rate after the seek and trim
    std::string problem;                // empty when every frame decoded cleanly

    std::size_t frames() const { return channels > 0 ? samples.size() / static_cast<std::size_t>(channels) : 0; }
    double durationMs() const { return static_cast<double>(frames()) * 1000.0 / kOutputRate; }
    bool ok() const { return problem.empty(); }
};

// Decodes MP3 data held in memory: skips `seekSamples` leading decoded samples (the encoder's
// and decoder's latency), keeps exactly `sampleCount` samples (padding with silence when the
// data runs short) and resamples them from `rateHz` to kOutputRate. Never throws on bad data:
// what decodes is kept and the rest is described in `problem`.
DecodedSound decode(const std::uint8_t* mp3, std::size_t n, int seekSamples, std::uint32_t sampleCount,
                    int rateHz, bool stereo);

}  // namespace audio
