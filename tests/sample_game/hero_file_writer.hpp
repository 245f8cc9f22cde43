#pragma once

// The game's own section container ("AMH" hero files, "AMS" saves) and the sections of a
// hero record, written as the game lays them out.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "sample_game/weapon_table_writer.hpp"

namespace orvane::sample {

// One directory slot; type 0 makes an empty slot (offset and size 0, no body).
struct ContainerSectionSpec {
    std::uint32_t type = 0;
    std::vector<unsigned char> content;
    bool packed = false;  // zlib-packed body behind the 32-byte packed head
};

// Head (kind, version, slot count, then header_words from offset 8), directory of 12-byte
// entries, bodies in slot order; zero-padded to the container's least size of 448 bytes.
std::vector<unsigned char> container_file(const std::string& kind, std::uint8_t version,
                                          const std::vector<ContainerSectionSpec>& sections,
                                          const std::vector<std::uint32_t>& header_words = {});

// Section 195.
struct HeroInfoSpec {
    std::int32_t level = 1;
    std::int32_t hero_class = 1;
    std::string name;  // UTF-8, stored as UTF-16LE in 32 units
    std::vector<std::uint32_t> equipment_types;
    std::array<std::uint8_t, 6> flags{};
};
std::vector<unsigned char> hero_info_bytes(const HeroInfoSpec& info);

struct HeroEntrySpec {
    std::uint32_t word_0 = 0;
    std::uint16_t word_4 = 0;
    std::uint8_t byte_6 = 0;
    std::uint8_t byte_7 = 0;
    std::uint16_t word_8 = 0;
    std::uint32_t word_10 = 0;
    std::uint32_t word_14 = 0;
    std::uint32_t word_18 = 0;
};

// Section 199 (1229 bytes and the 22-byte entries).
struct HeroValuesSpec {
    std::uint32_t mark_1 = 0;
    std::uint32_t mark_2 = 0;
    std::array<std::uint32_t, 19> equipped{};
    std::uint32_t mark_3 = 0;
    std::uint32_t max_life = 0;
    std::uint32_t life = 0;
    std::int32_t hero_class = 1;
    std::uint32_t experience = 0;
    std::array<std::uint16_t, 6> kept_words_1{};
    std::array<std::uint8_t, 6> attributes{};
    std::uint8_t kept_byte_1 = 0;
    std::uint8_t hero_byte = 0;
    std::array<std::uint8_t, 8> skill_ids{};
    std::array<std::uint8_t, 8> skill_levels{};
    std::array<std::uint8_t, 8> kept_bytes_1{};
    std::array<std::uint16_t, 3> kept_words_2{};
    std::uint16_t hero_word = 0;
    std::uint16_t kept_word_1 = 0;
    std::uint32_t gold = 0;
    std::array<std::uint16_t, 6> kept_words_3{};
    std::uint16_t level = 1;
    std::vector<HeroEntrySpec> entries;
};
std::vector<unsigned char> hero_values_bytes(const HeroValuesSpec& values);

// One item record of section 200, starting with its lead word 4 bytes before the mark.
struct HeroItemSpec {
    std::uint32_t id = 0;
    std::uint32_t type = 0;
    std::uint32_t item_word = 0;
    std::vector<ItemValuesSpec> extra_values;
    ItemValuesSpec own_values;
    std::uint32_t lead_word = 0xFFFFFFFF;  // the default writes the hero file's lead: the type
};
std::vector<unsigned char> hero_item_bytes(const HeroItemSpec& item);
// Section 200: the item records back to back.
std::vector<unsigned char> hero_items_bytes(const std::vector<HeroItemSpec>& items);

struct HeroCellSpec {
    std::uint32_t index = 0;  // y * width + x
    std::uint32_t item_id = 0;
    std::uint8_t byte_5 = 0;
    std::uint8_t byte_6 = 0;
    std::uint32_t word_8 = 0;
};

// Sections 202 and 203: a container block of 4228 bytes, or 4108 without the weapon sets.
struct HeroContainerSpec {
    std::array<std::uint16_t, 4> head{};
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::vector<HeroCellSpec> cells;
    std::array<std::uint32_t, 10> weapon_sets{};
    bool with_weapon_sets = true;
};
std::vector<unsigned char> hero_container_bytes(const HeroContainerSpec& container);

// A whole hero file with the sections 195, 199, 200, 202 and 203.
struct HeroFileSpec {
    HeroInfoSpec info;
    HeroValuesSpec values;
    std::vector<HeroItemSpec> items;
    HeroContainerSpec backpack;
    HeroContainerSpec second_container;
    bool packed = false;
    std::uint8_t version = 1;
};
std::vector<unsigned char> hero_file_bytes(const HeroFileSpec& hero);

}  // namespace orvane::sample
