/*
 * Decodes each sound once per key and hands out the shared result. The map lock is held only to
 * find or add a key's entry. Decoding happens under that entry's own lock, so threads asking for
 * the same key wait for one decode while other keys stay available. A failed decode is reported
 * once, by the thread that made it.
 */
#include "audio/sound_cache.hpp"

#include <algorithm>
#include <new>

#include "runtime/warnings.hpp"

namespace audio {

void SoundCache::warn(const std::string& name, const std::string& problem) {
    runtime::warn("sound " + (name.empty() ? std::string("(unnamed)") : name) + ": " + problem);
}

SoundCache::SoundCache() : SoundCache(warn) {}

SoundCache::SoundCache(Reporter report, double streamFromMs, Maker make)
    : report_(std::move(report)), streamFromMs_(streamFromMs), make_(std::move(make)), outOfMemory_([] {
          DecodedSound silent;
          silent.problem = "cannot be played: out of memory";
          return std::make_shared<const DecodedSound>(std::move(silent));
      }()) {}

SoundRef SoundCache::get(const void* key, const SoundSource& source, const std::string& name) {
    std::shared_ptr<Entry> entry;
    {
        std::lock_guard lock(mutex_);
        // Keys are compared by address only; the cache never reads through them.
        auto& slot = sounds_[key];
        if (!slot) slot = std::make_shared<Entry>();
        entry = slot;
    }
    SoundRef sound;
    bool made = false;
    {
        // A second caller for the same key blocks here until the first decode ends, then takes its
        // result.
        std::lock_guard lock(entry->making);
        if (!entry->made) {
            // Only bad_alloc is caught. Any other exception leaves made false, so the next get for
            // the key decodes again.
            try {
                entry->sound = std::make_shared<const DecodedSound>(make_(source, streamFromMs_));
            } catch (const std::bad_alloc&) {
                // Made up front, as memory is short now; kept, so that no later play tries again.
                entry->sound = outOfMemory_;
            }
            entry->made = true;
            made = true;
        }
        sound = entry->sound;
    }
    // Reported outside both locks, once per entry, and only when a reporter was given.
    if (made && !sound->ok() && report_) {
        try {
            report_(name, sound->problem);
        } catch (const std::bad_alloc&) {
            // Too short of memory to say so; the sound stays silent all the same.
        }
    }
    return sound;
}

bool SoundCache::contains(const void* key) const {
    std::lock_guard lock(mutex_);
    const auto it = sounds_.find(key);
    // An entry still decoding, or whose decode threw, counts as absent; size skips it the same
    // way.
    return it != sounds_.end() && it->second->made;
}

std::size_t SoundCache::size() const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(
        std::count_if(sounds_.begin(), sounds_.end(), [](const auto& slot) { return slot.second->made.load(); }));
}

}  // namespace audio
