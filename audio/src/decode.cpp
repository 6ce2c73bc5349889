/*
 * Sorts each sound into one of two forms. survey first walks its MP3 frames without decoding them,
 * to learn the rate, the length and any problems. Then either decodeWhole decodes the stretch that
 * plays, resamples it to the output rate and stores it as 16-bit PCM, or streamOf records only
 * what a SoundStream needs to decode it later. prepare picks between the two by duration, while
 * decode and describeStream force one form. Every problem found is joined into one readable string
 * carried on the result, so the call itself never fails.
 */
#include "audio/decode.hpp"

#include <algorithm>

#include "audio/mp3.hpp"

namespace audio {

namespace {

// Joins findings with "; " so that several problems read as one message.
void addProblem(std::string& problem, const std::string& what) {
    if (!problem.empty()) problem += "; ";
    problem += what;
}

// Only labels a coding for the message; any number not listed here is shown bare.
std::string codingName(int format) {
    switch (format) {
        case 0: return "format 0 (uncompressed)";
        case 1: return "format 1 (ADPCM)";
        case 3: return "format 3 (uncompressed)";
        case 4:
        case 5:
        case 6: return "format " + std::to_string(format) + " (Nellymoser)";
        case 11: return "format 11 (Speex)";
        default: return "format " + std::to_string(format);
    }
}

// What the data of a sound holds, learnt before any of it is decoded.
struct Survey {
    int channels = 1;
    int rate = 0;              // the data's own rate; 0 when nothing plays
    std::uint64_t seek = 0;    // raw samples skipped in front
    std::uint64_t frames = 0;  // source frames that play: what the data holds, at most what is declared
    std::string problem;
};

// Formats other than MP3 stop here with rate 0, which later means nothing plays. Otherwise the
// sample counts of all frames are summed without decoding, and the rate is taken from the first
// frame. The declared rate is used only when no frame was found. For example, raw 11520, seek 576
// and 20000 declared samples give held 10944, so 10944 frames play and the shortfall is reported.
Survey survey(const SoundSource& s) {
    Survey v;
    v.channels = s.stereo ? 2 : 1;
    if (s.format != kFormatMp3) {
        v.problem = "cannot be played: its coding, " + codingName(s.format) + ", is not supported";
        return v;
    }
    Mp3Decoder walk(s.data, s.size);
    std::uint64_t raw = 0;
    std::size_t n = 0;
    int rate = 0;
    while (walk.skip(n)) {
        if (rate == 0) rate = walk.rate();
        raw += n;
    }
    if (!walk.error().empty()) addProblem(v.problem, walk.error());
    if (walk.foreignFrames() > 0)
        addProblem(v.problem, std::to_string(walk.foreignFrames()) + " damaged MP3 frames were passed over");
    if (rate == 0) {
        if (s.size > 0 && v.problem.empty()) addProblem(v.problem, "no MP3 frame found");
        rate = s.rateHz;
    } else if (s.rateHz > 0 && rate != s.rateHz) {
        addProblem(v.problem, "MP3 data is " + std::to_string(rate) + " Hz, declared " + std::to_string(s.rateHz) + " Hz");
    }
    if (rate <= 0) {
        addProblem(v.problem, "no usable sample rate");
        return v;
    }
    v.rate = rate;
    // A negative declared seek counts as none.
    v.seek = static_cast<std::uint64_t>(std::max(s.seekSamples, 0));
    const std::uint64_t held = raw > v.seek ? raw - v.seek : 0;
    v.frames = std::min<std::uint64_t>(s.sampleCount, held);
    if (held < s.sampleCount)
        addProblem(v.problem, "declares " + std::to_string(s.sampleCount) + " samples but its data holds " +
                                  (held > 0 ? std::to_string(held) + "; it plays those" : std::string("none")));
    return v;
}

DecodedSound described(const Survey& v) {
    DecodedSound out;
    out.channels = v.channels;
    out.sourceRate = v.rate;
    out.sourceFrames = static_cast<std::uint32_t>(v.frames);
    out.problem = v.problem;
    return out;
}

DecodedSound decodeWhole(const SoundSource& s, const Survey& v) {
    DecodedSound out = described(v);
    if (v.frames == 0) return out;
    const auto ch = static_cast<std::size_t>(v.channels);
    const std::uint64_t end = v.seek + v.frames;
    std::vector<float> kept;
    kept.reserve(static_cast<std::size_t>(v.frames) * ch);
    Mp3Decoder decoder(s.data, s.size);
    const float* samples = nullptr;
    // n carries the last frame's length from one pass to the next, so position() + n in the loop
    // test is where that frame ended; on the first pass it is 0 + 0.
    std::size_t n = 0;
    // Only the frames that play are decoded.
    while (decoder.position() + n < end && decoder.next(samples, n)) {
        const std::uint64_t at = decoder.position();
        // Each decoded frame is clipped to [seek, end). A frame at 0 of 1152 frames with seek 576
        // gives from 576 and to 1152, so its second half is kept, starting 576 frames in.
        const std::uint64_t from = std::max(at, v.seek), to = std::min(at + n, end);
        if (from >= to) continue;
        const int dch = decoder.channels();
        appendFrames(kept, samples + (from - at) * static_cast<std::uint64_t>(dch), static_cast<std::size_t>(to - from),
                     dch, v.channels);
    }
    // Pads with silence when the decoder gave fewer frames than the survey counted, so the length
    // always matches sourceFrames.
    kept.resize(static_cast<std::size_t>(v.frames) * ch, 0.0f);

    const std::vector<float> resampled = resample(kept, v.channels, v.rate, kOutputRate);
    // The source-rate copy is dropped before out.samples grows, which lowers peak memory.
    kept = {};
    out.samples.resize(resampled.size());
    std::transform(resampled.begin(), resampled.end(), out.samples.begin(), toPcm16);
    return out;
}

// Decodes nothing. The stream keeps the source's data pointer rather than its bytes, so the
// asset's data must outlive every SoundStream made from it. streamFrames is the length at the
// output rate.
DecodedSound streamOf(const SoundSource& s, const Survey& v) {
    DecodedSound out = described(v);
    if (v.rate <= 0) return out;
    auto source = std::make_shared<StreamSource>();
    source->mp3 = s.data;
    source->size = s.size;
    source->seekSamples = v.seek;
    source->sourceFrames = v.frames;
    source->sourceRate = v.rate;
    source->resampler = Resampler(v.rate, kOutputRate);
    out.streamFrames = source->resampler.outFrames(v.frames);
    out.stream = std::move(source);
    return out;
}

}  // namespace

DecodedSound decode(const SoundSource& source) { return decodeWhole(source, survey(source)); }

DecodedSound describeStream(const SoundSource& source) { return streamOf(source, survey(source)); }

// Streams sounds at least streamFromMs long: 441000 frames at 44100 Hz last 10000 ms, so with a
// threshold of 5000 they stream. A sound with no usable rate goes to decodeWhole, which returns it
// empty.
DecodedSound prepare(const SoundSource& source, double streamFromMs) {
    const Survey v = survey(source);
    const bool longSound = v.rate > 0 && static_cast<double>(v.frames) * 1000.0 / v.rate >= streamFromMs;
    return longSound ? streamOf(source, v) : decodeWhole(source, v);
}

}  // namespace audio
