/*
 * Writes a small PE image whose only section is a resource tree. The tree is built first, because
 * its size goes into the resource data directory and the section header that precede it in the
 * file. All offsets inside the tree are computed up front, and the output passes then write the
 * parts in exactly that order; a change to one part's size must be made in both places.
 */
#include "sample_game/pe_writer.hpp"

#include <algorithm>
#include <map>

#include "sample_game/byte_sink.hpp"

namespace orvane::sample {

namespace {

// Address of the section once loaded. Data entries in the tree hold addresses based on it, while
// the directory and name offsets count from the start of the section.
constexpr std::uint32_t section_rva = 0x1000;
// Also the size of the padded header area, and so the file position of the section.
constexpr std::uint32_t file_alignment = 0x200;
// Top bit of a directory field: in the first field it marks a name offset instead of a number, in
// the second a further directory instead of a data entry.
constexpr std::uint32_t subdirectory = 0x80000000u;
constexpr std::uint32_t language = 0x409;

void directory_head(ByteSink& out, std::size_t named, std::size_t numbered) {
    out.zeros(12);  // characteristics, time stamp, version
    out.u16(static_cast<std::uint32_t>(named));
    out.u16(static_cast<std::uint32_t>(numbered));
}

// The resource section, laid out as: root directory, type directories, id directories,
// language directories, data entries, name strings, data.
std::vector<unsigned char> resource_section(const std::vector<PeResource>& resources) {
    // The lists hold indexes into resources, and the map keeps the types in ascending order for
    // the root directory.
    std::map<std::uint32_t, std::vector<std::size_t>> by_type;
    for (std::size_t i = 0; i < resources.size(); ++i) by_type[resources[i].type].push_back(i);
    // Named entries come before numbered ones in a directory.
    for (auto& [type, list] : by_type) {
        // The partition is stable, so named and numbered entries each keep the order of resources.
        std::stable_partition(list.begin(), list.end(), [&](std::size_t i) { return !resources[i].name.empty(); });
    }

    // A 16-byte head and 8 bytes per entry. A single unnamed resource gives root 0, type directory
    // 24, language directory 48, data entry 72 and data 88.
    auto dir_size = [](std::size_t entries) { return 16 + 8 * entries; };
    std::size_t root_size = dir_size(by_type.size());
    std::size_t type_dirs = 0;
    for (auto& [type, list] : by_type) type_dirs += dir_size(list.size());
    std::size_t language_dirs_start = root_size + type_dirs;  // one per resource, one entry each
    std::size_t data_entries_start = language_dirs_start + dir_size(1) * resources.size();
    std::size_t names_start = data_entries_start + 16 * resources.size();
    std::vector<std::size_t> name_offsets(resources.size());
    std::size_t names_size = 0;
    for (std::size_t i = 0; i < resources.size(); ++i) {
        name_offsets[i] = names_start + names_size;
        // A name is a 16-bit length and one 16-bit unit per character, without a terminator: "AB"
        // takes 6 bytes.
        if (!resources[i].name.empty()) names_size += 2 + 2 * resources[i].name.size();
    }
    // Data starts on a multiple of 8, and each block below is rounded up likewise, so 5 bytes
    // occupy 8.
    std::size_t data_start = (names_start + names_size + 7) / 8 * 8;
    std::vector<std::size_t> data_offsets(resources.size());
    std::size_t data_size = 0;
    for (std::size_t i = 0; i < resources.size(); ++i) {
        data_offsets[i] = data_start + data_size;
        data_size += (resources[i].data.size() + 7) / 8 * 8;
    }

    ByteSink out;
    directory_head(out, 0, by_type.size());
    // Type directories differ in size, so their offsets are summed in map order; the loop that
    // writes them must walk the map in the same order.
    std::size_t next_type_dir = root_size;
    for (auto& [type, list] : by_type) {
        out.u32(type);
        out.u32(subdirectory | static_cast<std::uint32_t>(next_type_dir));
        next_type_dir += dir_size(list.size());
    }
    for (auto& [type, list] : by_type) {
        std::size_t named = 0;
        for (std::size_t i : list) named += resources[i].name.empty() ? 0 : 1;
        directory_head(out, named, list.size() - named);
        for (std::size_t i : list) {
            const PeResource& r = resources[i];
            out.u32(r.name.empty() ? r.id : subdirectory | static_cast<std::uint32_t>(name_offsets[i]));
            // Language directories are all 24 bytes and stand in resource order, not grouped by
            // type, so index i alone locates one.
            out.u32(subdirectory | static_cast<std::uint32_t>(language_dirs_start + dir_size(1) * i));
        }
    }
    for (std::size_t i = 0; i < resources.size(); ++i) {
        directory_head(out, 0, 1);
        out.u32(language);
        out.u32(static_cast<std::uint32_t>(data_entries_start + 16 * i));  // a data entry: top bit clear
    }
    for (std::size_t i = 0; i < resources.size(); ++i) {
        out.u32(section_rva + static_cast<std::uint32_t>(data_offsets[i]));
        // The true size, without the padding that follows the data.
        out.u32(static_cast<std::uint32_t>(resources[i].data.size()));
        out.u32(0);  // code page
        out.u32(0);
    }
    for (const PeResource& r : resources) {
        if (r.name.empty()) continue;
        out.u16(static_cast<std::uint32_t>(r.name.size()));
        for (char c : r.name) out.u16(static_cast<unsigned char>(c));
    }
    out.zeros(data_start - out.size());
    for (const PeResource& r : resources) {
        out.append(r.data);
        out.zeros((8 - r.data.size() % 8) % 8);
    }
    return out.bytes;
}

}  // namespace

std::vector<unsigned char> pe_file(const std::vector<PeResource>& resources, bool pe64) {
    std::vector<unsigned char> section = resources.empty() ? std::vector<unsigned char>{} : resource_section(resources);
    std::uint32_t raw_size =
        static_cast<std::uint32_t>((section.size() + file_alignment - 1) / file_alignment * file_alignment);
    std::uint16_t sections = resources.empty() ? 0 : 1;
    // The fixed fields, 112 or 96 bytes, plus 16 data directories of 8 bytes.
    std::uint16_t optional_size = pe64 ? 240 : 224;

    ByteSink out;
    out.u8('M');
    out.u8('Z');
    out.zeros(58);
    out.u32(64);  // offset of the PE header
    out.u32(0x00004550);
    out.u16(pe64 ? 0x8664 : 0x14C);
    out.u16(sections);
    out.zeros(12);  // time stamp, symbol table, symbol count
    out.u16(optional_size);
    out.u16(0x0102);  // executable, 32-bit machine
    out.u16(pe64 ? 0x20B : 0x10B);
    // The magic number just written is the first 2 bytes of the fixed fields.
    out.zeros((pe64 ? 112u : 96u) - 2);  // standard and Windows fields, not read
    // Data directories: 16 of {RVA, size}; entry 2 is the resources.
    for (int d = 0; d < 16; ++d) {
        bool rsrc = d == 2 && !resources.empty();
        out.u32(rsrc ? section_rva : 0);
        out.u32(rsrc ? static_cast<std::uint32_t>(section.size()) : 0);
    }
    if (sections == 1) {
        out.text(".rsrc", 8);
        out.u32(static_cast<std::uint32_t>(section.size()));  // VirtualSize
        out.u32(section_rva);                                 // VirtualAddress
        out.u32(raw_size);                                    // SizeOfRawData
        out.u32(file_alignment);                              // PointerToRawData
        out.zeros(12);
        out.u32(0x40000040);  // initialised data, readable
    }
    // At most 368 header bytes have been written here (64 + 24 + 240 + 40), so the padding count
    // cannot go below zero.
    out.zeros(file_alignment - out.size());
    out.append(section);
    out.zeros(raw_size - section.size());
    return out.bytes;
}

}  // namespace orvane::sample
