// Route files (*.route) of the autopilot.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "drive/route_file.hpp"

// Parses the input as text; the size is passed along, so a zero byte inside does not cut it short.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        (void)orvane::parse_route("fuzz", std::string(reinterpret_cast<const char*>(data), size));
    } catch (const std::exception&) {
    }
    return 0;
}
