#include <cstdio>
#include <iostream>
#include <memory>

#include "audio/mixer_output.hpp"
#include "audio/recording_sink.hpp"
#include "host/hosts.hpp"
#include "host/input_script.hpp"
#include "host/screenshots.hpp"
#include "host/session.hpp"
#include "render/renderer.hpp"
#include "render/text.hpp"
#include "runtime/swf_library.hpp"

namespace host {
namespace {

// The recording follows the virtual clock: before a sound starts, stops or changes, the mix is
// brought up to the moment it happens.
class ClockedOutput final : public runtime::AudioOutput {
public:
    ClockedOutput(runtime::Player& player, audio::RecordingSink& sink) : player_(player), sink_(sink), out_(sink) {}

    std::uint64_t play(const std::string& name, const runtime::SoundAsset* asset, double startMs, int loops,
                       double volume, double pan) override {
        sink_.advanceTo(player_.now());
        return out_.play(name, asset, startMs, loops, volume, pan);
    }
    void stop(std::uint64_t channel) override {
        sink_.advanceTo(player_.now());
        out_.stop(channel);
    }
    void setVolume(std::uint64_t channel, double volume, double pan) override {
        sink_.advanceTo(player_.now());
        out_.setVolume(channel, volume, pan);
    }
    double position(std::uint64_t channel) const override {
        sink_.advanceTo(player_.now());
        return out_.position(channel);
    }

private:
    runtime::Player& player_;
    audio::RecordingSink& sink_;
    audio::MixerOutput out_;
};

}  // namespace

int runHeadless(const Options& options, const Game& game, const std::vector<runtime::InputEvent>& script) {
    Session session(options, game, true);
    runtime::Player& player = session.player();

    audio::RecordingSink::Options rec;
    if (options.audioOut) rec.wavPath = *options.audioOut;
    audio::RecordingSink sink(rec);
    player.setAudioOutput(std::make_shared<ClockedOutput>(player, sink));

    render::Renderer renderer(player);
    // Text fields that size themselves measure with the fonts they are drawn in.
    player.setTextMeasurer(render::makeTextMeasurer());
    Screenshots shots(player, renderer, options.screenshots);
    player.setDrawHook([&] { shots.frameDrawn(); });

    // The device this game was made for ignores exit requests; say so and go on.
    player.setExitHook([&](int code) {
        std::cerr << "quarnyx: exit(" << code << ") requested at " << player.now() << " ms; running on\n";
    });

    session.start();
    schedule(player, script);
    shots.frameDrawn();
    player.advanceTo(*options.runMs);
    shots.finish();
    int failures = shots.failures() + session.outputFailures();
    sink.advanceTo(*options.runMs);
    if (options.audioOut && !sink.finish()) {
        std::cerr << "quarnyx: cannot write " << *options.audioOut << ": " << sink.error() << '\n';
        ++failures;
    }
    return failures ? kExitFailure : kExitOk;
}

}  // namespace host
