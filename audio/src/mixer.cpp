/*
 * Mixes up to maxChannels channels into interleaved stereo. Each channel reads 16-bit frames
 * either straight from a decoded sound or through its own SoundStream, scales them by per-side
 * gains, and the sum is then soft-clipped. A channel loops back to its start point until its
 * passes are used up. Ended or stopped channels leave their id and last position in a ring of
 * kRetained statuses, so position still works after the end. skip runs the same path with no
 * output, which moves the cursors without reading samples.
 */
#include "audio/mixer.hpp"

#include <algorithm>
#include <cmath>

#include "audio/mp3.hpp"

namespace audio {

namespace {

constexpr float kKnee = 0.8f;

// Non-finite input takes the fallback; anything else is clamped into range.
float sanitize(double v, double lo, double hi, double fallback) {
    if (!std::isfinite(v)) return static_cast<float>(fallback);
    return static_cast<float>(std::clamp(v, lo, hi));
}

std::uint64_t msToFrames(double ms) {
    if (!(ms > 0.0)) return 0;  // negative and NaN start at the beginning
    const double frames = std::floor(ms * kOutputRate / 1000.0 + 0.5);
    // Very large values saturate at UINT64_MAX instead of overflowing the conversion.
    return frames >= 9.0e18 ? UINT64_MAX : static_cast<std::uint64_t>(frames);
}

}  // namespace

// Values up to 0.8 pass unchanged; above that they are bent by tanh towards 1. For example, x =
// 1.0 gives 0.8 + 0.2 * tanh(1), about 0.952, and x = 2.0 lands just under 1.0.
float softClip(float x) {
    const float a = std::fabs(x);
    if (a <= kKnee) return x;
    const float bent = kKnee + (1.0f - kKnee) * std::tanh((a - kKnee) / (1.0f - kKnee));
    return x < 0 ? -bent : bent;
}

Mixer::Mixer(std::size_t maxChannels) : maxChannels_(maxChannels) { channels_.reserve(maxChannels_); }

ChannelId Mixer::play(SoundRef sound, double startMs, int loops, double volume, double pan) {
    const ChannelId id = nextId_;
    if (!start(id, std::move(sound), startMs, loops, volume, pan)) return kNoChannel;
    return id;
}

bool Mixer::start(ChannelId id, SoundRef sound, double startMs, int loops, double volume, double pan,
                  std::unique_ptr<SoundStream> stream) {
    // Ids picked by the caller push nextId_ past them, so play never reuses one.
    if (id == kNoChannel || channels_.size() >= maxChannels_) return false;
    nextId_ = std::max(nextId_, id + 1);
    Channel c{};
    c.id = id;
    const std::uint64_t length = sound ? sound->frames() : 0;
    c.loopStart = std::min(msToFrames(startMs), length);
    c.cursor = c.loopStart;
    // A loops value of zero or less still plays once.
    c.passesLeft = std::max(loops, 1);
    c.volume = sanitize(volume, 0.0, 16.0, 1.0);
    c.pan = sanitize(pan, -1.0, 1.0, 0.0);
    // A stream is made only when something will be heard, and a stream built by the caller is used
    // instead of allocating one here.
    if (sound && sound->streamed() && c.loopStart < length)
        c.stream = stream ? std::move(stream) : std::make_unique<SoundStream>(sound);
    c.sound = std::move(sound);
    setGains(c);
    if (c.loopStart >= length) {
        // Starting at or past the end plays nothing, yet the channel exists.
        retire(c);
        return true;
    }
    channels_.push_back(std::move(c));
    return true;
}

Mixer::Channel* Mixer::find(ChannelId id) {
    for (auto& c : channels_)
        if (c.id == id) return &c;
    return nullptr;
}

void Mixer::retire(const Channel& c) {
    retired_[retiredNext_] = ChannelStatus{c.id, c.cursor, false};
    retiredNext_ = (retiredNext_ + 1) % kRetained;
}

// The gains are cached so that mixing multiplies once per sample. With pan 0.5 the left gain is
// half the volume and the right gain is the full volume; pan -1 silences the right side.
void Mixer::setGains(Channel& c) {
    // The platform's pan only ever turns one side down, linearly.
    c.gainL = c.volume * (c.pan > 0 ? 1.0f - c.pan : 1.0f);
    c.gainR = c.volume * (c.pan < 0 ? 1.0f + c.pan : 1.0f);
}

void Mixer::stop(ChannelId id) {
    auto it = std::find_if(channels_.begin(), channels_.end(), [id](const Channel& c) { return c.id == id; });
    if (it == channels_.end()) return;
    retire(*it);
    channels_.erase(it);
}

void Mixer::setVolume(ChannelId id, double volume) {
    if (Channel* c = find(id)) {
        c->volume = sanitize(volume, 0.0, 16.0, 1.0);
        setGains(*c);
    }
}

void Mixer::setPan(ChannelId id, double pan) {
    if (Channel* c = find(id)) {
        c->pan = sanitize(pan, -1.0, 1.0, 0.0);
        setGains(*c);
    }
}

double Mixer::position(ChannelId id) {
    if (const Channel* c = find(id)) return static_cast<double>(c->cursor) * 1000.0 / kOutputRate;
    for (const auto& r : retired_)
        if (r.id == id && id != kNoChannel) return static_cast<double>(r.positionFrames) * 1000.0 / kOutputRate;
    return 0.0;
}

bool Mixer::isPlaying(ChannelId id) { return find(id) != nullptr; }

// Writes in steps bounded by the sound's end, the room left in out and, when streaming, the
// streamed_ scratch space. For example, with length 1000, loopStart 200, two passes and cursor
// 900, a request for 300 frames takes 100 to reach the end, wraps to 200 with one pass left, then
// takes 200 more, leaving the cursor at 400. Returns false once the last pass ends.
bool Mixer::advance(Channel& c, float* out, std::size_t frames) {
    const DecodedSound& s = *c.sound;
    const std::uint64_t length = s.frames();
    // The gains fold in 1/32768, so 16-bit samples land in the -1 to 1 range.
    constexpr float kScale = 1.0f / 32768.0f;
    const float gl = c.gainL * kScale, gr = c.gainR * kScale;
    std::size_t done = 0;
    while (done < frames) {
        std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(length - c.cursor, frames - done));
        const std::int16_t* pcm = nullptr;
        if (c.stream) {
            n = std::min(n, streamed_.size() / 2);
            // Only what is heard needs decoding; a skipped stretch just moves the cursor.
            if (out) c.stream->read(c.cursor, streamed_.data(), n);
            pcm = streamed_.data();
        } else {
            pcm = s.samples.data() + c.cursor * static_cast<std::uint64_t>(s.channels);
        }
        if (out) {
            float* o = out + done * 2;
            // Mono samples feed both sides, each with its own gain.
            if (s.channels == 1) {
                for (std::size_t i = 0; i < n; ++i) {
                    const float v = static_cast<float>(pcm[i]);
                    o[2 * i] += v * gl;
                    o[2 * i + 1] += v * gr;
                }
            } else {
                for (std::size_t i = 0; i < n; ++i) {
                    o[2 * i] += static_cast<float>(pcm[2 * i]) * gl;
                    o[2 * i + 1] += static_cast<float>(pcm[2 * i + 1]) * gr;
                }
            }
        }
        c.cursor += n;
        done += n;
        if (c.cursor >= length) {
            if (--c.passesLeft <= 0) return false;
            c.cursor = c.loopStart;
        }
    }
    return true;
}

