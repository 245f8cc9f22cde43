#include "support/timing.hpp"

#include <algorithm>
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

double best_seconds(const std::function<void()>& work, int times, int rounds) {
    double best = 1e30;
    for (int round = 0; round < rounds; ++round) {
        const double start = thread_seconds();
        int batches = 0;
        double took = 0.0;
        do {
            for (int i = 0; i < times; ++i) work();
            ++batches;
            took = thread_seconds() - start;
        } while (took < least_round_seconds);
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

std::vector<double> interleaved_seconds(const std::vector<std::function<void()>>& works, int rounds) {
    std::vector<double> best(works.size(), 1e30);
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t w = 0; w < works.size(); ++w) best[w] = std::min(best[w], best_seconds(works[w], 1, 1));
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

double machine_scale() {
    const double ms = best_seconds([] { reference_sink = reference_sink + reference_work(); }) * 1e3;
    return std::max(1.0, ms / reference_ms);
}

std::string BoundCheck::text() const {
    char line[200];
    std::snprintf(line, sizeof line, "%.2f ms against a bound of %.0f ms times this machine's scale %.2f (%d runs)", ms,
                  bound_ms, scale, runs);
    return line;
}

BoundCheck bound_check(double bound_ms, const std::function<double()>& timed, int tries, double hopeless) {
    BoundCheck check;
    check.bound_ms = bound_ms;
    check.ms = timed();
    check.runs = 1;
    check.held = check.ms <= bound_ms;
    for (int i = 0; i < tries && !check.held; ++i) {
        check.scale = machine_scale();
        if (check.ms >= hopeless * bound_ms * check.scale) break;
        double total = 0.0;
        int runs = 0;
        do {
            total += timed();
            ++runs;
        } while (total < least_round_seconds * 1e3 && runs < 100);
        check.runs += runs;
        check.ms = std::min(check.ms, total / runs);
        check.held = check.ms <= bound_ms * check.scale;
    }
    return check;
}

}  // namespace orvane::test
