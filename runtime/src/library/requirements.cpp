// Whether a readable library also holds what the program is going to look up.
#include <sstream>

#include "library/library_internal.hpp"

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
        missing.push_back("the main timeline is bound to " + *document + ", not " + needs.documentClass);
    for (const auto& name : needs.boundClasses)
        if (!symbolId(name)) missing.push_back("no symbol is bound to " + name);

    // What the first frame places under each name (the last placement wins).
    std::map<std::string, int> placed;
    if (auto main = d_->timelines.find(0); main != d_->timelines.end() && !main->second->frames.empty())
        for (const auto& cmd : main->second->frames.front().commands)
            if (auto* p = std::get_if<PlaceCommand>(&cmd); p && p->name && p->characterId) placed[*p->name] = *p->characterId;
    auto kindOf = [&](int id) -> std::optional<LibraryRequirements::Kind> {
        if (d_->labelBoxes.count(id) || (d_->labelComponentId && id == *d_->labelComponentId))
            return LibraryRequirements::Kind::Label;
        auto e = d_->entries.find(id);
        if (e != d_->entries.end() && e->second.kind == CharacterKind::Sprite) return LibraryRequirements::Kind::Clip;
        return std::nullopt;
    };
    for (const auto& want : needs.instances) {
        auto it = placed.find(want.name);
        if (it == placed.end()) {
            missing.push_back("the main timeline has no instance named " + want.name + " (" + kindName(want.kind) + ")");
            continue;
        }
        if (kindOf(it->second) != want.kind)
            missing.push_back("the main timeline's " + want.name + " is not " + kindName(want.kind));
    }
    if (missing.empty()) return;
    std::ostringstream problem;
    problem << "does not fit the game: ";
    for (std::size_t i = 0; i < missing.size(); ++i) problem << (i ? "; " : "") << missing[i];
    throw LibraryError(d_->file, "content", 0, problem.str());
}

}  // namespace runtime
