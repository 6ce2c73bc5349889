#include "host/input_script.hpp"

#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>

#include "runtime/player.hpp"

namespace host {

ScriptError::ScriptError(int l, const std::string& message)
    : std::runtime_error("line " + std::to_string(l) + ": " + message), line(l) {}

namespace {

template <class T>
bool parseNumber(const std::string& text, T& out) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

double number(const std::string& text, int line, const char* what) {
    double v = 0;
    if (!parseNumber(text, v) || !std::isfinite(v))
        throw ScriptError(line, std::string(what) + " '" + text + "' is not a number");
    return v;
}

}  // namespace

std::vector<ScriptEvent> parseInputScript(std::istream& in) {
    using Kind = ScriptEvent::Kind;
    std::vector<ScriptEvent> events;
    std::string raw;
    int line = 0;
    double last = 0;
    while (std::getline(in, raw)) {
        ++line;
        if (auto hash = raw.find('#'); hash != std::string::npos) raw.erase(hash);
        std::istringstream words(raw);
        std::vector<std::string> w;
        for (std::string s; words >> s;) w.push_back(s);
        if (w.empty()) continue;
        if (w.size() < 2) throw ScriptError(line, "expected '<ms> <event> ...'");

        ScriptEvent e;
        e.line = line;
        e.ms = number(w[0], line, "time");
        if (e.ms < 0) throw ScriptError(line, "time " + w[0] + " is negative");
        if (e.ms < last) throw ScriptError(line, "time " + w[0] + " is earlier than the line before");
        last = e.ms;

        const std::string& verb = w[1];
        std::size_t args = w.size() - 2;
        if (verb == "down" || verb == "move" || verb == "up") {
            e.kind = verb == "down" ? Kind::Down : verb == "move" ? Kind::Move : Kind::Up;
            if (args != 2 && args != 3) throw ScriptError(line, verb + " takes <x> <y> [<id>]");
            e.x = number(w[2], line, "x");
            e.y = number(w[3], line, "y");
            if (args == 3 && (!parseNumber(w[4], e.id) || e.id < 0))
                throw ScriptError(line, "touch id '" + w[4] + "' is not a whole number of 0 or more");
        } else if (verb == "key-down" || verb == "key-up") {
            e.kind = verb == "key-down" ? Kind::KeyDown : Kind::KeyUp;
            if (args != 1 || !parseNumber(w[2], e.code))
                throw ScriptError(line, verb + " takes one key code (a whole number)");
        } else if (verb == "activate" || verb == "deactivate" || verb == "exiting") {
            e.kind = verb == "activate" ? Kind::Activate : verb == "deactivate" ? Kind::Deactivate : Kind::Exiting;
            if (args != 0) throw ScriptError(line, verb + " takes no arguments");
        } else {
            throw ScriptError(line, "unknown event '" + verb + "'");
        }
        events.push_back(e);
    }
    return events;
}

std::vector<ScriptEvent> loadInputScript(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot open input script " + path);
    return parseInputScript(in);
}

void schedule(runtime::Player& player, const std::vector<ScriptEvent>& events) {
    using Kind = ScriptEvent::Kind;
    for (const auto& e : events) {
        double t = std::max(e.ms, player.now());
        switch (e.kind) {
            case Kind::Down: player.touchDown(t, e.x, e.y, e.id); break;
            case Kind::Move: player.touchMove(t, e.x, e.y, e.id); break;
            case Kind::Up: player.touchUp(t, e.x, e.y, e.id); break;
            case Kind::KeyDown: player.keyDown(t, e.code); break;
            case Kind::KeyUp: player.keyUp(t, e.code); break;
            case Kind::Activate: player.activate(t); break;
            case Kind::Deactivate: player.deactivate(t); break;
            case Kind::Exiting: player.exiting(t); break;
        }
    }
}

}  // namespace host
