// The sections of a hero record on their own: 195 info, 199 values, 200 items, 202/203
// containers; the first byte picks one.
#include <cstddef>
#include <cstdint>
#include <exception>

#include "savefile/hero_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint8_t* body = data + 1;
    const std::size_t length = size - 1;
    try {
        switch (data[0] % 4) {
            case 0:
                (void)orvane::read_hero_info(body, length);
                break;
            case 1:
                (void)orvane::read_hero_values(body, length);
                break;
            case 2:
                (void)orvane::scan_hero_items(body, length);
                break;
            default:
                (void)orvane::read_original_container(body, length);
                break;
        }
    } catch (const std::exception&) {
    }
    return 0;
}
