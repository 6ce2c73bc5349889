#include "audio/sound_cache.hpp"

#include "runtime/warnings.hpp"

namespace audio {

SoundCache::SoundCache()
    : SoundCache([](const std::string& name, const std::string& problem) {
          runtime::warn("sound " + (name.empty() ? std::string("(unnamed)") : name) + " cannot be played: " + problem);
      }) {}

SoundCache::SoundCache(Reporter report, double streamFromMs)
    : report_(std::move(report)), streamFromMs_(streamFromMs) {}

SoundRef SoundCache::get(const void* key, const SoundSource& s, const std::string& name) {
    std::lock_guard lock(mutex_);
    if (auto it = sounds_.find(key); it != sounds_.end()) return it->second;
    const bool longSound = s.rateHz > 0 && s.mp3 && s.sampleCount * 1000.0 / s.rateHz >= streamFromMs_;
    auto sound = std::make_shared<const DecodedSound>(
        longSound ? describeStream(s.mp3, s.size, s.seekSamples, s.sampleCount, s.rateHz, s.stereo)
                  : decode(s.mp3, s.size, s.seekSamples, s.sampleCount, s.rateHz, s.stereo));
    if (!sound->ok() && report_) report_(name, sound->problem);
    sounds_.emplace(key, sound);
    return sound;
}

bool SoundCache::contains(const void* key) const {
    std::lock_guard lock(mutex_);
    return sounds_.count(key) != 0;
}

std::size_t SoundCache::size() const {
    std::lock_guard lock(mutex_);
    return sounds_.size();
}

}  // namespace audio
