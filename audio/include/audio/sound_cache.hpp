#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "audio/decode.hpp"
#include "audio/output.hpp"

namespace audio {

// Makes each sound ready once, on the first request, and keeps it for the life of the cache: a
// short one decoded, a long one as a description from which each playback streams. Any thread
// may ask, never the mixer's. A sound is made outside the cache's lock, so one that is ready is
// handed out at once while another is being decoded; two requests for one sound share its making.
class SoundCache {
public:
    using Reporter = std::function<void(const std::string& name, const std::string& problem)>;
    using Maker = std::function<DecodedSound(const SoundSource&, double streamFromMs)>;
    // Sounds at least this long are streamed rather than decoded whole.
    static constexpr double kStreamFromMs = 10000.0;

    // Reports to the warnings channel as "sound <name>: <problem>", which the default cache does.
    static void warn(const std::string& name, const std::string& problem);
    SoundCache();
    // `make` is prepare() unless a test stands in for it.
    explicit SoundCache(Reporter report, double streamFromMs = kStreamFromMs, Maker make = prepare);

    // `key` identifies the sound (the library's record of it); `name` only labels reports. A sound
    // that cannot be made (out of memory) is kept as a silent one and reported like any other problem.
    SoundRef get(const void* key, const SoundSource& source, const std::string& name = {});
    // Whether the sound is made (a sound still being made is not), and how many are.
    bool contains(const void* key) const;
    std::size_t size() const;

private:
    struct Entry {
        std::mutex making;  // held while the sound is made
        SoundRef sound;
        std::atomic<bool> made{false};  // read under the map's lock alone
    };

    mutable std::mutex mutex_;  // over the map only
    std::unordered_map<const void*, std::shared_ptr<Entry>> sounds_;
    Reporter report_;
    double streamFromMs_ = kStreamFromMs;
    Maker make_;
    SoundRef outOfMemory_;  // the silent sound kept when making one runs out of memory
};

}  // namespace audio
