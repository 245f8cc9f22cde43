// Test scripts (-test files): the parse and the steps handed out over time.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "tools/test_script.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        orvane::TestScript script = orvane::parse_test_script(std::string(reinterpret_cast<const char*>(data), size));
        for (std::int64_t now = 0; now < 100000; now = now * 2 + 100) (void)script.due(now);
    } catch (const std::exception&) {
    }
    return 0;
}
