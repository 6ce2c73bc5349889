// Everything the renderer says goes through here: each report once, and no more than kMostReports of them.
#pragma once

#include <string>
#include <unordered_set>

namespace render::detail {

class Reports {
public:
    // Says `message` unless `key` was said before; after the last one shown, one line says that further reports are not
    // shown, and nothing more is said or remembered. True when `message` was said.
    bool once(const std::string& key, const std::string& message);
    // Whether saying `key` would say nothing (said before, or past the last one shown): a caller may then skip building
    // the message.
    bool silent(const std::string& key) const;

private:
    std::unordered_set<std::string> said_;  // at most kMostReports keys
    bool full_ = false;
};

// What a frame's drawing work has cost so far (see kFrameWorkBudget).
class FrameWork {
public:
    explicit FrameWork(Reports& reports) : reports_(reports) {}
    void start() {
        spent_ = 0;
        leftOut_ = 0;
    }
    // Takes `cost` when the frame has that much left; otherwise takes nothing, counts a draw left out and says so once.
    bool afford(double cost);
    // Work already bounded by a budget of its own (the filters'): counted, never refused.
    void charge(double cost) { spent_ += cost; }
    // Whether what is left would pay for no draw at all (a quad's edges): what remains of the frame is left out whole.
    bool exhausted() const;
    // Counts a draw left out without asking.
    void skip() { ++leftOut_; }
    double spent() const { return spent_; }
    int leftOut() const { return leftOut_; }

private:
    Reports& reports_;
    double spent_ = 0;
    int leftOut_ = 0;
};

}  // namespace render::detail
