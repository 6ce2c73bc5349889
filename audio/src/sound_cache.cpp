#include "audio/sound_cache.hpp"

#include <new>

#include "runtime/warnings.hpp"

namespace audio {

void SoundCache::warn(const std::string& name, const std::string& problem) {
    runtime::warn("sound " + (name.empty() ? std::string("(unnamed)") : name) + ": " + problem);
}

SoundCache::SoundCache() : SoundCache(warn) {}

SoundCache::SoundCache(Reporter report, double streamFromMs, Maker make)
    : report_(std::move(report)), streamFromMs_(streamFromMs), make_(std::move(make)) {}

SoundRef SoundCache::get(const void* key, const SoundSource& source, const std::string& name) {
    std::shared_ptr<Entry> entry;
    {
        std::lock_guard lock(mutex_);
        auto& slot = sounds_[key];
        if (!slot) slot = std::make_shared<Entry>();
        entry = slot;
    }
    SoundRef sound;
    bool made = false;
    {
        std::lock_guard lock(entry->making);
        if (!entry->sound) {
            DecodedSound fresh;
            try {
                fresh = make_(source, streamFromMs_);
            } catch (const std::bad_alloc&) {
                // Kept as it is, so that no later play tries again.
                fresh = DecodedSound{};
                fresh.problem = "cannot be played: out of memory";
            }
            entry->sound = std::make_shared<const DecodedSound>(std::move(fresh));
            made = true;
        }
        sound = entry->sound;
    }
    if (made && !sound->ok() && report_) report_(name, sound->problem);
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
