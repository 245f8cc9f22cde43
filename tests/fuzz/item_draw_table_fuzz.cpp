// The world's item drawing table (Items.pak as the world view reads it).
#include <cstddef>
#include <cstdint>
#include <exception>

#include "data/world_tables.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        orvane::ItemDrawTable table(orvane::fuzz::write_scratch("Items.pak", data, size));
        for (std::uint32_t i = 0; i < 64; ++i) (void)table.entry(i * 31);
    } catch (const std::exception&) {
    }
    return 0;
}
