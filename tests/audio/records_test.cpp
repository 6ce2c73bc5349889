// Sound records that promise more than their data holds, or hold damaged data: each is believed
// only as far as its data goes, played for what it holds, and reported once on the warnings channel.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "audio/mixer_output.hpp"
#include "audio/recording_sink.hpp"
#include "audio/sound_cache.hpp"
#include "audio/sound_stream.hpp"
#include "runtime/warnings.hpp"
#include "tone.hpp"

using namespace audio;
using namespace audio::test;

namespace {

constexpr std::uint32_t kOneHour = 3600u * 44100u;
constexpr std::uint32_t kAllOnes = 0xFFFFFFFFu;

runtime::SoundAsset assetOf(const Mp3Tone& t, std::uint32_t declared) {
    runtime::SoundAsset a;
    a.format = kFormatMp3;
    a.rateHz = t.rate;
    a.stereo = t.stereo;
    a.sampleCount = declared;
    a.seekSamples = t.seekSamples;
    a.data = t.bytes;
    return a;
}

// 16-bit stereo at 44100 Hz, uncompressed: `frames` frames of a square wave.
runtime::SoundAsset uncompressed(std::uint32_t declared, std::size_t frames) {
    runtime::SoundAsset a;
    a.format = 3;
    a.rateHz = 44100;
    a.stereo = true;
    a.sampleCount = declared;
    for (std::size_t i = 0; i < frames * 2; ++i) {
        const std::int16_t v = (i / 2) % 40 < 20 ? 8000 : -8000;
        a.data.push_back(static_cast<std::uint8_t>(v & 0xFF));
        a.data.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
    }
    return a;
}

// Damage that looks like MPEG layer II headers, joint stereo, where mpg123's layer II code
// complains on standard error whatever it is told: ten 104-byte frames from the middle on.
void layerTwoFrames(std::vector<std::uint8_t>& b) {
    for (std::size_t k = 0, at = b.size() / 2; k < 10 && at + 104 <= b.size(); ++k, at += 104) {
        const std::uint8_t header[] = {0xFF, 0xFD, 0x10, 0x70};
        std::copy(std::begin(header), std::end(header), b.begin() + static_cast<std::ptrdiff_t>(at));
        for (std::size_t i = 4; i < 104; ++i) b[at + i] = static_cast<std::uint8_t>(i * 37);
    }
}

// What the process writes on standard error (descriptor 2) while it lives.
class StderrCapture {
public:
    StderrCapture() : file_(std::tmpfile()), saved_(::dup(2)) {
        std::fflush(stderr);
        ::dup2(::fileno(file_), 2);
    }
    ~StderrCapture() {
        restore();
        std::fclose(file_);
    }
    std::string text() {
        restore();
        std::string out;
        std::rewind(file_);
        for (int c; (c = std::fgetc(file_)) != EOF;) out += static_cast<char>(c);
        return out;
    }

private:
    void restore() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        ::dup2(saved_, 2);
        ::close(saved_);
        saved_ = -1;
    }
    std::FILE* file_;
    int saved_;
};

struct Records : ::testing::Test {
    runtime::WarningLog warnings;  // the program's own channel, as the default cache reports
    RecordingSink sink{RecordingSink::Options{.wavPath = {}, .keepSamples = true}};
    MixerOutput output{sink};
};

}  // namespace

