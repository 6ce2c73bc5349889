#include <csignal>
#include <exception>
#include <iostream>

#include "host/hosts.hpp"
#include "host/input_script.hpp"
#include "runtime/swf_library.hpp"
#include "runtime/warnings.hpp"

namespace host {

int run(int argc, const char* const* argv, const Game& game) {
    // A reader that goes away (`--trace - | head -1`) fails the next write instead of ending the
    // program: that output is reported once, the run goes on to store its best, and ends with exit 1.
    std::signal(SIGPIPE, SIG_IGN);
    // What the rooms below report goes to the user once, under the program's name.
    runtime::WarningSinkScope warnings([](const std::string& message) { std::cerr << "quarnyx: " << message << '\n'; });
    Options options;
    std::vector<runtime::InputEvent> script;
    try {
        options = parseCommandLine(argc, argv);
        if (options.help) {
            std::cout << usage();
            return kExitOk;
        }
        // A bad script stops the program before it starts.
        if (options.input) script = loadInputScript(*options.input);
    } catch (const UsageError& e) {
        std::cerr << "quarnyx: " << e.what() << "\n\n" << usage();
        return kExitUsage;
    } catch (const ScriptError& e) {
        std::cerr << "quarnyx: " << *options.input << ": " << e.what() << '\n';
        return kExitUsage;
    } catch (const std::exception& e) {
        std::cerr << "quarnyx: " << e.what() << '\n';
        return kExitUsage;
    }

    try {
        return options.headless ? runHeadless(options, game, script) : runDesktop(options, game, script);
    } catch (const runtime::LibraryError& e) {
        std::cerr << "quarnyx: cannot load the asset library: " << e.what() << '\n';
        return kExitLibrary;
    } catch (const std::exception& e) {
        std::cerr << "quarnyx: " << e.what() << '\n';
        return kExitFailure;
    }
}

}  // namespace host
