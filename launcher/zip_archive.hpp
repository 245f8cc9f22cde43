#pragma once

// A reader of single-part ZIP archives with the methods stored and deflate. Everything in
// the file is treated as hostile: every count, offset and size is checked before use.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "data/file_io.hpp"

namespace orvane {

struct ZipEntry {
    std::string name;  // UTF-8
    std::uint16_t method = 0;
    std::uint16_t flags = 0;  // bit 0 encrypted, bit 11 name in UTF-8
    std::uint32_t crc = 0;
    std::uint32_t compressedSize = 0;
    std::uint32_t uncompressedSize = 0;
    std::uint32_t localHeaderOffset = 0;
    bool isDir = false;
    bool isSymlink = false;  // made on Unix with the symbolic-link file type
};

// The largest compressed or uncompressed size of one entry.
inline constexpr std::uint32_t zip_entry_limit = 0x20000000;

class ZipArchive {
public:
    // path in the ANSI code page; throws std::runtime_error or std::out_of_range.
    explicit ZipArchive(const std::string& path);

    const std::vector<ZipEntry>& entries() const { return entries_; }
    // The entry's bytes, size and CRC-32 checked; throws on any problem.
    std::vector<std::uint8_t> extract(const ZipEntry& entry) const;
    // Where the entry lies in the file: its local header up to the end of its data, as
    // [begin, end). Throws when the local header is broken or the data lies outside the file.
    std::pair<std::uint64_t, std::uint64_t> entry_span(const ZipEntry& entry) const;

private:
    std::unique_ptr<FileReader> file_;
    std::vector<ZipEntry> entries_;
};

std::string cp437_to_utf8(const std::string& raw, bool utf8Flag);
// Raw deflate data decoded with room for expected bytes; decoding stops once the output
// passes expected by one byte, which is enough to refuse the entry.
std::vector<std::uint8_t> zip_inflate(const std::uint8_t* data, std::size_t length, std::uint32_t expected);

}  // namespace orvane
