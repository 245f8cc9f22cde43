/*
 * Builds one 32-bit number from four random bytes, the first byte lowest.
 */
#include "data/os_random.hpp"

namespace orvane {

std::uint32_t os_random() {
    std::uint8_t b[4];
    os_random_fill(b, sizeof b);
    return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
}

}  // namespace orvane
