// Where sound playback goes; the mixer implements it, tests use the silent one.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/library.hpp"

namespace runtime {

class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    // Starts an independent playback; the answer identifies its channel (0: none).
    virtual std::uint64_t play(const std::string& soundClassName, const SoundAsset* asset, double startMs,
                               int loops, double volume, double pan) = 0;
    virtual void stop(std::uint64_t channel) = 0;
    virtual void setVolume(std::uint64_t channel, double volume, double pan) = 0;
    // Playing position in ms.
    virtual double position(std::uint64_t channel) const = 0;
};

// Plays nothing; positions follow nothing.
class SilentAudioOutput : public AudioOutput {
public:
    std::uint64_t play(const std::string&, const SoundAsset*, double, int, double, double) override {
        return ++next_;
    }
    void stop(std::uint64_t) override {}
    void setVolume(std::uint64_t, double, double) override {}
    double position(std::uint64_t) const override { return 0; }

private:
    std::uint64_t next_ = 0;
};

}  // namespace runtime
