/*
 * Builds a hero record file in memory: each section writer fills a byte vector from its spec, and
 * container_file wraps the five results in a head, a directory and bodies. Most section writers
 * start from a zeroed buffer of the full fixed size and store values at absolute offsets, so bytes
 * no field covers stay 0 and the order of the stores rarely matters. Variable parts, such as
 * entries and item value sets, follow the fixed part. Nothing touches the disk; the caller gets
 * the bytes.
 */
#include "sample_game/hero_file_writer.hpp"

#include <algorithm>
#include <cstddef>

#include "sample_game/byte_sink.hpp"
#include "sample_game/png_writer.hpp"

namespace orvane::sample {

namespace {

// Stores the low 16 bits of v, low byte first: 0x1234 becomes 34 12. Higher bits are dropped, and
// b must already reach at + 1, as nothing here grows it.
void put_u16(std::vector<unsigned char>& b, std::size_t at, std::uint32_t v) {
    b[at] = static_cast<unsigned char>(v);
    b[at + 1] = static_cast<unsigned char>(v >> 8);
}

// UTF-8 to UTF-16 units for the letters of the sample names (the Basic Multilingual Plane).
std::vector<std::uint16_t> utf16_units(const std::string& text) {
    std::vector<std::uint16_t> units;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            units.push_back(c);
            i += 1;
        } else if ((c & 0xE0) == 0xC0 && i + 1 < text.size()) {
            // The 0x3F mask also removes the sign bits of a negative char. C3 A9 gives (3 << 6) |
            // 0x29 = 0xE9.
            units.push_back(static_cast<std::uint16_t>(((c & 0x1F) << 6) | (text[i + 1] & 0x3F)));
            i += 2;
        } else if (i + 2 < text.size()) {
            units.push_back(
                static_cast<std::uint16_t>(((c & 0x0F) << 12) | ((text[i + 1] & 0x3F) << 6) | (text[i + 2] & 0x3F)));
            i += 3;
        } else {
            // A sequence cut off at the end of the text stops the conversion; the units before it
            // are kept.
            break;
        }
    }
    return units;
}

}  // namespace

std::vector<unsigned char> container_file(const std::string& kind, std::uint8_t version,
                                          const std::vector<ContainerSectionSpec>& sections,
                                          const std::vector<std::uint32_t>& header_words) {
    ByteSink out;
    out.text(kind, 3);
    out.u8(version);
    out.u32(static_cast<std::uint32_t>(sections.size()));
    for (std::uint32_t w : header_words) out.u32(w);
    // The directory starts at 256, which leaves room for 62 header words (8 + 4 * 62 = 256).
    out.zeros(256 - out.size());
    const std::size_t directory = out.size();
    // Reserved before the bodies, because an entry's offset is known only once the bodies before
    // it are in place.
    out.zeros(12 * sections.size());
    for (std::size_t i = 0; i < sections.size(); ++i) {
        const ContainerSectionSpec& s = sections[i];
        if (s.type == 0) continue;
        const std::size_t entry = directory + 12 * i;
        out.put_u32_at(entry, s.type);
        // Taken before the body is appended, so for a packed section it points at the packed head.
        // The size that follows is that of the unpacked content in both cases; the packed size
        // stands only in the packed head.
        out.put_u32_at(entry + 4, static_cast<std::uint32_t>(out.size()));
        out.put_u32_at(entry + 8, static_cast<std::uint32_t>(s.content.size()));
        if (s.packed) {
            const std::vector<unsigned char> stream = zlib_stream(s.content, DeflateKind::fixed);
            out.u32(0xBAADC0DE);
            out.u32(static_cast<std::uint32_t>(stream.size()));
            out.zeros(24);
            out.append(stream);
        } else {
            out.append(s.content);
        }
    }
    if (out.size() < 448) out.zeros(448 - out.size());
    return out.bytes;
}

std::vector<unsigned char> hero_info_bytes(const HeroInfoSpec& info) {
    // 243 bytes reach just past the six flags at 237. Up to 24 equipment types end before them
    // (140 + 4 * 24 = 236).
    std::vector<unsigned char> b(std::max<std::size_t>(243, 140 + 4 * info.equipment_types.size()), 0);
    put_u32(b, 0, static_cast<std::uint32_t>(info.level));
    put_u32(b, 4, static_cast<std::uint32_t>(info.hero_class));
    const std::vector<std::uint16_t> name = utf16_units(info.name);
    // Longer names are cut at 32 units; one of exactly 32 fills bytes 8..71 with no zero unit
    // inside the field.
    for (std::size_t i = 0; i < name.size() && i < 32; ++i) put_u16(b, 8 + 2 * i, name[i]);
    put_u32(b, 136, static_cast<std::uint32_t>(info.equipment_types.size()));
    for (std::size_t i = 0; i < info.equipment_types.size(); ++i) put_u32(b, 140 + 4 * i, info.equipment_types[i]);
    for (std::size_t i = 0; i < 6; ++i) b[237 + i] = info.flags[i];
    return b;
}

