/*
 * Makes MP3 test data with LAME and builds the small synthetic sounds the audio tests compare
 * against. encodeTone writes a sine into per-channel buffers, encodes it at a constant bitrate
 * with no info frame, and records how many samples to skip and keep so that a decode lines up with
 * the sine from sample 0. rms measures the level of one channel over a frame range, and the three
 * sound makers fill DecodedSound directly at the output rate, so no decoding happens for them.
 */
#include "tone.hpp"

#include <lame/lame.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace audio::test {

namespace {
// mpg123's synthesis delay, which the library's seek count includes along with the encoder's.
constexpr int kDecoderDelay = 529;
}  // namespace

Mp3Tone encodeTone(int rate, bool stereo, std::uint32_t samples, double hz, double amplitude, int kbps,
                   double rightScale) {
    lame_global_flags* lame = lame_init();
    if (!lame) throw std::runtime_error("lame_init failed");
    lame_set_in_samplerate(lame, rate);
    lame_set_out_samplerate(lame, rate);
    lame_set_num_channels(lame, stereo ? 2 : 1);
    lame_set_mode(lame, stereo ? JOINT_STEREO : MONO);
    lame_set_brate(lame, kbps);
    lame_set_bWriteVbrTag(lame, 0);
    lame_set_quality(lame, 5);
    // The encoder is closed before throwing when its settings are refused.
    if (lame_init_params(lame) < 0) {
        lame_close(lame);
        throw std::runtime_error("lame_init_params failed");
    }
    std::vector<short> left(samples), right(samples);
    for (std::uint32_t i = 0; i < samples; ++i) {
        const double v = amplitude * std::sin(2.0 * std::numbers::pi * hz * i / rate);
        // Scaled to 16 bits: amplitude 0.5 peaks at lround(16383.5) = 16384.
        left[i] = static_cast<short>(std::lround(v * 32767.0));
        right[i] = static_cast<short>(std::lround(v * rightScale * 32767.0));
    }
    // Room for the bound LAME gives for encoded output, 1.25 × samples + 7200, with extra space
    // left for the flush.
    std::vector<unsigned char> buf(samples * 5 / 4 + 7200 + 16384);
    // In mono only the left buffer is passed; the right is filled but unused.
    int n = lame_encode_buffer(lame, left.data(), stereo ? right.data() : nullptr, static_cast<int>(samples),
                               buf.data(), static_cast<int>(buf.size()));
    if (n < 0) throw std::runtime_error("lame_encode_buffer failed");
    // The flush writes the final frames after those already encoded, into the rest of the buffer.
    int m = lame_encode_flush(lame, buf.data() + n, static_cast<int>(buf.size()) - n);
    if (m < 0) throw std::runtime_error("lame_encode_flush failed");
    Mp3Tone t;
    t.bytes.assign(buf.begin(), buf.begin() + n + m);
    // The skip is the encoder's delay plus the decoder's, so a decode that drops seekSamples
    // starts on the sine's first sample.
    t.seekSamples = lame_get_encoder_delay(lame) + kDecoderDelay;
    t.sampleCount = samples;
    t.rate = rate;
    t.stereo = stereo;
    lame_close(lame);
    return t;
}

DecodedSound decodeTone(const Mp3Tone& t) {
    return decode(t.source());
}

double rms(const std::vector<std::int16_t>& s, int channels, int channel, std::size_t from, std::size_t to) {
    double sum = 0;
    std::size_t n = 0;
    // Stops at `to` or at the end of the data, whichever comes first; n counts only the frames
    // read, so an empty range gives 0 instead of dividing by zero.
    for (std::size_t f = from; f < to && (f * channels + channel) < s.size(); ++f, ++n) {
        const double v = s[f * channels + channel] / 32768.0;
        sum += v * v;
    }
    return n ? std::sqrt(sum / n) : 0.0;
}

std::shared_ptr<const DecodedSound> constantSound(std::size_t frames, float value, int channels) {
    auto s = std::make_shared<DecodedSound>();
    s->channels = channels;
    s->sourceRate = kOutputRate;
    s->sourceFrames = static_cast<std::uint32_t>(frames);
    // Full scale 1.0 maps to 32768, e.g. 0.5 becomes 16384 in every sample of every channel.
    s->samples.assign(frames * channels, static_cast<std::int16_t>(std::lround(value * 32768.0f)));
    return s;
}

std::shared_ptr<const DecodedSound> rampSound(std::size_t frames) {
    auto s = std::make_shared<DecodedSound>();
    s->channels = 1;
    s->sourceRate = kOutputRate;
    s->sourceFrames = static_cast<std::uint32_t>(frames);
    // Frame 0 holds 1, frame i holds i + 1, and every frame from 19999 on holds 20000.
    for (std::size_t i = 0; i < frames; ++i) s->samples.push_back(static_cast<std::int16_t>(std::min<std::size_t>(i + 1, 20000)));
    return s;
}

std::shared_ptr<const DecodedSound> sineSound(std::size_t frames, double hz, double amplitude) {
    auto s = std::make_shared<DecodedSound>();
    s->channels = 1;
    s->sourceRate = kOutputRate;
    s->sourceFrames = static_cast<std::uint32_t>(frames);
    for (std::size_t i = 0; i < frames; ++i)
        s->samples.push_back(static_cast<std::int16_t>(
            std::lround(amplitude * 32767.0 * std::sin(2.0 * std::numbers::pi * hz * i / kOutputRate))));
    return s;
}

}  // namespace audio::test
