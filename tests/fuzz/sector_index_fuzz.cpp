// The world's sector index (sectors.keyx) and its blocks (sectors.wldx), every sector decoded.
#include <cstddef>
#include <cstdint>
#include <exception>

#include "fuzz_support.hpp"
#include "world/sector_index.hpp"

// Writes the input's first part as the index and its second as the blocks, then decodes the listed
// sectors one by one. Without a second part the block file is written empty, not left from an
// earlier input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parts = orvane::fuzz::split_parts(data, size, 2);
    const std::string keyx = orvane::fuzz::write_scratch("sectors.keyx", parts[0]);
    const std::string wldx =
        orvane::fuzz::write_scratch("sectors.wldx", parts.size() > 1 ? parts[1] : std::span<const std::uint8_t>());
    try {
        orvane::SectorIndex index;
        index.open(keyx, wldx);
        int decoded = 0;
        for (const orvane::SectorIndexEntry& entry : index.entries) {
            // Entries over the limit use none of the 16 attempts; a block that throws does.
            if (entry.unpacked_size > orvane::fuzz::announced_limit) continue;
            try {
                (void)index.parse_block(entry);
            } catch (const std::exception&) {
            }
            if (++decoded == 16) break;
        }
    } catch (const std::exception&) {
    }
    return 0;
}
