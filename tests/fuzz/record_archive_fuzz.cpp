// Record archives of the world (Floor.PAK with 16-byte, Static.PAK with 64-byte records).
#include <cstddef>
#include <cstdint>
#include <exception>

#include "data/record_archive.hpp"
#include "fuzz_support.hpp"

// The lowest bit of the first byte picks the record size and the matching reader; the remaining
// bytes become the archive file.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const bool floors = data[0] & 1;
    try {
        orvane::RecordArchive archive(orvane::fuzz::write_scratch("records.pak", data + 1, size - 1), "OBJ",
                                      floors ? 16 : 64);
        // At most 4096 records are read, which bounds the run; the call after the loop asks for
        // index count, one past the last.
        for (std::uint32_t i = 0; i < archive.count && i < 4096; ++i) {
            if (floors) {
                (void)archive.floor_record(i);
            } else {
                (void)archive.static_record(i);
            }
        }
        (void)archive.record(archive.count);
    } catch (const std::exception&) {
    }
    return 0;
}
