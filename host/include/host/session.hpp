// What both hosts share: the player set up from the command line, the library, the sinks.
#pragma once

#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "host/options.hpp"
#include "runtime/class_registry.hpp"
#include "runtime/player.hpp"
#include "runtime/swf_library.hpp"

namespace host {

// The game the hosts show: registers its classes; the main timeline's class is made the document.
struct Game {
    std::function<void(runtime::ClassRegistry&)> registerClasses;
    // What the game needs of its library; a library that lacks it is refused at load.
    runtime::LibraryRequirements requirements;
};

// Exit codes of the program.
enum ExitCode { kExitOk = 0, kExitUsage = 2, kExitLibrary = 3, kExitNoDisplay = 4, kExitFailure = 1 };

// The library the program uses without --library: beside the executable, installed, or built.
std::string defaultLibraryPath();
// The library the command line names, else the default one.
std::string libraryPath(const Options& options);
// The store folder without --store-dir: $XDG_DATA_HOME/quarnyx, else ~/.local/share/quarnyx.
std::optional<std::string> defaultStoreDir();

class Session {
public:
    // Loads the library (throws runtime::LibraryError) and prepares the player; nothing runs yet.
    Session(const Options& options, const Game& game, bool headless);
    // The same over a library already loaded.
    Session(const Options& options, const Game& game, bool headless, std::shared_ptr<runtime::SwfLibrary> library);
    ~Session();

    runtime::Player& player() { return *player_; }
    const std::shared_ptr<runtime::SwfLibrary>& library() const { return library_; }
    // Constructs the document clip: game time 0. Throws runtime::LibraryError when the
    // library's timelines cannot make it.
    void start();
    // The trace and the sound log that could not be written (each reported on standard error
    // when it failed; the run goes on and the program ends with exit 1).
    int outputFailures() const { return trace_.failed + soundLog_.failed; }

    // A file of lines (or standard output), such as the trace.
    struct LineOutput {
        std::ofstream file;
        std::string target;
        const char* what = "";
        bool failed = false;
        void write(const std::string& line);
    };

private:
    std::shared_ptr<runtime::SwfLibrary> library_;
    std::unique_ptr<runtime::Player> player_;
    std::unique_ptr<runtime::Player::Scope> scope_;
    LineOutput trace_, soundLog_;
    std::string documentClass_;
};

}  // namespace host
