// A save slot file (GAMEnn.OPX): name, time, thumbnail and payload.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <vector>

#include "savefile/save_payload.hpp"
#include "savefile/save_slot_file.hpp"

// Reads the same bytes with the last argument true and then false, into separate objects so that
// nothing carries over.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const std::vector<std::uint8_t> bytes(data, data + size);
        orvane::SaveSlotFile file;
        // The payload's header is looked at only when the read reports success.
        if (orvane::read_slot_file_bytes(bytes, file, true)) {
            (void)orvane::peek_save_header(file.payload.data(), file.payload.size());
        }
        orvane::SaveSlotFile head_only;
        (void)orvane::read_slot_file_bytes(bytes, head_only, false);
    } catch (const std::exception&) {
    }
    return 0;
}
