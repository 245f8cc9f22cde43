// The tests' bound check: work a busy machine does not stretch (this thread's own processor time,
// spent spinning) is held to its bound however slow the calibration beside it reads.

#include "support/timing.hpp"

#include <gtest/gtest.h>

namespace orvane::test {
namespace {

double spin_ms(double ms) {
    const double start = thread_ms();
    double now = start;
    while (now - start < ms) now = thread_ms();
    return now - start;
}

TEST(BoundCheck, WorkOverItsBoundFailsOnAnyMachineAndHopelessWorkWithoutReRuns) {
    constexpr double bound = 20.0;
    struct Case {
        double times_bound;
        bool held;
        bool re_run;
    };
    for (const Case c :
         {Case{0.5, true, false}, Case{machine_scale_cap + 1.0, false, true}, Case{25.0, false, false}}) {
        SCOPED_TRACE(c.times_bound);
        const BoundCheck check = bound_check(
            bound, [&] { return spin_ms(c.times_bound * bound); }, 1);
        EXPECT_EQ(check.held, c.held) << check.text();
        EXPECT_EQ(check.runs > 1, c.re_run) << check.text();
        EXPECT_LE(check.scale, machine_scale_cap);
    }
}

}  // namespace
}  // namespace orvane::test
