#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>
#include <string>

#include "assets/sounds.hpp"
#include "audio/mp3.hpp"

namespace {

using namespace quarnyx::assets;

// What each sound must be: source format and the MP3 format it is coded in.
struct Format {
    const char* name;
    int rate;
    bool stereo;
    std::uint32_t samples;
    int mpegVersion;
    int minKbps, maxKbps;
};
const Format kFormats[] = {
    {"TIE_Fly3", 11025, false, 13613, 25, 16, 16},     {"TIE_Fly2", 11025, false, 17764, 25, 16, 16},
    {"SW_Blaster", 11025, false, 13035, 25, 16, 16},   {"SeismicCharge", 11025, false, 34962, 25, 16, 16},
    {"MusicIsMyLife", 11025, false, 2818656, 25, 16, 16}, {"SoundExplosion", 44100, true, 92160, 1, 32, 160},
    {"ATST_ChinGuns", 22050, false, 21323, 2, 40, 40},
};

// Every sound is synthesized and coded once for the suite (the soundtrack takes a while).
class SoundTest : public ::testing::TestWithParam<Format> {
protected:
    struct Made {
        Pcm pcm;
        EncodedSound encoded;
        int natural = 0;  // the coder's own delay
        audio::Mp3Pcm decoded;  // raw decoder output, nothing skipped
    };
    static const Made& get(const std::string& name) {
        static std::map<std::string, Made> cache;
        auto it = cache.find(name);
        if (it != cache.end()) return it->second;
        Made m;
        m.pcm = soundMaker(name).synthesize();
        m.encoded = makeSound(name);
        m.natural = encodeMp3(m.pcm).seekSamples;
        m.decoded = audio::decodeMp3(m.encoded.mp3.data(), m.encoded.mp3.size());
        return cache.emplace(name, std::move(m)).first->second;
    }
};

TEST_P(SoundTest, SourceHasTheExactFormatAndLength) {
    const Format& f = GetParam();
    const Made& m = get(f.name);
    EXPECT_EQ(m.pcm.rateHz, f.rate);
    EXPECT_EQ(m.pcm.stereo, f.stereo);
    EXPECT_EQ(m.pcm.frames(), f.samples);
    EXPECT_EQ(m.encoded.rateHz, f.rate);
    EXPECT_EQ(m.encoded.stereo, f.stereo);
    EXPECT_EQ(m.encoded.sampleCount, f.samples);
    const SoundMaker& maker = soundMaker(f.name);
    EXPECT_EQ(maker.rateHz, f.rate);
    EXPECT_EQ(maker.stereo, f.stereo);
    EXPECT_EQ(maker.sampleCount, f.samples);
    // Not silent, and not clipped flat (levels are mastered for the mix, see Mastering below).
    auto peak = std::max_element(m.pcm.samples.begin(), m.pcm.samples.end(),
                                 [](std::int16_t a, std::int16_t b) { return std::abs(a) < std::abs(b); });
    EXPECT_GT(std::abs(*peak), 5000);
    EXPECT_LT(std::abs(*peak), 32767);
}

TEST_P(SoundTest, FramesAreBareMp3OfTheRightFormat) {
    const Format& f = GetParam();
    const Made& m = get(f.name);
    auto frames = parseMp3Frames(m.encoded.mp3);
    ASSERT_FALSE(frames.empty());
    for (const auto& fr : frames) {
        ASSERT_EQ(fr.mpegVersion, f.mpegVersion);
        ASSERT_EQ(fr.layer, 3);
        ASSERT_EQ(fr.rateHz, f.rate);
        ASSERT_EQ(fr.channelMode, f.stereo ? 1 : 3);  // joint stereo or single channel
        ASSERT_GE(fr.bitrateKbps, f.minKbps);
        ASSERT_LE(fr.bitrateKbps, f.maxKbps);
    }
    // No info tag: the first frame carries audio like the rest, so the frames cover the stream exactly.
    const auto& last = frames.back();
    EXPECT_EQ(last.offset + last.length, m.encoded.mp3.size());
}

TEST_P(SoundTest, DecodesToTheSampleCountAfterTheSeek) {
    const Format& f = GetParam();
    const Made& m = get(f.name);
    EXPECT_EQ(m.decoded.rate, f.rate);
    EXPECT_EQ(m.decoded.channels, f.stereo ? 2 : 1);
    const int spf = f.mpegVersion == 1 ? 1152 : 576;
    const long frames = static_cast<long>(m.decoded.samples.size()) / m.decoded.channels;
    const long after = frames - m.encoded.seekSamples;
    EXPECT_GE(after, static_cast<long>(f.samples));
    EXPECT_LT(after, static_cast<long>(f.samples) + spf);
}

// The seek must line the decoded output up with the source: search the lag of best match.
TEST_P(SoundTest, SeekAlignsDecodedOutputWithTheSource) {
    const Format& f = GetParam();
    const Made& m = get(f.name);
    const int ch = f.stereo ? 2 : 1;
    const int maxLag = 2400;
    const long decodedFrames = static_cast<long>(m.decoded.samples.size()) / ch;
    const long n = std::min<long>({static_cast<long>(f.samples), 20000L, decodedFrames - maxLag});
    ASSERT_GT(n, 4000);
    auto score = [&](int lag) {
        double dot = 0, e1 = 0, e2 = 0;
        for (long i = 0; i < n; ++i) {
            double a = m.pcm.samples[static_cast<std::size_t>(i * ch)];
            double b = m.decoded.samples[static_cast<std::size_t>((i + lag) * ch)];
            dot += a * b;
            e1 += a * a;
            e2 += b * b;
        }
        return dot / std::sqrt(e1 * e2 + 1e-9);
    };
    int best = 0;
    double bestScore = -2;
    for (int lag = 0; lag <= maxLag; ++lag) {
        double s = score(lag);
        if (s > bestScore) bestScore = s, best = lag;
    }
    // A stated seek shorter than the coder's delay keeps the coder's lead-in as the sound's start.
    EXPECT_EQ(m.encoded.seekSamples, soundMaker(f.name).seekSamples);
    EXPECT_EQ(best, std::max(m.encoded.seekSamples, m.natural));
    EXPECT_GT(bestScore, 0.8);
}

TEST_P(SoundTest, CodingIsDeterministic) {
    const Format& f = GetParam();
    const Made& m = get(f.name);
    EncodedSound again = makeSound(f.name);
    EXPECT_EQ(again.mp3, m.encoded.mp3);
    EXPECT_EQ(again.seekSamples, m.encoded.seekSamples);
}

INSTANTIATE_TEST_SUITE_P(Library, SoundTest, ::testing::ValuesIn(kFormats),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Soundtrack, LoopPointIsSeamless) {
    Pcm pcm = synthMusic();
    const auto& s = pcm.samples;
    // The jump from the last sample back to the first is no bigger than ordinary sample-to-sample steps.
    std::vector<int> steps;
    for (std::size_t i = 1; i < s.size(); i += 7) steps.push_back(std::abs(s[i] - s[i - 1]));
    std::nth_element(steps.begin(), steps.begin() + static_cast<long>(steps.size() * 99 / 100), steps.end());
    int p99 = steps[steps.size() * 99 / 100];
    EXPECT_LE(std::abs(s.back() - s.front()), p99);
    // And it does not fade out to silence before the loop: the last second carries sound.
    double energy = 0;
    for (std::size_t i = s.size() - 11025; i < s.size(); ++i) energy += double(s[i]) * s[i];
    EXPECT_GT(std::sqrt(energy / 11025), 500.0);
}

// Levels as the player hears them: the soundtrack plays at 0.6, the effects at 1.
double rmsOf(const Pcm& pcm, std::size_t from, std::size_t to) {
    double sum = 0;
    for (std::size_t i = from; i < to; ++i) sum += double(pcm.samples[i]) * pcm.samples[i];
    return to > from ? std::sqrt(sum / double(to - from)) / 32768.0 : 0.0;
}

double loudestStretch(const Pcm& pcm, double seconds) {
    const std::size_t n = static_cast<std::size_t>(seconds * pcm.rateHz) * (pcm.stereo ? 2 : 1);
    double best = 0;
    for (std::size_t at = 0; at + n <= pcm.samples.size(); at += n / 4) best = std::max(best, rmsOf(pcm, at, at + n));
    return best;
}

TEST(Mastering, TheSoundtrackCarriesAndEveryEffectStandsAboveIt) {
    const Pcm music = synthMusic();
    const double musicRms = 0.6 * rmsOf(music, 0, music.samples.size());
    EXPECT_GE(20 * std::log10(musicRms), -30.0);
    // The bomb's charge is started twice at once, so it sounds at twice its level.
    const std::pair<const char*, double> played[] = {
        {"ATST_ChinGuns", 1.0}, {"SeismicCharge", 2.0}, {"SoundExplosion", 1.0}, {"SW_Blaster", 1.0}};
    for (const auto& [name, times] : played) {
        const double effect = times * loudestStretch(soundMaker(name).synthesize(), 0.1);
        // Twice the music's level (6 dB over it) in its loudest tenth of a second.
        EXPECT_GT(effect, 2 * musicRms) << name << " at " << 20 * std::log10(effect) << " dBFS, music at "
                                        << 20 * std::log10(musicRms) << " dBFS";
    }
}

TEST(SoundErrors, UnsupportedFormatsAreRejected) {
    Pcm pcm;
    pcm.rateHz = 48000;
    pcm.samples.assign(4800, 0);
    EXPECT_THROW(encodeMp3(pcm), std::invalid_argument);
    pcm.rateHz = 11025;
    pcm.stereo = true;
    EXPECT_THROW(encodeMp3(pcm), std::invalid_argument);
    pcm.rateHz = 44100;
    pcm.samples.push_back(0);  // half a frame
    EXPECT_THROW(encodeMp3(pcm), std::invalid_argument);
    EXPECT_THROW(soundMaker("BadRomance"), std::out_of_range);
    const Pcm blaster = synthBlaster();
    for (double peak : {0.0, -0.5, 1.0, 2.0}) EXPECT_THROW(encodeMp3AtPeak(blaster, -1, peak), std::invalid_argument) << peak;
}

TEST(Mp3Frames, BrokenStreamsAreRejected) {
    EncodedSound snd = makeSound("SW_Blaster");
    std::vector<std::uint8_t> truncated(snd.mp3.begin(), snd.mp3.end() - 5);
    EXPECT_THROW(parseMp3Frames(truncated), std::runtime_error);
    std::vector<std::uint8_t> noSync = snd.mp3;
    noSync[0] = 0x00;
    EXPECT_THROW(parseMp3Frames(noSync), std::runtime_error);
    const std::uint8_t shortHeader[] = {0xFF, 0xF3};
    EXPECT_THROW(parseMp3Frames(shortHeader), std::runtime_error);
    EXPECT_TRUE(parseMp3Frames({}).empty());
}

}  // namespace
