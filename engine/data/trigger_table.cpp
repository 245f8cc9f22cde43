/*
 * Reads the trigger file into a TriggerTable. parse_trigger_table() checks the head, requires the
 * directory to match the entry count and to lie inside the file, then copies the 16-byte entries
 * out one by one; a failed check throws std::runtime_error.
 */
#include "data/trigger_table.hpp"

#include <stdexcept>

#include "data/file_io.hpp"

namespace orvane {

namespace {

constexpr std::size_t trigger_entry_size = 16;

}  // namespace

TriggerTable parse_trigger_table(ByteView bytes) {
    if (bytes.size < 268 || bytes.data[0] != 'T' || bytes.data[1] != 'R' || bytes.data[2] != 'G' ||
        bytes.data[3] != 1) {
        throw std::runtime_error("Triggers.PAK: keine TRG-v1-Datei");
    }
    const std::uint32_t count = bytes.read<std::uint32_t>(4);
    TriggerTable table;
    table.head_value = bytes.read<std::uint32_t>(256);
    table.dir_offset = bytes.read<std::uint32_t>(260);
    table.dir_size = bytes.read<std::uint32_t>(264);
    const std::uint64_t end = std::uint64_t{table.dir_offset} + table.dir_size;
    // The count limit keeps 16 x count within 32 bits, so the size comparison cannot wrap; 3
    // entries need a dir_size of exactly 48.
    if (count > 0x0FFFFFFFu || table.dir_size != trigger_entry_size * count || end > 0xFFFFFFFFull ||
        end > bytes.size) {
        throw std::runtime_error("Triggers.PAK: Verzeichniseintrag passt nicht zur Anzahl");
    }
    table.entries.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        ByteView raw = bytes.sub(table.dir_offset + trigger_entry_size * i, trigger_entry_size);
        TriggerEntry e;
        e.key = raw.read<std::uint32_t>(0);
        for (std::size_t w = 0; w < e.words.size(); ++w) e.words[w] = raw.read<std::uint16_t>(4 + 2 * w);
        e.value = raw.read<std::uint32_t>(12);
        // An entry of 16 zero bytes stays in the list with used false, so that indexes match the
        // file.
        for (std::size_t b = 0; b < trigger_entry_size; ++b) e.used = e.used || raw.data[b] != 0;
        table.entries.push_back(e);
    }
    return table;
}

TriggerTable read_trigger_table(const std::string& path) {
    const std::vector<std::uint8_t> bytes = read_file(path);
    return parse_trigger_table(ByteView(bytes));
}

}  // namespace orvane
