/*
 * Drives MixerOutput over a RecordingSink that keeps its samples in memory. Each test plays
 * assets, moves virtual time with advanceTo, then reads the channel state, the decoded-sound cache
 * and the recorded mix. The fixture's report callback keeps only the sound name, so the tests can
 * count which plays were refused.
 */
#include <gtest/gtest.h>

#include "audio/mixer_output.hpp"
#include "audio/recording_sink.hpp"
#include "tone.hpp"

using namespace audio;
using namespace audio::test;

namespace {

runtime::SoundAsset assetOf(const Mp3Tone& t) {
    runtime::SoundAsset a;
    a.format = 2;
    a.rateHz = t.rate;
    a.stereo = t.stereo;
    a.sampleCount = t.sampleCount;
    a.seekSamples = t.seekSamples;
    a.data = t.bytes;
    return a;
}

struct Adapter : ::testing::Test {
    RecordingSink sink{RecordingSink::Options{.wavPath = {}, .keepSamples = true}};
    std::vector<std::string> reports;
    // Declared after sink and reports because members are built in declaration order, and the
    // output is handed both.
    MixerOutput output{sink, [this](const std::string& name, const std::string&) { reports.push_back(name); }};
};

}  // namespace

TEST_F(Adapter, PlaysLibrarySoundsDecodingEachOnce) {
    // 22050 samples at 22050 Hz make one second of tone.
    const runtime::SoundAsset shot = assetOf(encodeTone(22050, false, 22050, 441.0, 0.5, 40));
    const std::uint64_t a = output.play("ATST_ChinGuns", &shot, 0, 0, 1.0, 0.0);
    const std::uint64_t b = output.play("ATST_ChinGuns", &shot, 0, 0, 1.0, 0.0);
    EXPECT_NE(a, 0u);
    EXPECT_NE(a, b);
    // Two plays of one name and asset leave a single decoded entry.
    EXPECT_EQ(output.cache().size(), 1u);
    sink.advanceTo(500);
    EXPECT_NEAR(output.position(a), 500.0, 0.05);
    // Two playbacks of one sound at once: twice the level of one.
    EXPECT_NEAR(rms(sink.samples(), 2, 0, 2000, 20000), 2 * 0.5 / std::sqrt(2.0), 0.06);
    // This is past the one-second end, so the first playback has finished.
    sink.advanceTo(1500);
    EXPECT_FALSE(output.isPlaying(a));
    EXPECT_TRUE(reports.empty());
}

TEST_F(Adapter, SoundtrackStartThenVolume) {
    const runtime::SoundAsset music = assetOf(encodeTone(11025, false, 11025, 441.0, 0.5, 16));
    // This play is stopped before any time passes, so it never renders a frame.
    const std::uint64_t first = output.play("MusicIsMyLife", &music, 0, 1000, 1.0, 0.0);
    output.stop(first);
    const std::uint64_t ch = output.play("MusicIsMyLife", &music, 0, 1000, 1.0, 0.0);
    output.setVolume(ch, 0.6, 0.0);
    sink.advanceTo(3000);
    EXPECT_FALSE(output.isPlaying(first));
    EXPECT_TRUE(output.isPlaying(ch));
    // The volume is set before any time passes, so every recorded frame is at 0.6 of the sine's
    // 0.5/√2 level.
    EXPECT_NEAR(rms(sink.samples(), 2, 0, 2000, 130000), 0.6 * 0.5 / std::sqrt(2.0), 0.02);
    EXPECT_NEAR(output.position(ch), 0.0, 1.0);  // three whole passes of one second
}

TEST_F(Adapter, NoAssetNoChannelAndOtherCodingsAreReportedOnceAndHoldNoChannel) {
    // A null asset gets the id 0 and no channel.
    EXPECT_EQ(output.play("Nothing", nullptr, 0, 0, 1.0, 0.0), 0u);
    runtime::SoundAsset adpcm;
    adpcm.format = 1;
    adpcm.rateHz = 11025;
    adpcm.stereo = false;
    adpcm.sampleCount = 11025;
    adpcm.data.assign(100, 0x12);
    const std::uint64_t first = output.play("Adpcm", &adpcm, 0, 0, 1.0, 0.0);
    const std::uint64_t second = output.play("Adpcm", &adpcm, 0, 0, 1.0, 0.0);
    EXPECT_FALSE(output.isPlaying(first));
    EXPECT_FALSE(output.isPlaying(second));
    sink.advanceTo(500);
    // 500 ms is 22050 output frames, and none of them carry sound.
    EXPECT_EQ(rms(sink.samples(), 2, 0, 0, 22050), 0.0);
    EXPECT_EQ(reports, std::vector<std::string>{"Adpcm"});
}
