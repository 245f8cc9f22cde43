#pragma once

#include <algorithm>

namespace orvane::net {

// How many wrong secrets (rejoin tokens, connection ids) a side lets through before it stops
// looking at them: `burst` at once, refilled evenly over `seconds`. Once spent it stays closed
// until it is whole again, so a guesser gets no more than `burst` tries in any `seconds`,
// however fast it sends. While closed, the side acts on none of what the secret guards, right
// or wrong, and counts nothing.
class GuessBudget {
public:
    GuessBudget(double burst, double seconds) : burst_(burst), seconds_(seconds), allowance_(burst) {}

    bool closed(double now) const { return now < closed_until_; }

    // Charges one wrong guess. Returns the seconds it is now closed for, or 0 when it stays open.
    double miss(double now) {
        const double refill = burst_ / seconds_;
        allowance_ = std::min(burst_, allowance_ + (now - last_miss_) * refill);
        last_miss_ = now;
        allowance_ = std::max(0.0, allowance_ - 1.0);
        if (allowance_ >= 1.0) return 0;
        const double closed_for = (burst_ - allowance_) / refill;
        closed_until_ = now + closed_for;
        return closed_for;
    }

private:
    double burst_;
    double seconds_;
    double allowance_;
    double last_miss_ = 0;
    double closed_until_ = -1;
};

}  // namespace orvane::net
