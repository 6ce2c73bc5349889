/*
 * Reads a text script of timed input events and turns it into `runtime::InputEvent` values for a
 * player. `loadInputScript` reads one regular file of at most 16 MiB and passes its bytes to
 * `parseInputScript`. `parseInputScript` reads lines of at most 4096 bytes, drops `#` comments and
 * blank lines, and turns each `<ms> <event> ...` line into one event. It throws `ScriptError` with
 * the line number at the first bad line. Times must be zero or more and may not go down, so the
 * list is in time order, and `schedule` posts the events to the player in that order.
 */
#include "host/input_script.hpp"

#include <charconv>
#include <cmath>
#include <sstream>

#include "runtime/player.hpp"
#include "runtime/read_file.hpp"
#include "runtime/warnings.hpp"

namespace host {

ScriptError::ScriptError(int l, const std::string& message)
    : std::runtime_error("line " + std::to_string(l) + ": " + message), line(l) {}

namespace {

template <class T>
bool parseNumber(const std::string& text, T& out) {
    // The whole text must be used up: "12" parses, but "12ms" and an empty string do not, and
    // `from_chars` also refuses a leading space or '+'.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

double number(const std::string& text, int line, const char* what) {
    double v = 0;
    // `from_chars` takes "inf" and "nan" for a double, so `isfinite` is what refuses them.
    if (!parseNumber(text, v) || !std::isfinite(v))
        throw ScriptError(line, std::string(what) + " " + runtime::quoted(text) + " is not a number");
    return v;
}

// No sane script has longer lines, nor is larger.
constexpr std::size_t kMaxLine = 4096;
// 16 << 20 is 16 MiB, or 16,777,216 bytes.
constexpr std::size_t kMaxScriptBytes = 16u << 20;

// One line without its break; false at the end of the input.
bool readLine(std::istream& in, std::string& out, int line) {
    out.clear();
    auto* buf = in.rdbuf();
    for (;;) {
        int c = buf->sbumpc();
        // A last line with no newline still counts; if nothing is left, the loop in
        // `parseInputScript` ends.
        if (c == std::char_traits<char>::eof()) return !out.empty();
        if (c == '\n') return true;
        // The check runs before the push, so a line of exactly 4096 bytes passes and the 4097th
        // byte throws.
        if (out.size() == kMaxLine) throw ScriptError(line, "is longer than " + std::to_string(kMaxLine) + " bytes");
        out.push_back(static_cast<char>(c));
    }
}

}  // namespace

std::vector<runtime::InputEvent> parseInputScript(std::istream& in) {
    using Kind = runtime::InputEvent::Kind;
    std::vector<runtime::InputEvent> events;
    std::string raw;
    int line = 0;
    double last = 0;
    // `readLine` gets `line + 1` so that a line that is too long is reported under its own number,
    // before `line` is raised.
    while (readLine(in, raw, line + 1)) {
        ++line;
        // Everything from the first `#` on is a comment, so a line that holds only a comment
        // becomes blank and is skipped below.
        if (auto hash = raw.find('#'); hash != std::string::npos) raw.erase(hash);
        std::istringstream words(raw);
        std::vector<std::string> w;
        for (std::string s; words >> s;) w.push_back(s);
        if (w.empty()) continue;
        if (w.size() < 2) throw ScriptError(line, "expected '<ms> <event> ...'");

        runtime::InputEvent e;
        e.time = number(w[0], line, "time");
        if (e.time < 0) throw ScriptError(line, "time " + runtime::quoted(w[0]) + " is negative");
        // `last` starts at 0 and equal times pass, so several events may share one moment.
        if (e.time < last) throw ScriptError(line, "time " + runtime::quoted(w[0]) + " is earlier than the line before");
        last = e.time;

        const std::string& verb = w[1];
        std::size_t args = w.size() - 2;
        if (verb == "down" || verb == "move" || verb == "up") {
            e.kind = verb == "down" ? Kind::Down : verb == "move" ? Kind::Move : Kind::Up;
            // `args` counts the words after the verb: x and y are required and a touch id may
            // follow.
            if (args != 2 && args != 3) throw ScriptError(line, verb + " takes <x> <y> [<id>]");
            e.x = number(w[2], line, "x");
            e.y = number(w[3], line, "y");
            // The id is parsed as a whole number, so "1.5" or "-2" fails, and a negative value is
            // refused as well.
            if (args == 3 && (!parseNumber(w[4], e.id) || e.id < 0))
                throw ScriptError(line, "touch id " + runtime::quoted(w[4]) + " is not a whole number of 0 or more");
        } else if (verb == "key-down" || verb == "key-up") {
            e.kind = verb == "key-down" ? Kind::KeyDown : Kind::KeyUp;
            // Exactly one word must follow, and it must parse fully as a whole number.
            if (args != 1 || !parseNumber(w[2], e.code))
                throw ScriptError(line, verb + " takes one key code (a whole number)");
        } else if (verb == "activate" || verb == "deactivate" || verb == "exiting") {
            e.kind = verb == "activate" ? Kind::Activate : verb == "deactivate" ? Kind::Deactivate : Kind::Exiting;
            if (args != 0) throw ScriptError(line, verb + " takes no arguments");
        } else {
            throw ScriptError(line, "unknown event " + runtime::quoted(verb));
        }
        events.push_back(e);
    }
    return events;
}

std::vector<runtime::InputEvent> loadInputScript(const std::string& path) {
    const runtime::FileContents contents = runtime::readRegularFile(path, kMaxScriptBytes);
    if (contents.what != runtime::FileContents::What::Bytes)
        throw std::runtime_error("cannot read the input script " + runtime::quoted(path, 200) + ": " +
                                 contents.problem());
    std::istringstream in(std::string(contents.bytes.begin(), contents.bytes.end()));
    return parseInputScript(in);
}

void schedule(runtime::Player& player, const std::vector<runtime::InputEvent>& events) {
    for (const auto& e : events) player.post(e);
}

}  // namespace host
