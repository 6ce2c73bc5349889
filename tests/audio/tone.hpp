#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "audio/decode.hpp"

namespace audio::test {

// MP3 data as the asset library stores it: frames plus the latency to skip and the count to keep.
struct Mp3Tone {
    std::vector<std::uint8_t> bytes;
    int seekSamples = 0;
    std::uint32_t sampleCount = 0;
    int rate = 0;
    bool stereo = false;

    SoundSource source() const { return {bytes.data(), bytes.size(), seekSamples, sampleCount, rate, stereo}; }
};

// A sine starting at phase 0 on sample 0, encoded with LAME (no info frame). In stereo the
// right channel carries the same tone at `rightScale` times the amplitude.
Mp3Tone encodeTone(int rate, bool stereo, std::uint32_t samples, double hz, double amplitude, int kbps,
                   double rightScale = 1.0);

DecodedSound decodeTone(const Mp3Tone& t);

// Helpers over interleaved 16-bit data, as floats in [-1, 1].
double rms(const std::vector<std::int16_t>& s, int channels, int channel, std::size_t from, std::size_t to);

// A sound made directly at the output rate: every frame holds `value` (full scale 1.0).
std::shared_ptr<const DecodedSound> constantSound(std::size_t frames, float value, int channels = 1);
// Frame i holds i (clamped to int16), to see exactly which frame plays where.
std::shared_ptr<const DecodedSound> rampSound(std::size_t frames);
std::shared_ptr<const DecodedSound> sineSound(std::size_t frames, double hz, double amplitude);

}  // namespace audio::test
