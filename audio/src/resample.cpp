#include "audio/resample.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <numeric>

namespace audio {

namespace {

constexpr int kHalfTaps = 16;         // taps on each side at the narrower of the two rates
constexpr std::uint64_t kMaxPhases = 4096;

double sinc(double x) {
    if (std::fabs(x) < 1e-12) return 1.0;
    const double px = std::numbers::pi * x;
    return std::sin(px) / px;
}

double blackman(double x) {  // x in [-1, 1]
    if (std::fabs(x) >= 1.0) return 0.0;
    return 0.42 + 0.5 * std::cos(std::numbers::pi * x) + 0.08 * std::cos(2.0 * std::numbers::pi * x);
}

}  // namespace

std::vector<float> resample(const std::vector<float>& in, int channels, int inRate, int outRate) {
    if (channels <= 0 || inRate <= 0 || outRate <= 0) return {};
    if (inRate == outRate) return in;
    const auto ch = static_cast<std::size_t>(channels);
    const std::uint64_t inFrames = in.size() / ch;
    const std::uint64_t L = static_cast<std::uint64_t>(outRate / std::gcd(inRate, outRate));
    const std::uint64_t M = static_cast<std::uint64_t>(inRate / std::gcd(inRate, outRate));
    const std::uint64_t outFrames = (inFrames * L + M - 1) / M;

    // Cut off a little below the narrower Nyquist frequency; widen the kernel when going down.
    const double fc = std::min(1.0, static_cast<double>(outRate) / inRate) * 0.97;
    const int half = static_cast<int>(std::ceil(kHalfTaps / std::min(1.0, static_cast<double>(outRate) / inRate)));
    const int taps = 2 * half;
    const std::uint64_t phases = std::min(L, kMaxPhases);

    std::vector<float> table(static_cast<std::size_t>(phases) * static_cast<std::size_t>(taps));
    for (std::uint64_t p = 0; p < phases; ++p) {
        float* row = &table[static_cast<std::size_t>(p) * static_cast<std::size_t>(taps)];
        double sum = 0.0;
        std::vector<double> w(static_cast<std::size_t>(taps));
        for (int j = 0; j < taps; ++j) {
            // Distance from the output instant to input sample (q - half + 1 + j).
            const double d = static_cast<double>(p) / static_cast<double>(phases) + (half - 1) - j;
            w[static_cast<std::size_t>(j)] = fc * sinc(fc * d) * blackman(d / half);
            sum += w[static_cast<std::size_t>(j)];
        }
        for (int j = 0; j < taps; ++j) row[j] = static_cast<float>(w[static_cast<std::size_t>(j)] / sum);
    }

    std::vector<float> out(static_cast<std::size_t>(outFrames) * ch);
    for (std::uint64_t n = 0; n < outFrames; ++n) {
        const std::uint64_t pos = n * M;
        std::uint64_t q = pos / L;
        std::uint64_t p = pos % L;
        if (phases != L) {
            p = (p * phases + L / 2) / L;
            if (p == phases) {
                p = 0;
                ++q;
            }
        }
        const float* row = &table[static_cast<std::size_t>(p) * static_cast<std::size_t>(taps)];
        const std::int64_t k0 = static_cast<std::int64_t>(q) - half + 1;
        float* o = &out[static_cast<std::size_t>(n) * ch];
        if (k0 >= 0 && static_cast<std::uint64_t>(k0 + taps) <= inFrames) {
            const float* x = &in[static_cast<std::size_t>(k0) * ch];
            for (std::size_t c = 0; c < ch; ++c) {
                float acc = 0.0f;
                for (int j = 0; j < taps; ++j) acc += x[static_cast<std::size_t>(j) * ch + c] * row[j];
                o[c] = acc;
            }
        } else {
            for (std::size_t c = 0; c < ch; ++c) {
                float acc = 0.0f;
                for (int j = 0; j < taps; ++j) {
                    const std::int64_t k = k0 + j;
                    if (k < 0 || static_cast<std::uint64_t>(k) >= inFrames) continue;
                    acc += in[static_cast<std::size_t>(k) * ch + c] * row[j];
                }
                o[c] = acc;
            }
        }
    }
    return out;
}

}  // namespace audio
