#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "audio/mixer.hpp"
#include "audio/wav.hpp"

namespace audio {

// The headless host's sink: no device, no thread. The mix is rendered as virtual time moves
// on, so the recording is the same on every run. A play takes effect at the time reached by
// the last advanceTo(); the host advances to an event's time before it dispatches the event.
class RecordingSink final : public Output {
public:
    struct Options {
        std::string wavPath{};     // empty: write no file
        bool keepSamples = false;  // keep the mix in memory (tests)
        std::size_t maxChannels = Mixer::kDefaultMaxChannels;
    };

    RecordingSink();
    explicit RecordingSink(Options options);
    ~RecordingSink() override;

    ChannelId play(SoundRef sound, double startMs, int loops, double volume, double pan) override;
    void stop(ChannelId id) override;
    void setVolume(ChannelId id, double volume) override;
    void setPan(ChannelId id, double pan) override;
    double position(ChannelId id) override;
    bool isPlaying(ChannelId id) override;

    // Renders every frame up to game time `ms` (frame floor(ms * 44.1)); earlier times do nothing.
    void advanceTo(double ms);
    // Ends the WAV file; false with error() when it could not be written. Called by the destructor too.
    bool finish();

    std::uint64_t framesRendered() const { return mixer_.framesRendered(); }
    const std::vector<std::int16_t>& samples() const { return kept_; }  // interleaved stereo
    const std::string& error() const { return error_; }
    Mixer& mixer() { return mixer_; }

private:
    Options options_;
    Mixer mixer_;
    WavWriter wav_;
    std::vector<std::int16_t> kept_;
    std::vector<std::int16_t> scratch_;
    std::string error_;
    bool finished_ = false;
};

}  // namespace audio
