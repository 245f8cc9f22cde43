// Compiled script records one after another, as the quest runtime steps through a function.
#include <cstddef>
#include <cstdint>
#include <exception>

#include "script/net_script_listing.hpp"
#include "script/script_record.hpp"

// Decodes the input record by record and turns each into text, until a header cannot be read or a
// decode throws.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::size_t pos = 0;
    orvane::script::ScriptRecord record;
    while (pos < size) {
        std::uint16_t opcode = 0;
        std::uint16_t length = 0;
        if (!orvane::script::read_record_header(data, size, pos, opcode, length)) break;
        try {
            orvane::script::decode_script_record(data, size, pos, record);
            (void)orvane::script::record_text(record);
        } catch (const std::exception&) {
            break;
        }
        // The step is at least 4, so a length of 0 still moves pos on and the loop ends.
        pos += length < 4 ? 4 : length;
    }
    return 0;
}
