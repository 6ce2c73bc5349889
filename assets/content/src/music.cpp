// The soundtrack: 128 bars of a space-synth piece in A minor, rendered into a ring buffer so that
// every tail that runs past the end sounds again at the start: the loop point is seamless.
#include <algorithm>
#include <array>

#include "synth.hpp"

namespace quarnyx::assets {

using namespace synth;

namespace {

// Sample rate in Hz; every oscillator, filter and envelope below is timed against it.
constexpr int kRate = 11025;
// Loop length in samples; each Ring, the echo and the final mix are exactly this long.
constexpr std::uint32_t kFrames = 2818656;  // 255.66 s
constexpr int kBars = 128;
constexpr int kSteps = kBars * 16;  // sixteenth notes
// Samples per sixteenth: 2818656 / 2048 = 1376.296875, about 0.125 s. Onsets are rounded from this
// fractional value note by note in Ring::note, so rounding never accumulates over the 128 bars.
constexpr double kStep = double(kFrames) / kSteps;
// With 16 bars a section, the 128 bars map onto exactly the eight entries of kSections through bar
// / 16.
constexpr int kSectionBars = 16;

// Equal temperament with note 69 at 440 Hz, so note 45 gives 440 / 4 = 110 Hz.
double midiHz(double note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

struct Chord {
    int root;  // MIDI note in octave 2
    // Picks a third of 3 semitones instead of 4 in triad.
    bool minor;
};
// Two progressions of eight chords, two bars each.
constexpr std::array<Chord, 8> kVerse{{{45, true}, {41, false}, {48, false}, {43, false},
                                       {45, true}, {41, false}, {43, false}, {40, false}}};
constexpr std::array<Chord, 8> kBridge{{{38, true}, {45, true}, {41, false}, {48, false},
                                        {38, true}, {45, true}, {40, false}, {40, false}}};

// Per-section levels, where zero silences a part in the render functions that test it; bridge
// makes chordAt read kBridge instead of kVerse.
struct Section {
    bool bridge;
    double pad, bass, arp, lead, kick, snare, hats;
    bool bassPulse;  // eighths instead of held notes
};
// intro, A, B, C, breakdown, build, climax, outro
constexpr std::array<Section, 8> kSections{{
    {false, 1.0, 0.6, 0.25, 0.0, 0.0, 0.0, 0.0, false},
    {false, 0.8, 1.0, 0.0, 0.0, 1.0, 0.0, 0.5, true},
    {false, 0.7, 1.0, 0.8, 0.0, 1.0, 1.0, 1.0, true},
    {true, 0.7, 1.0, 0.7, 1.0, 1.0, 1.0, 1.0, true},
    {false, 1.0, 0.7, 0.9, 0.6, 0.0, 0.0, 0.0, false},
    {true, 0.8, 1.0, 1.0, 0.0, 1.0, 0.6, 0.8, true},
    {false, 0.7, 1.0, 0.8, 1.0, 1.0, 1.0, 1.0, true},
    {true, 0.9, 0.8, 0.6, 0.4, 0.6, 0.0, 0.6, true},
}};

// A circular mix bus: samples written past the last frame land at frame zero, so release tails
// from the final bars sound over the first ones.
class Ring {
public:
    std::vector<double> v = std::vector<double>(kFrames, 0.0);
    // Renders one note starting at `step` for `samples` samples from voice(i).
    template <class Voice>
    void note(double step, std::size_t samples, Voice&& voice) {
        // Onset rounded from the fractional step position; the modulo also folds any start beyond
        // the loop back into it.
        std::size_t at = static_cast<std::size_t>(std::lround(step * kStep)) % kFrames;
        for (std::size_t i = 0; i < samples; ++i) {
            // Voices are summed, so overlapping notes add; nothing is limited until softClip in
            // synthMusic.
            v[at] += voice(i);
            if (++at == kFrames) at = 0;
        }
    }
};

// Feedback echo around the ring; a few laps settle it as if it had always been playing.
void echo(std::vector<double>& bus, std::size_t delay, double feedback, double tone) {
    // Each lap rebuilds bus as dry plus feedback, so the dry signal is never added twice.
    std::vector<double> dry = bus;
    OnePole lp;
    // In one lap the first delay samples would only hear the tail's unechoed signal; each extra
    // lap carries feedback across the seam again, and lp keeps its state between laps.
    for (int lap = 0; lap < 3; ++lap) {
        for (std::size_t i = 0; i < kFrames; ++i) {
            std::size_t j = (i + kFrames - delay) % kFrames;
            // For i >= delay, bus[j] has already been rewritten in this lap, so the echo feeds
            // back on itself; lp darkens each repeat at cutoff tone.
            bus[i] = dry[i] + feedback * lp.low(bus[j], tone, kRate);
        }
    }
}

// Bar 37 lies in section 2, (37 % 16) / 2 = 2, and section 2 is no bridge, so the result is
// kVerse[2] = {48, false}.
Chord chordAt(int bar) {
    const Section& s = kSections[bar / kSectionBars];
    int index = (bar % kSectionBars) / 2;
    return s.bridge ? kBridge[index] : kVerse[index];
}

// Root, third and fifth: {45, true} gives 45, 48, 52.
std::array<int, 3> triad(Chord c) { return {c.root, c.root + (c.minor ? 3 : 4), c.root + 7}; }

void renderPad(Ring& ring) {
    for (int bar = 0; bar < kBars; bar += 2) {
        const Section& s = kSections[bar / kSectionBars];
        Chord c = chordAt(bar);
        auto t = triad(c);
        // Open voicing around middle C, with the fifth on top.
        const std::array<double, 4> notes{double(t[0] + 24), double(t[1] + 24), double(t[2] + 24), double(t[0] + 36)};
        // held spans two bars, 32 * 1376.297 truncated to 44041 samples; tail adds 17640 samples
        // of release that overlap the next chord.
        const std::size_t held = static_cast<std::size_t>(32 * kStep), tail = static_cast<std::size_t>(1.6 * kRate);
        for (std::size_t k = 0; k < notes.size(); ++k) {
            double hz = midiHz(notes[k]);
            // Declared inside the loop so each voice starts from fresh state; capturing them by
            // reference holds because ring.note finishes calling the lambda before this iteration
            // ends.
            Osc a(0.13 * k), b(0.57 + 0.1 * k), lfo(0.25 * k);
            Svf f;
            double gain = 0.055 * s.pad;
            ring.note(bar * 16, held + tail, [&, hz](std::size_t i) {
                double t = i / double(kRate);
                double env = std::min(1.0, t / 0.9);
                // After held samples the level decays with a 0.45 s time constant, following a
                // linear 0.9 s attack.
                if (i > held) env *= std::exp(-double(i - held) / (0.45 * kRate));
                double wobble = lfo.sine(0.23, kRate);
                double x = a.saw(hz * (1.0 + 0.0035 * wobble), kRate) + b.saw(hz * 0.9962, kRate);
                // The cutoff follows the absolute position in the loop: its period is 256 steps,
                // 16 bars, so the 128 bars hold eight whole periods and the sweep runs on unbroken
                // through chord changes and the loop point.
                double cut = 650 + 450 * std::sin(kTwoPi * (bar * 16 * kStep + i) / (16.0 * 16 * kStep));
                return f.process(x, cut, 0.9, kRate).low * env * gain;
            });
        }
    }
}

void renderBass(Ring& ring) {
    for (int bar = 0; bar < kBars; ++bar) {
        const Section& s = kSections[bar / kSectionBars];
        if (s.bass <= 0) continue;
        Chord c = chordAt(bar);
        // Held root on each half bar, or a driving eighth-note line with an octave jump.
        const int count = s.bassPulse ? 8 : 2;
        for (int n = 0; n < count; ++n) {
            int step = bar * 16 + n * (16 / count);
            // With pulse on, n = 3 and 7 (steps 6 and 14) jump an octave up.
            double note = c.root + ((s.bassPulse && n % 4 == 3) ? 12 : 0);
            double hz = midiHz(note);
            // 92 % of the slot, so notes end before the next starts: an eighth gets 2 * 1376.3 *
            // 0.92, about 2532 samples.
            std::size_t len = static_cast<std::size_t>((16 / count) * kStep * 0.92);
            Osc a, sub;
            Svf f;
            double gain = 0.2 * s.bass;
            ring.note(step, len, [&, hz, len](std::size_t i) {
                double t = i / double(kRate);
                // 4 ms attack and a 10 ms fade before len; len - i stays positive because i < len.
                double env = std::min(1.0, t / 0.004) * std::min(1.0, double(len - i) / (0.01 * kRate));
                // Cutoff starts at 1080 Hz and falls toward 180 Hz at rate 14 per second.
                double cut = 180 + 900 * std::exp(-t * 14);
                double x = 0.7 * a.saw(hz, kRate) + 0.6 * sub.sine(hz * 0.5, kRate);
                return f.process(x, cut, 1.4, kRate).low * env * gain;
            });
        }
    }
}

void renderArp(Ring& bus) {
    // Indices into the five tones; (n + bar) % 8 shifts the figure one step further each bar.
    const int pattern[8] = {0, 1, 2, 3, 2, 1, 3, 4};
    for (int bar = 0; bar < kBars; ++bar) {
        const Section& s = kSections[bar / kSectionBars];
        if (s.arp <= 0) continue;
        auto t = triad(chordAt(bar));
        const std::array<int, 5> tones{t[0] + 36, t[1] + 36, t[2] + 36, t[0] + 48, t[1] + 48};
        const int section = bar / kSectionBars;
        const double progress = (bar % kSectionBars) / double(kSectionBars);
        for (int n = 0; n < 16; ++n) {
            // The intro only sketches the line on the beats.
            if (section == 0 && n % 4 != 0) continue;
            double hz = midiHz(tones[pattern[(n + bar) % 8]]);
            // The build brightens bar by bar.
            double bright = section == 5 ? 500 + 2700 * progress : 1900;
            double gain = 0.07 * s.arp * (n % 4 == 0 ? 1.0 : 0.72);
            Osc a;
            Svf f;
            // Each note lasts 0.45 s (4961 samples), longer than a sixteenth, so neighbouring
            // notes overlap.
            bus.note(bar * 16 + n, static_cast<std::size_t>(0.45 * kRate), [&, hz, bright, gain](std::size_t i) {
                double tt = i / double(kRate);
                double env = std::min(1.0, tt / 0.002) * std::exp(-tt * 8);
                double cut = bright * (0.3 + 0.7 * std::exp(-tt * 14));
                return f.process(a.square(hz, kRate), cut, 1.8, kRate).low * env * gain;
            });
        }
    }
}

// A pentatonic lead: one phrase per chord, phrases repeating every four chords with small changes.
void renderLead(Ring& bus) {
    const int scale[5] = {0, 3, 5, 7, 10};  // A minor pentatonic
    // Onset steps within one bar; -1 ends a shorter row.
    const int rhythms[4][6] = {{0, 3, 6, 8, 12, 14}, {0, 2, 4, 8, 10, 12}, {0, 6, 8, 11, 14, -1}, {0, 4, 6, 10, -1, -1}};
    for (int bar = 0; bar < kBars; bar += 2) {
        const Section& s = kSections[bar / kSectionBars];
        if (s.lead <= 0) continue;
        const int chordIndex = (bar % kSectionBars) / 2;
        // The seed depends only on chordIndex % 4 and the bridge flag, so chords 0 and 4 and every
        // section with the same flag replay one random walk; only the closing root changes with
        // the chord.
        Rng rng(1000 + (chordIndex % 4) * 7 + (s.bridge ? 50 : 0));
        Chord c = chordAt(bar);
        int degree = 2 + static_cast<int>(rng.uniform() * 3);
        for (int half = 0; half < 2; ++half) {
            const int* rhythm = rhythms[(chordIndex + half) % 4];
            for (int k = 0; k < 6 && rhythm[k] >= 0; ++k) {
                // Next onset, or 16 after the last entry; testing k + 1 < 6 first keeps the read
                // inside the row.
                int next = k + 1 < 6 && rhythm[k + 1] >= 0 ? rhythm[k + 1] : 16;
                // A walk of -2 to +2 degrees, clamped to 0..9, two octaves of the five-note scale.
                degree += static_cast<int>(rng.uniform() * 5) - 2;
                degree = std::clamp(degree, 0, 9);
                // Degree 7 gives 69 + 12 + 5 - 12 = 74; degree 0 gives 57.
                int note = 69 + 12 * (degree / 5) + scale[degree % 5] - 12;
                // Land on the chord's root at the end of each phrase.
                if (half == 1 && (k == 5 || rhythm[k + 1] < 0)) note = c.root + 36;
                double hz = midiHz(note);
                // For onset 12 in {0, 3, 6, 8, 12, 14} the gap is 2 steps: 2 * 1376.3 * 0.95,
                // about 2614 samples.
                std::size_t len = static_cast<std::size_t>((next - rhythm[k]) * kStep * 0.95);
                double gain = 0.085 * s.lead;
                Osc a, b(0.4), vib;
                Svf f;
                // 0.08 s extra (882 samples) leaves room for the release that begins after len.
                bus.note(bar * 16 + half * 16 + rhythm[k], len + static_cast<std::size_t>(0.08 * kRate),
                          [&, hz, len, gain](std::size_t i) {
                              double tt = i / double(kRate);
                              double env = std::min(1.0, tt / 0.015);
                              if (i > len) env *= std::exp(-double(i - len) / (0.02 * kRate));
                              // 0.6 % vibrato at 5.2 Hz, faded in over the first 0.25 s.
                              double v = 1 + 0.006 * vib.sine(5.2, kRate) * std::min(1.0, tt / 0.25);
                              double x = a.saw(hz * v, kRate) + 0.5 * b.square(hz * v * 0.5, kRate);
                              return f.process(x, 1300 + 900 * std::exp(-tt * 6), 1.2, kRate).low * env * gain;
                          });
            }
        }
    }
}

void renderDrums(Ring& bus) {
    // Fixed seed; each snare and hat takes one value in loop order, so adding or removing a hit
    // changes the noise of all later hits.
    Rng rng(4242);
    for (int bar = 0; bar < kBars; ++bar) {
        const Section& s = kSections[bar / kSectionBars];
        const int section = bar / kSectionBars, inSection = bar % kSectionBars;
        // The outro lets the drums go halfway, so the return to the quiet intro is soft.
        const bool outroQuiet = section == 7 && inSection >= 8;
        for (int n = 0; n < 16; ++n) {
            const int step = bar * 16 + n;
            if (s.kick > 0 && !outroQuiet && n % 4 == 0) {
                Osc o;
                double gain = 0.45 * s.kick;
                bus.note(step, static_cast<std::size_t>(0.3 * kRate), [&, gain](std::size_t i) {
                    double t = i / double(kRate);
                    // Pitch falls from 140 Hz toward 45 Hz at rate 30 per second.
                    double hz = 45 + 95 * std::exp(-t * 30);
                    return softClip(2 * o.sine(hz, kRate)) * std::exp(-t * 11) * gain;
                });
            }
            bool snare = s.snare > 0 && !outroQuiet && (n == 4 || n == 12);
            // The build ends in a roll.
            if (section == 5 && inSection >= 14 && n % 2 == 0) snare = true;
            if (snare) {
                Osc o;
                Svf f;
                std::uint64_t seed = rng.next();
                // The max keeps the build's roll audible; in bars 14 and 15 of section 5 the level
                // ramps 0.4 + 0.04 n, from 0.4 at n = 0 to 0.96 at n = 14.
                double gain = 0.22 * std::max(s.snare, 0.6) * (section == 5 && inSection >= 14 ? 0.4 + 0.04 * n : 1.0);
                bus.note(step, static_cast<std::size_t>(0.25 * kRate), [&, gain, seed](std::size_t i) mutable {
                    double t = i / double(kRate);
                    Rng r(seed + i);
                    double noise = f.process(r.noise(), 1800, 0.7, kRate).band;
                    return (1.6 * noise * std::exp(-t * 16) + 0.5 * o.sine(185, kRate) * std::exp(-t * 30)) * gain;
                });
            }
            // A level of 1 or more plays every sixteenth; lower levels only the offbeat eighths.
            if (s.hats > 0 && !outroQuiet && (s.hats >= 1.0 || n % 4 == 2)) {
                Svf f;
                std::uint64_t seed = rng.next();
                double accent = n % 4 == 2 ? 1.0 : 0.55;
                double gain = 0.09 * s.hats * accent;
                bus.note(step, static_cast<std::size_t>(0.06 * kRate), [&, gain, seed](std::size_t i) {
                    double t = i / double(kRate);
                    Rng r(seed ^ (i * 0x9E37U));
                    return f.process(r.noise(), 4200, 0.8, kRate).high * std::exp(-t * 60) * gain;
                });
            }
        }
    }
}

}  // namespace

Pcm synthMusic() {
    // dry takes pad, bass and drums; wet takes arp and lead, the only parts echoed.
    Ring dry, wet;
    renderPad(dry);
    renderBass(dry);
    renderDrums(dry);
    renderArp(wet);
    renderLead(wet);
    // Three sixteenths, lround(4128.89) = 4129 samples, with 0.36 feedback damped at 2200 Hz.
    echo(wet.v, static_cast<std::size_t>(std::lround(3 * kStep)), 0.36, 2200);
    std::vector<double> mix(kFrames);
    for (std::size_t i = 0; i < kFrames; ++i) mix[i] = softClip(1.1 * (dry.v[i] + wet.v[i]));
    return toPcm(mix, nullptr, kRate, kFrames, kPeak.music);
}

}  // namespace quarnyx::assets
