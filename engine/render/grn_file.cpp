/*
 * Parses a GRN container from its root header through the section table down to the node trees.
 * parse_grn works out the extent of each section, has read_grn_section test its tree, and keeps
 * just the object section. Its top-level nodes then go to the object reader in the order of
 * grn_top_level_kinds, not in file order, since later nodes refer to what earlier ones stored;
 * link_grn_objects finally resolves and tests the remaining references. Structural faults throw,
 * while a checksum mismatch just clears crc_ok.
 */
#include "render/grn_file.hpp"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <utility>

#include "data/crc32.hpp"
#include "render/grn_object_section.hpp"

namespace orvane {

namespace {

constexpr std::size_t header_size = 96;
constexpr std::size_t table_entry_size = 20;
constexpr std::uint32_t max_sections = 16;
constexpr std::uint32_t max_top_level_nodes = 64;
constexpr std::uint64_t section_head_size = 16;
constexpr std::uint64_t node_entry_size = 12;

struct TableEntry {
    std::uint32_t tag = 0;
    std::uint32_t offset = 0;
    std::uint32_t crc = 0;
};

std::uint32_t crc_of(ByteView v) { return crc32(v.data, v.size); }

}  // namespace

void grn_error(const std::string& text) { throw std::runtime_error("GRN: " + text); }

std::string grn_kind_text(std::uint32_t kind) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%04X", static_cast<unsigned>(kind & 0xFFFFu));
    return buffer;
}

// Node offsets count from begin, not from the start of the file. The first pass takes kinds and
// subtree ends, the second cuts out each node's data, and the third tests the nesting on which all
// later tree walks rely.
GrnSection read_grn_section(ByteView file, std::uint32_t tag, std::uint64_t begin, std::uint64_t end) {
    const std::string prefix = "Sektion " + grn_kind_text(tag);
    if (end < begin || end > file.size || end - begin < section_head_size) {
        grn_error(prefix + " außerhalb der Datei");
    }
    const ByteView bytes = file.sub(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
    const std::uint64_t count = bytes.read<std::uint32_t>(0);
    // At least one node is needed, as the tree must finish with the closing node. count is held in
    // 64 bits, so 16 + 12 * count can't wrap.
    if (count < 1 || count >= 357913940u || section_head_size + node_entry_size * count > bytes.size) {
        grn_error(prefix + ": Knotenzahl passt nicht");
    }
    const std::uint64_t data_begin = section_head_size + node_entry_size * count;

    GrnSection section;
    section.tag = tag;
    section.nodes.resize(static_cast<std::size_t>(count));
    std::vector<std::uint32_t> offsets(static_cast<std::size_t>(count));
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::size_t at = static_cast<std::size_t>(section_head_size + node_entry_size * i);
        const std::uint32_t kind = bytes.read<std::uint32_t>(at);
        const std::uint64_t descendants = bytes.read<std::uint32_t>(at + 8);
        if ((kind >> 16) != (grn_root_tag >> 16)) grn_error(prefix + ": fremde Kennung");
        // The stored number leaves out the node itself: node 2 with 3 descendants ends at 6, so
        // its subtree is nodes 2 to 5.
        if (i + descendants + 1 > count) grn_error(prefix + ": Nachfahren über das Ende");
        section.nodes[static_cast<std::size_t>(i)].kind = kind;
        section.nodes[static_cast<std::size_t>(i)].end = static_cast<std::uint32_t>(i + descendants + 1);
        offsets[static_cast<std::size_t>(i)] = bytes.read<std::uint32_t>(at + 4);
    }
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        const std::uint64_t start = offsets[i];
        // No data length is stored; a node's data stops where the next node's begins, and the last
        // one's at the section end. Equal offsets give empty data.
        const std::uint64_t stop = i + 1 < offsets.size() ? offsets[i + 1] : bytes.size;
        if (start < data_begin || stop < start || stop > bytes.size) {
            grn_error(prefix + ": Knotenoffsets nicht steigend");
        }
        section.nodes[i].data = bytes.sub(static_cast<std::size_t>(start), static_cast<std::size_t>(stop - start));
    }
    // Subtrees must nest: a node's subtree may not reach past the subtree of any node that contains it.
    std::vector<std::uint32_t> open;
    // open holds the ends of the subtrees around node i, innermost last. Testing against the
    // innermost is enough, because the outer ones end no earlier. A node 0 ending at 4 and a node
    // 2 ending at 5 would overlap.
    for (std::uint32_t i = 0; i < section.nodes.size(); ++i) {
        while (!open.empty() && open.back() <= i) open.pop_back();
        if (!open.empty() && open.back() < section.nodes[i].end) grn_error(prefix + ": Teilbäume überlappen");
        open.push_back(section.nodes[i].end);
    }
    if (section.nodes.back().kind != grn_closing_kind) grn_error(prefix + " ohne Abschluss CA5EFFFF");
    return section;
}

