// Raw deflate and zlib streams, with and without a known size.
#include <cstddef>
#include <cstdint>
#include <exception>

#include "data/inflate.hpp"

// The first three bytes steer the call and the rest is the stream; the lowest bit of the third
// picks zlib or raw deflate.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    // High byte first: 0x01 0x02 gives 258, and 65535 is the most two bytes can ask for.
    const std::size_t expected = static_cast<std::size_t>(data[0]) << 8 | data[1];
    const bool zlib = data[2] & 1;
    data += 3;
    size -= 3;
    try {
        if (zlib) {
            (void)orvane::zlib_decompress(data, size, expected, 1 << 20);
        } else {
            std::size_t used = 0;
            (void)orvane::inflate(data, size, expected, &used, 1 << 20);
        }
    } catch (const std::exception&) {
    }
    return 0;
}
