#pragma once

// The loaded game database: every table the game reads at start, from the data roots so that
// mods can replace any file, with the mods' rows and texts applied. Read-only once built.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "data/balance_tables.hpp"
#include "data/creature_table.hpp"
#include "data/item_table.hpp"
#include "data/motion_table.hpp"
#include "data/original_hero.hpp"
#include "data/sound_profiles.hpp"
#include "data/text_table.hpp"
#include "data/trigger_table.hpp"
#include "data/weapon_table.hpp"

namespace orvane {

class GameFiles;

// Reads one hero file (a full path) or throws. The reader lives in the save library, which
// builds on this one, so the database is handed it by whoever builds the database.
using HeroFileLoader = std::function<OriginalHero(const std::string& path)>;

class GameData {
public:
    // An empty database, filled by hand (tests, tools).
    GameData() = default;
    // Loads everything in a fixed order; the first failure ends the construction.
    GameData(const GameFiles& files, const std::string& language, const HeroFileLoader& load_hero);

    TextTable texts;
    ItemTable items;
    CreatureTable creatures;
    WeaponTable weapons;
    std::vector<MotionRecord> motions;
    std::vector<SoundProfileRecord> sound_profiles;
    TriggerTable triggers;
    BalanceTables balance;
    std::vector<std::array<std::uint32_t, 3>> world_records;
    std::vector<std::uint8_t> world2_bytes;
    std::vector<SetRecord> sets;
    std::vector<WeaponModRecord> weapon_mods;
    std::vector<std::vector<std::uint32_t>> wea_lists;
    std::vector<StairLink> stairs;
    std::vector<std::array<std::uint32_t, 4>> static_map;
    std::vector<PointRecord> merc_points;
    std::vector<PointRecord> addon_merc_points;
    std::vector<PointRecord> multi_starts;
    std::vector<std::vector<U32Pair>> rust_groups;
    std::vector<HeroFileData> hero_templates;  // index = template number
};

// A database with the texts of "us".
std::unique_ptr<GameData> create_game_data(const GameFiles& files, const HeroFileLoader& load_hero);
void destroy_game_data(std::unique_ptr<GameData> data);

// One hero file of the game's save folder, for the hero choice.
struct HeroFileInfo {
    int slot = 0;  // 0..7: hero00.pax .. hero07.pax
    std::string path;
    int level = 0;
    int hero_class = 0;  // 1..9
    std::string name;
    std::vector<std::uint32_t> values;  // the hero section's equipment type ids, unchanged
    std::array<std::uint8_t, 6> flags{};
};

// read_file of the file the data roots hold for the relative path.
std::vector<std::uint8_t> read_game_file(const GameFiles& files, const std::string& relative_path);
// The entry count of a PAK header; 0 when the file is missing or shorter than 8 bytes.
std::uint32_t pak_entry_count(const GameFiles& files, const std::string& relative_path);
// How far the texture numbers of the add-on item file numbered n are shifted.
std::uint32_t texture_index_base(const GameFiles& files, int n);
std::string two_digits(int n);
// The game's own save folder: "save" in the game folder, else its "__support/save/save".
std::string game_save_folder(const std::string& game_folder);
// How many difficulties a hero may choose from: 2, widened by its highest difficulty flag.
int selectable_difficulties(const std::array<std::uint8_t, 6>& flags);

}  // namespace orvane
