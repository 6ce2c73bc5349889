/*
 * Exercises the mixer through RecordingSink, which renders interleaved 16-bit stereo at 44100
 * frames per second as virtual time advances. It also drives Mixer directly for channel limits, id
 * order, skip and argument clamping. A constant sound at level 0.25 renders as 8192, and a ramp's
 * frame i renders as i + 1, which is how the tests locate pass boundaries and offsets.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "audio/mixer.hpp"
#include "audio/recording_sink.hpp"
#include "tone.hpp"

using namespace audio;
using namespace audio::test;

namespace {

// 400 ms at this rate is 17600 frames, 40 short of the true 17640, so a window built from it stays
// inside the audio it measures.
constexpr std::size_t kFramesPerMs = 44;  // 44.1, rounded down for spans

// A recording kept in memory; times in ms of virtual time.
struct Recording : ::testing::Test {
    RecordingSink sink{RecordingSink::Options{.wavPath = {}, .keepSamples = true}};

    // Frame f sits at sample 2f (left) and 2f + 1 (right), and at() throws for a frame not
    // rendered yet.
    std::int16_t left(std::size_t frame) const { return sink.samples().at(frame * 2); }
    std::int16_t right(std::size_t frame) const { return sink.samples().at(frame * 2 + 1); }
    // First and one-past-last frame that is not silent; {0, 0} for silence.
    std::pair<std::size_t, std::size_t> audibleSpan() const {
        const auto& s = sink.samples();
        std::size_t first = s.size(), last = 0;
        for (std::size_t i = 0; i < s.size(); ++i)
            if (s[i] != 0) {
                first = std::min(first, i / 2);
                last = i / 2 + 1;
            }
        return first < last ? std::pair{first, last} : std::pair<std::size_t, std::size_t>{0, 0};
    }
    double rmsLeft(std::size_t from, std::size_t to) const { return rms(sink.samples(), 2, 0, from, to); }
};

}  // namespace

TEST_F(Recording, ASoundPlaysForItsDurationThenStops) {
    // 4410 frames at 44100 Hz is 100 ms, so the sound plays at 50 ms and has ended by 300 ms, with
    // its position held at the end.
    const ChannelId id = sink.play(constantSound(4410, 0.25f), 0, 0, 1.0, 0.0);
    ASSERT_NE(id, kNoChannel);
    sink.advanceTo(50);
    EXPECT_TRUE(sink.isPlaying(id));
    EXPECT_NEAR(sink.position(id), 50.0, 0.05);
    sink.advanceTo(300);
    EXPECT_FALSE(sink.isPlaying(id));
    EXPECT_NEAR(sink.position(id), 100.0, 0.05);  // where it ended
    EXPECT_EQ(audibleSpan(), (std::pair<std::size_t, std::size_t>{0, 4410}));
    EXPECT_EQ(left(0), 8192);  // 0.25 of full scale
    EXPECT_EQ(right(4409), 8192);
}

TEST_F(Recording, APlayStartsAtTheTimeReached) {
    sink.advanceTo(50);
    sink.play(constantSound(441, 0.25f), 0, 0, 1.0, 0.0);
    sink.advanceTo(200);
    EXPECT_EQ(audibleSpan(), (std::pair<std::size_t, std::size_t>{2205, 2205 + 441}));
}

namespace {
struct LoopCase {
    int loops;
    double startMs;
    std::size_t passes;
};
class Loops : public Recording, public ::testing::WithParamInterface<LoopCase> {};
}  // namespace

// The platform's count: 0 and 1 play once, n plays n times, every pass from the start offset.
TEST_P(Loops, RepeatTheSoundFromTheStartOffset) {
    const LoopCase c = GetParam();
    const std::size_t length = 1000;
    // For startMs 10 the offset is 441 frames, so each pass of the 1000-frame ramp is 559 frames
    // and three passes end at frame 1677.
    const auto offset = static_cast<std::size_t>(std::lround(c.startMs * 44.1));
    const ChannelId id = sink.play(rampSound(length), c.startMs, c.loops, 1.0, 0.0);
    sink.advanceTo(500);
    const std::size_t pass = length - offset;
    EXPECT_EQ(audibleSpan().second, c.passes * pass);
    for (std::size_t p = 0; p < c.passes; ++p) {
        // Ramp frame i renders as i + 1, so each pass opens at offset + 1 and closes at the ramp's
        // length.
        EXPECT_EQ(left(p * pass), static_cast<std::int16_t>(offset + 1)) << "pass " << p;
        EXPECT_EQ(left(p * pass + pass - 1), static_cast<std::int16_t>(length)) << "pass " << p;
    }
    EXPECT_FALSE(sink.isPlaying(id));
}

// Counts 0, 1 and -3 give one pass, 2 and 5 give that many, and 3 with a 10 ms offset gives three
// shortened passes.
INSTANTIATE_TEST_SUITE_P(Counts, Loops,
                         ::testing::Values(LoopCase{0, 0, 1}, LoopCase{1, 0, 1}, LoopCase{2, 0, 2}, LoopCase{5, 0, 5},
                                           LoopCase{-3, 0, 1}, LoopCase{3, 10, 3}));

TEST_F(Recording, ALongLoopKeepsGoing) {
    // The soundtrack's count: far more passes than a run lasts.
    const ChannelId id = sink.play(constantSound(441, 0.1f), 0, 1000, 1.0, 0.0);
    sink.advanceTo(5000);
    EXPECT_TRUE(sink.isPlaying(id));
    // 5000 ms is 220500 frames, well short of 1000 passes of 441 frames, so sound runs to the last
    // rendered frame.
    EXPECT_EQ(audibleSpan().second, 5000u * 441 / 10);
}

TEST_F(Recording, VolumeScalesTheLevel) {
    const auto tone = sineSound(44100, 441.0, 0.5);
    const ChannelId full = sink.play(tone, 0, 0, 1.0, 0.0);
    sink.advanceTo(400);
    sink.stop(full);
    const ChannelId quiet = sink.play(tone, 0, 0, 1.0, 0.0);
    sink.setVolume(quiet, 0.6);  // as the soundtrack gets it: after the start
    sink.advanceTo(800);
    // The quiet play starts at frame 17640. The 441 Hz sine repeats every 100 frames, so each
    // 17600-frame window holds 176 whole cycles and the ratio is exact up to rounding.
    const double a = rmsLeft(0, 400 * kFramesPerMs), b = rmsLeft(400 * 44.1, 400 * 44.1 + 400 * kFramesPerMs);
    EXPECT_NEAR(b / a, 0.6, 0.002);
    EXPECT_NEAR(rms(sink.samples(), 2, 1, 17640, 17640 + 17600) / a, 0.6, 0.002);
}

TEST_F(Recording, VolumeGivenAtThePlayAppliesFromTheFirstFrame) {
    sink.play(constantSound(100, 0.5f), 0, 0, 0.6, 0.0);
    sink.advanceTo(10);
    EXPECT_NEAR(left(0), 0.3 * 32768, 1);
}

TEST_F(Recording, OverlappingPlaysAddUp) {
    const auto ramp = rampSound(2000);
    sink.play(ramp, 0, 0, 1.0, 0.0);
    sink.advanceTo(10);  // frame 441
    sink.play(ramp, 0, 0, 1.0, 0.0);
    sink.play(ramp, 0, 0, 1.0, 0.0);
    sink.advanceTo(100);
    EXPECT_EQ(left(100), 101);
    // At frame 541 the first ramp reads 542, and the two started at frame 441 read 101 each.
    EXPECT_EQ(left(441 + 100), 542 + 2 * 101);
    // At frame 2100 the later two are 1659 frames in, reading 1660 each.
    EXPECT_EQ(right(2000 + 100), 2 * 1660);  // the first has ended
    EXPECT_EQ(audibleSpan().second, 441u + 2000);
}

TEST_F(Recording, StopSilencesOnlyThatChannel) {
    const ChannelId a = sink.play(constantSound(44100, 0.25f), 0, 0, 1.0, 0.0);
    const ChannelId b = sink.play(constantSound(44100, 0.125f), 0, 0, 1.0, 0.0);
    sink.advanceTo(100);
    sink.stop(a);
    EXPECT_FALSE(sink.isPlaying(a));
    EXPECT_TRUE(sink.isPlaying(b));
    EXPECT_NEAR(sink.position(a), 100.0, 0.05);
    sink.advanceTo(200);
    // Channel a ended at 100 ms, which is frame 4410, so frame 4409 still holds both levels and
    // frame 4410 holds only b's.
    EXPECT_EQ(left(4409), 8192 + 4096);
    EXPECT_EQ(left(4410), 4096);
    sink.stop(a);  // twice, or an id never given: nothing happens
    sink.stop(12345);
    sink.stop(kNoChannel);
    EXPECT_TRUE(sink.isPlaying(b));
}

TEST_F(Recording, StartOffsetSkipsIntoTheSound) {
    // 100 ms is 4410 frames, so the first rendered value is ramp frame 4410, reading 4411, and
    // 3590 frames remain. The position already reads 100 before any time passes.
    const ChannelId id = sink.play(rampSound(8000), 100, 0, 1.0, 0.0);
    EXPECT_NEAR(sink.position(id), 100.0, 0.05);
    sink.advanceTo(200);
    EXPECT_EQ(left(0), 4411);
    EXPECT_EQ(audibleSpan().second, 8000u - 4410);
}

TEST_F(Recording, StartingAtOrPastTheEndPlaysNothing) {
    // 100 ms is exactly the sound's 4410 frames. Both starts still return an id, but nothing
    // plays, even with three loops.
    for (double start : {100.0, 1e9}) {
        const ChannelId id = sink.play(constantSound(4410, 0.5f), start, 3, 1.0, 0.0);
        EXPECT_NE(id, kNoChannel);
        EXPECT_FALSE(sink.isPlaying(id));
    }
    sink.advanceTo(100);
    EXPECT_EQ(audibleSpan().second, 0u);
}

TEST_F(Recording, PanTurnsOneSideDown) {
    const auto s = constantSound(100, 0.5f);
    sink.play(s, 0, 0, 1.0, -1.0);
    sink.advanceTo(5);
    const std::size_t f1 = sink.framesRendered();
    const ChannelId id = sink.play(s, 0, 0, 1.0, 0.0);
    sink.setPan(id, 0.5);
    sink.advanceTo(10);
    EXPECT_EQ(left(0), 16384);
    EXPECT_EQ(right(0), 0);
    // Pan -1 kept the left at the full 16384 and zeroed the right. Pan 0.5 halves the left to 8192
    // while the right keeps full level, so pan lowers only the far side.
    EXPECT_EQ(left(f1), 8192);
    EXPECT_EQ(right(f1), 16384);
}

TEST_F(Recording, StereoSoundsKeepTheirSides) {
    auto s = std::make_shared<DecodedSound>();
    s->channels = 2;
    s->samples = {1000, -2000, 1000, -2000};
    sink.play(s, 0, 0, 1.0, 0.0);
    sink.advanceTo(1);
    EXPECT_EQ(left(1), 1000);
    EXPECT_EQ(right(1), -2000);
}

TEST_F(Recording, ALoudMixIsLimitedNotWrapped) {
    for (int i = 0; i < 20; ++i) sink.play(constantSound(441, 0.9f), 0, 0, 1.0, 0.0);
    // Twenty plays at 0.9 sum to 18 on each side. This -0.9 play, panned fully right, drops only
    // the right side, to 17.1, which is still far over full scale.
    sink.play(constantSound(441, -0.9f), 0, 0, 1.0, 1.0);
    sink.advanceTo(10);
    EXPECT_GT(left(0), 32000);
    EXPECT_LE(left(0), 32767);
    EXPECT_GT(right(0), 32000);
}

TEST(SoftClip, IsLinearBelowTheKneeAndBoundedAbove) {
    for (float x : {0.0f, 0.3f, -0.5f, 0.8f}) EXPECT_EQ(softClip(x), x);
    float previous = 0.8f;
    // Above the knee, each step grows x by 10% up to 20. The outputs never fall, never exceed 1,
    // and mirror for negative input.
    for (float x = 0.81f; x < 20.0f; x *= 1.1f) {
        const float y = softClip(x);
        EXPECT_GT(y, previous - 1e-6f);
        EXPECT_LE(y, 1.0f);
        EXPECT_EQ(softClip(-x), -y);
        previous = y;
    }
}

TEST(Mixer, RunsOutOfChannelsLikeThePlatform) {
    // With four channels a fifth play is refused until one is stopped, and skipping 441 frames
    // ends every 441-frame sound, freeing all channels.
    Mixer mixer(4);
    const auto s = constantSound(441, 0.1f);
    std::vector<ChannelId> ids;
    for (int i = 0; i < 4; ++i) ids.push_back(mixer.play(s, 0, 0, 1.0, 0.0));
    EXPECT_EQ(mixer.play(s, 0, 0, 1.0, 0.0), kNoChannel);
    mixer.stop(ids[1]);
    EXPECT_NE(mixer.play(s, 0, 0, 1.0, 0.0), kNoChannel);
    mixer.skip(441);  // every one ends
    EXPECT_EQ(mixer.activeChannels(), 0u);
    EXPECT_NE(mixer.play(s, 0, 0, 1.0, 0.0), kNoChannel);
}

TEST(Mixer, IdsAreNeverReused) {
    Mixer mixer;
    const auto s = constantSound(10, 0.1f);
    ChannelId last = kNoChannel;
    for (int i = 0; i < 100; ++i) {
        const ChannelId id = mixer.play(s, 0, 0, 1.0, 0.0);
        EXPECT_GT(id, last);
        last = id;
        mixer.skip(10);
    }
}

TEST(Mixer, SkipMovesLikeRender) {
    Mixer a, b;
    const auto s = rampSound(3000);
    // Two loops of a 3000-frame ramp last 6000 frames, so after 4000 frames both mixers are in the
    // second pass.
    const ChannelId ia = a.play(s, 0, 2, 1.0, 0.0), ib = b.play(s, 0, 2, 1.0, 0.0);
    std::vector<float> out(2 * 4000);
    a.render(out.data(), 4000);
    b.skip(4000);
    EXPECT_EQ(a.position(ia), b.position(ib));
    EXPECT_EQ(a.framesRendered(), b.framesRendered());
}

TEST(Mixer, NonsenseArgumentsAreTamed) {
    Mixer mixer;
    const auto s = constantSound(100, 0.5f);
    const ChannelId nanVolume = mixer.play(s, std::nan(""), 0, std::nan(""), std::nan(""));
    const ChannelId negative = mixer.play(s, -50, 0, -1.0, -7.0);
    EXPECT_NE(mixer.play(nullptr, 0, 0, 1.0, 0.0), kNoChannel);
    std::vector<float> out(2 * 10);
    mixer.render(out.data(), 10);
    EXPECT_FLOAT_EQ(out[0], 0.5f);  // NaN volume is full volume; a negative one is silence; pan clamps
    EXPECT_FLOAT_EQ(out[1], 0.5f);
    EXPECT_TRUE(mixer.isPlaying(nanVolume));
    EXPECT_TRUE(mixer.isPlaying(negative));
}
