// The renderer's reports and its frame work count.
#include "reports.hpp"

#include "render/renderer.hpp"
#include "runtime/warnings.hpp"

namespace render::detail {

bool Reports::once(const std::string& key, const std::string& message) {
    if (silent(key)) return false;
    // The key is stored before the count is checked, so the report that reaches kMostReports is
    // still shown; after that the set is emptied, since full_ alone now silences everything.
    said_.insert(key);
    runtime::warn(message);
    if (static_cast<int>(said_.size()) >= kMostReports) {
        full_ = true;
        said_.clear();
        runtime::warn("further reports from drawing are not shown");
    }
    return true;
}

bool Reports::silent(const std::string& key) const { return full_ || said_.contains(key); }

// True once four more edges' worth of work would pass the budget.
bool FrameWork::exhausted() const { return spent_ + 4 * kWorkPerEdge > kFrameWorkBudget; }

bool FrameWork::afford(double cost) {
    // A refused cost is not partly spent: either all of it is taken or none.
    if (spent_ + cost <= kFrameWorkBudget) {
        spent_ += cost;
        return true;
    }
    ++leftOut_;
    reports_.once("work", "a frame's drawing would pass its budget of " +
                              std::to_string(static_cast<long long>(kFrameWorkBudget)) +
                              " units of work; what is past it is left out of the frame, and the game goes on");
    return false;
}

}  // namespace render::detail
