#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sample_game/byte_sink.hpp"

namespace orvane::sample {

// One directory entry written exactly as given (for files with shared or odd offsets).
struct PakRawEntry {
    std::uint32_t state = 0;
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
};

// The 256-byte PAK header: tag (3 bytes), version, count, then header_rest (cut or
// zero-padded to 248 bytes).
std::vector<unsigned char> pak_header(const std::string& tag, std::uint8_t version, std::uint32_t count,
                                      const std::vector<unsigned char>& header_rest = {});

// A PAK archive: header, one directory entry per slot, then the slots' data in slot order.
// Slots without data get offset 0 and size 0.
std::vector<unsigned char> pak_archive_file(const std::string& tag, std::uint8_t version,
                                            const std::vector<PakSlot>& slots);

// A PAK file from a hand-made directory and the bytes that follow it.
std::vector<unsigned char> pak_raw_file(const std::string& tag, std::uint8_t version,
                                        const std::vector<PakRawEntry>& entries,
                                        const std::vector<unsigned char>& tail);

}  // namespace orvane::sample
