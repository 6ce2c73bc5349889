#pragma once
// Synthesized sounds of the asset library, coded as MP3 with LAME.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace quarnyx::assets {

// 16-bit PCM, interleaved left/right when stereo.
struct Pcm {
    int rateHz = 0;
    bool stereo = false;
    std::vector<std::int16_t> samples;
    std::uint32_t frames() const { return static_cast<std::uint32_t>(samples.size() / (stereo ? 2 : 1)); }
};

struct EncodedSound {
    int rateHz = 0;
    bool stereo = false;
    std::uint32_t sampleCount = 0;  // samples per channel of the source
    int seekSamples = 0;            // leading decoder output samples to drop (encoder + decoder delay)
    std::vector<std::uint8_t> mp3;  // bare MP3 frames, no info tag
};

struct SoundMaker {
    std::string_view name;        // the sound class's name
    int rateHz;
    bool stereo;
    std::uint32_t sampleCount;
    int seekSamples;  // the latency seek the library states for the sound
    double peak;      // its largest sample as the decoder gives it back, a share of full scale
    Pcm (*synthesize)();
};

// The seven sounds, in symbol order.
std::span<const SoundMaker> soundMakers();
const SoundMaker& soundMaker(std::string_view name);  // throws std::out_of_range for an unknown name

Pcm synthTieFly3();
Pcm synthTieFly2();
Pcm synthBlaster();
Pcm synthSeismicCharge();
Pcm synthMusic();
Pcm synthExplosion();
Pcm synthChinGuns();

// Codes PCM at the library's formats: 11025 Hz mono as MPEG-2.5 16 kbit/s CBR, 22050 Hz mono as
// MPEG-2 40 kbit/s CBR, 44100 Hz stereo as MPEG-1 joint stereo VBR 32 to 160 kbit/s.
// `seekSamples` is the number of leading decoder-output samples that come before sample 0 of the
// sound; -1 takes the coder's own delay. A seek shorter than that delay makes the coder's lead-in the
// start of the sound (which keeps its length, so its tail is cut by the difference).
// Throws std::invalid_argument for any other format, std::runtime_error if LAME fails.
EncodedSound encodeMp3(const Pcm& pcm, int seekSamples = -1);

// Codes PCM as encodeMp3 does, scaled so that the decoded sound (the `sampleCount` samples after the
// seek) peaks at `peak`: coding moves a sound's peak, often by decibels, so the level is set on what
// the decoder gives back. Re-codes a few times; the same input gives the same bytes.
EncodedSound encodeMp3AtPeak(const Pcm& pcm, int seekSamples, double peak);

// synthesize + encodeMp3AtPeak at the sound's stated seek and peak.
EncodedSound makeSound(std::string_view name);

// One MP3 frame header as found in a stream.
struct Mp3Frame {
    std::size_t offset = 0;
    std::size_t length = 0;
    int mpegVersion = 0;  // 1, 2, or 25 for MPEG-2.5
    int layer = 0;
    int bitrateKbps = 0;
    int rateHz = 0;
    int channelMode = 0;  // 0 stereo, 1 joint stereo, 2 dual, 3 mono
    int samplesPerFrame = 0;
};

// Splits a stream of bare MP3 frames; throws std::runtime_error on a broken or truncated frame.
std::vector<Mp3Frame> parseMp3Frames(std::span<const std::uint8_t> data);

}  // namespace quarnyx::assets
