// orvane.ini, the engine's settings.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "data/settings.hpp"

// Parses the input as text over default settings and formats the result again; the formatted text
// is not compared with the input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const orvane::Settings settings =
            orvane::parse_settings(std::string(reinterpret_cast<const char*>(data), size), orvane::Settings{});
        (void)orvane::format_settings(settings);
    } catch (const std::exception&) {
    }
    return 0;
}
