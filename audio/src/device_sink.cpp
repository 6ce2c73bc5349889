/*
 * Plays sounds through a Mixer, either from an SDL audio callback or, with no open device, on the
 * calling thread. With a device, game-thread calls queue commands in a single-producer
 * single-consumer queue, spilling to an overflow list when it is full. They also keep a shadow
 * list of the channels they believe are playing. Each callback applies the queued commands,
 * renders, and publishes a status snapshot; sync later takes that snapshot to update or retire
 * shadows. Without a device, every call first runs catchUp, which advances the mixer silently to
 * the frame the clock says it should have reached.
 */
#include "audio/device_sink.hpp"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace audio {

namespace {

// Rounds to the nearest frame; zero, negative, NaN and infinite inputs all give 0.
std::uint64_t msToFrames(double ms) {
    return ms > 0.0 && std::isfinite(ms) ? static_cast<std::uint64_t>(std::floor(ms * kOutputRate / 1000.0 + 0.5)) : 0;
}

}  // namespace

DeviceSink::DeviceSink() : DeviceSink(Options{}) {}

DeviceSink::DeviceSink(Options options)
    : options_(options), mixer_(options.maxChannels), retired_(kRetainedIds) {
    clockMs_ = options_.clockMs;
    // The default clock counts milliseconds from construction, so silent playback starts at frame
    // 0 here.
    if (!clockMs_) {
        const auto start = std::chrono::steady_clock::now();
        clockMs_ = [start] {
            return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        };
    }
    // A snapshot holds every live channel plus every retained status. The three vectors only ever
    // swap with each other, so reserving that much in all of them keeps the callback's snapshot
    // from allocating.
    const std::size_t room = options_.maxChannels + Mixer::kRetained;
    back_.reserve(room);
    shared_.reserve(room);
    mine_.reserve(room);
    live_.reserve(options_.maxChannels);
    // A muted sink returns before any SDL setup.
    if (options_.mute) return;

    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        why_ = std::string("SDL audio: ") + SDL_GetError();
        return;
    }
    sdlStarted_ = true;
    SDL_AudioSpec want{};
    want.freq = kOutputRate;
    want.format = AUDIO_F32SYS;
    want.channels = static_cast<Uint8>(kOutputChannels);
    // The buffer size is kept within 64 to 16384 frames, whatever the options ask for.
    want.samples = static_cast<Uint16>(std::clamp(options_.bufferFrames, 64, 16384));
    want.callback = &DeviceSink::audioCallback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts to whatever the hardware wants.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    // On failure the subsystem is shut down again and sdlStarted_ is cleared, so the destructor
    // does not quit it a second time.
    if (device_ == 0) {
        why_ = std::string("no audio device: ") + SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        sdlStarted_ = false;
        return;
    }
    SDL_PauseAudioDevice(device_, 0);
}

