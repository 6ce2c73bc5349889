/*
 * Each Sound finds its asset in the current player's library when it is built, and play passes
 * that asset to the player's audio system. It logs the call with the game time and returns a
 * SoundChannel holding the audio id, volume and pan. Each SoundChannel method acts on the audio
 * system through that id. A channel whose id is 0 never reaches it.
 */
#include "flash/media/sound.hpp"
#include "runtime/player.hpp"

namespace flash::media {

namespace {
// One sound log line: the game time, then what happened.
void logSound(const runtime::Player& p, const std::string& what) { p.soundLog(numberToString(p.now()) + " " + what); }
}  // namespace

Sound::Sound(const std::string& linkageName) : linkageName_(linkageName) {
    if (auto* p = runtime::Player::current())
        if (auto* lib = p->library()) asset_ = lib->findSound(linkageName);
}

Ref<SoundChannel> Sound::play(double startTime, int loops, Ref<SoundTransform> transform) {
    auto* p = runtime::Player::current();
    if (!p) return make<SoundChannel>();
    double volume = transform ? transform->volume() : 1;
    double pan = transform ? transform->pan() : 0;
    std::string name = className();
    auto id = p->audio().play(name, asset_.get(), startTime, loops, volume, pan);
    logSound(*p, "play " + name + " start=" + numberToString(startTime) + " loops=" + std::to_string(loops));
    if (volume != 1) logSound(*p, "volume " + name + " " + numberToString(volume));
    return make<SoundChannel>(name, id, volume, pan);
}

SoundChannel::SoundChannel(std::string soundClassName, std::uint64_t id, double volume, double pan)
    : soundClassName_(std::move(soundClassName)), id_(id), volume_(volume), pan_(pan) {}

void SoundChannel::stop() {
    // A second stop does nothing and logs nothing, and neither does a stop on id 0.
    if (id_ == 0 || stopped_) return;
    stopped_ = true;
    if (auto* p = runtime::Player::current()) {
        p->audio().stop(id_);
        logSound(*p, "stop " + soundClassName_);
    }
}

double SoundChannel::position() const {
    if (id_ == 0) return 0;
    auto* p = runtime::Player::current();
    return p ? p->audio().position(id_) : 0;
}

// A null transform throws. The stored volume and pan change even on a stopped channel, but only a
// live channel passes them to audio and logs.
void SoundChannel::setSoundTransform(const Ref<SoundTransform>& t) {
    if (!t) throwNullReference();
    volume_ = t->volume();
    pan_ = t->pan();
    if (id_ == 0 || stopped_) return;
    if (auto* p = runtime::Player::current()) {
        p->audio().setVolume(id_, volume_, pan_);
        logSound(*p, "volume " + soundClassName_ + " " + numberToString(volume_));
    }
}

}  // namespace flash::media
