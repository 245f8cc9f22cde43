#pragma once

// The budget of the costly per-creature work of the world update (path searches, long walk
// lines): scripts can ask it of any number of creatures at once, so only so many jobs are done
// between two 0.1 s ticks. A creature that is refused waits its turn in a queue; each period the
// first ones in the queue are served before anyone new, so nobody waits longer than the queue
// ahead of it takes. While nobody is refused, every job is done at once, as without a budget.
// Counted in jobs, never in time, so that a game runs the same on every machine. Main thread only.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <unordered_set>
#include <vector>

#include "data/keyed_hash.hpp"

namespace orvane::game {

class CreatureWorkBudget {
public:
    // At 60 frames a second a period spans about six frames; its jobs fall on the tick frame.
    static constexpr std::size_t default_jobs_per_period = 16;

    explicit CreatureWorkBudget(std::size_t jobs_per_period = default_jobs_per_period);

    // A new period: the turns of the last one end (a creature that did not take its turn no
    // longer needs it) and the first ones waiting get theirs.
    void renew();
    // Whether the creature may do one costly job now; false queues it for a later turn.
    bool take(std::uint32_t creature);

    std::size_t jobs_per_period() const { return jobs_per_period_; }

private:
    std::size_t jobs_per_period_;
    std::size_t free_ = 0;
    // Creatures refused, in the order they were first refused.
    std::deque<std::uint32_t> queue_;
    std::unordered_set<std::uint32_t, KeyedIntHash> queued_;
    // This period's turns: the queue's first entries, and whether each was taken.
    std::vector<std::uint32_t> turns_;
    std::vector<bool> taken_;
};

}  // namespace orvane::game
