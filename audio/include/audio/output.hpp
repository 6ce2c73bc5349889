#pragma once

#include <cstdint>
#include <memory>

#include "audio/decode.hpp"

namespace audio {

using ChannelId = std::uint64_t;
inline constexpr ChannelId kNoChannel = 0;

using SoundRef = std::shared_ptr<const DecodedSound>;

// What the game thread sees of a place that plays sounds: the mixer itself, the
// recording sink or the device sink. All calls come from one thread.
class Output {
public:
    virtual ~Output() = default;

    // Starts an independent playback `startMs` into the sound. `loops` counts as the platform
    // does: 0 and 1 play once, n > 1 plays the sound n times, each pass from `startMs`.
    // Volume 0..1, pan -1 (left) .. 1 (right). Returns kNoChannel when no channel is free.
    virtual ChannelId play(SoundRef sound, double startMs, int loops, double volume, double pan) = 0;
    virtual void stop(ChannelId id) = 0;
    virtual void setVolume(ChannelId id, double volume) = 0;
    virtual void setPan(ChannelId id, double pan) = 0;
    // Playhead within the sound in ms; after the channel ended, where it ended. 0 for unknown ids.
    virtual double position(ChannelId id) = 0;
    virtual bool isPlaying(ChannelId id) = 0;
};

}  // namespace audio
