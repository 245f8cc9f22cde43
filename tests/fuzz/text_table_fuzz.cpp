// The text table (scripts/<language>/global.res): directory, every text, and a text added.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <vector>

#include "data/text_table.hpp"

// Parses the input as a table, looks its texts up by id, adds one and looks them up again; a
// std::exception at any step ends the run as a normal result.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        orvane::TextTable table(std::vector<std::uint8_t>(data, data + size));
        for (std::size_t i = 0; i < table.entries.size() && i < 4096; ++i) (void)table.text(table.entries[i].id);
        (void)table.set_texts({{orvane::text_key("FUZZ"), "neu"}});
        // The result of set_texts is ignored, so this pass runs whether or not the text was added.
        for (std::size_t i = 0; i < table.entries.size() && i < 4096; ++i) (void)table.text(table.entries[i].id);
    } catch (const std::exception&) {
    }
    return 0;
}
