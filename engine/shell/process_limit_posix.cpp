#include <sys/resource.h>

#include <cerrno>
#include <cstdio>

#include "shell/process_limit.hpp"

namespace orvane::platform {

void limit_process_memory(std::uint64_t bytes) {
#if defined(__SANITIZE_ADDRESS__)
    // The address sanitizer reserves terabytes of shadow address space; an address-space limit
    // would stop the sanitized build before it starts.
    (void)bytes;
#else
    rlimit limit{};
    limit.rlim_cur = static_cast<rlim_t>(bytes);
    limit.rlim_max = RLIM_INFINITY;
    if (getrlimit(RLIMIT_AS, &limit) == 0) {
        limit.rlim_cur = static_cast<rlim_t>(bytes);
        if (limit.rlim_max != RLIM_INFINITY && limit.rlim_cur > limit.rlim_max) limit.rlim_cur = limit.rlim_max;
    }
    if (setrlimit(RLIMIT_AS, &limit) != 0) std::printf("Hinweis: Speichergrenze nicht gesetzt (Fehler %d)\n", errno);
#endif
}

void quiet_error_mode() {}

}  // namespace orvane::platform
