#include "audio/decode.hpp"

#include <mpg123.h>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "audio/resample.hpp"

namespace audio {

namespace {

// Guards against a corrupt sample count asking for hours of silence.
constexpr std::uint64_t kMaxSeconds = 3600;

void addProblem(std::string& problem, const std::string& what) {
    if (!problem.empty()) problem += "; ";
    problem += what;
}

struct Handle {
    mpg123_handle* mh = nullptr;
    ~Handle() {
        if (mh) mpg123_delete(mh);
    }
};

// Appends `n` floats of `from` channels to `out` laid out with `to` channels.
void appendConverted(std::vector<float>& out, const float* in, std::size_t n, int from, int to) {
    if (from == to) {
        out.insert(out.end(), in, in + n);
    } else if (from == 2 && to == 1) {
        for (std::size_t i = 0; i + 1 < n; i += 2) out.push_back(0.5f * (in[i] + in[i + 1]));
    } else if (from == 1 && to == 2) {
        for (std::size_t i = 0; i < n; ++i) {
            out.push_back(in[i]);
            out.push_back(in[i]);
        }
    }
}

}  // namespace

DecodedSound decode(const std::uint8_t* mp3, std::size_t n, int seekSamples, std::uint32_t sampleCount,
                    int rateHz, bool stereo) {
    static std::once_flag once;
    std::call_once(once, [] {
#if MPG123_API_VERSION < 46
        mpg123_init();
#endif
    });

    DecodedSound out;
    out.channels = stereo ? 2 : 1;
    const int ch = out.channels;
    std::vector<float> pcm;
    int decodedRate = 0;

    Handle h;
    int err = MPG123_OK;
    h.mh = mpg123_new(nullptr, &err);
    if (!h.mh) {
        addProblem(out.problem, std::string("mpg123_new: ") + mpg123_plain_strerror(err));
    } else {
        // The data's own seek count already covers the decoder delay, so no gapless trimming here.
        mpg123_param(h.mh, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0.0);
        mpg123_param(h.mh, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
        mpg123_format_none(h.mh);
        const long* rates = nullptr;
        std::size_t count = 0;
        mpg123_rates(&rates, &count);
        for (std::size_t i = 0; i < count; ++i)
            mpg123_format(h.mh, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
        if (mpg123_open_feed(h.mh) != MPG123_OK) {
            addProblem(out.problem, std::string("mpg123_open_feed: ") + mpg123_strerror(h.mh));
        } else if (mp3 && n > 0 && mpg123_feed(h.mh, mp3, n) != MPG123_OK) {
            addProblem(out.problem, std::string("mpg123_feed: ") + mpg123_strerror(h.mh));
        } else {
            std::vector<float> buf(8192);
            int streamChannels = ch;
            for (;;) {
                std::size_t done = 0;
                const int ret = mpg123_read(h.mh, reinterpret_cast<unsigned char*>(buf.data()),
                                            buf.size() * sizeof(float), &done);
                if (ret == MPG123_NEW_FORMAT) {
                    long rate = 0;
                    int channels = 0, encoding = 0;
                    mpg123_getformat(h.mh, &rate, &channels, &encoding);
                    if (decodedRate == 0) decodedRate = static_cast<int>(rate);
                    streamChannels = channels;
                }
                if (done > 0) appendConverted(pcm, buf.data(), done / sizeof(float), streamChannels, ch);
                if (ret == MPG123_OK || ret == MPG123_NEW_FORMAT) continue;
                if (ret == MPG123_NEED_MORE || ret == MPG123_DONE) break;
                addProblem(out.problem, std::string("mpg123: ") + mpg123_strerror(h.mh));
                break;
            }
        }
    }

    int rate = decodedRate;
    if (rate == 0) {
        rate = rateHz;
        if (n > 0 && out.problem.empty()) addProblem(out.problem, "no MP3 frame found");
    } else if (rateHz > 0 && decodedRate != rateHz) {
        addProblem(out.problem, "MP3 data is " + std::to_string(decodedRate) + " Hz, declared " +
                                    std::to_string(rateHz) + " Hz");
    }
    if (rate <= 0) {
        addProblem(out.problem, "no usable sample rate");
        return out;
    }
    out.sourceRate = rate;

    // Skip the latency samples, then keep exactly the declared count.
    const std::uint64_t have = pcm.size() / static_cast<std::size_t>(ch);
    const std::uint64_t seek = static_cast<std::uint64_t>(std::max(seekSamples, 0));
    std::uint64_t want = sampleCount;
    if (want > static_cast<std::uint64_t>(rate) * kMaxSeconds) {
        addProblem(out.problem, "sample count " + std::to_string(sampleCount) + " is implausible");
        want = std::min<std::uint64_t>(want, have > seek ? have - seek : 0);
    }
    const std::uint64_t avail = have > seek ? have - seek : 0;
    if (avail < want && !(n == 0 && want == 0))
        addProblem(out.problem, "decoded " + std::to_string(avail) + " of " + std::to_string(want) +
                                    " samples; the rest is silence");
    std::vector<float> trimmed(static_cast<std::size_t>(want) * static_cast<std::size_t>(ch), 0.0f);
    const std::uint64_t take = std::min(avail, want);
    if (take > 0)
        std::copy_n(pcm.begin() + static_cast<std::ptrdiff_t>(seek * static_cast<std::uint64_t>(ch)),
                    static_cast<std::size_t>(take) * static_cast<std::size_t>(ch), trimmed.begin());
    pcm.clear();
    pcm.shrink_to_fit();
    out.sourceFrames = static_cast<std::uint32_t>(want);

    const std::vector<float> resampled = resample(trimmed, ch, rate, kOutputRate);
    out.samples.resize(resampled.size());
    for (std::size_t i = 0; i < resampled.size(); ++i) {
        const float v = std::nearbyint(resampled[i] * 32768.0f);
        out.samples[i] = static_cast<std::int16_t>(std::clamp(v, -32768.0f, 32767.0f));
    }
    return out;
}

}  // namespace audio
