#pragma once
// The cores this process may run on (its affinity), which is what a pinned run measures; the
// machine's core count says nothing about a run under taskset.

#include <sched.h>

#include <cstdio>

namespace orvane::bench {

inline int allowed_cores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 0;
    return CPU_COUNT(&set);
}

// One line, "cores N (affinity)", printed before the figures.
inline void print_allowed_cores() {
    std::printf("cores %d (affinity)\n", allowed_cores());
    std::fflush(stdout);
}

} // namespace orvane::bench
