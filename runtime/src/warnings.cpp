/*
 * Routes warning messages to one process-wide sink, guarded by a mutex, which may be empty so
 * warnings are dropped. setWarningSink swaps in a new sink and hands back the old one. WarningLog
 * gathers the lines it receives into a list that is shared and locked. quoted renders raw bytes as
 * a printable, escaped string literal for messages.
 */
#include "runtime/warnings.hpp"

#include <memory>
#include <mutex>

namespace runtime {

namespace {
std::mutex& sinkMutex() {
    static std::mutex m;
    return m;
}
WarningSink& sinkSlot() {
    static WarningSink sink;
    return sink;
}
}  // namespace

void warn(const std::string& message) {
    std::lock_guard lock(sinkMutex());
    // The sink is called while the lock is held, so calls from several threads reach it one at a
    // time.
    if (auto& sink = sinkSlot()) sink(message);
}

WarningSink setWarningSink(WarningSink sink) {
    std::lock_guard lock(sinkMutex());
    std::swap(sinkSlot(), sink);
    // After the swap, sink holds the previous sink, so the caller can restore it later.
    return sink;
}

struct WarningLog::Shared {
    mutable std::mutex m;
    std::vector<std::string> lines;
};

WarningLog::WarningLog()
    : shared_(std::make_shared<Shared>()), scope_([s = shared_](const std::string& line) {
          std::lock_guard lock(s->m);
          s->lines.push_back(line);
      }) {}

std::vector<std::string> WarningLog::lines() const {
    std::lock_guard lock(shared_->m);
    // Returns a copy taken under the lock, so the caller's vector does not change as later
    // warnings arrive.
    return shared_->lines;
}

std::string quoted(std::string_view bytes, std::size_t limit) {
    static const char* hex = "0123456789abcdef";
    std::string out = "\"";
    for (std::size_t i = 0; i < bytes.size() && i < limit; ++i) {
        auto c = static_cast<unsigned char>(bytes[i]);
        switch (c) {
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            default:
                // Control bytes and bytes from 0x7f upward become two-digit hex escapes, so byte 7
                // prints as \x07.
                if (c < 0x20 || c >= 0x7f) {
                    out += "\\x";
                    out += hex[c >> 4];
                    out += hex[c & 15];
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    out += '"';
    // Only the first limit bytes are shown, and "..." marks a cut: with a limit of 3, "abcdef"
    // gives "abc"...
    if (bytes.size() > limit) out += "...";
    return out;
}

}  // namespace runtime
