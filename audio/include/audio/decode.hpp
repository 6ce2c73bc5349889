#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/resample.hpp"

namespace audio {

// Rate and layout of everything the mixer plays and every sink writes.
inline constexpr int kOutputRate = 44100;
inline constexpr int kOutputChannels = 2;

// What a streamed sound is made from: its MP3 data (which must outlive every stream of it) and how
// its samples map to the output.
struct StreamSource {
    const std::uint8_t* mp3 = nullptr;
    std::size_t size = 0;
    std::uint64_t seekSamples = 0;   // raw decoder samples before the sound's first
    std::uint64_t sourceFrames = 0;  // frames at the source rate after the seek and trim
    int sourceRate = 0;
    Resampler resampler{0, 0};
};

// A sound ready for mixing: 44100 Hz, 16-bit, interleaved. Mono sources stay mono
// (one channel) to halve the memory of long tracks; the mixer spreads them to both sides.
// A long sound is not held decoded: `stream` says how to decode it as it plays.
struct DecodedSound {
    int channels = 2;                   // 1 or 2
    std::vector<std::int16_t> samples;  // frames() * channels, empty when streamed
    int sourceRate = 0;                 // rate of the MP3 data as decoded
    std::uint32_t sourceFrames = 0;     // frames at the source rate after the seek and trim
    std::string problem;                // empty when every frame decoded cleanly
    std::shared_ptr<const StreamSource> stream;
    std::uint64_t streamFrames = 0;     // output frames of a streamed sound

    std::size_t frames() const {
        if (stream) return static_cast<std::size_t>(streamFrames);
        return channels > 0 ? samples.size() / static_cast<std::size_t>(channels) : 0;
    }
    double durationMs() const { return static_cast<double>(frames()) * 1000.0 / kOutputRate; }
    bool ok() const { return problem.empty(); }
    bool streamed() const { return stream != nullptr; }
};

// Decodes MP3 data held in memory: skips `seekSamples` leading decoded samples (the encoder's
// and decoder's latency), keeps exactly `sampleCount` samples (padding with silence when the
// data runs short) and resamples them from `rateHz` to kOutputRate. Never throws on bad data:
// what decodes is kept and the rest is described in `problem`.
DecodedSound decode(const std::uint8_t* mp3, std::size_t n, int seekSamples, std::uint32_t sampleCount,
                    int rateHz, bool stereo);

// The same sound, described for streaming: only the first MP3 frame is decoded (to learn the
// data's rate). Its samples, read through a SoundStream, equal those decode() gives.
DecodedSound describeStream(const std::uint8_t* mp3, std::size_t n, int seekSamples, std::uint32_t sampleCount,
                            int rateHz, bool stereo);

}  // namespace audio
