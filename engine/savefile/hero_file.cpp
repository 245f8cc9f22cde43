/*
 * Turns the bytes of a hero file into an OriginalHero. parse_hero_file checks the archive, unpacks
 * its sections and hands the first section of each known type to the matching reader, which picks
 * fields from fixed byte offsets. Items have no table: scan_hero_items searches their section byte
 * by byte and lets read_original_item confirm each find. list_hero_files loads up to eight
 * numbered files of a folder and turns a failure into a log line, so one bad file does not hide
 * the rest.
 */
#include "savefile/hero_file.hpp"

#include <cstdio>
#include <exception>
#include <stdexcept>

#include "data/byte_view.hpp"
#include "data/file_io.hpp"
#include "data/log.hpp"
#include "data/shown_name.hpp"
#include "data/text_table.hpp"
#include "data/weapon_table.hpp"
#include "savefile/original_archive.hpp"

namespace orvane {

namespace {

// Both marks must be present before a record is accepted: this one at its first byte,
// item_values_mark at byte 247.
constexpr std::uint32_t item_mark = 0xFEEDF00D;
constexpr std::uint32_t item_values_mark = 0xBAADC0DE;
// The value blocks of an item start right after this head, whose last byte (251) counts the extra
// ones.
constexpr std::size_t item_head_size = 252;
// The container offsets join without gaps: 256 cells of 12 bytes run from 1036 to 4108, and ten
// 12-byte weapon set slots run from there to 4228.
constexpr std::size_t container_cells_at = 1036;
constexpr std::size_t container_weapon_sets_at = 4108;
constexpr std::size_t container_full_size = 4228;

// Elements are packed without padding, so with a 16-bit T element 3 comes from offset + 6. N and T
// follow from the target array, which means that changing a field's type also changes which bytes
// are read.
template <std::size_t N, typename T>
void read_array(ByteView view, std::size_t offset, std::array<T, N>& out) {
    for (std::size_t i = 0; i < N; ++i) out[i] = view.read<T>(offset + i * sizeof(T));
}

}  // namespace

OriginalHeroInfo read_hero_info(const std::uint8_t* bytes, std::size_t size) {
    const ByteView view(bytes, size);
    OriginalHeroInfo info;
    info.level = view.read<std::int32_t>(0);
    info.hero_class = view.read<std::int32_t>(4);
    const ByteView name_area = view.sub(8, 64);
    std::size_t units = 0;
    while (units < 32 && name_area.read<std::uint16_t>(2 * units) != 0) ++units;
    info.name = utf16_to_utf8(name_area.data, 2 * units);
    const std::uint32_t count = view.read<std::uint32_t>(136);
    // Bounds both the reserve and the loop below, since the count comes straight from the file.
    if (count > 64) throw std::runtime_error("AMH: unplausible Zahl der Ausrüstungsplätze");
    info.equipment_types.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) info.equipment_types.push_back(view.read<std::uint32_t>(140 + 4 * i));
    read_array(view, 237, info.flags);
    return info;
}

OriginalHeroValues read_hero_values(const std::uint8_t* bytes, std::size_t size) {
    const ByteView view(bytes, size);
    OriginalHeroValues v;
    v.mark_1 = view.read<std::uint32_t>(16);
    v.mark_2 = view.read<std::uint32_t>(263);
    read_array(view, 435, v.equipped);
    v.mark_3 = view.read<std::uint32_t>(961);
    v.hero_class = view.read<std::int32_t>(989);
    v.experience = view.read<std::uint32_t>(993);
    read_array(view, 997, v.kept_words_1);
    read_array(view, 1009, v.attributes);
    v.kept_byte_1 = view.read<std::uint8_t>(1015);
    v.hero_byte = view.read<std::uint8_t>(1016);
    read_array(view, 1017, v.skill_ids);
    read_array(view, 1025, v.skill_levels);
    read_array(view, 1033, v.kept_bytes_1);
    read_array(view, 1041, v.kept_words_2);
    v.hero_word = view.read<std::uint16_t>(1047);
    v.kept_word_1 = view.read<std::uint16_t>(1049);
    v.gold = view.read<std::uint32_t>(1051);
    read_array(view, 1055, v.kept_words_3);
    v.level = view.read<std::uint16_t>(1067);
    // The count sits directly before the list. Three entries take 66 bytes from 1229 on, the last
    // one starting at byte 44 of the list.
    const std::uint16_t count = view.read<std::uint16_t>(1227);
    // The whole list must lie inside the section before any entry is stored.
    const ByteView list = view.sub(1229, 22u * static_cast<std::size_t>(count));
    v.entries.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const ByteView e = list.sub(22 * i, 22);
        v.entries.push_back({e.read<std::uint32_t>(0), e.read<std::uint16_t>(4), e.read<std::uint8_t>(6),
                             e.read<std::uint8_t>(7), e.read<std::uint16_t>(8), e.read<std::uint32_t>(10),
                             e.read<std::uint32_t>(14), e.read<std::uint32_t>(18)});
    }
    return v;
}

