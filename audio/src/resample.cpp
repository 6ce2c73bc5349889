/*
 * Converts interleaved float audio between sample rates with a windowed-sinc polyphase filter. A
 * Resampler reduces the rate pair to the ratio L/M and precomputes one normalised row of taps per
 * output phase. locate maps each output frame to the first input frame of its window and the row
 * to apply, and frame then takes the per-channel dot product. resample drives these over a whole
 * buffer and pads with silence where a window runs past the input.
 */
#include "audio/resample.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>

namespace audio {

namespace {

constexpr int kHalfTaps = 16;  // taps on each side at the narrower of the two rates
// Caps the table rows; with a larger L, positions are rounded to the nearest of these phases.
constexpr std::uint64_t kMaxPhases = 4096;

// Normalised sinc, sin(πx)/(πx); the guard returns the limit 1 near 0 instead of dividing by zero.
double sinc(double x) {
    if (std::fabs(x) < 1e-12) return 1.0;
    const double px = std::numbers::pi * x;
    return std::sin(px) / px;
}

double blackman(double x) {  // x in [-1, 1]
    // Outside the window the weight is 0. Inside, it falls from 1 at x = 0 to 0 at ±1 (0.42 − 0.5
    // + 0.08).
    if (std::fabs(x) >= 1.0) return 0.0;
    return 0.42 + 0.5 * std::cos(std::numbers::pi * x) + 0.08 * std::cos(2.0 * std::numbers::pi * x);
}

}  // namespace

Resampler::Resampler(int inRate, int outRate) {
    // Invalid or equal rates return before any table is built.
    if (inRate <= 0 || outRate <= 0 || inRate == outRate) return;
    // Example: 11025 to 44100 Hz has gcd 11025, so L = 4 and M = 1, and output n sits at input
    // n/4.
    L_ = static_cast<std::uint64_t>(outRate / std::gcd(inRate, outRate));
    M_ = static_cast<std::uint64_t>(inRate / std::gcd(inRate, outRate));

    // Cut off a little below the narrower Nyquist frequency; widen the kernel when going down.
    const double fc = std::min(1.0, static_cast<double>(outRate) / inRate) * 0.97;
    // Downsampling from 44100 to 22050 gives fc = 0.485 and half_ = ceil(16 / 0.5) = 32, so 64
    // taps, still 16 each side at the lower rate. Upsampling keeps half_ = 16 and 32 taps.
    half_ = static_cast<int>(std::ceil(kHalfTaps / std::min(1.0, static_cast<double>(outRate) / inRate)));
    taps_ = 2 * half_;
    phases_ = std::min(L_, kMaxPhases);

    table_.resize(static_cast<std::size_t>(phases_) * static_cast<std::size_t>(taps_));
    std::vector<double> w(static_cast<std::size_t>(taps_));
    for (std::uint64_t p = 0; p < phases_; ++p) {
        float* row = &table_[static_cast<std::size_t>(p) * static_cast<std::size_t>(taps_)];
        double sum = 0.0;
        for (int j = 0; j < taps_; ++j) {
            // Distance from the output instant to input sample (q - half + 1 + j).
            const double d = static_cast<double>(p) / static_cast<double>(phases_) + (half_ - 1) - j;
            w[static_cast<std::size_t>(j)] = fc * sinc(fc * d) * blackman(d / half_);
            sum += w[static_cast<std::size_t>(j)];
        }
        // Dividing by the row sum makes every row's taps add to 1, so a constant input comes out
        // unchanged at every phase.
        for (int j = 0; j < taps_; ++j) row[j] = static_cast<float>(w[static_cast<std::size_t>(j)] / sum);
    }
}

Resampler::Where Resampler::locate(std::uint64_t n) const {
    if (identity()) return {static_cast<std::int64_t>(n), nullptr};
    // Output frame n lies at input position n·M/L: q is the whole part and p/L the fraction. With
    // L = 4, M = 1 and half_ = 16, n = 6 gives q = 1, p = 2 and a window starting at input frame
    // −14.
    const std::uint64_t pos = n * M_;
    std::uint64_t q = pos / L_;
    std::uint64_t p = pos % L_;
    if (phases_ != L_) {
        // Rounds p to the nearest of phases_ rows. Rounding up to phases_ means phase 0 of the
        // next input sample.
        p = (p * phases_ + L_ / 2) / L_;
        if (p == phases_) {
            p = 0;
            ++q;
        }
    }
    return {static_cast<std::int64_t>(q) - half_ + 1, &table_[static_cast<std::size_t>(p) * static_cast<std::size_t>(taps_)]};
}

void Resampler::frame(std::uint64_t n, const float* window, std::size_t channels, float* out) const {
    const float* row = locate(n).row;
    if (!row) {
        // With no row, the window's first frame is the output frame itself and is copied
        // unchanged.
        std::copy_n(window, channels, out);
        return;
    }
    for (std::size_t c = 0; c < channels; ++c) {
        float acc = 0.0f;
        for (int j = 0; j < taps_; ++j) acc += window[static_cast<std::size_t>(j) * channels + c] * row[j];
        out[c] = acc;
    }
}

std::vector<float> resample(const std::vector<float>& in, int channels, int inRate, int outRate) {
    if (channels <= 0 || inRate <= 0 || outRate <= 0) return {};
    if (inRate == outRate) return in;
    const auto ch = static_cast<std::size_t>(channels);
    const Resampler r(inRate, outRate);
    // A trailing partial frame is dropped.
    const std::uint64_t inFrames = in.size() / ch;
    const std::uint64_t outFrames = r.outFrames(inFrames);
    const auto taps = static_cast<std::size_t>(r.taps());

    // Near the ends the window reaches past the input: read it from a copy padded with silence.
    std::vector<float> edge(taps * ch);
    std::vector<float> out(static_cast<std::size_t>(outFrames) * ch);
    for (std::uint64_t n = 0; n < outFrames; ++n) {
        const std::int64_t k0 = r.first(n);
        float* o = &out[static_cast<std::size_t>(n) * ch];
        // Fast path: the whole window lies inside the input and is read in place.
        if (k0 >= 0 && static_cast<std::uint64_t>(k0) + taps <= inFrames) {
            r.frame(n, &in[static_cast<std::size_t>(k0) * ch], ch, o);
            continue;
        }
        for (std::size_t j = 0; j < taps; ++j) {
            const std::int64_t k = k0 + static_cast<std::int64_t>(j);
            const bool inside = k >= 0 && static_cast<std::uint64_t>(k) < inFrames;
            for (std::size_t c = 0; c < ch; ++c)
                edge[j * ch + c] = inside ? in[static_cast<std::size_t>(k) * ch + c] : 0.0f;
        }
        r.frame(n, edge.data(), ch, o);
    }
    return out;
}

}  // namespace audio
