#pragma once

// The game's own section container, shared by its saves ("AMS") and hero files ("AMH"):
// a 256-byte head, a directory of typed sections and bodies stored raw or zlib-packed.
// Read only; the engine never writes one.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orvane {

struct OriginalSectionEntry {
    std::uint32_t type = 0;
    std::uint32_t offset = 0;
    std::uint32_t unpacked_size = 0;
    std::uint32_t stored_size = 0;  // up to the next used section's body, or the file's end
};

struct OriginalArchive {
    std::string kind;  // "AMH" or "AMS"
    std::uint8_t version = 0;
    std::vector<OriginalSectionEntry> entries;  // used slots in directory order

    // The first entry of that type, or null.
    const OriginalSectionEntry* find(std::uint32_t type) const;
};

constexpr std::size_t original_archive_min_size = 448;
constexpr std::uint32_t original_packed_mark = 0xBAADC0DE;
constexpr std::uint32_t original_max_unpacked_size = 0x2000000;

// Checks the head and the directory; bodies are not touched.
OriginalArchive read_original_archive(const std::uint8_t* bytes, std::size_t size);
// read_original_archive, then kind "AMS" and version 27.
OriginalArchive read_original_save_archive(const std::uint8_t* bytes, std::size_t size);

// The section's content, inflated when packed; packed (may be null) tells which it was.
std::vector<std::uint8_t> original_section_bytes(const std::uint8_t* bytes, std::size_t size,
                                                 const OriginalSectionEntry& entry, bool* packed);
// The content of the first section of that type; empty when there is none.
std::vector<std::uint8_t> original_section_by_type(const std::uint8_t* bytes, std::size_t size,
                                                   const OriginalArchive& archive, std::uint32_t type);

}  // namespace orvane