// Nothing is written to out or next unless the whole record fits and both marks match, so a caller
// may try any position and simply go on after false.
bool read_original_item(const std::uint8_t* bytes, std::size_t size, std::size_t position, OriginalItem& out,
                        std::uint32_t* next) {
    const ByteView view(bytes, size);
    // The first test keeps size - position from wrapping around, and the second makes the fixed
    // head readable.
    if (position > size || size - position < item_head_size) return false;
    if (view.read<std::uint32_t>(position) != item_mark) return false;
    if (view.read<std::uint32_t>(position + 247) != item_values_mark) return false;
    const std::uint64_t sets = view.read<std::uint8_t>(position + 251);
    // An item has its own block besides the extra ones, hence the + 1: a count of 2 needs three
    // blocks after the head.
    const std::uint64_t values_size = (sets + 1) * ItemAttributeBlock::disk_size;
    if (values_size > size - position - item_head_size) return false;

    OriginalItem item;
    item.id = view.read<std::uint32_t>(position + 10);
    item.type = view.read<std::uint32_t>(position + 14);
    item.item_word = view.read<std::uint32_t>(position + 51);
    std::size_t at = position + item_head_size;
    item.extra_values.reserve(static_cast<std::size_t>(sets));
    for (std::uint64_t i = 0; i < sets; ++i, at += ItemAttributeBlock::disk_size) {
        item.extra_values.push_back(read_item_values(view.sub(at, ItemAttributeBlock::disk_size)));
    }
    // The loop has moved at past the extra blocks, so the item's own block is the last one, and
    // the record ends right behind it.
    item.own_values = read_item_values(view.sub(at, ItemAttributeBlock::disk_size));
    out = std::move(item);
    if (next) *next = static_cast<std::uint32_t>(at + ItemAttributeBlock::disk_size);
    return true;
}

// Finds items by their mark alone, at any byte alignment, and returns them in file order. A
// section below 256 bytes cannot hold the four leading bytes plus one head and gives an empty
// list.
std::vector<OriginalItem> scan_hero_items(const std::uint8_t* bytes, std::size_t size) {
    std::vector<OriginalItem> items;
    if (size < 256) return items;
    const ByteView view(bytes, size);
    // Starts at 4 because the test below looks at the four bytes before the mark.
    std::size_t p = 4;
    while (p + item_head_size <= size) {
        // The mark alone could turn up by chance in other data. The word before it must also equal
        // the type stored at byte 14 of the record.
        if (view.read<std::uint32_t>(p) == item_mark &&
            view.read<std::uint32_t>(p - 4) == view.read<std::uint32_t>(p + 14)) {
            OriginalItem item;
            std::uint32_t next = 0;
            if (read_original_item(bytes, size, p, item, &next)) {
                items.push_back(std::move(item));
                // Jumps over the accepted record, so a mark inside its value blocks is not taken
                // for another item. After a failed check the search moves on by a single byte
                // instead.
                p = next;
                continue;
            }
        }
        ++p;
    }
    return items;
}

OriginalContainer read_original_container(const std::uint8_t* bytes, std::size_t size) {
    const ByteView view(bytes, size);
    OriginalContainer c;
    read_array(view, 0, c.head);
    // The head has to be filled before this line, because the grid size is asked from c. The limit
    // of 256 keeps the cells from running into the weapon sets at 4108.
    const std::uint32_t cells = static_cast<std::uint32_t>(c.width()) * c.height();
    if (cells > 256) throw std::runtime_error("AMH: Rucksackraster größer als 256 Zellen");
    for (std::uint32_t j = 0; j < cells; ++j) {
        const ByteView cell = view.sub(container_cells_at + 12 * j, 12);
        const std::uint32_t id = cell.read<std::uint32_t>(0);
        // Cells with id 0 are left out, so the position in c.cells is not the cell number; j is
        // stored with each cell for that reason.
        if (id == 0) continue;
        c.cells.push_back({j, id, cell.read<std::uint8_t>(5), cell.read<std::uint8_t>(6), cell.read<std::uint32_t>(8)});
    }
    // A shorter section is still valid and just leaves weapon_sets empty. Zero ids are dropped
    // here as well, and the slot number is not kept.
    if (size >= container_full_size) {
        for (std::size_t k = 0; k < 10; ++k) {
            const std::uint32_t id = view.read<std::uint32_t>(container_weapon_sets_at + 12 * k);
            if (id != 0) c.weapon_sets.push_back(id);
        }
    }
    return c;
}

