#include "support/timing.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <unordered_map>

namespace orvane::test {

namespace {

// The reference workload's least time on the reference machine (the one the product's bounds were
// set on, quiet), in milliseconds, in this kind of build: the checked builds run it several times
// slower, as they run the product.
#if defined(NDEBUG)
constexpr double reference_ms = 8.0;
#elif defined(__SANITIZE_ADDRESS__)
constexpr double reference_ms = 50.0;
#else
constexpr double reference_ms = 27.0;
#endif

std::uint32_t next_random(std::uint32_t& state) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

// What a frame of the game does most: reads scattered over a few megabytes, hashed lookups,
// sorting. Its result is used so that the optimiser keeps it.
std::uint64_t reference_work() {
    static std::vector<std::uint32_t> table = [] {
        std::vector<std::uint32_t> t(1u << 20);
        std::uint32_t state = 2463534242u;
        for (std::uint32_t& v : t) v = next_random(state);
        return t;
    }();
    std::uint64_t sum = 0;
    std::uint32_t at = 12345;
    for (int i = 0; i < 200000; ++i) {
        at = table[at & (table.size() - 1)] ^ static_cast<std::uint32_t>(i);
        sum += at;
    }
    std::uint32_t state = 88172645u;
    std::unordered_map<std::uint32_t, std::uint32_t> map;
    for (int i = 0; i < 20000; ++i) map[next_random(state) % 65536u] += static_cast<std::uint32_t>(i);
    for (std::uint32_t k = 0; k < 65536u; k += 3) {
        const auto found = map.find(k);
        if (found != map.end()) sum += found->second;
    }
    std::vector<std::uint32_t> sorted(table.begin(), table.begin() + 40000);
    std::sort(sorted.begin(), sorted.end());
    return sum + sorted[sorted.size() / 2];
}

volatile std::uint64_t reference_sink = 0;

}  // namespace

double thread_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double thread_ms() { return thread_seconds() * 1e3; }

double thread_ms_of(const std::function<void()>& work) {
    const double start = thread_ms();
    work();
    return thread_ms() - start;
}

double thread_clock_step() {
    static const double step = [] {
        double smallest = 1e30;
        double last = thread_seconds();
        for (int moves = 0; moves < 5;) {
            const double now = thread_seconds();
            if (now != last) {
                smallest = std::min(smallest, now - last);
                last = now;
                ++moves;
            }
        }
        return smallest;
    }();
    return step;
}

double best_seconds(const std::function<void()>& work, int times, int rounds, double least) {
    if (least <= 0.0) least = least_round_seconds;
    double best = 1e30;
    for (int round = 0; round < rounds; ++round) {
        const double start = thread_seconds();
        int batches = 0;
        double took = 0.0;
        do {
            for (int i = 0; i < times; ++i) work();
            ++batches;
            took = thread_seconds() - start;
        } while (took < least);
        best = std::min(best, took / batches);
    }
    return best;
}

double mean_ms_from(const std::function<void()>& set_up, const std::function<void()>& run, int rounds) {
    double best = 1e30;
    for (int round = 0; round < rounds; ++round) {
        double total = 0.0;
        int runs = 0;
        do {
            if (set_up) set_up();
            total += thread_ms_of(run);
            ++runs;
        } while (total < least_round_seconds * 1e3 && runs < 1000);
        best = std::min(best, total / runs);
    }
    return best;
}

std::vector<double> interleaved_seconds(const std::vector<std::function<void()>>& works, int rounds, double least) {
    std::vector<double> best(works.size(), 1e30);
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t w = 0; w < works.size(); ++w) best[w] = std::min(best[w], best_seconds(works[w], 1, 1, least));
    }
    return best;
}

std::vector<double> interleaved_least_runs(const std::vector<std::function<void()>>& works, int rounds, double least) {
    if (least <= 0.0) least = least_round_seconds;
    const double step = thread_clock_step();
    std::vector<double> best(works.size(), 1e30);
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t w = 0; w < works.size(); ++w) {
            const double start = thread_seconds();
            double least_run = 1e30;
            int runs = 0;
            double took = 0.0;
            do {
                const double run_start = thread_seconds();
                works[w]();
                least_run = std::min(least_run, thread_seconds() - run_start);
                ++runs;
                took = thread_seconds() - start;
            } while (took < least);
            best[w] = std::min(best[w], least_run >= 100.0 * step ? least_run : took / runs);
        }
    }
    return best;
}

