// Scripted input: one event per line at a time of game time.
#pragma once

#include <istream>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/input.hpp"

namespace runtime {
class Player;
}

namespace host {

struct ScriptError : std::runtime_error {
    ScriptError(int line, const std::string& message);
    int line;
};

// Reads a whole script; the first malformed line throws ScriptError with its number.
std::vector<runtime::InputEvent> parseInputScript(std::istream& in);
// The script in a file; std::runtime_error when it cannot be read (a folder, say).
std::vector<runtime::InputEvent> loadInputScript(const std::string& path);

// Hands every event to the player, to run at its time.
void schedule(runtime::Player& player, const std::vector<runtime::InputEvent>& events);

}  // namespace host
