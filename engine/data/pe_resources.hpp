#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "data/byte_view.hpp"

namespace orvane {

// Resources of a Windows program file held in memory. The program is only parsed, never loaded.

// A bitmap resource (type 2) as the bytes of a complete BMP file; empty when there is none.
std::vector<std::uint8_t> bitmap_resource_file(const std::uint8_t* program, std::size_t size, std::uint32_t bitmap_id);

// The raw bytes of the first language version of a numbered resource; empty when there is none.
std::vector<std::uint8_t> find_resource(const std::uint8_t* program, std::size_t size, std::uint32_t type_id,
                                        std::uint32_t resource_id);

// The value of the numbered directory entry id (id 0: the first entry) of the directory at
// directory_offset in the resource section; 0 when there is none.
std::uint32_t find_resource_entry(ByteView section, std::uint32_t directory_offset, std::uint32_t id);

// The file offset of a relative virtual address, through the section table.
std::uint32_t rva_to_file_offset(const std::uint8_t* program, std::size_t size, std::uint32_t section_table,
                                 std::uint32_t section_count, std::uint32_t rva);

}  // namespace orvane
