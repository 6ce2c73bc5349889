/*
 * Connects runtime sound calls to an Output sink. Each asset is turned into a SoundSource and
 * prepared through a cache keyed by the asset's address, and channel calls pass straight through
 * to the sink.
 */
#include "audio/mixer_output.hpp"

namespace audio {

// The fields are listed in SoundSource's member order, so they must follow any change to that
// order.
SoundSource soundSource(const runtime::SoundAsset& asset) {
    return {asset.data.data(), asset.data.size(), asset.seekSamples, asset.sampleCount,
            asset.rateHz,      asset.stereo,      asset.format};
}

MixerOutput::MixerOutput(Output& sink) : sink_(sink) {}

MixerOutput::MixerOutput(Output& sink, SoundCache::Reporter report, double streamFromMs)
    : sink_(sink), cache_(std::move(report), streamFromMs) {}

SoundRef MixerOutput::prepare(const std::string& soundClassName, const runtime::SoundAsset& asset) {
    return cache_.get(&asset, soundSource(asset), soundClassName);
}

std::uint64_t MixerOutput::play(const std::string& soundClassName, const runtime::SoundAsset* asset,
                                double startMs, int loops, double volume, double pan) {
    // A missing asset plays nothing and returns kNoChannel.
    if (!asset) return kNoChannel;
    return sink_.play(prepare(soundClassName, *asset), startMs, loops, volume, pan);
}

void MixerOutput::stop(std::uint64_t channel) { sink_.stop(channel); }

// Volume and pan reach the sink as two separate calls.
void MixerOutput::setVolume(std::uint64_t channel, double volume, double pan) {
    sink_.setVolume(channel, volume);
    sink_.setPan(channel, pan);
}

double MixerOutput::position(std::uint64_t channel) const { return sink_.position(channel); }

}  // namespace audio