// Records that declare far more than their data holds hold what the data holds: nothing is
// decoded beyond it, a declared count is no reason to stream, and the record is reported once.
TEST_F(Records, ARecordHoldsWhatItsDataHoldsAndIsReportedOnce) {
    const Mp3Tone shot = encodeTone(11025, false, 2205, 441.0, 0.5, 16);  // 0.2 s
    // What the shot's data holds at most: its samples and a frame of padding, at the output rate.
    const std::size_t shotFrames = (2205 + 576) * 4;
    struct Case {
        const char* name;
        runtime::SoundAsset asset;
        std::size_t maxFrames;
        const char* says;
    };
    const Case cases[] = {
        {"UncompressedDeclaringAnHour", uncompressed(kOneHour, 220), 0, "format 3 (uncompressed), is not supported"},
        {"UncompressedDeclaringAllOnes", uncompressed(kAllOnes, 220), 0, "format 3 (uncompressed), is not supported"},
        {"Mp3DeclaringAnHour", assetOf(shot, kOneHour), shotFrames, "declares 158760000 samples but its data holds"},
        {"Mp3DeclaringAllOnes", assetOf(shot, kAllOnes), shotFrames, "declares 4294967295 samples but its data holds"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = warnings.lines().size();
        const SoundRef first = output.prepare(c.name, c.asset);
        EXPECT_EQ(output.prepare(c.name, c.asset), first);
        output.play(c.name, &c.asset, 0, 0, 1.0, 0.0);
        EXPECT_FALSE(first->streamed());
        EXPECT_LE(first->frames(), c.maxFrames);
        EXPECT_LE(first->samples.size(), c.maxFrames * 2);
        const auto lines = warnings.lines();
        ASSERT_EQ(lines.size(), before + 1);
        EXPECT_EQ(lines.back().rfind("sound " + std::string(c.name) + ": ", 0), 0u) << lines.back();
        EXPECT_NE(lines.back().find(c.says), std::string::npos) << lines.back();
    }
    // The MP3 shot still plays what it holds.
    sink.advanceTo(150);
    EXPECT_GT(rms(sink.samples(), 2, 0, 441, 5000), 0.2);
}

// An effect whose count reads all ones plays its 0.2 s and frees its channel: forty plays later,
// with the mixer's 32 channels, another sound still finds one and is heard.
TEST_F(Records, AnEffectDeclaringAllOnesFreesItsChannel) {
    const runtime::SoundAsset blaster = assetOf(encodeTone(11025, false, 2205, 441.0, 0.3, 16), kAllOnes);
    for (int i = 0; i < 40; ++i) {
        sink.advanceTo(100.0 * i);
        EXPECT_NE(output.play("SW_Blaster", &blaster, 0, 0, 1.0, 0.0), kNoChannel) << i;
    }
    sink.advanceTo(5000);
    const runtime::SoundAsset shot = assetOf(encodeTone(22050, false, 22050, 441.0, 0.5, 40), 22050);
    const std::uint64_t ch = output.play("ATST_ChinGuns", &shot, 0, 0, 1.0, 0.0);
    EXPECT_NE(ch, kNoChannel);
    EXPECT_TRUE(output.isPlaying(ch));
    sink.advanceTo(5600);
    EXPECT_GT(rms(sink.samples(), 2, 0, 5000 * 441 / 10 + 1000, 5500 * 441 / 10), 0.3);
    EXPECT_EQ(warnings.lines().size(), 1u);
}

namespace {

struct Damage {
    const char* name;
    int rate;
    bool stereo;
    int kbps;
    void (*apply)(std::vector<std::uint8_t>&);
};

// Long enough to stream (10 s or more) after the damage.
const Damage kDamages[] = {
    {"Truncated", 11025, false, 16, [](std::vector<std::uint8_t>& b) { b.resize(b.size() * 4 / 5); }},
    {"CutMidFrame", 11025, false, 16, [](std::vector<std::uint8_t>& b) { b.resize(b.size() * 4 / 5 + 37); }},
    {"LayerTwoFramesInside", 44100, true, 64, layerTwoFrames},
};

class DamagedLongSound : public ::testing::TestWithParam<Damage> {};

}  // namespace

// Whether it streams or is decoded whole, a damaged sound is reported once, in the same words,
// and mpg123 writes nothing of its own on standard error.
TEST_P(DamagedLongSound, IsReportedOnceWhicheverPathDecodesIt) {
    const Damage& d = GetParam();
    Mp3Tone tone = encodeTone(d.rate, d.stereo, static_cast<std::uint32_t>(d.rate * 14), 441.0, 0.5, d.kbps);
    d.apply(tone.bytes);
    runtime::WarningLog warnings;
    StderrCapture err;
    SoundCache streaming, decoding(SoundCache::warn, 1e12);
    const int key = 0;
    const SoundRef streamed = streaming.get(&key, tone.source(), "Music");
    const SoundRef whole = decoding.get(&key, tone.source(), "Music");
    ASSERT_TRUE(streamed->streamed());
    ASSERT_FALSE(whole->streamed());
    EXPECT_EQ(streamed->frames(), whole->frames());
    // Played through twice, as the soundtrack loops, and asked for again.
    SoundStream stream(streamed);
    std::vector<std::int16_t> out(4096 * static_cast<std::size_t>(streamed->channels));
    for (int pass = 0; pass < 2; ++pass)
        for (std::uint64_t at = 0; at < streamed->frames(); at += 4096) stream.read(at, out.data(), 4096);
    EXPECT_EQ(streaming.get(&key, tone.source(), "Music"), streamed);
    EXPECT_EQ(decoding.get(&key, tone.source(), "Music"), whole);

    EXPECT_EQ(err.text(), "");
    const auto lines = warnings.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], lines[1]);
    EXPECT_EQ(lines[0].rfind("sound Music: ", 0), 0u) << lines[0];
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedLongSound, ::testing::ValuesIn(kDamages),
                         [](const auto& info) { return std::string(info.param.name); });
