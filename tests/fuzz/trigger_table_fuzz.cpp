// World/Triggers.PAK.
#include <cstddef>
#include <cstdint>
#include <exception>

#include "data/trigger_table.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A std::exception counts as a normal refusal of malformed input; a crash or any other
    // exception type still ends the run.
    try {
        (void)orvane::parse_trigger_table(orvane::ByteView(data, size));
    } catch (const std::exception&) {
    }
    return 0;
}
