/*
 * Streams a sound's data on demand. read turns output frame positions into 16-bit samples by
 * resampling input frames held in a sliding buffer. fillTo feeds that buffer from the decoder
 * frame by frame, converting channel counts and writing silence before the start, past the end, or
 * once decoding stops. The decoder only moves forward: restart keeps it for a forward jump, and
 * fillTo decodes on to the wanted spot, while a backward jump rewinds it to the top. Raw decoder
 * positions are input frames plus seekSamples.
 */
#include "audio/sound_stream.hpp"

#include <algorithm>
#include <cstring>

namespace audio {

namespace {
// Output frames computed per pass; the input window holds what they read plus a decoded frame.
constexpr std::size_t kChunk = 1024;
// Upper bound, in frames, of one decoded frame. read also accepts a forward gap of this size
// without restarting.
constexpr std::size_t kMaxMp3Frame = 1152;
}  // namespace

SoundStream::SoundStream(std::shared_ptr<const DecodedSound> sound)
    : sound_(std::move(sound)),
      src_(*sound_->stream),
      ch_(static_cast<std::size_t>(sound_->channels)),
      taps_(src_.resampler.identity() ? 1 : static_cast<std::size_t>(src_.resampler.taps())),
      decoder_(src_.mp3, src_.size) {
    // Input frames per chunk of output, at most one per output frame (the output rate is the highest).
    capacity_ = 2 * (kChunk + taps_ + kMaxMp3Frame);
    buf_.resize(capacity_ * ch_);
    // Starts at the first input frame that output 0 reads. When resampling that frame is negative,
    // so the buffer opens with silence.
    restart(src_.resampler.first(0));
}

void SoundStream::restart(std::int64_t input) {
    bufStart_ = input;
    bufFrames_ = 0;
    const std::int64_t raw = input + static_cast<std::int64_t>(src_.seekSamples);
    // Forward, the decoder just runs on; backward, it starts over from the top.
    if (pending_ && raw >= static_cast<std::int64_t>(pendingRaw_)) return;
    decoder_.restart();
    pending_ = nullptr;
    pendingFrames_ = 0;
    pendingRaw_ = 0;
    decoderDone_ = false;
}

void SoundStream::fillTo(std::int64_t end) {
    const auto count = static_cast<std::int64_t>(src_.sourceFrames);
    while (inputEnd() < end) {
        const std::int64_t k = inputEnd();
        float* dst = &buf_[bufFrames_ * ch_];
        const std::int64_t raw = k + static_cast<std::int64_t>(src_.seekSamples);
        const bool early = pending_ && raw < static_cast<std::int64_t>(pendingRaw_);
        if (k < 0 || k >= count || decoderDone_ || early) {
            // Before the start, past the end, or where the data ran out: silence.
            std::int64_t n = end - k;
            // Example: k = −15 with end = 100 fills 15 zero frames, and the next pass reads from
            // frame 0.
            if (k < 0) n = std::min<std::int64_t>(n, -k);
            // The zeros stop where the pending frame begins, for when that frame starts later than
            // the raw position asked for.
            if (early) n = std::min<std::int64_t>(n, static_cast<std::int64_t>(pendingRaw_) - raw);
            std::fill_n(dst, static_cast<std::size_t>(n) * ch_, 0.0f);
            bufFrames_ += static_cast<std::size_t>(n);
            continue;
        }
        const auto r = static_cast<std::uint64_t>(raw);
        // With no frame yet, or raw past the pending frame, the next frame is decoded and the loop
        // goes round again. A forward seek therefore decodes and passes over frames until one
        // covers raw.
        if (!pending_ || r >= pendingRaw_ + pendingFrames_) {
            const float* samples = nullptr;
            std::size_t frames = 0;
            if (!decoder_.next(samples, frames)) {
                // From here on every frame is silence until restart rewinds the decoder.
                decoderDone_ = true;
                continue;
            }
            pending_ = samples;
            pendingFrames_ = frames;
            pendingChannels_ = decoder_.channels();
            pendingRaw_ = decoder_.position();
            continue;
        }
        const std::size_t offset = static_cast<std::size_t>(r - pendingRaw_);
        const auto n = static_cast<std::size_t>(
            std::min<std::int64_t>({end - k, count - k, static_cast<std::int64_t>(pendingFrames_ - offset)}));
        const float* in = pending_ + offset * static_cast<std::size_t>(pendingChannels_);
        if (static_cast<std::size_t>(pendingChannels_) == ch_) {
            std::copy_n(in, n * ch_, dst);
        } else if (pendingChannels_ == 2) {
            for (std::size_t i = 0; i < n; ++i) dst[i] = 0.5f * (in[2 * i] + in[2 * i + 1]);
        } else {
            for (std::size_t i = 0; i < n; ++i) dst[2 * i] = dst[2 * i + 1] = in[i];
        }
        bufFrames_ += n;
    }
}

void SoundStream::read(std::uint64_t from, std::int16_t* out, std::size_t frames) {
    const Resampler& rs = src_.resampler;
    const std::uint64_t length = sound_->frames();
    float value[2];
    while (frames > 0) {
        // Frames at or beyond the sound's length are written as silence without touching the
        // decoder.
        if (from >= length) {
            std::fill_n(out, frames * ch_, std::int16_t{0});
            return;
        }
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>({frames, kChunk, length - from}));
        const std::int64_t first = rs.first(from);
        // last is one past the final input frame that this chunk's windows read.
        const std::int64_t last = rs.first(from + n - 1) + static_cast<std::int64_t>(taps_);
        // Restarts when the chunk begins before the buffer, or more than one decoded frame beyond
        // what is filled. A smaller forward gap is filled by fillTo.
        if (first < bufStart_ || first > inputEnd() + static_cast<std::int64_t>(kMaxMp3Frame)) {
            restart(first);
        } else if (last > bufStart_ + static_cast<std::int64_t>(capacity_)) {
            // Keep what this chunk still reads at the front.
            const auto drop = static_cast<std::size_t>(std::min<std::int64_t>(first - bufStart_, static_cast<std::int64_t>(bufFrames_)));
            // When first lies past the buffered frames, drop takes all of them and the buffer
            // starts empty at its old end.
            std::memmove(buf_.data(), buf_.data() + drop * ch_, (bufFrames_ - drop) * ch_ * sizeof(float));
            bufStart_ += static_cast<std::int64_t>(drop);
            bufFrames_ -= drop;
        }
        fillTo(last);
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint64_t f = from + i;
            // Offset of output f's window within buf_, which fillTo(last) has filled through.
            const float* window = &buf_[static_cast<std::size_t>(rs.first(f) - bufStart_) * ch_];
            rs.frame(f, window, ch_, value);
            for (std::size_t c = 0; c < ch_; ++c) out[i * ch_ + c] = toPcm16(value[c]);
        }
        out += n * ch_;
        from += n;
        frames -= n;
    }
}

}  // namespace audio
