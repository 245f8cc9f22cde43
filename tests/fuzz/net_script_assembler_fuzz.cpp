// NetScript text (a mod's netscript/*.nsa): assembled, and the code read back as records.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string_view>

#include "script/net_script_assembler.hpp"
#include "script/net_script_listing.hpp"
#include "script/script_record.hpp"

// Assembles the input as text, then walks the code of each resulting function record by record,
// decoding each and turning it into text. A std::exception from any step ends the run normally.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const orvane::script::AssemblyResult result =
            orvane::script::assemble_net_script(std::string_view(reinterpret_cast<const char*>(data), size));
        for (const orvane::script::AssembledFunction& f : result.functions) {
            std::size_t pos = 0;
            orvane::script::ScriptRecord record;
            while (pos < f.code.size()) {
                std::uint16_t opcode = 0;
                std::uint16_t length = 0;
                // A length below 4 ends the walk: pos advances by length, so a record of length 0
                // would be decoded again for ever.
                if (!orvane::script::read_record_header(f.code.data(), f.code.size(), pos, opcode, length) ||
                    length < 4) {
                    break;
                }
                orvane::script::decode_script_record(f.code.data(), f.code.size(), pos, record);
                (void)orvane::script::record_text(record);
                pos += length;
            }
        }
    } catch (const std::exception&) {
    }
    return 0;
}
