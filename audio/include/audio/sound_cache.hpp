#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

#include "audio/output.hpp"

namespace audio {

// Where a sound's MP3 data lives and how the library describes it.
struct SoundSource {
    const std::uint8_t* mp3 = nullptr;
    std::size_t size = 0;
    int seekSamples = 0;
    std::uint32_t sampleCount = 0;
    int rateHz = 0;
    bool stereo = false;
};

// Decodes each short sound once, on the first request, and keeps it for the life of the cache;
// a long one is kept as a description from which each playback streams. Any thread may ask:
// requests are served one at a time, never on the mixer's thread.
class SoundCache {
public:
    using Reporter = std::function<void(const std::string& name, const std::string& problem)>;
    // Sounds at least this long are streamed rather than decoded whole.
    static constexpr double kStreamFromMs = 10000.0;

    // By default problems go to standard error, once per sound.
    SoundCache();
    explicit SoundCache(Reporter report, double streamFromMs = kStreamFromMs);

    // `key` identifies the sound (the library's record of it); `name` only labels reports.
    SoundRef get(const void* key, const SoundSource& source, const std::string& name = {});
    bool contains(const void* key) const;
    std::size_t size() const;

private:
    mutable std::mutex mutex_;
    std::unordered_map<const void*, SoundRef> sounds_;
    Reporter report_;
    double streamFromMs_ = kStreamFromMs;
};

}  // namespace audio
