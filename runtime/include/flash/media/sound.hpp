/*
 * Binds to a library sound asset by its linkage name. play returns a SoundChannel for one
 * playback, and length reports the asset's length in milliseconds.
 */
#pragma once

#include <memory>
#include <string>

#include "flash/events/event_dispatcher.hpp"
#include "flash/media/sound_channel.hpp"
#include "flash/media/sound_transform.hpp"
#include "runtime/library.hpp"

namespace flash::media {

// A library sound, bound by its linkage name.
class Sound : public events::EventDispatcher {
public:
    Sound() = default;
    explicit Sound(const std::string& linkageName);
    // A sound made without a linkage name reports "Sound"; one bound by name reports that name as
    // its class.
    std::string className() const override { return linkageName_.empty() ? "Sound" : linkageName_; }

    Ref<SoundChannel> play(double startTime = 0, int loops = 0, Ref<SoundTransform> transform = nullptr);
    // Gives 0 when no asset is bound, as for a default-constructed Sound.
    double length() const { return asset_ ? asset_->lengthMs() : 0; }
    const std::shared_ptr<const runtime::SoundAsset>& asset() const { return asset_; }

private:
    std::string linkageName_;
    std::shared_ptr<const runtime::SoundAsset> asset_;
};

}  // namespace flash::media
