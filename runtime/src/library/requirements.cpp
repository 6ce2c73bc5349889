// Whether a readable library also holds what the program is going to look up.
#include <algorithm>
#include <map>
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
        if (!found) lack(want.name + " is bound to " + symbolName(*id) + ", which is not " + kindName(want.kind));
    }

    // The document as its class makes it: a clip of the symbol its name finds, its children
    // found by name. Of a document whose name is bound twice nothing sure can be said.
    if (document && !boundAgain.count(*document)) {
        const auto root = flash::make<flash::display::MovieClip>(*document);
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
