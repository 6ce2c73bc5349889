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

// The library's number for MP3 coding, the only one decoded.
inline constexpr int kFormatMp3 = 2;

// Where a sound's data lives and how the library describes it. The data must outlive every
// sound made from it.
struct SoundSource {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    int seekSamples = 0;           // raw decoder samples before the sound's first (MP3 only)
    std::uint32_t sampleCount = 0;  // as declared; the data may hold fewer
    int rateHz = 0;
    bool stereo = false;
    int format = kFormatMp3;
};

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
    std::string problem;                // empty when the data is whole and as declared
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

// A sound holds the samples its data holds, never more than it declares: the MP3 frames are
// walked (not decoded) first to count them, after skipping `seekSamples` leading samples (the
// encoder's and decoder's latency). A count declared beyond the data, damaged frames and codings
// other than MP3 (which hold nothing that plays) are described in `problem`. Never throws on bad data.

// The sound decoded whole and resampled to kOutputRate.
DecodedSound decode(const SoundSource& source);

// The same sound, described for streaming: nothing is decoded. Its samples, read through a
// SoundStream, equal those decode() gives.
DecodedSound describeStream(const SoundSource& source);

// One or the other, as the length of what the data holds asks: a sound of `streamFromMs` or
// more streams, a shorter one is decoded whole.
DecodedSound prepare(const SoundSource& source, double streamFromMs);

}  // namespace audio
