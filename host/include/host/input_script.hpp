// Scripted input: one event per line at a time of game time.
#pragma once

#include <cstdint>
#include <istream>
#include <stdexcept>
#include <string>
#include <vector>

namespace runtime {
class Player;
}

namespace host {

struct ScriptEvent {
    enum class Kind { Down, Move, Up, KeyDown, KeyUp, Activate, Deactivate, Exiting };
    double ms = 0;
    Kind kind = Kind::Down;
    double x = 0, y = 0;
    int id = 0;
    std::uint32_t code = 0;
    int line = 0;
};

struct ScriptError : std::runtime_error {
    ScriptError(int line, const std::string& message);
    int line;
};

// Reads a whole script; the first malformed line throws ScriptError with its number.
std::vector<ScriptEvent> parseInputScript(std::istream& in);
std::vector<ScriptEvent> loadInputScript(const std::string& path);

// Hands every event to the player at its time.
void schedule(runtime::Player& player, const std::vector<ScriptEvent>& events);

}  // namespace host
