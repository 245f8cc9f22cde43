// A mod's text file (text/<table>.txt) and its texts added to a text table.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "data/mod_text_files.hpp"
#include "data/text_table.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        std::vector<std::string> errors;
        // Takes the whole input as text, with a list for errors that is not looked at afterwards.
        const auto pairs = orvane::parse_key_text(std::string(reinterpret_cast<const char*>(data), size), &errors);
        std::vector<std::pair<std::uint32_t, std::string>> texts;
        // The table works with number ids, so each key goes through text_key first.
        for (const auto& [key, text] : pairs) texts.emplace_back(orvane::text_key(key), text);
        orvane::TextTable table;
        (void)table.set_texts(texts);
        // Asks for the same ids that were just handed to set_texts, so the lookup runs on filled
        // entries too.
        for (const auto& [id, text] : texts) (void)table.text(id);
    } catch (const std::exception&) {
    }
    return 0;
}
