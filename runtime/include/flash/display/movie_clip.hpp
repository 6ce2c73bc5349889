// Clips with a timeline of frames and frame scripts.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "flash/display/sprite.hpp"
#include "runtime/library.hpp"

namespace flash::display {

class MovieClip : public Sprite {
public:
    // An empty clip of one frame.
    MovieClip();
    // The library symbol bound to `linkageName`, at (0, 0) on frame 1. Without a
    // library, or for an unknown name, the clip is empty.
    explicit MovieClip(const std::string& linkageName);
    MovieClip* asMovieClip() override { return this; }
    // A clip playing a given timeline (the loader's nested clips).
    MovieClip(std::shared_ptr<const runtime::Timeline> timeline,
              std::shared_ptr<const runtime::CharacterDictionary> dictionary, std::string className = "MovieClip");
    ~MovieClip() override;

    std::string className() const override { return className_; }
    void setClassName(std::string n) { className_ = std::move(n); }

    int currentFrame() const { return currentFrame_; }
    int totalFrames() const;
    int framesLoaded() const { return totalFrames(); }
    std::string currentLabel() const;
    bool isPlaying() const { return playing_; }
    void play() { playing_ = true; }
    void stop() { playing_ = false; }
    // Frames are 1-based; a label names a frame too.
    void gotoAndStop(int frame);
    void gotoAndPlay(int frame);
    void gotoAndStop(const std::string& label);
    void gotoAndPlay(const std::string& label);
    void nextFrame();
    void prevFrame();
    // Runs `script` on entering the frame of 0-based index `frameIndex`;
    // an empty function removes it.
    void addFrameScript(int frameIndex, std::function<void()> script);

    const std::shared_ptr<const runtime::Timeline>& timeline() const { return timeline_; }

    // One frame of the player loop: runs a script still owed for the current
    // frame, then moves on one frame if playing.
    void stepFrame();

    void breakCycles() override;

private:
    void setTimeline(std::shared_ptr<const runtime::Timeline> timeline,
                     std::shared_ptr<const runtime::CharacterDictionary> dictionary);
    void seek(int frame);  // applies timeline state, no scripts
    // Sets playing, moves to the frame (clamped) and runs its script unless already there.
    void goTo(int frame, bool play);
    void applyFrame(int frame);
    void runScript();
    int frameOfLabel(const std::string& label) const;

    std::string className_ = "MovieClip";
    std::shared_ptr<const runtime::Timeline> timeline_;
    std::shared_ptr<const runtime::CharacterDictionary> dictionary_;
    std::map<int, std::function<void()>> scripts_;
    int currentFrame_ = 1;
    bool playing_ = true;
    bool scriptOwed_ = true;
};

}  // namespace flash::display
