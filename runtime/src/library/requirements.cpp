// Whether a readable library also holds what the program is going to look up.
#include <algorithm>
#include <map>
#include <set>
#include <sstream>

#include "fl/controls/label.hpp"
#include "flash/display/movie_clip.hpp"
#include "library/library_internal.hpp"
#include "runtime/player.hpp"
#include "runtime/warnings.hpp"

namespace runtime {

namespace {

const char* kindName(SymbolKind k) {
    switch (k) {
        case SymbolKind::Clip: return "a clip";
        case SymbolKind::Label: return "a label";
        case SymbolKind::Sound: return "a sound";
    }
    return "";
}

std::string symbolName(int id) { return id == 0 ? "the main timeline" : "character " + std::to_string(id); }

// Whether what the runtime made is what the program will take it for.
bool isKind(const flash::Ref<flash::display::DisplayObject>& made, SymbolKind k) {
    switch (k) {
        case SymbolKind::Clip: return flash::ref_cast<flash::display::MovieClip>(made) != nullptr;
        case SymbolKind::Label: return flash::ref_cast<fl::controls::Label>(made) != nullptr;
        case SymbolKind::Sound: return false;
    }
    return false;
}

// Display objects a character makes: one, plus, for a sprite, the most its timeline holds at
// once, each nested clip counted at its own most whenever that comes. The label component
// makes two (it holds a text field).
class DisplayCosts {
public:
    explicit DisplayCosts(const SwfLibrary::Data& d) : d_(d) {}

    std::int64_t of(int id) {
        if (auto known = costs_.find(id); known != costs_.end()) return known->second;
        std::int64_t cost = 0;
        if (d_.labelBoxes.count(id) || (d_.labelComponentId && id == *d_.labelComponentId)) {
            cost = 2;
        } else if (auto e = d_.entries.find(id); id == 0 || e != d_.entries.end()) {
            cost = 1;
            if (isClip(id))
                if (auto tl = d_.timelines.find(id); tl != d_.timelines.end()) cost += mostAtOnce(*tl->second);
        }
        costs_[id] = cost;
        return cost;
    }

    // What stands on the timeline at its largest, after each command. Clips it takes off while
    // the player steps its frames stay alive to the end of that frame (the player holds every
    // clip it steps), so they count until then. Going back to a frame rebuilds it from frame 1
    // once what stood has gone (the clips still held), so each frame holds what it held on the
    // first pass.
    std::int64_t mostAtOnce(const Timeline& tl) {
        struct Standing {
            std::int64_t cost = 0;
            bool clip = false;
        };
        std::map<int, Standing> standing;  // by depth
        std::int64_t now = 0, clips = 0, most = 0;
        for (const Frame& frame : tl.frames) {
            // The most the frames before held: where going back from this one may climb to.
            const std::int64_t before = most;
            std::int64_t held = 0;
            for (const TimelineCommand& cmd : frame.commands) {
                int depth = 0;
                Standing next;
                if (const auto* p = std::get_if<PlaceCommand>(&cmd)) {
                    if (!p->characterId) continue;  // moves what stands there
                    depth = p->depth;
                    next = {of(*p->characterId), isClip(*p->characterId)};
                } else {
                    depth = std::get<RemoveCommand>(cmd).depth;
                }
                auto& at = standing[depth];
                if (at.clip) held += at.cost;
                now += next.cost - at.cost;
                clips += (next.clip ? next.cost : 0) - (at.clip ? at.cost : 0);
                at = next;
                most = std::max(most, now + held);
            }
            if (&frame != &tl.frames.front()) most = std::max(most, clips + before);
        }
        return most;
    }

private:
    // Whether the character is made into a clip, which the player steps.
    bool isClip(int id) const {
        if (id == 0) return true;
        const auto e = d_.entries.find(id);
        return e != d_.entries.end() && e->second.kind == CharacterKind::Sprite;
    }

