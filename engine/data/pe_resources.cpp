/*
 * Finds numbered resources in a Windows program held in memory and turns bitmap resources into BMP
 * files. find_resource checks the MZ and PE headers, locates the resource section and descends
 * three directory levels, type, number and language, with find_resource_entry. rva_to_file_offset
 * is needed twice, for the section and for the data itself. A resource that is not there gives an
 * empty vector, while broken headers or addresses throw.
 */
#include "data/pe_resources.hpp"

#include <algorithm>
#include <stdexcept>

#include "data/bmp_image.hpp"

namespace orvane {

namespace {

// In an entry's value this bit marks an offset to another directory; in its name field it marks a
// named entry.
constexpr std::uint32_t subdirectory_bit = 0x80000000u;
constexpr std::uint32_t bitmap_type = 2;

// ByteView::sub for offsets computed in 64 bits: on a 32-bit target they must not wrap.
ByteView sub_at(ByteView v, std::uint64_t offset, std::size_t length) {
    if (offset > v.size) throw std::out_of_range("ByteView::sub außerhalb des Bereichs");
    return v.sub(static_cast<std::size_t>(offset), length);
}

}  // namespace

std::uint32_t rva_to_file_offset(const std::uint8_t* program, std::size_t size, std::uint32_t section_table,
                                 std::uint32_t section_count, std::uint32_t rva) {
    ByteView v(program, size);
    for (std::uint32_t i = 0; i < section_count; ++i) {
        ByteView section = sub_at(v, section_table + static_cast<std::uint64_t>(i) * 40, 40);
        std::uint32_t virtual_size = section.read<std::uint32_t>(8);
        std::uint32_t virtual_address = section.read<std::uint32_t>(12);
        std::uint32_t raw_size = section.read<std::uint32_t>(16);
        std::uint32_t raw_pointer = section.read<std::uint32_t>(20);
        // The first comparison keeps the unsigned subtraction from wrapping. For a section at
        // address 0x3000 with raw pointer 0x1200, the address 0x3010 gives the file offset 0x1210.
        if (virtual_address <= rva && rva - virtual_address < std::max(virtual_size, raw_size)) {
            // The sum can pass 32 bits in a broken file; such an offset lies outside it anyway.
            std::uint64_t offset = static_cast<std::uint64_t>(raw_pointer) + (rva - virtual_address);
            if (offset > 0xFFFFFFFFu) throw std::out_of_range("ByteView::sub außerhalb des Bereichs");
            return static_cast<std::uint32_t>(offset);
        }
    }
    throw std::runtime_error("PE: RVA liegt in keinem Abschnitt");
}

std::uint32_t find_resource_entry(ByteView section, std::uint32_t directory_offset, std::uint32_t id) {
    ByteView head = section.sub(directory_offset, 16);
    // Named and numbered entries are counted separately but stored in one run, so the loop covers
    // both.
    std::uint32_t entries = static_cast<std::uint32_t>(head.read<std::uint16_t>(12)) + head.read<std::uint16_t>(14);
    for (std::uint32_t i = 0; i < entries; ++i) {
        ByteView entry = sub_at(section, std::uint64_t{directory_offset} + 16 + 8 * std::uint64_t{i}, 8);
        std::uint32_t name = entry.read<std::uint32_t>(0);
        std::uint32_t value = entry.read<std::uint32_t>(4);
        if (id == 0) return value;
        // A set top bit marks a named entry, which never matches a number.
        if ((name & subdirectory_bit) == 0 && name == id) return value;
    }
    return 0;
}

std::vector<std::uint8_t> find_resource(const std::uint8_t* program, std::size_t size, std::uint32_t type_id,
                                        std::uint32_t resource_id) {
    // 64 bytes is the size of the MZ header, which makes the field at offset 60 readable.
    if (size < 64 || program[0] != 'M' || program[1] != 'Z') throw std::runtime_error("PE: kein MZ-Kopf");
    ByteView v(program, size);
    std::uint32_t e = v.read<std::uint32_t>(60);
    // e is compared with size first, or size - e could wrap. The constant is "PE" followed by two
    // zero bytes, read as little-endian.
    if (e > size || size - e < 4 || v.read<std::uint32_t>(e) != 0x00004550u) {
        throw std::runtime_error("PE: kein PE-Kopf");
    }
    // pe is at most size - 4, so these small sums cannot wrap.
    std::size_t pe = e;
    std::uint16_t section_count = v.read<std::uint16_t>(pe + 6);
    std::uint16_t optional_size = v.read<std::uint16_t>(pe + 20);
    std::uint16_t magic = v.read<std::uint16_t>(pe + 24);
    // The data directories start at byte 112 of a PE32+ optional header (magic 0x20B) and at byte
    // 96 for PE32. The resource directory is the third, 16 bytes further, hence 128 and 112.
    std::size_t directory_field = pe + 24 + (magic == 0x20B ? 128u : 112u);
    std::uint32_t resource_rva = v.read<std::uint32_t>(directory_field);
    if (resource_rva == 0) return {};

    // The section table follows the 4-byte signature, the 20-byte file header and the optional
    // header.
    std::uint64_t section_table = std::uint64_t{e} + 24 + optional_size;
    if (section_table > 0xFFFFFFFFu) throw std::out_of_range("ByteView::sub außerhalb des Bereichs");
    auto table = static_cast<std::uint32_t>(section_table);
    std::uint32_t section_offset = rva_to_file_offset(program, size, table, section_count, resource_rva);
    // The view reaches to the end of the file, not of the section. min keeps the length from
    // wrapping when the offset lies past the end.
    ByteView section = v.sub(section_offset, size - std::min<std::size_t>(section_offset, size));

    std::uint32_t type_entry = find_resource_entry(section, 0, type_id);
    // An entry not found comes back as 0, which lacks the bit too, so one test covers both a
    // missing entry and one that is no directory.
    if ((type_entry & subdirectory_bit) == 0) return {};
    std::uint32_t name_entry = find_resource_entry(section, type_entry & ~subdirectory_bit, resource_id);
    if ((name_entry & subdirectory_bit) == 0) return {};
    std::uint32_t language_entry = find_resource_entry(section, name_entry & ~subdirectory_bit, 0);
    // At the language level the bit must be clear, since the value now has to point to a data
    // entry.
    if (language_entry == 0 || (language_entry & subdirectory_bit) != 0) return {};

    ByteView data_entry = section.sub(language_entry, 8);
    std::uint32_t data_rva = data_entry.read<std::uint32_t>(0);
    std::uint32_t data_size = data_entry.read<std::uint32_t>(4);
    // Directory offsets count from the start of the resource section, but a data entry holds an
    // address relative to the image, so it is translated again.
    std::uint32_t data_offset = rva_to_file_offset(program, size, table, section_count, data_rva);
    ByteView data = v.sub(data_offset, data_size);
    return std::vector<std::uint8_t>(data.data, data.data + data.size);
}

// A bitmap resource is stored without the 14-byte file header of a BMP, which is built here and
// put in front.
std::vector<std::uint8_t> bitmap_resource_file(const std::uint8_t* program, std::size_t size, std::uint32_t bitmap_id) {
    std::vector<std::uint8_t> dib = find_resource(program, size, bitmap_type, bitmap_id);
    // 40 bytes is the size of a BITMAPINFOHEADER, so the fields read below are present.
    if (dib.size() < 40) return {};
    ByteView v(dib);
    std::uint32_t header_size = v.read<std::uint32_t>(0);
    std::uint16_t bits = v.read<std::uint16_t>(14);
    std::uint64_t colours = v.read<std::uint32_t>(32);
    // A colour count of 0 means the full palette at up to 8 bits per pixel, so 8 bits give 256
    // entries.
    if (colours == 0 && bits <= 8) colours = std::uint64_t{1} << bits;
    // A broken header must not wrap the offset or the size; neither fits a BMP then.
    std::uint64_t file_size = static_cast<std::uint64_t>(dib.size()) + 14;
    // File header, info header and 4 bytes per palette entry: 14 + 40 + 4 x 256 = 1078 for a full
    // 8-bit palette, and 54 for 24 bits without one.
    std::uint64_t pixel_offset = 14 + static_cast<std::uint64_t>(header_size) + 4 * colours;
    if (file_size > 0xFFFFFFFFu || pixel_offset > 0xFFFFFFFFu) return {};

    std::vector<std::uint8_t> out;
    out.reserve(static_cast<std::size_t>(file_size));
    out.push_back('B');
    out.push_back('M');
    append_u32(out, static_cast<std::uint32_t>(file_size));
    append_u32(out, 0);  // two reserved u16
    append_u32(out, static_cast<std::uint32_t>(pixel_offset));
    out.insert(out.end(), dib.begin(), dib.end());
    return out;
}

}  // namespace orvane
