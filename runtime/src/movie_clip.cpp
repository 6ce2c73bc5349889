/*
 * MovieClip plays a timeline whose frames are lists of place and remove commands at depths, and it
 * makes characters from a dictionary. Frames are counted from 1, while script keys count from 0.
 * seek applies frames forward. To go back, it first removes the children the timeline placed and
 * then replays from frame 1. goTo clamps the frame, seeks and runs that frame's script. stepFrame
 * first runs any owed script, then advances one frame with wraparound while playing.
 */
#include "flash/display/movie_clip.hpp"

#include <algorithm>

#include "runtime/player.hpp"

namespace flash::display {

MovieClip::MovieClip() = default;

MovieClip::MovieClip(const std::string& linkageName) : className_(linkageName) {
    if (auto* p = runtime::Player::current())
        if (auto* lib = p->library())
            if (auto def = lib->findSymbol(linkageName)) setTimeline(def->timeline, def->dictionary);
}

MovieClip::MovieClip(std::shared_ptr<const runtime::Timeline> timeline,
                     std::shared_ptr<const runtime::CharacterDictionary> dictionary, std::string className)
    : className_(std::move(className)) {
    setTimeline(std::move(timeline), std::move(dictionary));
}

MovieClip::~MovieClip() = default;

// This resets to frame 1 and applies it at once, but runs no script.
void MovieClip::setTimeline(std::shared_ptr<const runtime::Timeline> timeline,
                            std::shared_ptr<const runtime::CharacterDictionary> dictionary) {
    timeline_ = std::move(timeline);
    dictionary_ = std::move(dictionary);
    currentFrame_ = 1;
    if (timeline_ && !timeline_->frames.empty()) applyFrame(1);
}

int MovieClip::totalFrames() const {
    // A missing or empty timeline still counts as one frame, so goTo clamps to 1 and nextFrame
    // stops.
    if (!timeline_ || timeline_->frames.empty()) return 1;
    return static_cast<int>(timeline_->frames.size());
}

std::string MovieClip::currentLabel() const {
    if (!timeline_) return {};
    // This walks back to the nearest labelled frame. With labels on frames 2 and 5 and the clip on
    // frame 4, it returns frame 2's label.
    for (int f = currentFrame_; f >= 1; --f)
        if (f <= static_cast<int>(timeline_->frames.size()) && timeline_->frames[f - 1].label)
            return *timeline_->frames[f - 1].label;
    return {};
}

int MovieClip::frameOfLabel(const std::string& label) const {
    if (timeline_)
        for (std::size_t i = 0; i < timeline_->frames.size(); ++i)
            if (timeline_->frames[i].label == label) return static_cast<int>(i) + 1;
    // An unknown label, or no timeline at all, throws rather than returning a frame.
    throw ArgumentError(2109, "Frame label " + label + " not found in scene.");
}

void MovieClip::applyFrame(int frame) {
    // Frames outside 1..size are ignored.
    if (!timeline_ || frame < 1 || frame > static_cast<int>(timeline_->frames.size())) return;
    // Past the player's cap on display objects a placement makes nothing (the player has said
    // so once); the rest of the frame still applies, and the clip plays on.
    auto instance = [this](int id) -> Ref<DisplayObject> {
        try {
            return dictionary_->instantiate(id);
        } catch (const Error& e) {
            if (e.errorID() != runtime::Player::kOutOfMemory) throw;
            return nullptr;
        }
    };
    for (const auto& cmd : timeline_->frames[frame - 1].commands) {
        if (auto* rm = std::get_if<runtime::RemoveCommand>(&cmd)) {
            if (auto c = childAtDepth(rm->depth)) removeChild(c);
            continue;
        }
        const auto& pc = std::get<runtime::PlaceCommand>(cmd);
        Ref<DisplayObject> obj = childAtDepth(pc.depth);
        bool fresh = false;
        // What stands at the depth goes before its replacement is made, so that the two are
        // never alive together.
        if (pc.characterId && dictionary_ && (!pc.move || !obj)) {
            if (obj) {
                removeChild(obj);
                obj = nullptr;
            }
            obj = instance(*pc.characterId);
            fresh = true;
        } else if (pc.characterId && dictionary_ && pc.move) {
            // Swapping the character keeps the transform unless the command gives one. Past the
            // player's cap the depth is left empty.
            const geom::Matrix matrix = obj->matrix();
            const geom::ColorTransform colorTransform = obj->colorTransform();
            const std::string name = obj->name();
            removeChild(obj);
            obj = nullptr;
            obj = instance(*pc.characterId);
            if (obj) {
                obj->setMatrix(matrix);
                obj->setColorTransform(colorTransform);
                obj->setName(name);
                fresh = true;
            }
        }
        // A pure modify at an empty depth, or an instance refused at the cap, leaves nothing to
        // update.
        if (!obj) continue;
        if (pc.matrix) obj->setMatrix(*pc.matrix);
        if (pc.colorTransform) obj->setColorTransform(*pc.colorTransform);
        if (pc.ratio) obj->setRatio(*pc.ratio);
        if (pc.name) obj->setName(*pc.name);
        if (pc.clipDepth) obj->setClipDepth(*pc.clipDepth);
        if (pc.filters) obj->shareFilters(pc.filters);
        if (pc.cacheAsBitmap) obj->setCacheAsBitmap(*pc.cacheAsBitmap);
        if (pc.blendMode) obj->setBlendMode(*pc.blendMode);
        if (pc.visible) obj->setVisible(*pc.visible);
        // Only new objects are inserted; an object already at the depth is changed in place.
        if (fresh) insertAtDepth(obj, pc.depth);
    }
}

void MovieClip::seek(int frame) {
    if (frame == currentFrame_) return;
    if (timeline_ && frame < currentFrame_) {
        // Going back rebuilds from frame 1, once what the timeline placed has gone.
        {
            std::vector<Ref<DisplayObject>> placed;
            // Only timeline-placed children go, so children added by script survive the rebuild.
            for (auto& c : children())
                if (c->timelineDepth()) placed.push_back(c);
            for (auto& c : placed) removeChild(c);
        }
        // Going from frame 5 to frame 3 clears the placed children, then applies frames 1, 2 and
        // 3.
        for (int f = 1; f <= frame; ++f) applyFrame(f);
    } else {
        for (int f = currentFrame_ + 1; f <= frame; ++f) applyFrame(f);
    }
    currentFrame_ = frame;
}

void MovieClip::runScript() {
    // Frame 3's script is stored under key 2, the frameIndex given to addFrameScript.
    auto it = scripts_.find(currentFrame_ - 1);
    if (it == scripts_.end() || !it->second) return;
    auto script = it->second;  // the script may replace itself
    // This holds the clip alive if its script removes it.
    Ref<MovieClip> keep(this);
    // Errors are traced, not propagated, so playback goes on.
    try {
        script();
    } catch (const Error& e) {
        flash::trace(e.toString());
    } catch (const std::exception& e) {
        flash::trace(std::string("Error: ") + e.what());
    }
}

void MovieClip::goTo(int frame, bool play) {
    // playing_ changes even when the frame stays the same.
    playing_ = play;
    // gotoAndStop(99) on a 10-frame clip lands on frame 10.
    frame = std::clamp(frame, 1, totalFrames());
    if (frame == currentFrame_) return;
    seek(frame);
    // This stops the next stepFrame from running the script a second time.
    scriptOwed_ = false;
    runScript();
}

void MovieClip::gotoAndStop(int frame) { goTo(frame, false); }
void MovieClip::gotoAndPlay(int frame) { goTo(frame, true); }

void MovieClip::gotoAndStop(const std::string& label) { gotoAndStop(frameOfLabel(label)); }
void MovieClip::gotoAndPlay(const std::string& label) { gotoAndPlay(frameOfLabel(label)); }

void MovieClip::nextFrame() {
    // At the last frame this stops instead of wrapping.
    if (currentFrame_ < totalFrames()) gotoAndStop(currentFrame_ + 1);
    else playing_ = false;
}

void MovieClip::prevFrame() {
    if (currentFrame_ > 1) gotoAndStop(currentFrame_ - 1);
    else playing_ = false;
}

void MovieClip::addFrameScript(int frameIndex, std::function<void()> script) {
    // A negative index is ignored, and an empty script removes the entry.
    if (frameIndex < 0) return;
    if (script)
        scripts_[frameIndex] = std::move(script);
    else
        scripts_.erase(frameIndex);
}

void MovieClip::stepFrame() {
    Ref<MovieClip> keep(this);
    if (scriptOwed_) {
        scriptOwed_ = false;
        runScript();
    }
    // A one-frame clip stays put and does not run its script again.
    if (!playing_ || totalFrames() <= 1) return;
    // With 10 frames, frame 10 goes to 1, which is a backward seek and a rebuild, and frame 3 goes
    // to 4.
    int next = currentFrame_ % totalFrames() + 1;
    seek(next);
    runScript();
}

void MovieClip::breakCycles() {
    // This drops the scripts, and whatever they captured, before Sprite's own cleanup.
    scripts_.clear();
    Sprite::breakCycles();
}

}  // namespace flash::display
