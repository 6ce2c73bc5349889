// The two ways to run the game.
#pragma once

#include <vector>

#include "host/input_script.hpp"
#include "host/options.hpp"
#include "host/session.hpp"

namespace host {

// `script` holds the events of --input, parsed once by run() before anything starts.
// No window and no audio device; a virtual clock runs as fast as it can up to --run-ms.
int runHeadless(const Options& options, const Game& game, const std::vector<runtime::InputEvent>& script);
// An SDL2 window with sound, following the real clock.
int runDesktop(const Options& options, const Game& game, const std::vector<runtime::InputEvent>& script);

// Parses the command line and runs the chosen host; what main() does.
int run(int argc, const char* const* argv, const Game& game);

}  // namespace host