DeviceSink::~DeviceSink() {
    if (device_ != 0) SDL_CloseAudioDevice(device_);  // waits for a running callback
    if (sdlStarted_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void DeviceSink::audioCallback(void* self, std::uint8_t* stream, int bytes) {
    auto* sink = static_cast<DeviceSink*>(self);
    // Each frame is kOutputChannels floats, so the byte count converts to whole frames.
    const auto frames = static_cast<std::size_t>(bytes) / (sizeof(float) * kOutputChannels);
    sink->mix(reinterpret_cast<float*>(stream), frames);
}

// Commands are applied in the order they were sent. appliedSeq_ keeps the seq of the last one,
// which is how sync learns which plays the audio thread has already seen.
void DeviceSink::mix(float* out, std::size_t frames) {
    Command c;
    while (queue_.pop(c)) {
        switch (c.op) {
            case Op::Play:
                mixer_.start(c.id, std::move(c.sound), c.startMs, c.loops, c.value, c.pan, std::move(c.stream));
                break;
            case Op::Stop: mixer_.stop(c.id); break;
            case Op::Volume: mixer_.setVolume(c.id, c.value); break;
            case Op::Pan: mixer_.setPan(c.id, c.value); break;
        }
        appliedSeq_ = c.seq;
    }
    mixer_.render(out, frames);
    mixer_.snapshot(back_);
    // Never wait here: if the game thread is reading, publish with the next buffer.
    if (statusMutex_.try_lock()) {
        std::swap(back_, shared_);
        sharedSeq_ = appliedSeq_;
        fresh_ = true;
        statusMutex_.unlock();
    }
    framesRendered_.fetch_add(frames, std::memory_order_relaxed);
}

void DeviceSink::catchUp() {
    // When the clock is behind what was already rendered, nothing is skipped; either way the
    // counter is then set from the mixer.
    const std::uint64_t target = msToFrames(clockMs_());
    if (target > mixer_.framesRendered()) mixer_.skip(static_cast<std::size_t>(target - mixer_.framesRendered()));
    framesRendered_.store(mixer_.framesRendered(), std::memory_order_relaxed);
}

// Moves spilled commands into the queue oldest first, stopping at the first one that does not fit.
void DeviceSink::flush() {
    while (!overflow_.empty() && queue_.push(std::move(overflow_.front()))) overflow_.pop_front();
}

void DeviceSink::send(Command command) {
    flush();
    // Once anything has spilled, new commands go behind it instead of into the queue, so the audio
    // thread still sees them in send order; a failed push leaves the command intact for the
    // overflow list.
    if (!overflow_.empty() || !queue_.push(std::move(command))) overflow_.push_back(std::move(command));
}

DeviceSink::Shadow* DeviceSink::findLive(ChannelId id) {
    for (auto& s : live_)
        if (s.id == id) return &s;
    return nullptr;
}

// Ended channels keep their last position in a ring of kRetainedIds entries so position() can
// still answer for them; the oldest entry is overwritten.
void DeviceSink::retire(const Shadow& s) {
    retired_[retiredNext_] = ChannelStatus{s.id, s.positionFrames, false};
    retiredNext_ = (retiredNext_ + 1) % kRetainedIds;
}

// Without a fresh snapshot the shadows stay as they are. A shadow missing from the snapshot counts
// as ended only when its Play seq is at or below the last applied seq. For example, a Play with
// seq 7 checked against applied 5 is still queued, so it stays live.
void DeviceSink::sync() {
    flush();
    std::uint64_t applied = 0;
    {
        std::lock_guard lock(statusMutex_);
        if (!fresh_) return;
        std::swap(shared_, mine_);
        applied = sharedSeq_;
        fresh_ = false;
    }
    for (std::size_t i = 0; i < live_.size();) {
        Shadow& s = live_[i];
        const auto it = std::find_if(mine_.begin(), mine_.end(), [&](const ChannelStatus& st) { return st.id == s.id; });
        bool ended = false;
        if (it != mine_.end()) {
            s.positionFrames = it->positionFrames;
            ended = !it->playing;
        } else {
            // Started on the audio thread yet gone from its list: ended long enough ago to be forgotten.
            ended = s.seq <= applied;
        }
        if (ended) {
            retire(s);
            live_.erase(live_.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
}

ChannelId DeviceSink::play(SoundRef sound, double startMs, int loops, double volume, double pan) {
    if (!deviceOpen()) {
        catchUp();
        return mixer_.play(std::move(sound), startMs, loops, volume, pan);
    }
    sync();
    // At capacity nothing is queued and kNoChannel is returned. The check uses the shadow list,
    // which may still hold channels that ended after the last snapshot.
    if (live_.size() >= options_.maxChannels) return kNoChannel;
    const ChannelId id = nextId_++;
    const std::uint64_t length = sound ? sound->frames() : 0;
    live_.push_back(Shadow{id, nextSeq_, std::min(msToFrames(startMs), length), true});
    Command c;
    c.op = Op::Play;
    c.seq = nextSeq_++;
    c.id = id;
    // The stream is built here because its construction allocates, and this keeps that work off
    // the audio thread.
    if (sound && sound->streamed()) c.stream = std::make_unique<SoundStream>(sound);
    c.sound = std::move(sound);
    c.startMs = startMs;
    c.loops = loops;
    c.value = volume;
    c.pan = pan;
    send(std::move(c));
    return id;
}

void DeviceSink::stop(ChannelId id) {
    if (!deviceOpen()) {
        catchUp();
        mixer_.stop(id);
        return;
    }
    sync();
    Shadow* s = findLive(id);
    if (!s) return;
    // The shadow is retired at once, so isPlaying turns false and position keeps its last known
    // value before the audio thread acts.
    retire(*s);
    live_.erase(live_.begin() + (s - live_.data()));
    Command c;
    c.op = Op::Stop;
    c.seq = nextSeq_++;
    c.id = id;
    send(std::move(c));
}

void DeviceSink::setVolume(ChannelId id, double volume) {
    if (!deviceOpen()) {
        catchUp();
        mixer_.setVolume(id, volume);
        return;
    }
    sync();
    // Ids that are not in the shadow list are dropped without queueing anything.
    if (!findLive(id)) return;
    Command c;
    c.op = Op::Volume;
    c.seq = nextSeq_++;
    c.id = id;
    c.value = volume;
    send(std::move(c));
}

void DeviceSink::setPan(ChannelId id, double pan) {
    if (!deviceOpen()) {
        catchUp();
        mixer_.setPan(id, pan);
        return;
    }
    sync();
    if (!findLive(id)) return;
    Command c;
    c.op = Op::Pan;
    c.seq = nextSeq_++;
    c.id = id;
    c.value = pan;
    send(std::move(c));
}

double DeviceSink::position(ChannelId id) {
    if (!deviceOpen()) {
        catchUp();
        return mixer_.position(id);
    }
    sync();
    // Positions lag the audio thread by up to one published snapshot.
    if (const Shadow* s = findLive(id)) return static_cast<double>(s->positionFrames) * 1000.0 / kOutputRate;
    if (id != kNoChannel)
        for (const auto& r : retired_)
            if (r.id == id) return static_cast<double>(r.positionFrames) * 1000.0 / kOutputRate;
    return 0.0;
}

bool DeviceSink::isPlaying(ChannelId id) {
    if (!deviceOpen()) {
        catchUp();
        return mixer_.isPlaying(id);
    }
    sync();
    return findLive(id) != nullptr;
}

}  // namespace audio
