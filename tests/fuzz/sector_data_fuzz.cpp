// A sector built with its object chains: sectors.keyx, sectors.wldx, Static.PAK, Floor.PAK.
#include <cstddef>
#include <cstdint>
#include <exception>

#include "data/record_archive.hpp"
#include "fuzz_support.hpp"
#include "world/sector_index.hpp"
#include "world/sector_store.hpp"

// Writes four parts of the input as the index, its blocks and the two record archives, then builds
// sectors from them. An exception while opening ends the run; one while building costs only that
// sector.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parts = orvane::fuzz::split_parts(data, size, 4);
    // A part the input lacks becomes an empty span, so its file is still written and does not keep
    // an earlier input's bytes.
    auto part = [&](std::size_t i) { return i < parts.size() ? parts[i] : std::span<const std::uint8_t>(); };
    const std::string keyx = orvane::fuzz::write_scratch("sectors.keyx", part(0));
    const std::string wldx = orvane::fuzz::write_scratch("sectors.wldx", part(1));
    const std::string statics = orvane::fuzz::write_scratch("Static.PAK", part(2));
    const std::string floors = orvane::fuzz::write_scratch("Floor.PAK", part(3));
    try {
        orvane::SectorIndex index;
        index.open(keyx, wldx);
        orvane::RecordArchive static_archive(statics, "OBJ", 64);
        orvane::RecordArchive floor_archive(floors, "OBJ", 16);
        int built = 0;
        for (const orvane::SectorIndexEntry& entry : index.entries) {
            // Skipped entries do not count towards the four below.
            if (entry.unpacked_size > orvane::fuzz::announced_limit) continue;
            try {
                (void)orvane::game::build_sector_data(index, static_archive, floor_archive, entry);
            } catch (const std::exception&) {
            }
            // Builds that threw count too, so at most four are tried.
            if (++built == 4) break;
        }
    } catch (const std::exception&) {
    }
    return 0;
}
