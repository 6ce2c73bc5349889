#pragma once

#include <cstdint>
#include <string>

#include "audio/output.hpp"
#include "audio/sound_cache.hpp"
#include "runtime/audio_output.hpp"

namespace audio {

// How the mixer sees a library sound's record; the record must outlive what is made from it.
SoundSource soundSource(const runtime::SoundAsset& asset);

// Lets the runtime's sound objects play through one of our sinks. Each short library sound is
// decoded the first time it is played, or ahead by prepare(), and kept; long ones stream as they
// play. The cache key is the asset's address, so assets must outlive this adapter.
class MixerOutput final : public runtime::AudioOutput {
public:
    explicit MixerOutput(Output& sink);
    MixerOutput(Output& sink, SoundCache::Reporter report, double streamFromMs = SoundCache::kStreamFromMs);

    std::uint64_t play(const std::string& soundClassName, const runtime::SoundAsset* asset, double startMs,
                       int loops, double volume, double pan) override;
    void stop(std::uint64_t channel) override;
    void setVolume(std::uint64_t channel, double volume, double pan) override;
    double position(std::uint64_t channel) const override;

    bool isPlaying(std::uint64_t channel) const { return sink_.isPlaying(channel); }
    // Decodes ahead of the first play, e.g. on another thread while the game starts up.
    SoundRef prepare(const std::string& soundClassName, const runtime::SoundAsset& asset);
    SoundCache& cache() { return cache_; }

private:
    Output& sink_;
    SoundCache cache_;
};

}  // namespace audio
