/*
 * Checks that a sound described for streaming, whose frames SoundStream decodes on demand, gives
 * exactly the samples of a whole decode of the same MP3 data, both when read directly and when
 * rendered by the Mixer. make() encodes one test tone per StreamCase and builds both forms from
 * it, so each parameterised test compares them sample for sample across uneven reads, jumps,
 * loops, stops, restarts and skips. The remaining tests check that SoundCache picks streaming or
 * whole decoding by a length threshold in milliseconds, and what it does with data holding no MP3
 * frames, and replay the library's soundtrack through both forms.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "audio/mixer.hpp"
#include "audio/mixer_output.hpp"
#include "audio/sound_cache.hpp"
#include "audio/sound_stream.hpp"
#include "tone.hpp"
#include "runtime/swf_library.hpp"

using namespace audio;
using namespace audio::test;

namespace {

// One encoded tone: its rate, channel layout, bitrate and length. A nonzero keepBytes cuts the
// encoded data to that many bytes after encoding.
struct StreamCase {
    const char* name;
    int rate;
    bool stereo;
    int kbps;
    double seconds;
    std::size_t keepBytes;  // 0: all of the data
};

// The library's three kinds of MP3 data, and data that ends early.
const StreamCase kStreamCases[] = {
    {"Mpeg25Mono11025", 11025, false, 16, 4.0, 0},
    {"Mpeg2Mono22050", 22050, false, 40, 3.0, 0},
    {"Mpeg1Stereo44100", 44100, true, 128, 2.5, 0},
    {"TruncatedData", 11025, false, 16, 4.0, 3000},
};

struct Made {
    Mp3Tone tone;
    std::shared_ptr<const DecodedSound> whole, streamed;
};

Made make(const StreamCase& c) {
    Made m;
    // The tone runs for rate × seconds samples, e.g. 11025 × 4 = 44100 for the first case, at half
    // of full scale.
    m.tone = encodeTone(c.rate, c.stereo, static_cast<std::uint32_t>(c.rate * c.seconds), 441.0 * 1.37, 0.5, c.kbps);
    // Only the bytes are cut: seekSamples and sampleCount still declare the full length, so the
    // streamed and whole forms must agree on how data that ends early is handled.
    if (c.keepBytes) m.tone.bytes.resize(c.keepBytes);
    const Mp3Tone& t = m.tone;
    m.whole = std::make_shared<DecodedSound>(decodeTone(t));
    // Only the description is made here; its samples are produced later by SoundStream reads.
    m.streamed = std::make_shared<DecodedSound>(describeStream(t.source()));
    return m;
}

// Frame offsets become sample offsets by multiplying by the channel count, e.g. stereo, from 10
// and 3 frames, gives samples 20 to 25.
std::vector<std::int16_t> slice(const DecodedSound& d, std::size_t from, std::size_t frames) {
    const auto ch = static_cast<std::size_t>(d.channels);
    return {d.samples.begin() + static_cast<std::ptrdiff_t>(from * ch),
            d.samples.begin() + static_cast<std::ptrdiff_t>((from + frames) * ch)};
}

// What a mixer renders, gathered stretch by stretch.
struct Recorded {
    explicit Recorded(Mixer& m) : mixer(m) {}
    // Output is two interleaved channels, so each call grows the buffer by frames × 2 and has the
    // mixer fill only the new tail; the pointer is taken after the resize, which may move the
    // data.
    void render(std::size_t frames) {
        const std::size_t at = samples.size();
        samples.resize(at + frames * 2);
        mixer.render(samples.data() + at, frames);
    }
    Mixer& mixer;
    std::vector<std::int16_t> samples;
};

class Streaming : public ::testing::TestWithParam<StreamCase> {};

}  // namespace

TEST_P(Streaming, GivesTheSamplesOfTheWholeDecode) {
    const Made m = make(GetParam());
    ASSERT_TRUE(m.streamed->streamed());
    ASSERT_EQ(m.streamed->frames(), m.whole->frames());
    EXPECT_EQ(m.streamed->channels, m.whole->channels);
    EXPECT_EQ(m.streamed->sourceRate, m.whole->sourceRate);
    const std::size_t total = m.whole->frames(), ch = static_cast<std::size_t>(m.whole->channels);

    // Read straight through in uneven pieces.
    SoundStream stream(m.streamed);
    std::vector<std::int16_t> all(total * ch);
    // Piece sizes run 1, 4, 13, 40, 121, 364, 1093, 3280, 1655, ... and never exceed 4093, so
    // reads start and end at many different offsets.
    for (std::size_t at = 0, piece = 1; at < total; at += piece, piece = piece * 3 % 4093 + 1) {
        // The last piece is cut to what remains, so no read goes past the end here.
        const std::size_t n = std::min(piece, total - at);
        stream.read(at, &all[at * ch], n);
    }
    EXPECT_EQ(all, m.whole->samples);

    // Jumps: back to the top, deep into the sound, back again, and past the end.
    for (std::size_t from : {std::size_t{0}, total * 2 / 3, total / 5, total - 100}) {
        std::vector<std::int16_t> got(3000 * ch);
        stream.read(from, got.data(), 3000);
        const std::size_t inside = std::min<std::size_t>(3000, total - from);
        EXPECT_EQ(std::vector<std::int16_t>(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(inside * ch)),
                  slice(*m.whole, from, inside))
            << "from " << from;
        EXPECT_TRUE(std::all_of(got.begin() + static_cast<std::ptrdiff_t>(inside * ch), got.end(),
                                [](std::int16_t v) { return v == 0; }));
    }
}

TEST_P(Streaming, MixesLikeTheWholeSoundAcrossLoopsStopsAndRestarts) {
    const Made m = make(GetParam());
    const std::size_t total = m.whole->frames();
    // The same script of plays, renders, stops and skips runs on each form, so any difference in
    // the rendered output comes from the sound itself.
    auto run = [&](const SoundRef& sound) {
        Mixer mixer;
        Recorded out(mixer);
        // Two passes from 300 ms in, across the loop boundary.
        const ChannelId a = mixer.play(sound, 300.0, 2, 1.0, 0.0);
        // 300 × 441 / 10 = 13230 frames, 300 ms at 44.1 kHz, so this render stops 5000 frames
        // short of the end of the first pass and the next one crosses the loop boundary.
        out.render(total - 300 * 441 / 10 - 5000);
        out.render(10000);
        EXPECT_TRUE(mixer.isPlaying(a));
        // Stopped and started again from the top, as the soundtrack is.
        mixer.stop(a);
        out.render(777);
        const ChannelId b = mixer.play(sound, 0.0, 1, 0.6, 0.0);
        out.render(20000);
        // Skipped (nothing heard) and mixed again.
        mixer.skip(15000);
        out.render(4000);
        // Position is in milliseconds and counts skipped frames too: 39000 frames since b started,
        // which at 44100 frames a second is about 884.4 ms.
        EXPECT_EQ(mixer.position(b), (20000.0 + 15000.0 + 4000.0) * 1000.0 / kOutputRate);
        return out.samples;
    };
    EXPECT_EQ(run(m.streamed), run(m.whole));
}

// Each instance takes its case's name, e.g.
// Cases/Streaming.GivesTheSamplesOfTheWholeDecode/TruncatedData.
INSTANTIATE_TEST_SUITE_P(Cases, Streaming, ::testing::ValuesIn(kStreamCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SoundCache, StreamsLongSoundsAndDecodesShortOnes) {
    // Two seconds of tone, 22050 samples at 11025 Hz, which lies between the two thresholds below.
    const Mp3Tone tone = encodeTone(11025, false, 11025 * 2, 441.0, 0.5, 16);
    const SoundSource src = tone.source();
    const int key = 0;
    // The second argument is the length in milliseconds from which the cache streams: 2000 ms is
    // past 1500, so it streams, and short of 2500, so it decodes whole.
    SoundCache streaming(nullptr, 1500.0), decoding(nullptr, 2500.0);
    const SoundRef s = streaming.get(&key, src), d = decoding.get(&key, src);
    EXPECT_TRUE(s->streamed());
    EXPECT_TRUE(s->samples.empty());
    EXPECT_FALSE(d->streamed());
    EXPECT_EQ(s->frames(), d->frames());
    // Asking again returns the same streamed sound rather than a second description.
    EXPECT_EQ(streaming.get(&key, src), s);
}

TEST(SoundCache, ReportsALongSoundWithoutMp3FramesAndPlaysNothing) {
    // 4096 bytes that hold no MP3 frames.
    const std::vector<std::uint8_t> bad(4096, 0x42);
    std::vector<std::string> reports;
    SoundCache cache([&](const std::string& name, const std::string&) { reports.push_back(name); }, 10.0);
    const int key = 0;
    // The fields follow Mp3Tone::source(): no seek, 11025 samples at 11025 Hz, mono, so one second
    // is declared, which is past the 10 ms threshold.
    const SoundRef s = cache.get(&key, SoundSource{bad.data(), bad.size(), 0, 11025, 11025, false}, "Bad");
    EXPECT_EQ(reports, std::vector<std::string>{"Bad"});
    EXPECT_EQ(s->frames(), 0u);  // declared a second, holds nothing
    EXPECT_FALSE(s->streamed());
}

// The library's own soundtrack, as the game plays it: from the top, across its loop, and again
// after a stop.
TEST(Streaming, TheLibrarysSoundtrackMixesLikeItsWholeDecode) {
    const auto library = runtime::SwfLibrary::load(QUARNYX_LIBRARY);
    const auto a = library->findSound("MusicIsMyLife");
    ASSERT_TRUE(a);
    const SoundSource src = soundSource(*a);
    const int key = 0;
    // The default threshold streams the soundtrack, while 1e12 ms is past any real length, so the
    // second cache always decodes whole.
    SoundCache streaming(nullptr), decoding(nullptr, 1e12);
    const SoundRef streamed = streaming.get(&key, src), whole = decoding.get(&key, src);
    ASSERT_TRUE(streamed->streamed());
    ASSERT_FALSE(whole->streamed());
    ASSERT_EQ(streamed->frames(), whole->frames());
    auto run = [&](const SoundRef& sound) {
        Mixer mixer;
        Recorded out(mixer);
        // Loops of 1000, as the game asks for the soundtrack.
        const ChannelId first = mixer.play(sound, 0.0, 1000, 0.6, 0.0);
        out.render(44100);
        mixer.skip(sound->frames() - 2 * 44100);
        out.render(2 * 44100);  // the last second and the first of the next pass
        mixer.stop(first);
        mixer.play(sound, 0.0, 1000, 0.6, 0.0);
        out.render(44100);
        return out.samples;
    };
    EXPECT_TRUE(run(streamed) == run(whole));
}
