/*
 * Builds the game database in one pass over the data roots: texts, items and weapons, the other
 * PAK tables, the bin tables and last the hero templates. Paths are resolved through GameFiles,
 * where require throws for a missing file and find returns an empty string, so the choice between
 * the two decides whether a file is mandatory or optional. The item steps depend on each other and
 * must keep their order. The free functions supply numbered file names, texture offsets, the save
 * folder and the difficulty count.
 */
#include "data/game_data.hpp"

#include <algorithm>
#include <cstdio>

#include "data/byte_view.hpp"
#include "data/file_io.hpp"
#include "data/game_files.hpp"
#include "data/mod_tables.hpp"

namespace orvane {

GameData::GameData(const GameFiles& files, const std::string& language, const HeroFileLoader& load_hero) {
    texts = load_text_table(files.require("scripts/" + language + "/global.res"));

    items = read_item_table(files.require("PAK/Items.pak"));
    // Add-on numbers may have gaps: without Items05.pak the loop still merges Items06.pak.
    for (int i = 0; i < 16; ++i) {
        const std::string addon = files.find("PAK/Items" + two_digits(i) + ".pak");
        if (!addon.empty()) items.merge(addon, texture_index_base(files, i));
    }
    weapons = load_weapon_table(files.require("PAK/Weapon.pak"));
    // Needs both tables, and runs after the last merge so that the add-on rows are already there
    // to be linked.
    link_items_and_weapons(items, weapons, true);
    apply_item_mods(items);
    creatures = load_creature_table(files.require("PAK/Creature.pak"));
    motions = read_motion_table(files.require("PAK/MOTIONS.PAK"));
    sound_profiles = read_sound_profiles(files.require("PAK/sndProfiles.pak"));
    triggers = read_trigger_table(files.require("World/Triggers.PAK"));

    balance = read_balance_bin(read_game_file(files, "bin/Balance.bin"));
    world_records = read_world_bin(read_game_file(files, "bin/World.bin"));
    world2_bytes = read_world2_bin(read_game_file(files, "bin/World2.bin"));
    sets = read_sets_bin(read_game_file(files, "bin/sets.bin"));
    weapon_mods = read_wpmod_bin(read_game_file(files, "bin/wpmod.bin"));
    wea_lists = read_wea_bin(read_game_file(files, "bin/wea.bin"));
    stairs = read_treppe_bin(read_game_file(files, "bin/treppe.bin"));
    static_map = read_static_map_bin(read_game_file(files, "bin/static10_18.bin"));
    merc_points = read_point_table(read_game_file(files, "bin/merc.bin"));
    addon_merc_points = read_point_table(read_game_file(files, "bin/Addon/merc.bin"));
    multi_starts = read_point_table(read_game_file(files, "bin/MultiStart.bin"));
    rust_groups = read_rust_bin(read_game_file(files, "bin/Rust.bin"));

    // Unlike the add-ons, the templates stop at the first gap, because a template's index must
    // equal its file number. Without Hero03.ptx, Hero04.ptx is not loaded either.
    for (int v = 0; v < 100; ++v) {
        const std::string path = files.find("Templates/Hero" + two_digits(v) + ".ptx");
        if (path.empty()) break;
        hero_templates.push_back(load_hero(path));
    }
}

std::unique_ptr<GameData> create_game_data(const GameFiles& files, const HeroFileLoader& load_hero) {
    return std::make_unique<GameData>(files, "us", load_hero);
}

void destroy_game_data(std::unique_ptr<GameData> data) { data.reset(); }

std::vector<std::uint8_t> read_game_file(const GameFiles& files, const std::string& relative_path) {
    return read_file(files.require(relative_path));
}

std::uint32_t pak_entry_count(const GameFiles& files, const std::string& relative_path) {
    const std::string path = files.find(relative_path);
    if (path.empty()) return 0;
    const FileReader file(path);
    // The count is the 32-bit word at offset 4, so a file under 8 bytes cannot hold it.
    if (file.size < 8) return 0;
    std::uint8_t word[4];
    file.read_into(4, word, 4);
    return ByteView::decode<std::uint32_t>(word);
}

// Sums the entries of texture.pak and of the add-on packs numbered below n. With 1000 entries
// there, 20 in texture00.pak and 5 in texture01.pak, n = 2 gives 1025 and n = 0 gives 1000. A
// missing pack adds 0.
std::uint32_t texture_index_base(const GameFiles& files, int n) {
    std::uint32_t base = pak_entry_count(files, "PAK/texture.pak");
    for (int i = 0; i < n; ++i) base += pak_entry_count(files, "PAK/texture" + two_digits(i) + ".pak");
    return base;
}

std::string two_digits(int n) {
    char text[16];
    // Pads but does not cut: 7 becomes "07", 123 stays "123".
    std::snprintf(text, sizeof text, "%02d", n);
    return text;
}

std::string game_save_folder(const std::string& game_folder) {
    const std::string own = join_path(game_folder, "save");
    if (is_directory(own)) return own;
    // This path is returned without a check that it exists.
    return join_path(game_folder, "__support/save/save");
}

int selectable_difficulties(const std::array<std::uint8_t, 6>& flags) {
    int highest = 0;
    for (int d = 1; d <= 5; ++d) {
        if (flags[static_cast<std::size_t>(d)] != 0) highest = d;
    }
    // Only the highest set flag counts, gaps below it do not matter, and entry 0 is not looked at.
    // No flag gives 2, flag 1 gives 3, and flags 3 to 5 give 5.
    return highest == 0 ? 2 : std::min(highest + 2, 5);
}

}  // namespace orvane
