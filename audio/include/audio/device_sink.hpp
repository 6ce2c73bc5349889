#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio/mixer.hpp"
#include "audio/spsc_queue.hpp"

namespace audio {

// Plays the mix on the default audio device (44100 Hz stereo) through SDL2. The mixer runs on
// SDL's audio thread; the game thread only queues commands and reads a status snapshot that the
// audio thread publishes after every buffer, so neither side waits on the other.
//
// Without a device (none present, SDL fails, or mute) the sink still works: channels are
// followed against the wall clock, so positions advance and sounds end on time, silently.
class DeviceSink final : public Output {
public:
    struct Options {
        bool mute = false;
        std::size_t maxChannels = Mixer::kDefaultMaxChannels;
        int bufferFrames = 1024;
        // Without a device the channels follow this clock (ms since the sink was made); the wall
        // clock when empty. Tests drive it by hand so that nothing depends on the machine's speed.
        std::function<double()> clockMs;
    };

    DeviceSink();
    explicit DeviceSink(Options options);
    ~DeviceSink() override;
    DeviceSink(const DeviceSink&) = delete;
    DeviceSink& operator=(const DeviceSink&) = delete;

    ChannelId play(SoundRef sound, double startMs, int loops, double volume, double pan) override;
    void stop(ChannelId id) override;
    void setVolume(ChannelId id, double volume) override;
    void setPan(ChannelId id, double pan) override;
    double position(ChannelId id) override;
    bool isPlaying(ChannelId id) override;

    bool deviceOpen() const { return device_ != 0; }
    // Why no device was opened (empty when one was, or when muted).
    const std::string& why() const { return why_; }
    // Frames the audio thread has mixed so far.
    std::uint64_t framesRendered() const { return framesRendered_.load(std::memory_order_relaxed); }

    // Called on SDL's audio thread.
    static void audioCallback(void* self, std::uint8_t* stream, int bytes);

private:
    enum class Op : std::uint8_t { Play, Stop, Volume, Pan };
    struct Command {
        Op op = Op::Stop;
        std::uint64_t seq = 0;
        ChannelId id = kNoChannel;
        SoundRef sound;
        std::unique_ptr<SoundStream> stream;  // made here, so that the audio thread does not allocate
        double startMs = 0, value = 0, pan = 0;
        int loops = 0;
    };
    struct Shadow {
        ChannelId id;
        std::uint64_t seq;  // the play's command number
        std::uint64_t positionFrames;
        bool playing;
    };

    void send(Command command);
    void flush();
    void sync();
    void catchUp();  // without a device: move the mixer on with the clock
    Shadow* findLive(ChannelId id);
    void retire(const Shadow& s);
    void mix(float* out, std::size_t frames);

    Options options_;
    std::uint32_t device_ = 0;
    bool sdlStarted_ = false;
    std::string why_;

    // Audio thread only (or the game thread when there is no device).
    Mixer mixer_;
    std::vector<ChannelStatus> back_;
    std::uint64_t appliedSeq_ = 0;

    SpscQueue<Command, 1024> queue_;
    std::atomic<std::uint64_t> framesRendered_{0};

    // Swapped under the mutex only.
    std::mutex statusMutex_;
    std::vector<ChannelStatus> shared_;
    std::uint64_t sharedSeq_ = 0;
    bool fresh_ = false;

    // Game thread only.
    std::deque<Command> overflow_;
    std::vector<ChannelStatus> mine_;
    std::vector<Shadow> live_;
    std::vector<ChannelStatus> retired_;  // ring of kRetainedIds entries
    std::size_t retiredNext_ = 0;
    ChannelId nextId_ = 1;
    std::uint64_t nextSeq_ = 1;
    std::function<double()> clockMs_;

    static constexpr std::size_t kRetainedIds = 256;
};

}  // namespace audio
