#pragma once

// How the tests time the product: on this thread's processor time, over rounds long enough for the
// coarsest thread clock they run under (wine's moves in steps of 10 ms, Windows' of 15.6 ms), and
// never against a figure that only holds on the machine it was taken on. A rule of growth is
// checked against a control measured in the same run, in rounds interleaved with the subject's; a
// product's bound (a frame's 200 ms, a record's 10 ms) is checked against a calibration of the
// machine made in the same process, and what is over it is run again from the same state before
// it fails. A slower or busier machine stretches the control and the calibration with the subject,
// so it does not turn a test red; work that grows faster than the rule allows still does.

#include <functional>
#include <string>
#include <vector>

namespace orvane::test {

// The processor time of this thread, in seconds and in milliseconds.
double thread_seconds();
double thread_ms();

// The thread time `work` takes once, in milliseconds: one reading, as coarse as the clock.
double thread_ms_of(const std::function<void()>& work);

// The least thread time a timed round lasts: many steps of the coarsest clock.
inline constexpr double least_round_seconds = 0.1;

// The cost of running `work` `times` times, in seconds: a round runs it again and again until it
// has lasted least_round_seconds and counts the cost of one batch; the least over `rounds`.
double best_seconds(const std::function<void()>& work, int times = 1, int rounds = 3);

// The cost of `run` from the state `set_up` makes (not timed), in milliseconds: a round sets up
// and runs again and again until the runs have lasted least_round_seconds (or, for long runs,
// at least once) and takes their mean, which a stepped clock reads truly on average; the least
// over `rounds`.
double mean_ms_from(const std::function<void()>& set_up, const std::function<void()>& run, int rounds = 1);

// Interleaved rounds of every work (control and subjects side by side, so that a load that comes
// and goes meets them alike), each work's least cost of a run in seconds.
std::vector<double> interleaved_seconds(const std::vector<std::function<void()>>& works, int rounds = 3);

// A rule of growth over works measured side by side.
struct GrowthCheck {
    std::vector<double> seconds;  // each work's least cost of a run over every measurement
    bool held = false;
    int measurements = 0;
    // "name a ms, name b ms, ..." with the works' names.
    std::string text(const std::vector<std::string>& names) const;
};

// Measures the works interleaved and holds `rule` over their costs (seconds, in the works' order);
// when it does not hold, measures again, keeping each work's least cost, up to `tries` times.
GrowthCheck growth_check(const std::vector<std::function<void()>>& works,
                         const std::function<bool(const std::vector<double>&)>& rule, int tries = 3);

// How many times slower than the reference machine this one runs now: a fixed workload (sorting,
// hashing, scattered memory reads) timed now against its time on the reference machine in the
// same kind of build; never below 1. Measured afresh at each call (a few tenths of a second).
double machine_scale();

// A product's bound checked on this machine.
struct BoundCheck {
    double ms = 0.0;     // the least reading (or mean of re-runs)
    double scale = 1.0;  // the machine's scale the last re-run was held to
    double bound_ms = 0.0;
    int runs = 0;
    bool held = false;
    std::string text() const;
};

// Holds the cost `timed` reports (milliseconds of one run that sets its own state up first, so
// that every call starts from the same state) to `bound_ms`. Over it, the machine is calibrated
// and the run repeated from that state: until the re-runs have lasted least_round_seconds their
// mean is one reading, held to the bound times the scale; up to `tries` such readings are taken,
// each with its calibration, before it fails. A reading over `hopeless` times the bound on this
// machine (work that grows, not a busy machine) fails without re-runs.
BoundCheck bound_check(double bound_ms, const std::function<double()>& timed, int tries = 3, double hopeless = 20.0);

}  // namespace orvane::test
