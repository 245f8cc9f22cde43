#pragma once

// One hero record of the game's own hero files and saves, as read. The records are plain data
// so that the game database can keep hero templates without depending on the save library,
// which holds the readers.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "data/weapon_table.hpp"

namespace orvane {

// One used directory slot of the file with its content (inflated when it was packed).
struct OriginalHeroSection {
    std::uint32_t type = 0;
    std::uint32_t offset = 0;
    std::uint32_t unpacked_size = 0;
    bool packed = false;
    std::vector<std::uint8_t> bytes;
};

// Section 195: level, class, name, equipment look and the front end's flag bytes.
struct OriginalHeroInfo {
    std::int32_t level = 0;
    std::int32_t hero_class = 0;
    std::string name;                            // UTF-8
    std::vector<std::uint32_t> equipment_types;  // one per equipment slot, in slot order
    std::array<std::uint8_t, 6> flags{};         // bytes 1..5: difficulty flags 1..5
};

// One 22-byte entry of the values section, carried along unchanged.
struct OriginalHeroEntry {
    std::uint32_t word_0 = 0;
    std::uint16_t word_4 = 0;
    std::uint8_t byte_6 = 0;
    std::uint8_t byte_7 = 0;
    std::uint16_t word_8 = 0;
    std::uint32_t word_10 = 0;
    std::uint32_t word_14 = 0;
    std::uint32_t word_18 = 0;
};

// Section 199, the hero's values; the same layout is the hero object of a save.
struct OriginalHeroValues {
    static constexpr std::size_t equipment_slots = 19;
    static constexpr std::size_t skill_slots = 8;

    std::uint32_t mark_1 = 0;
    std::uint32_t mark_2 = 0;
    std::array<std::uint32_t, equipment_slots> equipped{};  // item ids; 0 = empty slot
    std::uint32_t mark_3 = 0;
    std::int32_t hero_class = 0;
    std::uint32_t experience = 0;
    std::array<std::uint16_t, 6> kept_words_1{};
    std::array<std::uint8_t, 6> attributes{};
    std::uint8_t kept_byte_1 = 0;
    std::uint8_t hero_byte = 0;
    std::array<std::uint8_t, skill_slots> skill_ids{};  // 0 = empty slot
    std::array<std::uint8_t, skill_slots> skill_levels{};
    std::array<std::uint8_t, 8> kept_bytes_1{};
    std::array<std::uint16_t, 3> kept_words_2{};
    std::uint16_t hero_word = 0;
    std::uint16_t kept_word_1 = 0;
    std::uint32_t gold = 0;
    std::array<std::uint16_t, 6> kept_words_3{};
    std::uint16_t level = 0;
    std::vector<OriginalHeroEntry> entries;
};

// An item record of section 200 (an item object in a save).
struct OriginalItem {
    std::uint32_t type = 0;
    std::uint32_t id = 0;  // what equipment slots, cells and weapon sets refer to
    std::uint32_t item_word = 0;
    std::vector<ItemAttributeBlock> extra_values;
    ItemAttributeBlock own_values;
};

struct OriginalContainerCell {
    std::uint32_t index = 0;  // row-major: y * width + x
    std::uint32_t item_id = 0;
    std::uint8_t byte_5 = 0;
    std::uint8_t byte_6 = 0;
    std::uint32_t word_8 = 0;
};

// A backpack-like container block (sections 202 and 203).
struct OriginalContainer {
    std::array<std::uint16_t, 6> head{};
    std::vector<OriginalContainerCell> cells;  // non-empty cells in index order
    std::vector<std::uint32_t> weapon_sets;    // non-zero item ids in record order

    std::uint16_t width() const { return head[4]; }
    std::uint16_t height() const { return head[5]; }
};

struct OriginalHero {
    std::string kind;  // "AMH" for a hero file, "AMS" when filled from a save
    std::uint8_t version = 0;
    std::array<std::uint32_t, 10> header_words{};  // file offsets 4, 8, ..., 40
    std::vector<OriginalHeroSection> sections;
    OriginalHeroInfo info;
    OriginalHeroValues values;
    std::vector<OriginalItem> items;
    OriginalContainer backpack;
    OriginalContainer second_container;
};

// The name the game database and the shell use for the same record.
using HeroFileData = OriginalHero;

}  // namespace orvane
