#pragma once

// How the tests time the product: on this thread's processor time, over rounds long enough for the
// coarsest thread clock they run under (wine's moves in steps of 10 ms, Windows' of 15.6 ms), and
// never against a figure that only holds on the machine it was taken on. A rule of growth is
// checked against a control measured in the same run, in rounds interleaved with the subject's; a
// product's bound (a frame's 200 ms, a record's 10 ms) is checked against a calibration of the
// machine made beside it in the same thread, and what is over it is run again from the same state
// before it fails. A slower or busier machine stretches the control and the calibration with the
// subject, so it does not turn a test red; work that grows faster than the rule allows still does,
// and a bound stretches less than the calibration (see machine_scale_cap).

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

// The smallest step this thread's processor clock moves by, in seconds (measured once, by reading it
// until it has moved a few times): a few nanoseconds on Linux, 10 ms under wine.
double thread_clock_step();

// The cost of running `work` `times` times, in seconds: a round runs it again and again until it
// has lasted `least` (least_round_seconds unless given) and counts the cost of one batch; the least
// over `rounds`.
double best_seconds(const std::function<void()>& work, int times = 1, int rounds = 3, double least = 0.0);

// The cost of `run` from the state `set_up` makes (not timed), in milliseconds: a round sets up
// and runs again and again until the runs have lasted least_round_seconds (or, for long runs,
// at least once) and takes their mean, which a stepped clock reads truly on average; the least
// over `rounds`.
double mean_ms_from(const std::function<void()>& set_up, const std::function<void()>& run, int rounds = 1);

// Interleaved rounds of every work (control and subjects side by side, so that a load that comes
// and goes meets them alike), each work's least cost of a run in seconds; each round lasts at least
// `least` (least_round_seconds unless given).
std::vector<double> interleaved_seconds(const std::vector<std::function<void()>>& works, int rounds = 3,
                                        double least = 0.0);

// The same rounds, each work's cost its least single run where this thread's clock reads a run to
// within a hundredth (natively, where it counts nanoseconds), else the mean over the round as above.
// A shared core or cache only ever adds to a run: the least run is the one that met the least of
// it, where a round's mean carries every switch and fault.
std::vector<double> interleaved_least_runs(const std::vector<std::function<void()>>& works, int rounds = 1,
                                           double least = 0.0);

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

// How many times slower than the reference machine this one runs the reference workload now (a
// fixed workload of sorting, hashing and scattered memory reads, against its least time on the
// reference machine, quiet, in the same kind of build): the least of a few rounds, uncapped.
// Measured afresh at each call (a few tenths of a second).
double machine_reading();

// How a reading stretches a bound: by its square root, never below 1 nor above this cap.
// A busy machine slows the thread time of memory-heavy work through the caches and the memory bus
// (the thread clock stops while the thread waits for a core). On an eight-core machine beside
// seven to fourteen compilers, the reference workload read x2.4-5.4 on a core of its own and
// x3.4-6.3 on a core shared with one or two busy loops; beside the worst game's frame, on such a
// core, x6.3-9.8, while that frame read 420-540 ms, 55-75 times the reading. A bound stretched as
// far as the reading forgives work added to the subject once the machine is busy enough: that
// frame with 200 ms of work more read 436-452 ms beside readings of x3.3-4.2 and passed its 200 ms
// held to them (and to a cap of 2.5). Stretched by the root, a subject whose cost on the reference
// machine is the share r of its bound passes on machines reading up to 1 / r squared (that frame,
// r = 0.3-0.37: x7-11), and the same subject with a bound's worth of work added fails on every
// machine (it read 630-660 ms, against 500-575). The cap, a reading of x9, holds an emulator's
// or a crowded machine's reading to three times the bound.
inline constexpr double machine_scale_cap = 3.0;

// The square root of machine_reading(), held to 1 .. machine_scale_cap.
double machine_scale();

// A product's bound checked on this machine.
struct BoundCheck {
    double ms = 0.0;     // the reading held: the first run's, or the mean of every re-run
    double scale = 1.0;  // the machine's scale that reading was held to
    double bound_ms = 0.0;
    int runs = 0;
    bool held = false;
    double reading = 0.0;  // what the calibration beside those re-runs read, uncapped (0: none)
    std::string text() const;
};

// Holds the cost `timed` reports (milliseconds of one run that sets its own state up first, so
// that every call starts from the same state) to `bound_ms`. A first reading over `hopeless` times
// the bound fails at once: no machine is let stretch a bound that far. Over the bound, the run is
// repeated from that state in slices of a quarter round, with slices of the reference workload
// before, between and after them on the same thread, until each has lasted least_round_seconds:
// the re-runs' mean is held to the bound times the square root of the slices' reading, held to
// 1 .. machine_scale_cap. Up to `tries` such rounds are taken before it fails, each adding its runs
// and slices to the means of the rounds before it.
BoundCheck bound_check(double bound_ms, const std::function<double()>& timed, int tries = 3, double hopeless = 20.0);

}  // namespace orvane::test
