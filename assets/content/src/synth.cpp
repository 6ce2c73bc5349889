/*
 * Provides a small reverb and the final conversion from synthesised double samples to 16-bit PCM.
 * Reverb keeps delay-line state between calls, so each instance serves one signal fed sample by
 * sample in order.
 */
#include "synth.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace quarnyx::assets::synth {

// Feedback runs from 0.7 at size 0 to 0.98 at size 1. Lengths have spread added, then are scaled
// to the rate. For example, 1116 at 11025 Hz becomes 1116·0.25 + 1 = 280, and the +1 keeps every
// buffer non-empty.
Reverb::Reverb(double rateHz, double size, double damping, std::uint32_t spread)
    : feedback_(0.7 + 0.28 * size), damping_(damping) {
    // Freeverb's tunings at 44.1 kHz, scaled to the rate.
    const int combs[4] = {1116, 1188, 1277, 1356};
    const int passes[2] = {556, 441};
    double k = rateHz / 44100.0;
    for (int i = 0; i < 4; ++i) comb_[i].buf.assign(static_cast<std::size_t>((combs[i] + spread) * k) + 1, 0.0);
    for (int i = 0; i < 2; ++i) allpass_[i].buf.assign(static_cast<std::size_t>((passes[i] + spread) * k) + 1, 0.0);
}

double Reverb::process(double x) {
    double out = 0;
    // Four combs run in parallel, each with a one-pole damping low-pass in its feedback; their
    // average then passes through two allpass stages in series.
    for (auto& c : comb_) {
        double y = c.buf[c.pos];
        c.store = y * (1 - damping_) + c.store * damping_;
        c.buf[c.pos] = x + c.store * feedback_;
        c.pos = (c.pos + 1) % c.buf.size();
        out += y;
    }
    out *= 0.25;
    for (auto& a : allpass_) {
        double b = a.buf[a.pos];
        a.buf[a.pos] = out + b * 0.5;
        a.pos = (a.pos + 1) % a.buf.size();
        out = b - out;
    }
    return out;
}

Pcm toPcm(const std::vector<double>& left, const std::vector<double>* right, int rateHz, std::uint32_t frames,
          double peak) {
    if (left.size() < frames || (right && right->size() < frames)) throw std::logic_error("short synthesis buffer");
    // The tiny floor keeps an all-silent buffer from causing a divide by zero.
    double maxAbs = 1e-12;
    for (std::uint32_t i = 0; i < frames; ++i) {
        if (!std::isfinite(left[i]) || (right && !std::isfinite((*right)[i])))
            throw std::logic_error("synthesis produced a non-finite sample at " + std::to_string(i));
        maxAbs = std::max(maxAbs, std::abs(left[i]));
        if (right) maxAbs = std::max(maxAbs, std::abs((*right)[i]));
    }
    // The loudest sample maps to peak × full scale; peak 0.9 puts it at about 29490.
    double gain = peak * 32767.0 / maxAbs;
    Pcm pcm;
    pcm.rateHz = rateHz;
    pcm.stereo = right != nullptr;
    pcm.samples.reserve(static_cast<std::size_t>(frames) * (right ? 2 : 1));
    auto q = [&](double v) {
        // Each value is rounded, then clamped to the int16 range; stereo samples are interleaved
        // left then right.
        return static_cast<std::int16_t>(std::clamp<long>(std::lround(v * gain), -32768, 32767));
    };
    for (std::uint32_t i = 0; i < frames; ++i) {
        pcm.samples.push_back(q(left[i]));
        if (right) pcm.samples.push_back(q((*right)[i]));
    }
    return pcm;
}

}  // namespace quarnyx::assets::synth
