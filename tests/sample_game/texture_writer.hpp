#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvane::sample {

// Entries of a "TEX" texture archive: an 80-byte head (name, width, height, format, data
// size), then the picture data.
std::vector<unsigned char> texture_head(const std::string& name, std::uint16_t width, std::uint16_t height,
                                        std::uint8_t format, std::uint32_t data_size);
// Format 6: ARGB pixels stored as 4 little-endian bytes each.
std::vector<unsigned char> texture_entry_argb32(const std::string& name, std::uint16_t width, std::uint16_t height,
                                                const std::vector<std::uint32_t>& argb);
// Format 4: the ARGB pixels cut to A4R4G4B4 (top four bits of each channel), zlib-packed
// (zlib_stream of png_writer.hpp packs other data for the tests).
std::vector<unsigned char> texture_entry_argb4444(const std::string& name, std::uint16_t width, std::uint16_t height,
                                                  const std::vector<std::uint32_t>& argb);
// A4R4G4B4 words as little-endian bytes.
std::vector<unsigned char> argb4444_bytes(const std::vector<std::uint32_t>& argb);

// The archive; an empty entry becomes a slot with offset 0.
std::vector<unsigned char> texture_archive_file(const std::vector<std::vector<unsigned char>>& entries,
                                                const std::string& tag = "TEX");

}  // namespace orvane::sample