std::vector<unsigned char> hero_values_bytes(const HeroValuesSpec& v) {
    // The entry count at 1227 takes the last two bytes of the fixed part, so entry i starts at
    // 1229 + 22 * i.
    std::vector<unsigned char> b(1229 + 22 * v.entries.size(), 0);
    put_u32(b, 16, v.mark_1);
    put_u32(b, 263, v.mark_2);
    for (std::size_t i = 0; i < 19; ++i) put_u32(b, 435 + 4 * i, v.equipped[i]);
    put_u32(b, 961, v.mark_3);
    put_u32(b, 969, v.max_life);
    put_u32(b, 973, v.life);
    put_u32(b, 989, static_cast<std::uint32_t>(v.hero_class));
    put_u32(b, 993, v.experience);
    for (std::size_t i = 0; i < 6; ++i) put_u16(b, 997 + 2 * i, v.kept_words_1[i]);
    for (std::size_t i = 0; i < 6; ++i) b[1009 + i] = v.attributes[i];
    b[1015] = v.kept_byte_1;
    b[1016] = v.hero_byte;
    // Three parallel arrays of eight bytes, not eight records: index i of each belongs to the same
    // slot.
    for (std::size_t i = 0; i < 8; ++i) {
        b[1017 + i] = v.skill_ids[i];
        b[1025 + i] = v.skill_levels[i];
        b[1033 + i] = v.kept_bytes_1[i];
    }
    for (std::size_t i = 0; i < 3; ++i) put_u16(b, 1041 + 2 * i, v.kept_words_2[i]);
    put_u16(b, 1047, v.hero_word);
    put_u16(b, 1049, v.kept_word_1);
    put_u32(b, 1051, v.gold);
    for (std::size_t i = 0; i < 6; ++i) put_u16(b, 1055 + 2 * i, v.kept_words_3[i]);
    put_u16(b, 1067, v.level);
    put_u16(b, 1227, static_cast<std::uint32_t>(v.entries.size()));
    for (std::size_t i = 0; i < v.entries.size(); ++i) {
        const HeroEntrySpec& e = v.entries[i];
        const std::size_t at = 1229 + 22 * i;
        put_u32(b, at, e.word_0);
        put_u16(b, at + 4, e.word_4);
        b[at + 6] = e.byte_6;
        b[at + 7] = e.byte_7;
        put_u16(b, at + 8, e.word_8);
        put_u32(b, at + 10, e.word_10);
        put_u32(b, at + 14, e.word_14);
        put_u32(b, at + 18, e.word_18);
    }
    return b;
}

std::vector<unsigned char> hero_item_bytes(const HeroItemSpec& item) {
    // Offsets below are from the mark, which follows the 4-byte lead word.
    std::vector<unsigned char> b(4 + 252, 0);
    // 0xFFFFFFFF serves as "not set" and selects the type, so it cannot be asked for as a lead
    // word of its own.
    put_u32(b, 0, item.lead_word == 0xFFFFFFFF ? item.type : item.lead_word);
    put_u32(b, 4, 0xFEEDF00D);
    put_u32(b, 4 + 10, item.id);
    put_u32(b, 4 + 14, item.type);
    put_u32(b, 4 + 51, item.item_word);
    put_u32(b, 4 + 247, 0xBAADC0DE);
    // The count is one byte, so at most 255 extra sets can be stated. It leaves out the item's own
    // set, which always follows the extra ones.
    b[4 + 251] = static_cast<unsigned char>(item.extra_values.size());
    for (const ItemValuesSpec& v : item.extra_values) {
        const std::vector<unsigned char> set = item_values_bytes(v);
        b.insert(b.end(), set.begin(), set.end());
    }
    const std::vector<unsigned char> own = item_values_bytes(item.own_values);
    b.insert(b.end(), own.begin(), own.end());
    return b;
}

std::vector<unsigned char> hero_items_bytes(const std::vector<HeroItemSpec>& items) {
    std::vector<unsigned char> b;
    for (const HeroItemSpec& item : items) {
        const std::vector<unsigned char> one = hero_item_bytes(item);
        b.insert(b.end(), one.begin(), one.end());
    }
    return b;
}

std::vector<unsigned char> hero_container_bytes(const HeroContainerSpec& c) {
    // Both sizes hold 256 cells of 12 bytes from 1036 (1036 + 12 * 256 = 4108); the weapon sets
    // add 10 * 12 bytes.
    std::vector<unsigned char> b(c.with_weapon_sets ? 4228 : 4108, 0);
    for (std::size_t i = 0; i < 4; ++i) put_u16(b, 2 * i, c.head[i]);
    put_u16(b, 8, c.width);
    put_u16(b, 10, c.height);
    for (const HeroCellSpec& cell : c.cells) {
        // The index must be below 256 and is not checked against width and height. In a container
        // 10 wide, x 3 and y 2 give index 23 and offset 1312. A repeated index overwrites the
        // earlier cell.
        const std::size_t at = 1036 + 12 * static_cast<std::size_t>(cell.index);
        put_u32(b, at, cell.item_id);
        b[at + 5] = cell.byte_5;
        b[at + 6] = cell.byte_6;
        put_u32(b, at + 8, cell.word_8);
    }
    if (c.with_weapon_sets) {
        for (std::size_t k = 0; k < 10; ++k) put_u32(b, 4108 + 12 * k, c.weapon_sets[k]);
    }
    return b;
}

std::vector<unsigned char> hero_file_bytes(const HeroFileSpec& hero) {
    // The list order fixes the directory slots and the order of the bodies. Five slots put the
    // first body at 256 + 12 * 5 = 316.
    const std::vector<ContainerSectionSpec> sections = {
        {195, hero_info_bytes(hero.info), hero.packed},
        {199, hero_values_bytes(hero.values), hero.packed},
        {200, hero_items_bytes(hero.items), hero.packed},
        {202, hero_container_bytes(hero.backpack), hero.packed},
        {203, hero_container_bytes(hero.second_container), hero.packed},
    };
    return container_file("AMH", hero.version, sections);
}

}  // namespace orvane::sample
