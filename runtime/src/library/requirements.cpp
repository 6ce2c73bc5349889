// Whether a readable library also holds what the program is going to look up.
#include <algorithm>
#include <sstream>

#include "library/library_internal.hpp"
#include "runtime/warnings.hpp"

namespace runtime {

namespace {

const char* kindName(LibraryRequirements::Kind k) { return k == LibraryRequirements::Kind::Label ? "a label" : "a clip"; }

}  // namespace

void SwfLibrary::require(const LibraryRequirements& needs) const {
    std::vector<std::string> missing;
    const std::string* document = linkageName(0);
    if (!document)
        missing.push_back("no class is bound to the main timeline");
    else if (!needs.documentClass.empty() && *document != needs.documentClass)
        missing.push_back("the main timeline is bound to " + quoted(*document) + ", not " + needs.documentClass);
    for (const auto& name : needs.boundClasses)
        if (!symbolId(name)) missing.push_back("no symbol is bound to " + name);

    // What stands under each name once a timeline's first frame is applied, as a clip
    // applies it: a placement on a taken depth replaces what stood there, a move keeps
    // the name unless it gives one; the first by depth answers to a name.
    auto placedOn = [&](int timelineId) {
        struct Standing {
            int id;
            std::string name;
        };
        std::map<int, Standing> depths;
        auto tl = d_->timelines.find(timelineId);
        if (tl != d_->timelines.end() && !tl->second->frames.empty())
            for (const auto& cmd : tl->second->frames.front().commands) {
                if (auto* r = std::get_if<RemoveCommand>(&cmd)) {
                    depths.erase(r->depth);
                    continue;
                }
                const auto& p = std::get<PlaceCommand>(cmd);
                auto at = depths.find(p.depth);
                if (p.characterId) {
                    if (!p.move || at == depths.end())
                        at = depths.insert_or_assign(p.depth, Standing{*p.characterId, {}}).first;
                    else
                        at->second.id = *p.characterId;
                }
                if (at != depths.end() && p.name) at->second.name = *p.name;
            }
        std::map<std::string, int> placed;
        for (const auto& [depth, standing] : depths) placed.try_emplace(standing.name, standing.id);
        return placed;
    };
    auto kindOf = [&](int id) -> std::optional<LibraryRequirements::Kind> {
        if (d_->labelBoxes.count(id) || (d_->labelComponentId && id == *d_->labelComponentId))
            return LibraryRequirements::Kind::Label;
        auto e = d_->entries.find(id);
        if (e != d_->entries.end() && e->second.kind == CharacterKind::Sprite) return LibraryRequirements::Kind::Clip;
        return std::nullopt;
    };
    for (const auto& want : needs.instances) {
        // "a.b": the instance b inside the clip placed as a.
        int timelineId = 0;
        std::string owner = "the main timeline", path;
        std::size_t from = 0;
        while (true) {
            const auto dot = want.name.find('.', from);
            const std::string part = want.name.substr(from, dot == std::string::npos ? std::string::npos : dot - from);
            path += (path.empty() ? "" : ".") + part;
            const auto placed = placedOn(timelineId);
            auto it = placed.find(part);
            const auto kind = dot == std::string::npos ? want.kind : LibraryRequirements::Kind::Clip;
            std::string lack;
            if (it == placed.end())
                lack = owner + " has no instance named " + part + " (" + kindName(kind) + ")";
            else if (kindOf(it->second) != kind)
                lack = path + " is not " + kindName(kind);
            if (!lack.empty()) {
                // "a" and "a.b" may both miss a; it is said once.
                if (std::find(missing.begin(), missing.end(), lack) == missing.end()) missing.push_back(std::move(lack));
                break;
            }
            if (dot == std::string::npos) break;
            timelineId = it->second;
            owner = path;
            from = dot + 1;
        }
    }
    if (missing.empty()) return;
    std::ostringstream problem;
    problem << "does not fit the game: ";
    for (std::size_t i = 0; i < missing.size(); ++i) problem << (i ? "; " : "") << missing[i];
    throw LibraryError(d_->file, "content", 0, problem.str());
}

}  // namespace runtime
