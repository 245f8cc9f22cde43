/*
 * Fills a buffer from the system's preferred BCrypt generator, piece by piece, and throws with the
 * status in hexadecimal when a call fails.
 */
#include <windows.h>
// bcrypt.h needs the types of windows.h first.
#include <bcrypt.h>

#include <cstdio>
#include <stdexcept>
#include <string>

#include "data/os_random.hpp"

namespace orvane {

void os_random_fill(std::uint8_t* out, std::size_t n) {
    std::size_t done = 0;
    while (done < n) {
        // The length parameter is a 32-bit ULONG, so a larger size_t request is split into pieces
        // of at most 256 MiB.
        const ULONG chunk = n - done > 0x10000000u ? 0x10000000u : ULONG(n - done);
        const NTSTATUS status = BCryptGenRandom(nullptr, out + done, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
        if (status < 0) {
            char code[16];
            std::snprintf(code, sizeof code, "%08lx", static_cast<unsigned long>(status));
            throw std::runtime_error(std::string("Zufallsquelle des Systems nicht lesbar (Fehler ") + code + ")");
        }
        done += chunk;
    }
}

}  // namespace orvane