std::string GrowthCheck::text(const std::vector<std::string>& names) const {
    std::string out;
    char line[160];
    for (std::size_t w = 0; w < seconds.size(); ++w) {
        std::snprintf(line, sizeof line, "%s%s %.4f ms", w == 0 ? "" : ", ",
                      w < names.size() ? names[w].c_str() : "work", seconds[w] * 1e3);
        out += line;
    }
    std::snprintf(line, sizeof line, " (%d measurements)", measurements);
    return out + line;
}

GrowthCheck growth_check(const std::vector<std::function<void()>>& works,
                         const std::function<bool(const std::vector<double>&)>& rule, int tries) {
    GrowthCheck check;
    check.seconds.assign(works.size(), 1e30);
    for (int i = 0; i < tries && !check.held; ++i) {
        const std::vector<double> now = interleaved_seconds(works);
        for (std::size_t w = 0; w < works.size(); ++w) check.seconds[w] = std::min(check.seconds[w], now[w]);
        ++check.measurements;
        check.held = rule(check.seconds);
    }
    return check;
}

namespace {

// A slice of the calibration: the reference workload run until it has lasted a quarter of a round,
// so that slices of it sit between the subject's runs. Adds its thread time and its runs.
void calibration_slice(double& ms, int& runs) {
    const double start = thread_ms();
    double took = 0.0;
    do {
        reference_sink = reference_sink + reference_work();
        ++runs;
        took = thread_ms() - start;
    } while (took < least_round_seconds * 1e3 / 4);
    ms += took;
}

// The square root of the reading, at least 1 and at most the cap (see machine_scale_cap).
double scale_of(double reading) { return std::min(std::sqrt(std::max(reading, 1.0)), machine_scale_cap); }

}  // namespace

double machine_reading() {
    return best_seconds([] { reference_sink = reference_sink + reference_work(); }) * 1e3 / reference_ms;
}

double machine_scale() { return scale_of(machine_reading()); }

std::string BoundCheck::text() const {
    char line[240];
    if (reading == 0.0) {
        std::snprintf(line, sizeof line, "%.2f ms against a bound of %.0f ms (%d runs)", ms, bound_ms, runs);
    } else {
        std::snprintf(line, sizeof line,
                      "%.2f ms against a bound of %.0f ms times this machine's scale %.2f (the root of x%.2f read "
                      "beside the runs, at most %.1f) (%d runs)",
                      ms, bound_ms, scale, reading, machine_scale_cap, runs);
    }
    return line;
}

BoundCheck bound_check(double bound_ms, const std::function<double()>& timed, int tries, double hopeless) {
    BoundCheck check;
    check.bound_ms = bound_ms;
    check.ms = timed();
    check.runs = 1;
    check.held = check.ms <= bound_ms;
    // Work that grows, not a busy machine: no machine is let stretch a bound this far.
    if (check.ms >= hopeless * bound_ms) return check;
    // Each try adds to the sums of the tries before it, so that a run that met a lull does not
    // pass alone.
    double runs_ms = 0.0;
    int runs = 0;
    double calibration_ms = 0.0;
    int calibration_runs = 0;
    for (int i = 0; i < tries && !check.held; ++i) {
        // Slices of the calibration before, between and after the runs, so that a load that comes
        // and goes meets both alike.
        const double try_start = runs_ms;
        const int try_runs = runs;
        const double calibration_start = calibration_ms;
        calibration_slice(calibration_ms, calibration_runs);
        do {
            const double slice_start = runs_ms;
            do {
                runs_ms += timed();
                ++runs;
            } while (runs_ms - slice_start < least_round_seconds * 1e3 / 4 && runs - try_runs < 100);
            calibration_slice(calibration_ms, calibration_runs);
        } while (runs_ms - try_start < least_round_seconds * 1e3 && runs - try_runs < 100);
        while (calibration_ms - calibration_start < least_round_seconds * 1e3) {
            calibration_slice(calibration_ms, calibration_runs);
        }
        check.runs = 1 + runs;
        check.ms = runs_ms / runs;
        check.reading = calibration_ms / calibration_runs / reference_ms;
        check.scale = scale_of(check.reading);
        check.held = check.ms <= bound_ms * check.scale;
    }
    return check;
}

}  // namespace orvane::test