GrnFile parse_grn(ByteView bytes) {
    // 116 is the 96-byte header plus one table entry of 20 bytes, the least a file with one
    // section can have.
    if (bytes.size < 116) grn_error("Datei zu kurz");
    if (bytes.read<std::uint32_t>(64) != grn_root_tag) grn_error("Wurzelkennung CA5E0000 fehlt");
    GrnFile file;
    file.section_count = bytes.read<std::uint32_t>(68);
    if (file.section_count == 0 || file.section_count > max_sections) {
        grn_error("Sektionszahl " + std::to_string(file.section_count));
    }
    // The stored size counts from byte 64: a file of 1000 bytes holds 936 here.
    if (std::uint64_t{bytes.read<std::uint32_t>(80)} + 64 != bytes.size) {
        grn_error("Größe im Wurzelkopf passt nicht zur Datei");
    }
    const ByteView table = bytes.sub(header_size, table_entry_size * file.section_count);
    // Starts with the table's own checksum; the section loop below can only turn it to false.
    file.crc_ok = crc_of(table) == bytes.read<std::uint32_t>(72);

    std::vector<TableEntry> entries(file.section_count);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        entries[i].tag = table.read<std::uint32_t>(table_entry_size * i);
        entries[i].offset = table.read<std::uint32_t>(table_entry_size * i + 8);
        entries[i].crc = table.read<std::uint32_t>(table_entry_size * i + 12);
    }
    // Only the object section is kept: sections may share their bytes, so keeping every node list
    // could cost many times the file's size.
    GrnSection objects;
    bool has_objects = false;
    std::uint64_t node_count = 0;
    for (const TableEntry& entry : entries) {
        const std::uint64_t begin = entry.offset;
        if (begin > bytes.size) grn_error("Sektionsoffset außerhalb");
        std::uint64_t end = bytes.size;
        // The table gives no length used here, so a section ends at the nearest larger offset,
        // whatever the table order. With offsets 200, 700 and 400 the first section ends at 400.
        // Sections with equal offsets get the same range.
        for (const TableEntry& other : entries) {
            if (other.offset > begin && other.offset < bytes.size && other.offset < end) end = other.offset;
        }
        const ByteView section_bytes =
            bytes.sub(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
        if (crc_of(section_bytes) != entry.crc) file.crc_ok = false;
        GrnSection section = read_grn_section(bytes, entry.tag, begin, end);
        node_count += section.nodes.size();
        if (section.tag == grn_object_section_tag) {
            objects = std::move(section);
            has_objects = true;
        }
    }
    // Sections at one offset count their nodes again; the sum can pass 32 bits only then.
    file.node_count = static_cast<std::uint32_t>(std::min<std::uint64_t>(node_count, UINT32_MAX));
    if (!has_objects) grn_error("Objektsektion CA5E0103 fehlt");

    std::vector<std::uint32_t> top_level;
    // Jumping to each node's end skips its descendants. An end is at least i + 1, so the loop
    // always advances.
    for (std::uint32_t i = 0; i < objects.nodes.size(); i = objects.nodes[i].end) {
        if (top_level.size() == max_top_level_nodes) grn_error("zu viele Knoten auf oberster Ebene");
        top_level.push_back(i);
    }

    GrnFormState form;
    form.name_budget = grn_name_budget(bytes.size);
    // Only the first top-level node of each kind is read; further ones of that kind and kinds not
    // in the list are passed over.
    for (std::uint32_t kind : grn_top_level_kinds) {
        for (std::uint32_t index : top_level) {
            if (objects.nodes[index].kind == kind) {
                read_grn_object_node(objects, index, file, form);
                break;
            }
        }
    }
    link_grn_objects(file, form);
    return file;
}

}  // namespace orvane