OriginalHero parse_hero_file(const std::uint8_t* bytes, std::size_t size) {
    const OriginalArchive archive = read_original_archive(bytes, size);
    // read_original_archive lets both kinds through, so saves have to be turned away here.
    if (archive.kind != "AMH") throw std::runtime_error("AMH: Kennung fehlt");
    const ByteView view(bytes, size);
    OriginalHero hero;
    hero.kind = archive.kind;
    hero.version = archive.version;
    for (std::size_t i = 0; i < hero.header_words.size(); ++i)
        hero.header_words[i] = view.read<std::uint32_t>(4 + 4 * i);
    hero.sections.reserve(archive.entries.size());
    for (const OriginalSectionEntry& e : archive.entries) {
        OriginalHeroSection s;
        s.type = e.type;
        s.offset = e.offset;
        s.unpacked_size = e.unpacked_size;
        s.bytes = original_section_bytes(bytes, size, e, &s.packed);
        // A raw body is stored up to the start of the next section and may carry extra bytes. With
        // 120 stored and 100 declared, 100 remain; a shorter body is left as it is.
        if (!s.packed && s.bytes.size() > e.unpacked_size) s.bytes.resize(e.unpacked_size);
        hero.sections.push_back(std::move(s));
    }
    // Returns a pointer into hero.sections, which must not grow while it is in use. Later sections
    // of the same type stay in the list but are not parsed.
    auto first = [&](std::uint32_t type) -> const std::vector<std::uint8_t>* {
        for (const OriginalHeroSection& s : hero.sections) {
            if (s.type == type) return &s.bytes;
        }
        return nullptr;
    };
    // A missing section is no error: the matching part of hero keeps its default value.
    if (const auto* s = first(hero_info_section)) hero.info = read_hero_info(s->data(), s->size());
    if (const auto* s = first(hero_values_section)) hero.values = read_hero_values(s->data(), s->size());
    if (const auto* s = first(hero_items_section)) hero.items = scan_hero_items(s->data(), s->size());
    if (const auto* s = first(hero_backpack_section)) hero.backpack = read_original_container(s->data(), s->size());
    if (const auto* s = first(hero_second_container_section)) {
        hero.second_container = read_original_container(s->data(), s->size());
    }
    return hero;
}

OriginalHero load_hero_file(const std::string& path) {
    const std::vector<std::uint8_t> bytes = read_file(path);
    return parse_hero_file(bytes.data(), bytes.size());
}

std::vector<HeroFileInfo> list_hero_files(const std::string& folder) {
    std::vector<HeroFileInfo> heroes;
    for (int slot = 0; slot < 8; ++slot) {
        char name[24];
        std::snprintf(name, sizeof name, "hero%02d.pax", slot);
        const std::string path = join_path(folder, name);
        if (!is_file(path)) continue;
        try {
            // The file is parsed completely although only hero.info is used, so a section that
            // cannot be unpacked also keeps the hero off the list.
            const OriginalHero hero = load_hero_file(path);
            HeroFileInfo info;
            info.slot = slot;
            info.path = path;
            info.level = hero.info.level;
            info.hero_class = hero.info.hero_class;
            info.name = hero.info.name;
            info.values = hero.info.equipment_types;
            info.flags = hero.info.flags;
            if (info.hero_class < 1 || info.hero_class > 9) {
                log_line("Heldendatei %s: unbekannte Klasse %u", shown_name(path).c_str(),
                         static_cast<unsigned>(info.hero_class));
                continue;
            }
            heroes.push_back(std::move(info));
        } catch (const std::exception& e) {
            log_line(LogLevel::error, "Heldendatei %s: %s", shown_name(path).c_str(), e.what());
        }
    }
    return heroes;
}

}  // namespace orvane
