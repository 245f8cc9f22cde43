/*
 * Splits each period's jobs between turns reserved for the head of the waiting queue and free jobs
 * for whoever asks first; renew deals out both, and take spends them.
 */
#include "world/creature_work_budget.hpp"

#include <algorithm>

namespace orvane::game {

CreatureWorkBudget::CreatureWorkBudget(std::size_t jobs_per_period)
    : jobs_per_period_(std::max<std::size_t>(1, jobs_per_period)), free_(jobs_per_period_) {}

void CreatureWorkBudget::renew() {
    // The last period's turns are the queue's first entries: new refusals went to its end.
    for (std::size_t i = 0; i < turns_.size(); ++i) {
        queued_.erase(queue_.front());
        queue_.pop_front();
    }
    const std::size_t turns = std::min(jobs_per_period_, queue_.size());
    turns_.assign(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(turns));
    taken_.assign(turns, false);
    // With 16 jobs and 3 creatures waiting, 13 stay free; with 20 waiting, none do.
    free_ = jobs_per_period_ - turns;
}

bool CreatureWorkBudget::take(std::uint32_t creature) {
    for (std::size_t i = 0; i < turns_.size(); ++i) {
        if (turns_[i] == creature && !taken_[i]) {
            taken_[i] = true;
            return true;
        }
    }
    if (free_ > 0) {
        --free_;
        return true;
    }
    // The set keeps a creature from being queued twice when it asks again while waiting.
    if (queued_.insert(creature).second) queue_.push_back(creature);
    return false;
}

}  // namespace orvane::game
