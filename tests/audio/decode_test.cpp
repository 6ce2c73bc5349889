/*
 * Tests the audio decoder with sine tones coded to MP3 by the tone.hpp helpers: rate, duration and
 * level survive decoding, the seek skips the coder's latency, the declared sample count trims or
 * is reported, corrupted or nonsensical input yields only what the data holds and matches
 * describeStream, the resampler keeps level and phase, and SoundCache decodes each key once and
 * reports a bad sound once.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <string>

#include "audio/resample.hpp"
#include "audio/sound_cache.hpp"
#include "tone.hpp"

using namespace audio;
using namespace audio::test;

namespace {

struct Format {
    const char* name;
    int rate;
    bool stereo;
    int kbps;
};

// The three kinds of MP3 data the asset library holds.
const Format kFormats[] = {
    {"Mpeg25Mono11025", 11025, false, 16},
    {"Mpeg2Mono22050", 22050, false, 40},
    {"Mpeg1Stereo44100", 44100, true, 128},
};

// With a 100-frame period, the ±45 lag search in toneLag stays under half a period, so the
// correlation has a single peak.
constexpr double kHz = 441.0;  // 100 output frames a period
constexpr double kAmp = 0.5;

// Output lag of the decoded tone against an ideal sine starting at frame 0, searched over
// less than half a period.
int toneLag(const DecodedSound& d, int channel) {
    int best = 0;
    double bestCorr = -1e300;
    // Correlates frames 1000–8999 of one channel with the ideal sine shifted by lag; a positive
    // result means the decoded tone is late. The sound must hold at least 9000 output frames.
    for (int lag = -45; lag <= 45; ++lag) {
        double c = 0;
        for (std::size_t i = 1000; i < 9000; ++i)
            c += std::sin(2 * std::numbers::pi * kHz * (static_cast<double>(i) - lag) / kOutputRate) *
                 d.samples[i * d.channels + channel];
        if (c > bestCorr) {
            bestCorr = c;
            best = lag;
        }
    }
    return best;
}

class DecodeFormat : public ::testing::TestWithParam<Format> {};

}  // namespace

TEST_P(DecodeFormat, KeepsRateDurationAndLevel) {
    const Format f = GetParam();
    const std::uint32_t count = static_cast<std::uint32_t>(f.rate * 3 / 4);  // 0.75 s
    const DecodedSound d = decodeTone(encodeTone(f.rate, f.stereo, count, kHz, kAmp, f.kbps, 0.5));

    EXPECT_TRUE(d.ok()) << d.problem;
    EXPECT_EQ(d.sourceRate, f.rate);
    EXPECT_EQ(d.sourceFrames, count);
    EXPECT_EQ(d.channels, f.stereo ? 2 : 1);
    // Frames scale by kOutputRate / rate: at 11025 Hz, count is 8268 and gives 33072 frames,
    // 749.93 ms, within the 0.1 ms allowed.
    EXPECT_EQ(d.frames(), static_cast<std::size_t>(count) * kOutputRate / f.rate);
    EXPECT_NEAR(d.durationMs(), 750.0, 0.1);
    // A sine of amplitude a has an RMS of a / sqrt(2); lossy coding costs a little.
    EXPECT_NEAR(rms(d.samples, d.channels, 0, 2000, d.frames() - 2000), kAmp / std::sqrt(2.0), 0.03);
    if (f.stereo) {
        // The second channel is expected at half the first's RMS.
        EXPECT_NEAR(rms(d.samples, 2, 1, 2000, d.frames() - 2000), 0.5 * kAmp / std::sqrt(2.0), 0.03);
    }
}

TEST_P(DecodeFormat, SkipsTheSeekSamples) {
    const Format f = GetParam();
    const Mp3Tone tone = encodeTone(f.rate, f.stereo, static_cast<std::uint32_t>(f.rate / 2), kHz, kAmp, f.kbps);
    const DecodedSound d = decodeTone(tone);

    // The tone began on input sample 0, so it is in phase from output frame 0 on ...
    EXPECT_LE(std::abs(toneLag(d, 0)), 2);
    // ... and already sounds in the first two milliseconds.
    EXPECT_GT(rms(d.samples, d.channels, 0, 0, 88), 0.6 * kAmp / std::sqrt(2.0));

    // Without the skip the latency shows up as leading near-silence.
    const DecodedSound raw = decode({tone.bytes.data(), tone.bytes.size(), 0, tone.sampleCount, f.rate, f.stereo});
    const std::size_t latencyFrames = static_cast<std::size_t>(tone.seekSamples) * kOutputRate / f.rate;
    EXPECT_LT(rms(raw.samples, raw.channels, 0, 0, latencyFrames / 2), 0.05);
}

INSTANTIATE_TEST_SUITE_P(Formats, DecodeFormat, ::testing::ValuesIn(kFormats),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Decode, TrimsToTheSampleCount) {
    const Mp3Tone tone = encodeTone(22050, false, 22050, kHz, kAmp, 40);
    // The data holds a second, but the declared 11025 samples at 22050 Hz are half a second, so
    // output is trimmed to 22050 frames.
    const DecodedSound d = decode({tone.bytes.data(), tone.bytes.size(), tone.seekSamples, 11025, 22050, false});
    EXPECT_TRUE(d.ok()) << d.problem;
    EXPECT_EQ(d.frames(), 22050u);
}

TEST(Decode, PlaysWhatShortDataHoldsAndSaysSo) {
    const Mp3Tone tone = encodeTone(22050, false, 11025, kHz, kAmp, 40);
    const DecodedSound d = decode({tone.bytes.data(), tone.bytes.size(), tone.seekSamples, 22050, 22050, false});
    EXPECT_NE(d.problem.find("declares 22050 samples but its data holds"), std::string::npos) << d.problem;
    // The half second coded, and the little the coder pads it with; not the declared second.
    EXPECT_GE(d.frames(), 22050u);
    // Coder padding may add up to two 1152-sample frames past the coded half second.
    EXPECT_LT(d.frames(), 22050u + 2 * 1152u);
    EXPECT_GT(rms(d.samples, 1, 0, 1000, 20000), 0.3);
}

TEST(Decode, ReportsDataWhoseRateDisagreesWithTheDeclaredOne) {
    const Mp3Tone tone = encodeTone(22050, false, 11025, kHz, kAmp, 40);
    const DecodedSound d = decode({tone.bytes.data(), tone.bytes.size(), tone.seekSamples, 11025, 11025, false});
    EXPECT_NE(d.problem.find("22050"), std::string::npos) << d.problem;
    // The report names the data's 22050, and the data's rate, not the declared 11025, becomes
    // sourceRate.
    EXPECT_EQ(d.sourceRate, 22050);  // the data's own rate sets the pitch
}

namespace {

struct Corruption {
    const char* name;
    void (*apply)(std::vector<std::uint8_t>&);
    bool keepsTheStart;  // the first part of the tone still decodes
    bool reported;       // frames were lost, so the sound says so
};

const Corruption kCorruptions[] = {
    {"Empty", [](std::vector<std::uint8_t>& b) { b.clear(); }, false, true},
    {"Truncated", [](std::vector<std::uint8_t>& b) { b.resize(b.size() / 2); }, true, true},
    {"CutMidFrame", [](std::vector<std::uint8_t>& b) { b.resize(b.size() / 2 + 37); }, true, true},
    {"GarbageInTheMiddle",
     [](std::vector<std::uint8_t>& b) {
         // Fixed seeds make each corruption the same on every run.
         std::mt19937 rng(7);
         for (std::size_t i = b.size() / 2; i < b.size() / 2 + 300; ++i) b[i] = static_cast<std::uint8_t>(rng());
     },
     true, true},
    {"AllNoise",
     [](std::vector<std::uint8_t>& b) {
         std::mt19937 rng(11);
         for (auto& x : b) x = static_cast<std::uint8_t>(rng());
     },
     false, true},
    {"HeaderBitsFlipped",
     [](std::vector<std::uint8_t>& b) {
         for (std::size_t i = 0; i < b.size(); i += 97) b[i] ^= 0xA5;
     },
     false, true},
    {"AllSyncBytes", [](std::vector<std::uint8_t>& b) { std::fill(b.begin(), b.end(), 0xFF); }, false, true},
};

class DecodeCorrupt : public ::testing::TestWithParam<Corruption> {};

}  // namespace

TEST_P(DecodeCorrupt, DecodesWhatItCanAndNoMore) {
    // One second at 11025 Hz declares 44100 output frames, the cap checked below.
    Mp3Tone tone = encodeTone(11025, false, 11025, kHz, kAmp, 16);
    GetParam().apply(tone.bytes);
    const DecodedSound d = decodeTone(tone);
    EXPECT_LE(d.frames(), 44100u);  // what the data holds, never beyond the declared duration
    // Any shortfall from the declared length must be reported.
    if (d.frames() < 44100u) {
        EXPECT_FALSE(d.ok());
    }
    // A stream of the same data holds as much and says the same.
    const DecodedSound streamed = describeStream(tone.source());
    EXPECT_EQ(streamed.frames(), d.frames());
    EXPECT_EQ(streamed.problem, d.problem);
    if (GetParam().keepsTheStart) {
        EXPECT_GT(rms(d.samples, 1, 0, 2000, 10000), 0.25);
    }
    if (GetParam().reported) {
        EXPECT_FALSE(d.ok());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DecodeCorrupt, ::testing::ValuesIn(kCorruptions),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Decode, SurvivesNonsenseArguments) {
    const std::uint8_t junk[] = {0xFF, 0xFB, 0x90, 0x00, 0x01};
    // Null data with length 0, a zero rate or a negative seek must all give no frames.
    EXPECT_EQ(decode({nullptr, 0, 0, 0, 11025, false}).frames(), 0u);
    EXPECT_EQ(decode({nullptr, 0, 0, 100, 0, false}).frames(), 0u);
    EXPECT_FALSE(decode({nullptr, 0, 0, 100, 0, false}).ok());
    EXPECT_EQ(decode({junk, sizeof junk, -5, 0, 44100, true}).frames(), 0u);
    // A count far beyond the data is not honoured with hours of silence.
    const DecodedSound huge = decode({junk, sizeof junk, 0, 0xFFFFFFFFu, 11025, false});
    EXPECT_FALSE(huge.ok());
    EXPECT_LT(huge.frames(), 44100u);
}

TEST(Resample, KeepsATonesLevelAndPhase) {
    for (int rate : {5512, 11025, 22050, 48000}) {
        std::vector<float> in(static_cast<std::size_t>(rate));
        for (std::size_t i = 0; i < in.size(); ++i) in[i] = 0.5f * static_cast<float>(std::sin(2 * std::numbers::pi * 441.0 * i / rate));
        const std::vector<float> out = resample(in, 1, rate, kOutputRate);
        // Output length is the ceiling of frames × kOutputRate / rate in 64-bit: one second at any
        // rate gives 44100 frames.
        ASSERT_EQ(out.size(), static_cast<std::size_t>((static_cast<std::uint64_t>(rate) * kOutputRate + rate - 1) / rate)) << rate;
        double err = 0;
        for (std::size_t i = 1000; i < out.size() - 1000; ++i)
            err = std::max(err, std::fabs(out[i] - 0.5 * std::sin(2 * std::numbers::pi * 441.0 * i / kOutputRate)));
        EXPECT_LT(err, 0.01) << rate;
    }
}

TEST(Resample, AnImpulseStaysWhereItWas) {
    std::vector<float> in(400, 0.0f);
    in[100] = 1.0f;
    // At 11025 Hz each input frame becomes 4 output frames, so the impulse at 100 must peak at
    // 400.
    const std::vector<float> out = resample(in, 1, 11025, kOutputRate);
    const auto peak = std::max_element(out.begin(), out.end()) - out.begin();
    EXPECT_EQ(peak, 400);
}

TEST(SoundCache, DecodesEachSoundOnceAndReportsProblemsOnce) {
    const Mp3Tone good = encodeTone(22050, false, 2205, kHz, kAmp, 40);
    const std::vector<std::uint8_t> bad(64, 0x42);
    std::vector<std::string> reports;
    SoundCache cache([&](const std::string& name, const std::string&) { reports.push_back(name); });
    const SoundSource goodSrc{good.bytes.data(), good.bytes.size(), good.seekSamples, good.sampleCount, 22050, false};
    const SoundSource badSrc{bad.data(), bad.size(), 0, 1000, 11025, false};
    // Two objects with equal values but distinct addresses; the cache's size of 2 shows the
    // address alone tells entries apart.
    const int keyA = 0, keyB = 0;

    const SoundRef a1 = cache.get(&keyA, goodSrc, "Good");
    const SoundRef a2 = cache.get(&keyA, goodSrc, "Good");
    const SoundRef b1 = cache.get(&keyB, badSrc, "Bad");
    const SoundRef b2 = cache.get(&keyB, badSrc, "Bad");
    EXPECT_EQ(a1, a2);
    EXPECT_EQ(b1, b2);
    EXPECT_NE(a1, b1);
    EXPECT_EQ(cache.size(), 2u);
    // Two lookups of the bad sound produce a single report.
    EXPECT_EQ(reports, std::vector<std::string>{"Bad"});
    EXPECT_EQ(b1->frames(), 0u);  // nothing in the data plays
}
