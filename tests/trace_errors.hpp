// Errors that escaped a listener reach the trace as the platform prints them
// ("TypeError: Error #1009: ...", "Error: ..."). The game drivers of the tests fail
// a run on any such line unless the test expects it by name.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

namespace tracecheck {

// "Error", "ArgumentError", ... alone or followed by ": message".
inline bool isErrorLine(const std::string& line) {
    const auto colon = line.find(':');
    const std::string head = line.substr(0, colon);
    if (head.size() < 5 || head.compare(head.size() - 5, 5, "Error") != 0) return false;
    if (colon != std::string::npos && line.compare(colon, 2, ": ") != 0) return false;
    return std::all_of(head.begin(), head.end(), [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); });
}

// The error lines of `trace` that none of `expected` names (each is a part of the line,
// such as "Error #2025").
inline std::vector<std::string> unexpectedErrors(const std::vector<std::string>& trace,
                                                 const std::vector<std::string>& expected) {
    std::vector<std::string> out;
    for (const auto& line : trace)
        if (isErrorLine(line) && std::none_of(expected.begin(), expected.end(), [&](const std::string& e) {
                return line.find(e) != std::string::npos;
            }))
            out.push_back(line);
    return out;
}

}  // namespace tracecheck
