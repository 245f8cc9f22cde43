#include <sys/random.h>

#include <cerrno>
#include <stdexcept>
#include <string>

#include "net/os_random.hpp"

namespace orvane::net {

void os_random_fill(std::uint8_t* out, std::size_t n) {
    std::size_t done = 0;
    while (done < n) {
        // getrandom blocks only until the kernel's pool was first seeded, and for requests of
        // up to 256 bytes it is never cut short by a signal once it is.
        const ssize_t got = getrandom(out + done, n - done, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error("Zufallsquelle des Systems nicht lesbar (Fehler " + std::to_string(errno) + ")");
        }
        done += std::size_t(got);
    }
}

}  // namespace orvane::net
