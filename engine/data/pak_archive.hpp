#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/byte_view.hpp"
#include "data/file_io.hpp"

namespace orvane {

// One directory slot of a PAK archive, as stored (12 bytes: three little-endian u32).
struct PakEntry {
    std::uint32_t state = 0;   // not interpreted here
    std::uint32_t offset = 0;  // 0 marks an empty slot for the readers that check it
    std::uint32_t size = 0;    // as stored; the extent comes from entry_end
};

// The container most game data files share: a 256-byte header (tag, version, count) and,
// for archives, a directory of count entries. Record files (tags CIF, WPN, MHP, WLK) have
// records instead of a directory; for them no entries are read.
class PakArchive {
public:
    static constexpr std::uint32_t header_size = 256;
    static constexpr std::uint32_t entry_size = 12;

    explicit PakArchive(const std::string& path);
    ~PakArchive();
    PakArchive(const PakArchive&) = delete;
    PakArchive& operator=(const PakArchive&) = delete;

    // Throws std::out_of_range when index is not below the number of entries.
    const PakEntry& entry(std::uint32_t index) const;
    // The file offset where the entry's data ends: the next larger distinct data offset,
    // or the end of the file.
    std::uint64_t entry_end(std::uint32_t index) const;
    const std::string& path() const;

    std::unique_ptr<FileReader> file;
    std::vector<std::uint8_t> header;          // the first 256 bytes
    std::string tag;                           // header bytes 0..2
    std::uint8_t version = 0;                  // header byte 3
    std::uint32_t count = 0;                   // header bytes 4..7
    std::vector<PakEntry> entries;             // empty for record files
    std::vector<std::uint32_t> entry_offsets;  // distinct data offsets, ascending
};

// True for the tags whose files hold fixed-size records after the header.
bool is_pak_record_tag(const std::string& tag);

// Checks the PAK header of a whole file held in memory and returns its count; the
// directory (256 + 12 x count bytes) is known to lie inside bytes afterwards.
std::uint32_t read_tagged_header(ByteView bytes, const std::string& path, const std::string& tag, std::uint8_t version);

}  // namespace orvane
