#include <lame/lame.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>

#include "assets/sounds.hpp"
#include "audio/mp3.hpp"

namespace quarnyx::assets {

namespace {

// Samples a Layer III decoder holds back before the first input sample comes out (its filter bank).
constexpr int kDecoderDelay = 529;

struct LameDeleter {
    void operator()(lame_global_flags* gf) const { lame_close(gf); }
};

void check(int rc, const char* what) {
    if (rc < 0) throw std::runtime_error(std::string("LAME: ") + what + " failed (" + std::to_string(rc) + ")");
}

// The samples times `gain`, rounded and held to 16 bits.
Pcm scaled(const Pcm& pcm, double gain) {
    Pcm out = pcm;
    for (std::int16_t& v : out.samples)
        v = static_cast<std::int16_t>(std::clamp<long>(std::lround(v * gain), -32768, 32767));
    return out;
}

// The largest sample the decoder gives back for the sound as played: its sample count after the seek.
double decodedPeak(const EncodedSound& sound) {
    const audio::Mp3Pcm pcm = audio::decodeMp3(sound.mp3.data(), sound.mp3.size());
    if (!pcm.error.empty()) throw std::runtime_error("coded sound does not decode: " + pcm.error);
    const std::size_t ch = static_cast<std::size_t>(std::max(pcm.channels, 1));
    const std::size_t from = std::min(pcm.samples.size(), static_cast<std::size_t>(sound.seekSamples) * ch);
    const std::size_t to = std::min(pcm.samples.size(), from + static_cast<std::size_t>(sound.sampleCount) * ch);
    float peak = 0;
    for (std::size_t i = from; i < to; ++i) peak = std::max(peak, std::abs(pcm.samples[i]));
    return peak;
}

}  // namespace

std::vector<Mp3Frame> parseMp3Frames(std::span<const std::uint8_t> data) {
    static const int kRatesV1[15] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    static const int kRatesV2[15] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    static const int kSampleRates[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};
    std::vector<Mp3Frame> frames;
    std::size_t pos = 0;
    while (pos < data.size()) {
        if (data.size() - pos < 4) throw std::runtime_error("truncated MP3 frame header at byte " + std::to_string(pos));
        const std::uint8_t* h = data.data() + pos;
        if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0)
            throw std::runtime_error("no MP3 frame sync at byte " + std::to_string(pos));
        int versionBits = (h[1] >> 3) & 3, layerBits = (h[1] >> 1) & 3;
        int bitrateIndex = h[2] >> 4, rateIndex = (h[2] >> 2) & 3, padding = (h[2] >> 1) & 1;
        if (versionBits == 1 || layerBits != 1 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
            throw std::runtime_error("unsupported MP3 frame header at byte " + std::to_string(pos));
        Mp3Frame f;
        f.offset = pos;
        f.mpegVersion = versionBits == 3 ? 1 : versionBits == 2 ? 2 : 25;
        f.layer = 3;
        f.bitrateKbps = f.mpegVersion == 1 ? kRatesV1[bitrateIndex] : kRatesV2[bitrateIndex];
        f.rateHz = kSampleRates[f.mpegVersion == 1 ? 0 : f.mpegVersion == 2 ? 1 : 2][rateIndex];
        f.channelMode = h[3] >> 6;
        f.samplesPerFrame = f.mpegVersion == 1 ? 1152 : 576;
        f.length = static_cast<std::size_t>((f.mpegVersion == 1 ? 144 : 72) * f.bitrateKbps * 1000 / f.rateHz + padding);
        if (f.length > data.size() - pos)
            throw std::runtime_error("truncated MP3 frame at byte " + std::to_string(pos));
        frames.push_back(f);
        pos += f.length;
    }
    return frames;
}

EncodedSound encodeMp3(const Pcm& source, int seekSamples) {
    const Pcm& pcm = source;
    const bool mono11 = pcm.rateHz == 11025 && !pcm.stereo;
    const bool mono22 = pcm.rateHz == 22050 && !pcm.stereo;
    const bool stereo44 = pcm.rateHz == 44100 && pcm.stereo;
    if (!mono11 && !mono22 && !stereo44)
        throw std::invalid_argument("no MP3 format for " + std::to_string(pcm.rateHz) + " Hz " +
                                    (pcm.stereo ? "stereo" : "mono"));
    if (pcm.samples.size() % (pcm.stereo ? 2 : 1) != 0) throw std::invalid_argument("odd number of stereo samples");

    std::unique_ptr<lame_global_flags, LameDeleter> gf(lame_init());
    if (!gf) throw std::runtime_error("LAME does not start");
    lame_global_flags* g = gf.get();
    check(lame_set_num_channels(g, pcm.stereo ? 2 : 1), "channels");
    check(lame_set_in_samplerate(g, pcm.rateHz), "input rate");
    check(lame_set_out_samplerate(g, pcm.rateHz), "output rate");
    check(lame_set_mode(g, pcm.stereo ? JOINT_STEREO : MONO), "mode");
    check(lame_set_bWriteVbrTag(g, 0), "info tag");
    lame_set_write_id3tag_automatic(g, 0);
    check(lame_set_quality(g, 3), "quality");
    if (stereo44) {
        check(lame_set_VBR(g, vbr_mtrh), "VBR");
        check(lame_set_VBR_quality(g, 4.0f), "VBR quality");
        check(lame_set_VBR_min_bitrate_kbps(g, 32), "VBR minimum");
        check(lame_set_VBR_max_bitrate_kbps(g, 160), "VBR maximum");
        check(lame_set_VBR_hard_min(g, 1), "VBR hard minimum");
    } else {
        check(lame_set_VBR(g, vbr_off), "CBR");
        check(lame_set_brate(g, mono11 ? 16 : 40), "bit rate");
    }
    check(lame_init_params(g), "set-up");

    // The decoder's output starts `natural` samples late. A stated seek above that is met by leading
    // silence; one below it makes the encoder's lead-in part of the sound, which then ends earlier.
    const int natural = lame_get_encoder_delay(g) + kDecoderDelay;
    const int seek = seekSamples < 0 ? natural : seekSamples;
    const int ch = pcm.stereo ? 2 : 1;
    std::vector<std::int16_t> input;
    if (seek >= natural) {
        input.assign(static_cast<std::size_t>(seek - natural) * ch, 0);
        input.insert(input.end(), pcm.samples.begin(), pcm.samples.end());
    } else {
        std::size_t cut = std::min(pcm.samples.size(), static_cast<std::size_t>(natural - seek) * ch);
        input.assign(pcm.samples.begin(), pcm.samples.end() - static_cast<std::ptrdiff_t>(cut));
    }

    const int frames = static_cast<int>(input.size() / ch);
    std::vector<unsigned char> out(static_cast<std::size_t>(1.25 * frames * (pcm.stereo ? 2 : 1)) + 7200 + 16384);
    int written = 0;
    const int chunk = 1 << 16;
    for (int start = 0; start < frames; start += chunk) {
        int n = std::min(chunk, frames - start);
        int room = static_cast<int>(out.size()) - written;
        int rc = pcm.stereo
                     ? lame_encode_buffer_interleaved(g, input.data() + 2 * start, n,
                                                      out.data() + written, room)
                     : lame_encode_buffer(g, input.data() + start, nullptr, n, out.data() + written, room);
        check(rc, "encoding");
        written += rc;
    }
    int rc = lame_encode_flush(g, out.data() + written, static_cast<int>(out.size()) - written);
    check(rc, "flush");
    written += rc;

    EncodedSound sound;
    sound.rateHz = pcm.rateHz;
    sound.stereo = pcm.stereo;
    sound.sampleCount = pcm.frames();
    sound.seekSamples = seek;

    // The flush pads with whole frames of silence; keep only the frames that still carry input.
    auto all = parseMp3Frames(std::span<const std::uint8_t>(out.data(), static_cast<std::size_t>(written)));
    std::size_t needed = all.size();
    if (!all.empty()) {
        std::size_t spf = static_cast<std::size_t>(all.front().samplesPerFrame);
        needed = std::min(all.size(), (sound.seekSamples + sound.sampleCount + spf - 1) / spf);
    }
    std::size_t bytes = needed == 0 ? 0 : all[needed - 1].offset + all[needed - 1].length;
    sound.mp3.assign(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(bytes));
    return sound;
}

EncodedSound encodeMp3AtPeak(const Pcm& pcm, int seekSamples, double peak) {
    if (!(peak > 0 && peak < 1)) throw std::invalid_argument("a sound's peak must lie between 0 and 1");
    // At these rates the coding noise is a fair share of the peak, and the coder's choices flip as the
    // level moves: the decoded peak jumps by up to a decibel between gains a tenth of a decibel apart
    // rather than following them, so scaling by what is missing does not settle. The first pass
    // measures how far coding moves the peak; the next ones try gains in steps around the one that
    // would make up for it, nearest first, and the pass whose peak comes nearest the set one is kept.
    constexpr int kPasses = 16;
    const double kTolerance = std::log(10.0) / 200;  // 0.1 dB, as a natural log of the ratio
    const double kStep = kTolerance;
    double centre = 1, gain = 1;
    EncodedSound best;
    double bestError = HUGE_VAL;
    for (int pass = 0; pass < kPasses; ++pass) {
        EncodedSound coded = encodeMp3(pass == 0 ? pcm : scaled(pcm, gain), seekSamples);
        const double measured = decodedPeak(coded);
        if (measured <= 0) throw std::runtime_error("coded sound decodes to silence");
        const double error = std::abs(std::log(measured / peak));
        if (error < bestError) {
            best = std::move(coded);
            bestError = error;
        }
        if (error <= kTolerance) break;
        if (pass == 0) centre = peak / measured;
        const int k = (pass + 1) / 2 * (pass % 2 == 0 ? 1 : -1);  // 0, +1, -1, +2, -2, ...
        gain = centre * std::exp(k * kStep);
    }
    return best;
}

}  // namespace quarnyx::assets
