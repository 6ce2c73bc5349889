#include "audio/mixer_output.hpp"

namespace audio {

namespace {
constexpr int kFormatMp3 = 2;
}  // namespace

MixerOutput::MixerOutput(Output& sink) : sink_(sink) {}

MixerOutput::MixerOutput(Output& sink, SoundCache::Reporter report, double streamFromMs)
    : sink_(sink), cache_(std::move(report), streamFromMs) {}

SoundRef MixerOutput::prepare(const std::string& soundClassName, const runtime::SoundAsset& asset) {
    SoundSource source;
    if (asset.format == kFormatMp3) {
        source.mp3 = asset.data.data();
        source.size = asset.data.size();
    }
    // Any other coding decodes to silence of the declared length; the cache reports it.
    source.seekSamples = asset.seekSamples;
    source.sampleCount = asset.sampleCount;
    source.rateHz = asset.rateHz;
    source.stereo = asset.stereo;
    return cache_.get(&asset, source, soundClassName);
}

std::uint64_t MixerOutput::play(const std::string& soundClassName, const runtime::SoundAsset* asset,
                                double startMs, int loops, double volume, double pan) {
    if (!asset) return kNoChannel;
    return sink_.play(prepare(soundClassName, *asset), startMs, loops, volume, pan);
}

void MixerOutput::stop(std::uint64_t channel) { sink_.stop(channel); }

void MixerOutput::setVolume(std::uint64_t channel, double volume, double pan) {
    sink_.setVolume(channel, volume);
    sink_.setPan(channel, pan);
}

double MixerOutput::position(std::uint64_t channel) const { return sink_.position(channel); }

}  // namespace audio
