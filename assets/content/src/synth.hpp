#pragma once
// Small synthesis kit for the sounds: oscillators, filters, envelopes, a reverb.
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "assets/sounds.hpp"

namespace quarnyx::assets::synth {

constexpr double kTwoPi = 2 * std::numbers::pi;

// Deterministic noise source (splitmix64).
class Rng {
public:
    explicit Rng(std::uint64_t seed) : s_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (s_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    double uniform() { return (next() >> 11) * (1.0 / 9007199254740992.0); }  // [0, 1)
    double noise() { return uniform() * 2 - 1; }                               // [-1, 1)

private:
    std::uint64_t s_;
};

// Topology-preserving state variable filter; cutoff may change every sample.
class Svf {
public:
    struct Out {
        double low, band, high;
    };
    Out process(double x, double cutoffHz, double q, double rateHz) {
        // The tangent is costly; a sweep changing by less than 0.2% keeps the last coefficients.
        if (std::abs(cutoffHz - cut_) > 0.002 * cut_ || q != q_) {
            cut_ = cutoffHz;
            q_ = q;
            double g = std::tan(std::numbers::pi * std::min(cutoffHz, rateHz * 0.45) / rateHz);
            k_ = 1 / q;
            a1_ = 1 / (1 + g * (g + k_));
            a2_ = g * a1_;
            a3_ = g * a2_;
        }
        const double k = k_, a1 = a1_, a2 = a2_, a3 = a3_;
        double v3 = x - ic2_;
        double v1 = a1 * ic1_ + a2 * v3;
        double v2 = ic2_ + a2 * ic1_ + a3 * v3;
        ic1_ = 2 * v1 - ic1_;
        ic2_ = 2 * v2 - ic2_;
        return {v2, v1, x - k * v1 - v2};
    }

private:
    double ic1_ = 0, ic2_ = 0;
    double cut_ = -1, q_ = -1, k_ = 1, a1_ = 0, a2_ = 0, a3_ = 0;
};

class OnePole {
public:
    double low(double x, double cutoffHz, double rateHz) {
        double a = 1 - std::exp(-kTwoPi * cutoffHz / rateHz);
        y_ += a * (x - y_);
        return y_;
    }
    double high(double x, double cutoffHz, double rateHz) { return x - low(x, cutoffHz, rateHz); }

private:
    double y_ = 0;
};

// Band-limited sawtooth and square by polyBLEP.
inline double polyBlep(double t, double dt) {
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1;
    }
    if (t > 1 - dt) {
        t = (t - 1) / dt;
        return t * t + t + t + 1;
    }
    return 0;
}

class Osc {
public:
    explicit Osc(double phase = 0) : phase_(phase) {}
    double saw(double hz, double rateHz) {
        double dt = hz / rateHz;
        double v = 2 * phase_ - 1 - polyBlep(phase_, dt);
        advance(dt);
        return v;
    }
    double square(double hz, double rateHz) {
        double dt = hz / rateHz;
        double v = (phase_ < 0.5 ? 1 : -1) + polyBlep(phase_, dt) - polyBlep(std::fmod(phase_ + 0.5, 1.0), dt);
        advance(dt);
        return v;
    }
    double sine(double hz, double rateHz) {
        double v = std::sin(kTwoPi * phase_);
        advance(hz / rateHz);
        return v;
    }
    double phase() const { return phase_; }

private:
    void advance(double dt) {
        phase_ += dt;
        phase_ -= std::floor(phase_);
    }
    double phase_;
};

// Schroeder reverb: four combs and two all-passes, delays scaled to the rate.
class Reverb {
public:
    Reverb(double rateHz, double size, double damping, std::uint32_t spread = 0);
    double process(double x);

private:
    struct Line {
        std::vector<double> buf;
        std::size_t pos = 0;
        double store = 0;
    };
    Line comb_[4], allpass_[2];
    double feedback_, damping_;
};

// Mastering: each sound's peak as decoded, a share of full scale. The game stacks the effects: ten
// shots a second each ringing for a second, the bomb's charge started twice at once, explosions, the
// enemies' blaster, all over the soundtrack at 0.6. These levels keep that mix clear of the output's
// limiter, but for a few milliseconds when both blasters of a volley start at once over the shots,
// while every effect still stands well above the music.
struct Peaks {
    double flyBy, blaster, charge, explosion, chinGuns, music;
};
inline constexpr Peaks kPeak{0.5, 0.33, 0.17, 0.28, 0.25, 0.5};

// Scales to the given peak and rounds to 16 bits; exactly `frames` frames.
Pcm toPcm(const std::vector<double>& left, const std::vector<double>* right, int rateHz, std::uint32_t frames,
          double peak);

inline double expDecay(double t, double rate) { return std::exp(-t * rate); }
inline double softClip(double x) { return std::tanh(x); }

}  // namespace quarnyx::assets::synth
