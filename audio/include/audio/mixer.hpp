#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "audio/output.hpp"
#include "audio/sound_stream.hpp"

namespace audio {

struct ChannelStatus {
    ChannelId id = kNoChannel;
    std::uint64_t positionFrames = 0;  // playhead within the sound, output frames
    bool playing = false;
};

// Sums every playing channel into 44100 Hz stereo. Single-threaded: the sinks decide which
// thread drives it. Once constructed it allocates nothing while mixing, so it may run on an
// audio callback.
class Mixer final : public Output {
public:
    // Like the platform, a fixed number of channels; play() beyond it gets no channel.
    static constexpr std::size_t kDefaultMaxChannels = 32;

    explicit Mixer(std::size_t maxChannels = kDefaultMaxChannels);

    ChannelId play(SoundRef sound, double startMs, int loops, double volume, double pan) override;
    void stop(ChannelId id) override;
    void setVolume(ChannelId id, double volume) override;
    void setPan(ChannelId id, double pan) override;
    double position(ChannelId id) override;
    bool isPlaying(ChannelId id) override;

    // Starts a channel under an id chosen by the caller (ids must grow). False when full.
    // A streamed sound plays through `stream` when given (made on another thread, so that the
    // mixer's thread allocates nothing), else through one made here.
    bool start(ChannelId id, SoundRef sound, double startMs, int loops, double volume, double pan,
               std::unique_ptr<SoundStream> stream = nullptr);

    // Mixes the next `frames` frames, interleaved left/right, softly limited to [-1, 1].
    void render(float* out, std::size_t frames);
    void render(std::int16_t* out, std::size_t frames);
    // Moves every channel on by `frames` as if they had been rendered, without mixing.
    void skip(std::size_t frames);

    std::uint64_t framesRendered() const { return framesRendered_; }
    std::size_t activeChannels() const { return channels_.size(); }
    std::size_t maxChannels() const { return maxChannels_; }

    // The live channels followed by the most recently ended ones; `out` is cleared first.
    // Allocates nothing when `out` has room for maxChannels() + kRetained entries.
    void snapshot(std::vector<ChannelStatus>& out) const;
    static constexpr std::size_t kRetained = 64;

private:
    struct Channel {
        ChannelId id;
        SoundRef sound;
        std::unique_ptr<SoundStream> stream;  // streamed sounds only
        std::uint64_t loopStart;  // frame each pass starts from
        std::uint64_t cursor;
        std::int64_t passesLeft;  // including the current one
        float gainL, gainR;
        float volume, pan;
    };

    Channel* find(ChannelId id);
    void retire(const Channel& c);
    static void setGains(Channel& c);
    // Advances `c` by up to `frames`, mixing into `out` unless it is null. False once it ended.
    bool advance(Channel& c, float* out, std::size_t frames);
    void run(float* out, std::size_t frames);

    std::size_t maxChannels_;
    std::vector<Channel> channels_;
    std::array<ChannelStatus, kRetained> retired_{};
    std::size_t retiredNext_ = 0;
    ChannelId nextId_ = 1;
    std::uint64_t framesRendered_ = 0;
    std::array<std::int16_t, 2 * 512> streamed_{};  // a streamed channel's next stretch
};

// The limiter of the mix: linear up to 0.8, then bends smoothly towards +-1.
float softClip(float x);

}  // namespace audio