void Mixer::run(float* out, std::size_t frames) {
    // The output is cleared first because every channel adds into it.
    if (out) std::fill(out, out + frames * 2, 0.0f);
    for (std::size_t i = 0; i < channels_.size();) {
        if (advance(channels_[i], out, frames)) {
            ++i;
        } else {
            retire(channels_[i]);
            // Erasing without incrementing leaves i on the next channel.
            channels_.erase(channels_.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    if (out)
        for (std::size_t i = 0; i < frames * 2; ++i) out[i] = softClip(out[i]);
    framesRendered_ += frames;
}

void Mixer::render(float* out, std::size_t frames) { run(out, frames); }

void Mixer::render(std::int16_t* out, std::size_t frames) {
    // Mixing runs in 512-frame pieces through a stack buffer, so rendering 16-bit output needs no
    // heap memory at any length.
    constexpr std::size_t kChunk = 512;
    float buf[kChunk * 2];
    while (frames > 0) {
        const std::size_t n = std::min(frames, kChunk);
        run(buf, n);
        for (std::size_t i = 0; i < n * 2; ++i) out[i] = toPcm16(buf[i]);
        out += n * 2;
        frames -= n;
    }
}

void Mixer::skip(std::size_t frames) { run(nullptr, frames); }

// Live channels come first, marked as playing, then retired ones from oldest to newest, since
// retiredNext_ is the slot written next. Entries with id kNoChannel are left out.
void Mixer::snapshot(std::vector<ChannelStatus>& out) const {
    out.clear();
    for (const auto& c : channels_) out.push_back(ChannelStatus{c.id, c.cursor, true});
    for (std::size_t k = 0; k < kRetained; ++k) {
        const ChannelStatus& r = retired_[(retiredNext_ + k) % kRetained];
        if (r.id != kNoChannel) out.push_back(r);
    }
}

}  // namespace audio
