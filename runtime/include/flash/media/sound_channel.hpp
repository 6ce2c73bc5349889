#pragma once

#include <cstdint>
#include <string>

#include "flash/events/event_dispatcher.hpp"
#include "flash/media/sound_transform.hpp"

namespace flash::media {

// One independent playback. A channel made by code plays nothing.
class SoundChannel : public events::EventDispatcher {
public:
    SoundChannel() = default;
    SoundChannel(std::string soundClassName, std::uint64_t id, double volume, double pan);
    std::string className() const override { return "SoundChannel"; }

    void stop();
    double position() const;
    // A copy; setting one changes the playback.
    Ref<SoundTransform> soundTransform() const { return make<SoundTransform>(volume_, pan_); }
    void setSoundTransform(const Ref<SoundTransform>& t);

    std::uint64_t id() const { return id_; }
    const std::string& soundClassName() const { return soundClassName_; }

private:
    std::string soundClassName_;
    std::uint64_t id_ = 0;
    double volume_ = 1, pan_ = 0;
    bool stopped_ = false;
};

}  // namespace flash::media
