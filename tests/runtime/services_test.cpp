/*
 * Checks the services a Player offers beside its loop: sound playback routed to an AudioOutput and
 * to a log sink, the figures Capabilities reports, and the settings the NativeApplication keeps.
 * Playback is observed through an output that records each call, with sound data looked up by name
 * in a Library set on the player.
 */
#include <gtest/gtest.h>

#include "flash/flash.hpp"
#include "runtime/player.hpp"

using namespace flash;

namespace {

// Records each call as one line. play returns the number of calls so far as the channel id, so the
// first play on a fresh output gets id 1, which the volume and stop lines then name.
struct RecordingOutput : runtime::AudioOutput {
    std::vector<std::string> calls;
    std::uint64_t play(const std::string& name, const runtime::SoundAsset* asset, double start, int loops,
                       double volume, double) override {
        calls.push_back("play " + name + " " + numberToString(start) + " " + std::to_string(loops) + " " +
                        numberToString(volume) + (asset ? " asset" : ""));
        return calls.size();
    }
    void stop(std::uint64_t id) override { calls.push_back("stop " + std::to_string(id)); }
    void setVolume(std::uint64_t id, double v, double) override {
        calls.push_back("volume " + std::to_string(id) + " " + numberToString(v));
    }
    double position(std::uint64_t) const override { return 0; }
};

// Library that finds no symbols and one sound: 22050 samples at 44100 Hz, that is 500 ms, which is
// the length the Sound reports.
struct SoundLib : runtime::Library {
    std::optional<runtime::SymbolDefinition> findSymbol(const std::string&) const override { return std::nullopt; }
    std::shared_ptr<const runtime::SoundAsset> findSound(const std::string& name) const override {
        if (name != "SW_Blaster") return nullptr;
        auto a = std::make_shared<runtime::SoundAsset>();
        a->rateHz = 44100;
        a->sampleCount = 22050;
        return a;
    }
};

// Sound subclass whose name matches the asset the library knows.
struct SW_Blaster : media::Sound {
    SW_Blaster() : Sound("SW_Blaster") {}
};

TEST(Sound, PlayStopAndVolumeReachTheOutputAndTheLog) {
    runtime::Player player;
    auto out = std::make_shared<RecordingOutput>();
    std::vector<std::string> log;
    player.setAudioOutput(out);
    player.setSoundLogSink([&](const std::string& l) { log.push_back(l); });
    player.setLibrary(std::make_shared<SoundLib>());
    // Sound log lines carry the player's time, so advancing to 1500 first gives each of them the
    // 1500 prefix.
    player.advanceTo(1500);
    auto snd = make<SW_Blaster>();
    EXPECT_EQ(snd->length(), 500);
    auto ch = snd->play(0, 999);
    ch->setSoundTransform(make<media::SoundTransform>(0.25));
    ch->stop();
    // The channel is already stopped, so this call reaches neither the output nor the log.
    ch->stop();
    EXPECT_EQ(out->calls, (std::vector<std::string>{"play SW_Blaster 0 999 1 asset", "volume 1 0.25", "stop 1"}));
    EXPECT_EQ(log, (std::vector<std::string>{"1500 play SW_Blaster start=0 loops=999", "1500 volume SW_Blaster 0.25",
                                             "1500 stop SW_Blaster"}));
    auto idle = make<media::SoundChannel>();  // plays nothing
    idle->stop();
    EXPECT_EQ(out->calls.size(), 3u);
}

TEST(Capabilities, ReportTheDesignScreenAndThisPlatform) {
    runtime::Player player;
    using system::Capabilities;
    // The design screen of 800 by 480 is reported, not the host's screen.
    EXPECT_EQ(Capabilities::screenResolutionX(), 800);
    EXPECT_EQ(Capabilities::screenResolutionY(), 480);
    EXPECT_GT(Capabilities::screenDPI(), 0);
    EXPECT_TRUE(Capabilities::hasMP3());
    EXPECT_EQ(Capabilities::playerType(), "Desktop");
    EXPECT_EQ(Capabilities::os().rfind("Linux", 0), 0u);
    EXPECT_FALSE(Capabilities::languages().empty());
    // toUint32(480) + 10 = 490.
    EXPECT_EQ(toUint32(Capabilities::screenResolutionY()) + 10, 490u);
}

TEST(Application, IdleModeAndInputModeAreKept) {
    runtime::Player player;
    // The static accessor returns the same object the player holds.
    auto app = desktop::NativeApplication::nativeApplication();
    EXPECT_EQ(app, player.nativeApplication());
    app->setSystemIdleMode(desktop::SystemIdleMode::NORMAL);
    EXPECT_EQ(app->systemIdleMode(), "normal");
    ui::Multitouch::setInputMode(ui::MultitouchInputMode::TOUCH_POINT);
    EXPECT_EQ(ui::Multitouch::inputMode(), "touchPoint");
    player.stage().setStageWidth(800);
    EXPECT_EQ(player.stage().stageWidth(), 800);
}

}  // namespace
