#include "audio/decode.hpp"

#include <algorithm>

#include "audio/mp3.hpp"

namespace audio {

namespace {

// Guards against a corrupt sample count asking for hours of silence.
constexpr std::uint64_t kMaxSeconds = 3600;

void addProblem(std::string& problem, const std::string& what) {
    if (!problem.empty()) problem += "; ";
    problem += what;
}

// Settles the source rate of `out` from the data's and the declared one. False when there is none.
bool settleRate(DecodedSound& out, int decodedRate, int rateHz, std::size_t n) {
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
        return false;
    }
    out.sourceRate = rate;
    return true;
}

}  // namespace

DecodedSound decode(const std::uint8_t* mp3, std::size_t n, int seekSamples, std::uint32_t sampleCount,
                    int rateHz, bool stereo) {
    DecodedSound out;
    out.channels = stereo ? 2 : 1;
    const int ch = out.channels;
    Mp3Pcm pcm = decodeMp3(mp3, n, ch);
    if (!pcm.error.empty()) addProblem(out.problem, pcm.error);
    if (!settleRate(out, pcm.rate, rateHz, n)) return out;
    const int rate = out.sourceRate;

    // Skip the latency samples, then keep exactly the declared count.
    const std::uint64_t have = pcm.frames();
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
        std::copy_n(pcm.samples.begin() + static_cast<std::ptrdiff_t>(seek * static_cast<std::uint64_t>(ch)),
                    static_cast<std::size_t>(take) * static_cast<std::size_t>(ch), trimmed.begin());
    pcm = {};
    out.sourceFrames = static_cast<std::uint32_t>(want);

    const std::vector<float> resampled = resample(trimmed, ch, rate, kOutputRate);
    out.samples.resize(resampled.size());
    std::transform(resampled.begin(), resampled.end(), out.samples.begin(), toPcm16);
    return out;
}

DecodedSound describeStream(const std::uint8_t* mp3, std::size_t n, int seekSamples, std::uint32_t sampleCount,
                            int rateHz, bool stereo) {
    DecodedSound out;
    out.channels = stereo ? 2 : 1;
    int decodedRate = 0;
    {
        Mp3Decoder probe(mp3, n);
        const float* samples = nullptr;
        std::size_t frames = 0;
        if (probe.next(samples, frames)) decodedRate = probe.rate();
        else if (!probe.error().empty()) addProblem(out.problem, probe.error());
    }
    if (!settleRate(out, decodedRate, rateHz, n)) return out;
    std::uint64_t want = sampleCount;
    if (want > static_cast<std::uint64_t>(out.sourceRate) * kMaxSeconds) {
        addProblem(out.problem, "sample count " + std::to_string(sampleCount) + " is implausible");
        want = static_cast<std::uint64_t>(out.sourceRate) * kMaxSeconds;
    }
    auto source = std::make_shared<StreamSource>();
    source->mp3 = mp3;
    source->size = n;
    source->seekSamples = static_cast<std::uint64_t>(std::max(seekSamples, 0));
    source->sourceFrames = want;
    source->sourceRate = out.sourceRate;
    source->resampler = Resampler(out.sourceRate, kOutputRate);
    out.sourceFrames = static_cast<std::uint32_t>(want);
    out.streamFrames = source->resampler.outFrames(want);
    out.stream = std::move(source);
    return out;
}

}  // namespace audio
