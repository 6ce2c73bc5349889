/*
 * Tests the sinks at their edges: the WAV file RecordingSink writes, its frame clock under uneven,
 * backward or NaN times, and repeatable output. It also covers the single-producer single-consumer
 * queue and DeviceSink on SDL's dummy driver, muted, or with a driver that does not exist. The
 * device tests share two scripts: one polls the audio thread only for progress, and the other
 * moves a test-owned millisecond clock by hand so every check is exact.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "audio/device_sink.hpp"
#include "audio/recording_sink.hpp"
#include "audio/spsc_queue.hpp"
#include "tone.hpp"

using namespace audio;
using namespace audio::test;

namespace {

std::uint32_t u32(const std::vector<unsigned char>& b, std::size_t at) {
    // A little-endian read. The top byte is widened to 32 bits before the 24-bit shift, so the int
    // promotion cannot reach the sign bit.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
std::uint16_t u16(const std::vector<unsigned char>& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

struct TempDir : ::testing::Test {
    std::filesystem::path dir;
    void SetUp() override {
        // The random seed and test name give each test its own directory, which TearDown removes
        // with everything in it.
        dir = std::filesystem::temp_directory_path() /
              ("quarnyx_audio_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    static std::vector<unsigned char> slurp(const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
};

// Polls the game-thread view until `done` or a generous limit; only progress is asserted, never speed.
template <class F>
bool eventually(F done) {
    // Polls every 5 ms for up to 20 s and returns false on timeout, so a stuck sink fails the test
    // instead of hanging it.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace

using WavOut = TempDir;

TEST_F(WavOut, HasACanonicalHeaderAndTheMixAsData) {
    const auto path = dir / "out.wav";
    std::vector<std::int16_t> mix;
    {
        RecordingSink sink(RecordingSink::Options{.wavPath = path.string(), .keepSamples = true});
        ASSERT_TRUE(sink.error().empty()) << sink.error();
        sink.play(sineSound(22050, 441.0, 0.5), 0, 0, 0.6, 0.0);
        sink.advanceTo(1000.0);
        EXPECT_TRUE(sink.finish()) << sink.error();
        mix = sink.samples();
    }
    const auto b = slurp(path);
    // One second is 44100 frames of 4 bytes (two 16-bit sides), so the file is 176400 data bytes
    // after a 44-byte header.
    ASSERT_EQ(b.size(), 44u + 44100u * 4);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
    // The RIFF size excludes the 8 bytes of the tag and of the size field itself.
    EXPECT_EQ(u32(b, 4), b.size() - 8);
    EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(u32(b, 16), 16u);     // fmt chunk size
    EXPECT_EQ(u16(b, 20), 1u);      // PCM
    EXPECT_EQ(u16(b, 22), 2u);      // stereo
    EXPECT_EQ(u32(b, 24), 44100u);  // rate
    EXPECT_EQ(u32(b, 28), 44100u * 4);
    EXPECT_EQ(u16(b, 32), 4u);  // block align
    EXPECT_EQ(u16(b, 34), 16u);
    EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
    EXPECT_EQ(u32(b, 40), 44100u * 4);
    ASSERT_EQ(mix.size(), 44100u * 2);
    for (std::size_t i = 0; i < mix.size(); i += 997)
        EXPECT_EQ(static_cast<std::int16_t>(u16(b, 44 + 2 * i)), mix[i]) << i;
}

TEST_F(WavOut, AnUnwritablePathIsReportedNotFatal) {
    // The parent directory does not exist. The constructor records an error rather than failing,
    // and rendering goes on: 100 ms is 4410 frames.
    RecordingSink sink(RecordingSink::Options{.wavPath = (dir / "missing" / "out.wav").string()});
    EXPECT_FALSE(sink.error().empty());
    sink.play(constantSound(100, 0.1f), 0, 0, 1.0, 0.0);
    sink.advanceTo(100);
    EXPECT_EQ(sink.framesRendered(), 4410u);
    EXPECT_FALSE(sink.finish());
}

TEST(RecordingSink, AdvancesByWholeFramesWithoutDrift) {
    RecordingSink sink;
    // Frame times of a 24 fps player: 1000/24 ms apart, never exact.
    for (int k = 1; k <= 24 * 60; ++k) sink.advanceTo(k * 1000.0 / 24.0);
    // 1440 steps of 1000/24 ms reach exactly 60000 ms, which is 2646000 frames, so the rounding at
    // each step does not pile up.
    EXPECT_EQ(sink.framesRendered(), 60u * 44100);
    sink.advanceTo(10);  // time never runs back
    sink.advanceTo(std::nan(""));
    EXPECT_EQ(sink.framesRendered(), 60u * 44100);
}

TEST(RecordingSink, SameCommandsGiveTheSameRecording) {
    auto record = [] {
        RecordingSink sink(RecordingSink::Options{.keepSamples = true});
        const auto tone = sineSound(30000, 300.0, 0.4);
        for (int k = 0; k < 40; ++k) {
            sink.advanceTo(k * 1000.0 / 24.0);
            // Every third step plays with a start offset, volume and pan that vary with k, the pan
            // running from -0.4 to 0.4.
            if (k % 3 == 0) sink.play(tone, k, 0, 0.5 + k / 100.0, (k % 5) / 5.0 - 0.4);
        }
        sink.advanceTo(2500);
        return sink.samples();
    };
    EXPECT_EQ(record(), record());
}

TEST(SpscQueue, KeepsOrderAndRefusesWhenFull) {
    SpscQueue<int, 4> q;
    for (int i = 1; i <= 4; ++i) EXPECT_TRUE(q.push(int{i}));
    int extra = 5;
    // A queue of 4 takes exactly four items, and push takes an rvalue, hence the move.
    EXPECT_FALSE(q.push(std::move(extra)));
    int v = 0;
    for (int i = 1; i <= 4; ++i) {
        ASSERT_TRUE(q.pop(v));
        EXPECT_EQ(v, i);
    }
    EXPECT_FALSE(q.pop(v));
}

TEST(SpscQueue, HandsEverythingAcrossThreads) {
    SpscQueue<std::uint64_t, 64> q;
    constexpr std::uint64_t kCount = 200000;
    std::thread producer([&] {
        // The producer retries until a push is accepted. With 64 slots and 200000 values the queue
        // fills and empties many times, and the consumer checks strict order.
        for (std::uint64_t i = 1; i <= kCount;)
            if (q.push(std::uint64_t{i})) ++i;
    });
    std::uint64_t expected = 1, v = 0;
    while (expected <= kCount)
        if (q.pop(v)) {
            ASSERT_EQ(v, expected++);
        }
    producer.join();
}

namespace {

// SDL picks its driver from the environment when the sink opens.
struct Driver : ::testing::Test {
    // The final 1 overwrites any value already set, and TearDown removes it so later tests open
    // the default driver.
    void use(const char* name) { setenv("SDL_AUDIODRIVER", name, 1); }
    void TearDown() override { unsetenv("SDL_AUDIODRIVER"); }
};

// A sink on the audio thread: only progress is awaited, never a speed, and nothing that a slow
// or busy machine could make false in between is asserted.
void playsAndEndsOnTheDevice(DeviceSink& sink) {
    const ChannelId a = sink.play(constantSound(2205, 0.2f), 0, 0, 1.0, 0.0);  // 50 ms
    const ChannelId b = sink.play(constantSound(44100, 0.2f), 0, 1000, 1.0, 0.0);  // plays on for ages
    ASSERT_NE(a, kNoChannel);
    ASSERT_NE(b, a);
    sink.setVolume(b, 0.5);
    sink.setPan(b, -0.5);
    EXPECT_TRUE(eventually([&] { return !sink.isPlaying(a); }));
    // After the sound ends, its position holds at 50 ms, which is 2205 frames.
    EXPECT_NEAR(sink.position(a), 50.0, 0.05);
    EXPECT_TRUE(eventually([&] { return sink.position(b) > 60.0; }));
    EXPECT_TRUE(sink.isPlaying(b));
    sink.stop(b);
    // stop takes effect at once on the game side, and the stopped position must stay put once more
    // frames render.
    EXPECT_FALSE(sink.isPlaying(b));
    const double stoppedAt = sink.position(b);
    EXPECT_GT(stoppedAt, 60.0);
    EXPECT_TRUE(eventually([&] { return sink.framesRendered() > 0; }));
    EXPECT_EQ(sink.position(b), stoppedAt);
}

// A sink without a device follows its clock; the test moves that clock by hand.
void playsAndEndsOnTheClock(DeviceSink& sink, double& clockMs) {
    const ChannelId a = sink.play(constantSound(2205, 0.2f), 0, 0, 1.0, 0.0);  // 50 ms
    // 441000 frames is 10 s, so this sound is still playing at 60 ms.
    const ChannelId b = sink.play(constantSound(441000, 0.2f), 0, 0, 1.0, 0.0);
    ASSERT_NE(a, kNoChannel);
    ASSERT_NE(b, a);
    EXPECT_TRUE(sink.isPlaying(a));
    sink.setVolume(b, 0.5);
    sink.setPan(b, -0.5);
    // 49 ms is still inside the 50 ms sound, and 11 more passes its end.
    clockMs += 49;
    EXPECT_TRUE(sink.isPlaying(a));
    clockMs += 11;
    EXPECT_FALSE(sink.isPlaying(a));
    EXPECT_NEAR(sink.position(a), 50.0, 0.05);
    EXPECT_NEAR(sink.position(b), 60.0, 0.05);
    EXPECT_TRUE(sink.isPlaying(b));
    sink.stop(b);
    // Time moving on after stop leaves the position at 60 ms.
    clockMs += 100;
    EXPECT_FALSE(sink.isPlaying(b));
    EXPECT_NEAR(sink.position(b), 60.0, 0.05);
}

}  // namespace

TEST_F(Driver, MixesOnTheAudioThread) {
    use("dummy");
    DeviceSink sink;
    ASSERT_TRUE(sink.deviceOpen()) << sink.why();
    playsAndEndsOnTheDevice(sink);
}

TEST_F(Driver, MuteOpensNoDeviceYetChannelsFollowTheClock) {
    double clock = 0;
    // Muting opens no device, which is not a failure, so why() stays empty, and clockMs supplies
    // the time instead.
    DeviceSink sink(DeviceSink::Options{.mute = true, .clockMs = [&] { return clock; }});
    EXPECT_FALSE(sink.deviceOpen());
    EXPECT_TRUE(sink.why().empty());
    playsAndEndsOnTheClock(sink, clock);
}

TEST_F(Driver, AMissingDriverIsNoFailure) {
    use("no-such-driver");
    double clock = 0;
    // The unknown driver leaves no device and a non-empty reason, but the channels still follow
    // the clock.
    DeviceSink sink(DeviceSink::Options{.clockMs = [&] { return clock; }});
    EXPECT_FALSE(sink.deviceOpen());
    EXPECT_FALSE(sink.why().empty());
    playsAndEndsOnTheClock(sink, clock);
}

TEST_F(Driver, ManyCommandsBetweenBuffersAreAllApplied) {
    use("dummy");
    DeviceSink sink(DeviceSink::Options{.maxChannels = 8, .clockMs = {}});
    ASSERT_TRUE(sink.deviceOpen()) << sink.why();
    const auto s = constantSound(4410, 0.01f);
    // Far more than the queue holds: the rest waits on the game side, in order.
    for (int i = 0; i < 3000; ++i) {
        const ChannelId id = sink.play(s, 0, 0, 1.0, 0.0);
        // setVolume is sent even when play returned kNoChannel.
        if (id != kNoChannel) sink.stop(id);
        sink.setVolume(id, 0.5);
    }
    const ChannelId last = sink.play(s, 0, 0, 1.0, 0.0);
    ASSERT_NE(last, kNoChannel);
    EXPECT_TRUE(eventually([&] { return !sink.isPlaying(last); }));
    // 4410 frames is 100 ms, so the last play was applied and ran to its end.
    EXPECT_NEAR(sink.position(last), 100.0, 0.05);
}
