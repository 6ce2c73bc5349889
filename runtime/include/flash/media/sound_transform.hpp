/*
 * A volume and pan pair for a sound, defaulting to volume 1 and pan 0. The setters store values as
 * given, with no range check.
 */
#pragma once

#include "flash/object.hpp"

namespace flash::media {

class SoundTransform : public Object {
public:
    explicit SoundTransform(double volume = 1, double panning = 0) : volume_(volume), pan_(panning) {}
    std::string className() const override { return "SoundTransform"; }
    double volume() const { return volume_; }
    void setVolume(double v) { volume_ = v; }
    double pan() const { return pan_; }
    void setPan(double p) { pan_ = p; }

private:
    double volume_, pan_;
};

}  // namespace flash::media
