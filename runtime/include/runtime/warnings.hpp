// Problems around the game rather than in it: a store that cannot be read or written, a library
// oddity, a sound that cannot be decoded. Every room below the hosts reports them here and never
// writes to standard error itself; the host decides where they go (the program prints each one
// once on standard error under its name).
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace runtime {

// Receives one message: a sentence without the program's name and without a line break.
using WarningSink = std::function<void(const std::string&)>;

// Reports one problem to the sink in place; dropped when there is none. Any thread may call it;
// calls to the sink never overlap. A sink must not warn itself.
void warn(const std::string& message);

// Installs the sink for the whole process and returns the one it replaces.
WarningSink setWarningSink(WarningSink sink);

// A sink for as long as it lives; the previous one comes back after.
class WarningSinkScope {
public:
    explicit WarningSinkScope(WarningSink sink) : previous_(setWarningSink(std::move(sink))) {}
    ~WarningSinkScope() { setWarningSink(std::move(previous_)); }
    WarningSinkScope(const WarningSinkScope&) = delete;
    WarningSinkScope& operator=(const WarningSinkScope&) = delete;

private:
    WarningSink previous_;
};

// Keeps every warning reported while it lives (for tests).
class WarningLog {
public:
    WarningLog();
    std::vector<std::string> lines() const;

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
    WarningSinkScope scope_;
};

// Bytes from a file or a script as a message may quote them: in double quotes, control and
// non-ASCII bytes escaped (\n, \t, \xNN), cut after `limit` bytes with "..." after the quote.
std::string quoted(std::string_view bytes, std::size_t limit = 40);

}  // namespace runtime
