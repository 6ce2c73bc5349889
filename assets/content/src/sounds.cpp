/*
 * Synthesises each game sound sample by sample into double buffers, then passes them to toPcm,
 * which scales the loudest sample to the sound's peak and converts to 16-bit. soundMakers is the
 * registry: each name has a sample rate, a stereo flag, a frame count, a count passed to the
 * encoder as seekSamples, a peak and its synth function. The rate, frame count and peak in each
 * entry repeat constants inside that synth function, so a change to one needs the same change to
 * the other. makeSound looks a name up and encodes the result as MP3.
 */
#include <array>
#include <stdexcept>
#include <string>

#include "synth.hpp"

namespace quarnyx::assets {

using namespace synth;

namespace {

// A fly-by: a howling engine whose pitch falls as it passes (Doppler), inside a rushing wind.
Pcm flyBy(std::uint32_t frames, double passAt, double baseHz, double width, std::uint64_t seed) {
    const int rate = 11025;
    std::vector<double> out(frames);
    Rng rng(seed);
    Svf wind, howl;
    Osc a, b(0.31), c(0.67), lfo;
    const double total = frames / double(rate);
    for (std::uint32_t i = 0; i < frames; ++i) {
        double t = i / double(rate);
        // Time is measured from passAt in units of width. At the pass loud is 1; one width away it
        // is 1/3.5 ≈ 0.29.
        double rel = (t - passAt) / width;
        double loud = 1 / (1 + rel * rel * 2.5);                 // swells up to the pass and fades after
        // Short ramps, 20 ms in and 80 ms out, keep the ends from clicking.
        double fade = std::min(1.0, (total - t) / 0.08) * std::min(1.0, t / 0.02);
        // The pitch factor runs from about 1.28 well before the pass, through 1 at it, to 0.72
        // after. For TieFly3's 140 Hz that is roughly 179 down to 101 Hz.
        double doppler = 1 + 0.28 * -std::tanh(rel * 1.6);      // higher coming in, lower going away
        double hz = baseHz * doppler * (1 + 0.01 * lfo.sine(7.5, rate));
        // The second saw at 1.503× sits just off a fifth, so the two saws beat; the square adds an
        // octave below.
        double engine = a.saw(hz, rate) + 0.7 * b.saw(hz * 1.503, rate) + 0.4 * c.square(hz * 0.5, rate);
        // Both filters open as the craft nears. The engine band's centre moves from 500 toward
        // 1900 Hz, and the wind band follows both loudness and pitch.
        double engineF = howl.process(engine, 500 + 1400 * loud, 2.5, rate).band;
        double air = wind.process(rng.noise(), 350 + 2200 * loud * doppler, 1.2, rate).band;
        out[i] = (0.55 * engineF + 0.9 * air) * loud * fade;
    }
    return toPcm(out, nullptr, rate, frames, kPeak.flyBy);
}

}  // namespace

// TieFly3 lasts 13613 / 11025 ≈ 1.23 s and passes at 0.52 s; TieFly2 is longer and lower, with a
// wider pass.
Pcm synthTieFly3() { return flyBy(13613, 0.52, 140, 0.22, 3); }
Pcm synthTieFly2() { return flyBy(17764, 0.70, 118, 0.30, 2); }

Pcm synthBlaster() {
    const int rate = 11025;
    const std::uint32_t frames = 13035;
    std::vector<double> dry(frames), out(frames);
    Osc carrier, mod, ring;
    Rng rng(7);
    Svf crack;
    for (std::uint32_t i = 0; i < frames; ++i) {
        double t = i / double(rate);
        double hz = 170 + 1750 * expDecay(t, 11);               // the falling "pew"
        double env = std::min(1.0, t / 0.003) * expDecay(t, 9);
        double fm = mod.sine(hz * 1.5, rate) * 2.2 * expDecay(t, 6);
        // Phase modulation: tone reads the carrier's phase before the sine call advances it,
        // offset by fm, whose depth dies faster than the tone. The carrier's own return value is
        // discarded.
        double tone = std::sin(kTwoPi * carrier.phase() + fm);
        carrier.sine(hz, rate);
        double zing = ring.saw(hz * 2.01, rate) * 0.25;
        // Band-passed noise at 2600 Hz gives the initial crack and decays fastest of all the
        // parts.
        double snap = crack.process(rng.noise(), 2600, 0.9, rate).band * expDecay(t, 70);
        dry[i] = (tone + zing) * env + 0.8 * snap;
    }
    // A short springy echo gives the bolt its ring.
    const std::size_t d1 = static_cast<std::size_t>(0.043 * rate), d2 = static_cast<std::size_t>(0.117 * rate);
    for (std::uint32_t i = 0; i < frames; ++i) {
        double y = dry[i];
        if (i >= d1) y += 0.42 * out[i - d1];
        if (i >= d2) y += 0.22 * out[i - d2];
        out[i] = y;
    }
    double tailFade = 0;
    for (std::uint32_t i = 0; i < frames; ++i) {
        // A linear fade over the last 0.1 s (about 1102 samples), down to 1/1102.5 on the final
        // sample.
        tailFade = std::min(1.0, (frames - i) / (0.1 * rate));
        out[i] *= tailFade;
    }
    return toPcm(out, nullptr, rate, frames, kPeak.blaster);
}

Pcm synthSeismicCharge() {
    const int rate = 11025;
    const std::uint32_t frames = 34962;
    std::vector<double> out(frames);
    Rng rng(4);
    Svf rumble, hiss;
    Osc sub, shimmer, vib;
    Reverb room(rate, 0.8, 0.5);
    const double hit = 0.42;  // the charge goes off after a short, sucking swell
    const double total = frames / double(rate);
    for (std::uint32_t i = 0; i < frames; ++i) {
        double t = i / double(rate);
        double s = 0;
        // Before the hit, the noise band rises from 300 to 2800 Hz while the level grows as k³, so
        // the swell stays near silent until its end.
        if (t < hit) {
            double k = t / hit;
            s = hiss.process(rng.noise(), 300 + 2500 * k * k, 3, rate).band * k * k * k * 0.9;
        } else {
            double u = t - hit;
            // After the hit, the sub sine sinks toward 26 Hz, and a 4 ms attack keeps its onset
            // from clicking.
            double subHz = 26 + 48 * expDecay(u, 3.2);
            double boom = sub.sine(subHz, rate) * expDecay(u, 1.1) * std::min(1.0, u / 0.004);
            double rum = rumble.process(rng.noise(), 90 + 900 * expDecay(u, 4), 0.8, rate).low * expDecay(u, 0.9);
            // A tone near 182 Hz wobbles ±14 Hz at 11 Hz and fades in over 50 ms.
            double ring = shimmer.sine(182 + 14 * vib.sine(11, rate), rate) * 0.35 * expDecay(u, 2.2) *
                          std::min(1.0, u / 0.05);
            double crack = rng.noise() * expDecay(u, 45) * 0.8;
            // Only the boom and rumble go through softClip; the ring and crack ride on top
            // unclipped.
            s = softClip(1.6 * boom + 1.4 * rum) + ring + crack;
        }
        // Fade over the last 0.35 s. The reverb is fed the same s, and its output is added at
        // 0.35.
        double fade = std::min(1.0, (total - t) / 0.35);
        out[i] = (s + 0.35 * room.process(s)) * fade;
    }
    return toPcm(out, nullptr, rate, frames, kPeak.charge);
}

Pcm synthExplosion() {
    const int rate = 44100;
    const std::uint32_t frames = 92160;
    std::vector<double> left(frames), right(frames);
    Rng shared(61), sideL(62), sideR(63), crackle(64);
    Svf lpL, lpR, lpL2, lpR2;
    Osc thump;
    // Spread 23 lengthens the right reverb's delay lines, so the two tails differ.
    Reverb revL(rate, 0.7, 0.45, 0), revR(rate, 0.7, 0.45, 23);
    const double total = frames / double(rate);
    double pop = 0;
    for (std::uint32_t i = 0; i < frames; ++i) {
        double t = i / double(rate);
        // A 2 ms attack, then a fast decay carrying three quarters of the level and a slow decay
        // carrying the rest.
        double env = std::min(1.0, t / 0.002) * (0.75 * expDecay(t, 3.2) + 0.25 * expDecay(t, 1.1));
        double cutoff = 180 + 7000 * expDecay(t, 5.5);
        double common = shared.noise();
        // Each channel's noise is 65% shared and 35% its own, which gives width around a common
        // centre.
        double nl = 0.65 * common + 0.35 * sideL.noise(), nr = 0.65 * common + 0.35 * sideR.noise();
        // Debris: sparse pops that thin out as the blast dies.
        if (crackle.uniform() < 0.004 * expDecay(t, 2.5)) pop = (crackle.uniform() * 2 - 1) * 1.5;
        // Each pop decays by 0.992 per sample, halving in about 86 samples (2 ms). Early on, a new
        // pop is drawn on about 0.4% of samples, around 176 a second.
        pop *= 0.992;
        double body = thump.sine(38 + 70 * expDecay(t, 9), rate) * expDecay(t, 4) * 1.4;
        // Two low-passes in series, the second at 1.3× cutoff, give a steeper slope as the cutoff
        // sinks toward 180 Hz.
        double l = lpL2.process(lpL.process(nl, cutoff, 0.7, rate).low, cutoff * 1.3, 0.6, rate).low;
        double r = lpR2.process(lpR.process(nr, cutoff, 0.7, rate).low, cutoff * 1.3, 0.6, rate).low;
        double fade = std::min(1.0, (total - t) / 0.25);
        double sl = softClip(2.2 * (l * env + body) + pop * env);
        // The right channel takes the pop inverted and at 0.6, so pops sit off centre.
        double sr = softClip(2.2 * (r * env + body) - pop * env * 0.6);
        left[i] = (sl + 0.3 * revL.process(sl)) * fade;
        right[i] = (sr + 0.3 * revR.process(sr)) * fade;
    }
    return toPcm(left, &right, rate, frames, kPeak.explosion);
}

Pcm synthChinGuns() {
    const int rate = 22050;
    const std::uint32_t frames = 21323;
    std::vector<double> out(frames);
    Rng rng(77);
    Svf body, crackF;
    Osc zap, thump;
    Reverb room(rate, 0.45, 0.35);
    const double total = frames / double(rate);
    for (std::uint32_t i = 0; i < frames; ++i) {
        double t = i / double(rate);
        double hz = 210 + 1100 * expDecay(t, 22);
        // A 2 ms attack with no sustain; every part decays on its own envelope.
        double env = std::min(1.0, t / 0.002);
        double tone = zap.square(hz, rate) * 0.5 * expDecay(t, 16);
        double punch = thump.sine(60 + 90 * expDecay(t, 30), rate) * expDecay(t, 14);
        double crack = crackF.process(rng.noise(), 3200, 0.8, rate).band * expDecay(t, 55) * 1.6;
        // A short body and a small room: ten shots a second must not pile up into a roar.
        double noiseBody = body.process(rng.noise(), 900 + 2500 * expDecay(t, 18), 1.1, rate).low * expDecay(t, 16);
        double s = softClip(1.4 * (tone + punch + crack + 0.8 * noiseBody)) * env;
        // Fade over the last 0.15 s.
        double fade = std::min(1.0, (total - t) / 0.15);
        out[i] = (s + 0.18 * room.process(s)) * fade;
    }
    return toPcm(out, nullptr, rate, frames, kPeak.chinGuns);
}

std::span<const SoundMaker> soundMakers() {
    // The array has static storage, so the returned span stays valid for the whole program.
    static const std::array<SoundMaker, 7> makers{{
        {"TIE_Fly3", 11025, false, 13613, 1661, kPeak.flyBy, synthTieFly3},
        {"TIE_Fly2", 11025, false, 17764, 1661, kPeak.flyBy, synthTieFly2},
        {"SW_Blaster", 11025, false, 13035, 1661, kPeak.blaster, synthBlaster},
        {"SeismicCharge", 11025, false, 34962, 1661, kPeak.charge, synthSeismicCharge},
        {"MusicIsMyLife", 11025, false, 2818656, 1669, kPeak.music, synthMusic},
        {"SoundExplosion", 44100, true, 92160, 0, kPeak.explosion, synthExplosion},
        {"ATST_ChinGuns", 22050, false, 21323, 1633, kPeak.chinGuns, synthChinGuns},
    }};
    return makers;
}

const SoundMaker& soundMaker(std::string_view name) {
    // Linear search by exact name; an unknown name throws std::out_of_range.
    for (const auto& m : soundMakers())
        if (m.name == name) return m;
    throw std::out_of_range("no sound named " + std::string(name));
}

EncodedSound makeSound(std::string_view name) {
    const SoundMaker& m = soundMaker(name);
    // The sound is synthesised afresh on every call.
    return encodeMp3AtPeak(m.synthesize(), m.seekSamples, m.peak);
}

}  // namespace quarnyx::assets
