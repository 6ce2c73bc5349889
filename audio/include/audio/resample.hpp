#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace audio {

// Band-limited resampling with a windowed-sinc kernel (16 taps a side, Blackman window),
// zero phase, so an onset at input sample i lands at output frame i * outRate / inRate.
// Output frame n is a weighted sum of input frames [first(n), first(n) + taps()); frames
// outside the input count as silence. Whole buffers and streams compute the same sums.
class Resampler {
public:
    Resampler(int inRate, int outRate);

    bool identity() const { return L_ == M_; }
    int taps() const { return taps_; }
    std::uint64_t outFrames(std::uint64_t inFrames) const { return (inFrames * L_ + M_ - 1) / M_; }
    // The first input frame output frame n reads (may be negative near the start).
    std::int64_t first(std::uint64_t n) const { return locate(n).first; }
    // Output frame n from `window`, the input frames from first(n) on (taps() of them,
    // interleaved with `channels` channels), into out[0 .. channels).
    void frame(std::uint64_t n, const float* window, std::size_t channels, float* out) const;

private:
    struct Where {
        std::int64_t first;
        const float* row;
    };
    Where locate(std::uint64_t n) const;

    std::uint64_t L_ = 1, M_ = 1, phases_ = 1;
    int half_ = 0, taps_ = 0;
    std::vector<float> table_;
};

// `in` is interleaved with `channels` channels; the result holds
// ceil(frames * outRate / inRate) frames.
std::vector<float> resample(const std::vector<float>& in, int channels, int inRate, int outRate);

}  // namespace audio
