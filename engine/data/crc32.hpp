#pragma once

#include <cstddef>
#include <cstdint>

namespace orvane {

// The CRC-32 of RFC 1952 and PNG. Passing the result of one call as previous continues
// the computation over the concatenated data; 0 starts a new one.
std::uint32_t crc32(const std::uint8_t* data, std::size_t size, std::uint32_t previous = 0);

}  // namespace orvane
