#pragma once

// Readers of the game's hero records: class templates (Templates/Hero%02d.ptx), the hero files
// of its save folder (hero%02d.pax) and, through the value, item and container readers, the
// hero part of its saves.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "data/game_data.hpp"
#include "data/original_hero.hpp"

namespace orvane {

enum OriginalHeroSectionType : std::uint32_t {
    hero_info_section = 195,
    hero_values_section = 199,
    hero_items_section = 200,
    hero_backpack_section = 202,
    hero_second_container_section = 203,
};

// The whole file read and parsed; throws with the reader's text when it is no hero file.
OriginalHero load_hero_file(const std::string& path);
OriginalHero parse_hero_file(const std::uint8_t* bytes, std::size_t size);

OriginalHeroInfo read_hero_info(const std::uint8_t* bytes, std::size_t size);
OriginalHeroValues read_hero_values(const std::uint8_t* bytes, std::size_t size);
std::vector<OriginalItem> scan_hero_items(const std::uint8_t* bytes, std::size_t size);
// The item record whose mark 0xFEEDF00D lies at position; false when it does not check out.
// next (may be null) receives the position right after the record.
bool read_original_item(const std::uint8_t* bytes, std::size_t size, std::size_t position, OriginalItem& out,
                        std::uint32_t* next);
OriginalContainer read_original_container(const std::uint8_t* bytes, std::size_t size);

// The readable hero files hero00.pax .. hero07.pax of folder with a class of 1..9; every other
// file is logged and left out.
std::vector<HeroFileInfo> list_hero_files(const std::string& folder);

}  // namespace orvane
