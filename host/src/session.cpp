/*
 * Sets up a game run around a `runtime::Player`. It finds the asset library and a store folder,
 * and builds the player's config from the options and the library. It sends trace and sound-log
 * lines to files or to standard output, and registers the classes. `start` then makes the document
 * from the class bound to linkage 0. The line outputs belong to the session, and the destructor
 * makes sure they outlive the player.
 */
#include "host/session.hpp"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <unistd.h>

#include "runtime/swf_library.hpp"

namespace host {

namespace fs = std::filesystem;

std::string defaultLibraryPath() {
    std::error_code ec;
    // This reads the Linux `/proc` link to the running executable. The candidates are tried beside
    // the executable first, then the share folder, then the assets folder, and the first regular
    // file found is returned in canonical form.
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        fs::path dir = exe.parent_path();
        for (const fs::path& p : {dir / "quarnyx.swf", dir / "../share/quarnyx/quarnyx.swf", dir / "../assets/quarnyx.swf"})
            if (fs::is_regular_file(p, ec)) return fs::weakly_canonical(p, ec).string();
    }
#ifdef QUARNYX_BUILT_LIBRARY
    // If no file is found and no built-in path is defined, the plain name below is resolved
    // against the working folder.
    return QUARNYX_BUILT_LIBRARY;
#else
    return "quarnyx.swf";
#endif
}

std::optional<std::string> defaultStoreDir() {
    // `XDG_DATA_HOME` counts only when it is set, non-empty and absolute. Otherwise
    // `HOME/.local/share/quarnyx` is used, and with neither there is no store folder.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg && fs::path(xdg).is_absolute())
        return (fs::path(xdg) / "quarnyx").string();
    if (const char* home = std::getenv("HOME"); home && *home)
        return (fs::path(home) / ".local/share/quarnyx").string();
    return std::nullopt;
}

namespace {

std::function<void(const std::string&)> lineWriter(const std::optional<std::string>& target, Session::LineOutput& out,
                                                   const char* what) {
    // With no target, an empty function is returned, so the player gets no sink.
    if (!target) return {};
    out.target = *target;
    out.what = what;
    // "-" means standard output. Any other name is truncated and opened now, so a path that cannot
    // be written fails before the run starts.
    if (*target != "-") {
        out.file.open(*target, std::ios::out | std::ios::trunc);
        if (!out.file) throw std::runtime_error(std::string("cannot write the ") + what + " to " + *target);
    }
    // The lambda holds a reference to the session's `LineOutput`, so the session must outlive
    // every call the player makes.
    return [&out](const std::string& line) { out.write(line); };
}

}  // namespace

void Session::LineOutput::write(const std::string& line) {
    // After the first failure, later lines are dropped without any message.
    if (failed) return;
    std::ostream& os = target == "-" ? std::cout : static_cast<std::ostream&>(file);
    // `errno` is cleared so that an old value is not reported; it is printed only if the failed
    // write set it.
    errno = 0;
    os << line << '\n' << std::flush;
    if (os) return;
    // A full disk, say: told once; the run goes on and ends with exit 1.
    failed = true;
    std::cerr << "quarnyx: cannot write the " << what << " to " << (target == "-" ? "standard output" : target)
              << (errno ? std::string(": ") + std::strerror(errno) : std::string()) << '\n';
}

std::string libraryPath(const Options& options) { return options.library ? *options.library : defaultLibraryPath(); }

Session::Session(const Options& options, const Game& game, bool headless)
    : Session(options, game, headless, runtime::SwfLibrary::load(libraryPath(options))) {}

Session::Session(const Options& options, const Game& game, bool headless,
                 std::shared_ptr<runtime::SwfLibrary> library)
    : library_(std::move(library)) {
    library_->require(game.requirements);
    runtime::PlayerConfig config;
    // The option is used first. A headless run without it leaves `storeDir` unset and does not
    // fall back to the default folder.
    if (options.storeDir)
        config.storeDir = *options.storeDir;
    else if (!headless)
        if (auto dir = defaultStoreDir()) config.storeDir = *dir;
    // Without `--seed`, the seed is the steady clock's tick count XOR the process id.
    config.seed = options.seed ? *options.seed
                               : static_cast<std::uint64_t>(
                                     std::chrono::steady_clock::now().time_since_epoch().count()) ^
                                     static_cast<std::uint64_t>(::getpid());
    config.frameRate = library_->frameRate();
    config.stageWidth = static_cast<int>(library_->stageWidth());
    config.stageHeight = static_cast<int>(library_->stageHeight());

    player_ = std::make_unique<runtime::Player>(config);
    // The scope is made after the player, and the destructor resets it before the player.
    scope_ = std::make_unique<runtime::Player::Scope>(*player_);
    player_->setLibrary(library_);
    player_->setTraceSink(lineWriter(options.trace, trace_, "trace"));
    player_->setSoundLogSink(lineWriter(options.soundLog, soundLog_, "sound log"));

    // Plain classes for every bound name first; the game's own classes then take their places.
    library_->registerClasses(player_->classes());
    if (game.registerClasses) game.registerClasses(player_->classes());
    // The class at linkage 0 is the document class; if there is none, `documentClass_` stays empty
    // and `start` throws.
    const std::string* main = library_->linkageName(0);
    documentClass_ = main ? *main : std::string();
}

Session::~Session() {
    // The player's teardown may still trace; the files outlive it.
    scope_.reset();
    player_.reset();
}

void Session::start() {
    if (documentClass_.empty() || !player_->classes().has(documentClass_))
        throw std::runtime_error("the library binds no class to its main timeline");
    // The document is made from the library's timelines: an error while making it (a placed
    // symbol whose class cannot be made, say) means the library does not fit the game.
    try {
        player_->startDocument(documentClass_);
    } catch (const flash::Error& e) {
        // `run` catches `LibraryError` and exits with `kExitLibrary`, so a document that cannot be
        // made is reported as an asset library fault.
        throw runtime::LibraryError(library_->fileName(), "content", 0,
                                    "does not fit the game: the document " + documentClass_ +
                                        " cannot be made: " + e.toString());
    }
}

}  // namespace host
