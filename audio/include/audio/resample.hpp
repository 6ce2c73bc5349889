#pragma once

#include <cstddef>
#include <vector>

namespace audio {

// Band-limited resampling with a windowed-sinc kernel (16 taps a side, Blackman window),
// zero phase, so an onset at input sample i lands at output frame i * outRate / inRate.
// `in` is interleaved with `channels` channels; the result holds
// ceil(frames * outRate / inRate) frames.
std::vector<float> resample(const std::vector<float>& in, int channels, int inRate, int outRate);

}  // namespace audio
