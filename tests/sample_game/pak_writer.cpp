/*
 * Builds PAK files in memory. The archive function works out a directory from its slots and hands
 * it to the raw writer, which puts header, directory and tail together without checking that the
 * offsets match the tail.
 */
#include "sample_game/pak_writer.hpp"

namespace orvane::sample {

std::vector<unsigned char> pak_header(const std::string& tag, std::uint8_t version, std::uint32_t count,
                                      const std::vector<unsigned char>& header_rest) {
    ByteSink out;
    out.text(tag, 3);
    out.u8(version);
    out.u32(count);
    for (std::size_t i = 0; i < 248; ++i) out.u8(i < header_rest.size() ? header_rest[i] : 0);
    return out.bytes;
}

std::vector<unsigned char> pak_archive_file(const std::string& tag, std::uint8_t version,
                                            const std::vector<PakSlot>& slots) {
    std::vector<PakRawEntry> entries;
    std::vector<unsigned char> tail;
    // Offsets count from the start of the file, so the first data follows the 256-byte header and
    // 12 bytes per slot. Two slots of 5 and 3 bytes get offsets 280 and 285.
    std::uint32_t data = 256 + 12 * static_cast<std::uint32_t>(slots.size());
    for (const PakSlot& slot : slots) {
        const auto size = static_cast<std::uint32_t>(slot.data.size());
        // An empty slot still takes a directory entry, so later slots keep their index.
        entries.push_back({slot.state, slot.data.empty() ? 0 : data, size});
        tail.insert(tail.end(), slot.data.begin(), slot.data.end());
        data += size;
    }
    return pak_raw_file(tag, version, entries, tail);
}

std::vector<unsigned char> pak_raw_file(const std::string& tag, std::uint8_t version,
                                        const std::vector<PakRawEntry>& entries,
                                        const std::vector<unsigned char>& tail) {
    ByteSink out;
    out.append(pak_header(tag, version, static_cast<std::uint32_t>(entries.size())));
    for (const PakRawEntry& e : entries) {
        out.u32(e.state);
        out.u32(e.offset);
        out.u32(e.size);
    }
    out.append(tail);
    return out.bytes;
}

}  // namespace orvane::sample
