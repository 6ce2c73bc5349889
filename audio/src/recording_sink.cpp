/*
 * Records what the wrapped mixer plays. Playback calls go straight to the mixer. advanceTo pulls
 * mixed frames up to a given time and writes them to a WAV file when a path was given, keeps them
 * in memory when keepSamples is set, or just skips them when neither is wanted. finish closes the
 * file once and reports whether an open or write error happened; the destructor calls it.
 */
#include "audio/recording_sink.hpp"

#include <cmath>

namespace audio {

RecordingSink::RecordingSink() : RecordingSink(Options{}) {}

RecordingSink::RecordingSink(Options options) : options_(std::move(options)), mixer_(options_.maxChannels) {
    // A failed open leaves wav_ closed, so advanceTo skips frames instead of rendering them unless
    // samples are kept.
    if (!options_.wavPath.empty() && !wav_.open(options_.wavPath, kOutputRate, kOutputChannels))
        error_ = wav_.error();
}

RecordingSink::~RecordingSink() { finish(); }

ChannelId RecordingSink::play(SoundRef sound, double startMs, int loops, double volume, double pan) {
    return mixer_.play(std::move(sound), startMs, loops, volume, pan);
}
void RecordingSink::stop(ChannelId id) { mixer_.stop(id); }
void RecordingSink::setVolume(ChannelId id, double volume) { mixer_.setVolume(id, volume); }
void RecordingSink::setPan(ChannelId id, double pan) { mixer_.setPan(id, pan); }
double RecordingSink::position(ChannelId id) { return mixer_.position(id); }
bool RecordingSink::isPlaying(ChannelId id) { return mixer_.isPlaying(id); }

void RecordingSink::advanceTo(double ms) {
    // NaN fails ms > 0.0. A time at or before what is already rendered gives a target no larger
    // than framesRendered, so nothing is mixed and time never goes back.
    if (finished_ || !(ms > 0.0) || !std::isfinite(ms)) return;
    // Whole frames only, from the exact time, so the total never drifts.
    const auto target = static_cast<std::uint64_t>(std::floor(ms * kOutputRate / 1000.0));
    constexpr std::uint64_t kChunk = 4096;
    // At a rate of 44100, ms = 100 gives a target of 4410, rendered as one 4096-frame chunk and
    // then 314.
    while (mixer_.framesRendered() < target) {
        const auto n = static_cast<std::size_t>(std::min(kChunk, target - mixer_.framesRendered()));
        if (!wav_.isOpen() && !options_.keepSamples) {
            mixer_.skip(n);
            continue;
        }
        scratch_.resize(n * kOutputChannels);
        mixer_.render(scratch_.data(), n);
        wav_.write(scratch_.data(), scratch_.size());
        if (options_.keepSamples) kept_.insert(kept_.end(), scratch_.begin(), scratch_.end());
    }
}

bool RecordingSink::finish() {
    if (finished_) return error_.empty();
    finished_ = true;
    // An error from open is kept over a close error, so error_ holds the first problem.
    if (wav_.isOpen() && !wav_.close() && error_.empty()) error_ = wav_.error();
    return error_.empty();
}

}  // namespace audio
