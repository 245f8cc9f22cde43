// The game's own section container: native saves ("AMS") and hero files ("AMH"), every
// section unpacked.
#include <cstddef>
#include <cstdint>
#include <exception>

#include "savefile/original_archive.hpp"

// Reads the input twice, first with the save reader and then with the general one, and unpacks
// each section listed. An exception in the first pass leaves the second untouched.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    for (int kind = 0; kind < 2; ++kind) {
        try {
            const orvane::OriginalArchive archive =
                kind == 0 ? orvane::read_original_save_archive(data, size) : orvane::read_original_archive(data, size);
            for (const orvane::OriginalSectionEntry& entry : archive.entries) {
                // The inner try keeps the walk going, so one section that throws does not hide
                // those after it.
                try {
                    bool packed = false;
                    (void)orvane::original_section_bytes(data, size, entry, &packed);
                } catch (const std::exception&) {
                }
            }
            (void)orvane::original_section_by_type(data, size, archive, 195);
        } catch (const std::exception&) {
        }
    }
    return 0;
}