    const SwfLibrary::Data& d_;
    std::map<int, std::int64_t> costs_;
};

// What the program keeps alive at once, by who makes it.
struct Share {
    std::string maker;     // "40 StarSmall", "the document Quarnyx"
    std::string symbol;    // the symbol it is made from
    std::int64_t each = 0;
    std::int64_t all = 0;
};

}  // namespace

void SwfLibrary::require(const LibraryRequirements& needs) const {
    std::vector<std::string> missing;
    auto lack = [&](std::string what) {
        // "a" and "a.b" may both miss a; it is said once.
        if (std::find(missing.begin(), missing.end(), what) == missing.end()) missing.push_back(std::move(what));
    };

    const std::string* document = linkageName(0);
    if (!document)
        lack("no class is bound to the main timeline");
    else if (!needs.documentClass.empty() && *document != needs.documentClass)
        lack("the main timeline is bound to " + runtime::quoted(*document) + ", not " + needs.documentClass);

    // A name bound to two symbols: the runtime takes the first, the file may mean either.
    std::map<std::string, int> boundAgain;
    for (const auto& [id, name] : d_->symbols)
        if (symbolId(name) != id) boundAgain.try_emplace(name, id);
    for (const auto& [name, id] : boundAgain)
        missing.push_back(name + " is bound to more than one symbol: " + symbolName(*symbolId(name)) + ", " + symbolName(id));

    // What the runtime makes here is made, and let go, under a player of the check's own that
    // knows no class: each symbol shows what its own timeline holds, which with every name
    // bound once is what the game's class of that name finds too.
    Player scratch;
    scratch.setLibrary(shared_from_this());

    for (const auto& want : needs.classes) {
        const auto id = symbolId(want.name);
        if (!id) {
            lack("no symbol is bound to " + want.name);
            continue;
        }
        // Asked as the class asks when it is made.
        const bool found = want.kind == SymbolKind::Clip    ? findSymbol(want.name).has_value()
                           : want.kind == SymbolKind::Sound ? findSound(want.name) != nullptr
                                                            : isKind(instantiate(*id), want.kind);
        if (!found) {
            lack(want.name + " is bound to " + symbolName(*id) + ", which is not " + kindName(want.kind));
            continue;
        }
        // A clip stops on its last frame or goes round again before it: code on a later frame
        // never runs.
        if (want.kind == SymbolKind::Clip && want.frames > 1) {
            const auto tl = timeline(*id);
            const std::size_t frames = tl && !tl->frames.empty() ? tl->frames.size() : 1;
            if (frames < static_cast<std::size_t>(want.frames))
                lack(want.name + " is bound to " + symbolName(*id) + ", a clip of " + std::to_string(frames) +
                     (frames == 1 ? " frame" : " frames") + ", but its code needs frame " +
                     std::to_string(want.frames));
        }
    }

    // A class made with arguments cannot be made by a timeline: one that places its symbol
    // would fail every time it got there.
    std::set<std::string> withArguments;
    for (const auto& want : needs.classes)
        if (want.needsArguments) withArguments.insert(want.name);
    std::map<std::string, std::string> placedWithArguments;  // class -> where first placed
    for (const auto& [owner, timeline] : d_->timelines)
        for (std::size_t f = 0; f < timeline->frames.size(); ++f)
            for (const auto& cmd : timeline->frames[f].commands) {
                const auto* p = std::get_if<PlaceCommand>(&cmd);
                const std::string* name = p && p->characterId ? linkageName(*p->characterId) : nullptr;
                if (name && withArguments.count(*name))
                    placedWithArguments.try_emplace(*name, symbolName(owner) + " places it on frame " + std::to_string(f + 1));
            }
    for (const auto& [name, where] : placedWithArguments)
        missing.push_back(name + " is made with arguments, so no timeline can make it: " + where);

    // The display objects the program makes from the library at its busiest: the document, and
    // each class as many times as the program keeps it at once.
    DisplayCosts costs(*d_);
    std::vector<Share> shares;
    if (document) shares.push_back({"the document " + *document, symbolName(0), costs.of(0), costs.of(0)});
    for (const auto& want : needs.classes) {
        const auto id = symbolId(want.name);
        // The document is counted once above; another class bound to the main timeline makes all
        // of it again, each time it is made.
        if (!id || want.kind == SymbolKind::Sound || (*id == 0 && document && want.name == *document)) continue;
        const std::int64_t each = costs.of(*id);
        shares.push_back({std::to_string(want.atOnce) + " " + want.name, symbolName(*id), each, each * want.atOnce});
    }
    std::int64_t total = 0;
    for (const auto& share : shares) total += share.all;
    const bool tooMany = total > static_cast<std::int64_t>(kMaxDisplayObjects);
    if (tooMany) {
        const auto& most = *std::max_element(shares.begin(), shares.end(),
                                             [](const Share& a, const Share& b) { return a.all < b.all; });
        missing.push_back("the game would keep " + std::to_string(total) + " display objects alive at once, more than the " +
                          std::to_string(kMaxDisplayObjects) + " it may; " + std::to_string(most.all) + " of them for " +
                          most.maker + " (" + most.symbol + " makes " + std::to_string(most.each) + ")");
    }

    // The document as its class makes it: a clip of the symbol its name finds, its children
    // found by name. Of a document whose name is bound twice nothing sure can be said, nor
    // is one made that would pass the player's cap.
    flash::Ref<flash::display::MovieClip> root;
    if (document && !boundAgain.count(*document) && !tooMany) {
        try {
            root = flash::make<flash::display::MovieClip>(*document);
        } catch (const flash::Error& e) {
            lack("the document " + *document + " cannot be made: " + e.toString());
        }
    }
    if (root) {
        for (const auto& want : needs.instances) {
            // "a.b": the instance b inside the clip placed as a.
            flash::Ref<flash::display::MovieClip> owner = root;
            std::string ownerName = "the main timeline", path;
            for (std::size_t from = 0;;) {
                const auto dot = want.name.find('.', from);
                const std::string part = want.name.substr(from, dot == std::string::npos ? std::string::npos : dot - from);
                path += (path.empty() ? "" : ".") + part;
                const auto kind = dot == std::string::npos ? want.kind : SymbolKind::Clip;
                const auto child = owner->getChildByName(part);
                if (!child) {
                    lack(ownerName + " has no instance named " + part + " (" + kindName(kind) + ")");
                    break;
                }
                if (!isKind(child, kind)) {
                    lack(path + " is not " + kindName(kind));
                    break;
                }
                if (dot == std::string::npos) break;
                owner = flash::ref_cast<flash::display::MovieClip>(child);
                ownerName = path;
                from = dot + 1;
            }
        }
    }

    if (missing.empty()) return;
    std::ostringstream problem;
    problem << "does not fit the game: ";
    for (std::size_t i = 0; i < missing.size(); ++i) problem << (i ? "; " : "") << missing[i];
    throw LibraryError(d_->file, "content", 0, problem.str());
}

}  // namespace runtime
