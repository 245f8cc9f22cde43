/*
 * Produces the sample game's text table and the small binary tables of its bin folder. The texts
 * come from lists here and in the menu, screen, HUD, quest and item sources; they are merged into
 * one vector in a fixed order and written as a single file. The bin tables are filled from literal
 * values and a few shared helpers, and each is written as soon as it is built. Item numbers tie
 * the two halves together: 100 to 102 have names in the text table and appear again in the set and
 * weapon tables.
 */
#include "sample_game/sample_texts.hpp"

#include <string>
#include <utility>
#include <vector>

#include "sample_game/balance_writer.hpp"
#include "sample_game/sample_hud.hpp"
#include "sample_game/sample_items.hpp"
#include "sample_game/sample_menu.hpp"
#include "sample_game/sample_parts.hpp"
#include "sample_game/sample_quest.hpp"
#include "sample_game/sample_screens.hpp"
#include "sample_game/text_table_writer.hpp"

namespace orvane::sample {

namespace {

void write_global_res(const std::filesystem::path& game) {
    // Keys by name; menu keys made of digits are names too.
    const std::vector<std::pair<std::string, std::string>> named = {
        {"MENU_START", "Start"},
        {"MENU_BACK", "Back"},
        {"MENU_ADDON", "The Shattered Isles"},
        {"UI_MAINMENU_CAMPAIGN_ORVANE", "Orvane Campaign"},
        {"UI_MAINMENU_CAMPAIGN_ADDON", "Shattered Isles Campaign"},
        {"1042", "Multiplayer"},
        {"1043", "Options"},
        {"1044", "Extras"},
        {"1045", "Load Game"},
        {"1046", "Quit"},
        {"1070", "Level"},
        {"UI_MAIN_CREDITS", "Credits"},
        {"UI_MAIN_INTRO", "Intro"},
        {"UI_MAIN_INTRO_DV", "Intro: The Shattered Isles"},
        {"UI_MAIN_LAN2", "Local Network"},
        {"UI_MAIN_INET_CLOSED", "Internet"},
        {"UI_NET_OPENNET", "Open Game"},
        {"UI_NET_BACK", "Back"},
        {"UI_OK", "OK"},
        {"UI_CANCEL", "Cancel"},
        {"UI_DIFFICULTY_BRONZE", "Bronze"},
        {"UI_DIFFICULTY_SILVER", "Silver"},
        {"UI_DIFFICULTY_GOLD", "Gold"},
        {"UI_DIFFICULTY_PLATINUM", "Platinum"},
        {"UI_DIFFICULTY_NIOB", "Niobium"},
        {"UI_SAVE_LOAD", "Load"},
        {"UI_SAVE_SAVE", "Save"},
        {"UI_SAVE_EMPTY", "Empty slot"},
        {"UI_DATE_DATE", "Date"},
        {"UI_DATE_TIME", "Time"},
        {"UI_BUSY_LOAD_SURE", "Load this game? Progress since the last save will be lost."},
        {"UI_BUSY_2MAINMENU", "Return to the main menu\u2026"},
        {"UI_ITEM_CANTUSE", "You cannot use this item."},
        {"INVENTAR_MIN_LEVEL", "Requires level"},
        {"UI_SLOT_HELMET", "Helmet"},
        {"UI_SLOT_ARMOR", "Armour"},
        {"UI_SLOT_RING", "Ring"},
        {"UI_SLOT_AMULETT", "Amulet"},
    };
    // Type names by type number: the hero classes' first, then items and creatures.
    const std::vector<std::pair<std::uint32_t, std::string>> numbered = {
        {1, "Paladin"},   {2, "Wall"},    {3, "Stone Slab"},    {100, "Short Sword"}, {101, "Iron Mace"},
        {102, "Yew Bow"}, {200, "Ghoul"}, {201, "Cave Spider"}, {202, "Marsh Troll"}, {300, "Healing Potion"},
    };

    // One counter runs through all the lists, so an entry's extra value is its position in the
    // merged vector: MENU_START gets 0, UI_SLOT_AMULETT, the last of the 38 named entries, gets
    // 37, and the next list goes on from 38. Equal keys are not merged here, so a key given in two
    // lists yields two entries.
    std::vector<TextSpec> texts;
    std::uint32_t extra = 0;
    for (const auto& [key, text] : named) texts.push_back({sample_text_key(key), text, extra++});
    for (const auto& [key, text] : menu_texts()) texts.push_back({sample_text_key(key), text, extra++});
    for (const auto& [key, text] : screen_texts()) texts.push_back({sample_text_key(key), text, extra++});
    for (const auto& [key, text] : hud_texts()) texts.push_back({sample_text_key(key), text, extra++});
    for (const auto& [key, text] : quest_texts()) texts.push_back({sample_text_key(key), text, extra++});
    // A type number is turned into decimal text before it is keyed, so it shares one key space
    // with the menu keys made of digits. A type numbered 1042 would get the same key as the menu's
    // Multiplayer entry.
    for (const auto& [number, text] : numbered)
        texts.push_back({sample_text_key(std::to_string(number)), text, extra++});
    for (const auto& [number, text] : sample_item_names())
        texts.push_back({sample_text_key(std::to_string(number)), text, extra++});
    put_file(game / "scripts" / "us" / "global.res", text_table_file(texts));
}

void write_bin_tables(const std::filesystem::path& game) {
    const std::filesystem::path bin = game / "bin";

    BalanceSpec balance;
    balance.values = sample_balance_values();
    balance.table1 = {{1, {{10, 20, 30}, {11, 21, 31}}}, {2, {}}};
    // Has to stay below the assignment to table1, which replaces the whole table and would drop
    // anything this call had put there.
    add_sample_socket_entries(balance);
    // Makes 18 pairs that rise by 3: key 0 gets 5, key 1 gets 8 and key 17 gets 56. A value read
    // from the wrong row therefore shows up at once.
    for (std::uint32_t key = 0; key < 18; ++key) balance.pairs_a.emplace_back(key, 5 + key * 3);
    balance.pairs_b = {{1, 100}, {2, 250}};
    balance.horse_data = {{1, 2, 3, 4, 5, 6, 7, 8}};
    balance.effect_chances = {{1, 10, 0, 0}, {2, 25, 0, 0}};
    balance.weapon_skills = {{1, {5, 10, 15}}, {2, {}}};
    RegionSpec harbour;
    harbour.name = "Old Harbour";
    harbour.value_a = 1;
    harbour.value_b = 10;
    harbour.value_c = 20;
    harbour.value_d = 3;
    RegionSpec vale;
    // Only this region sets a head value; harbour keeps the defaults of RegionSpec, so the two
    // records differ in their head as well as in their named values.
    vale.head[0] = 7;
    vale.name = "Ashen Vale";
    vale.value_a = 2;
    vale.value_b = 15;
    vale.value_c = 30;
    vale.value_d = 5;
    balance.regions = {harbour, vale};
    put_file(bin / "Balance.bin", balance_bin_file(balance));

    put_file(bin / "World.bin", world_bin_file({{1, 0, 0}, {2, 64, 64}}));
    put_file(bin / "World2.bin", world2_bin_file({1, 2, 3, 4}));
    SetSpec set_a;
    // The list has ten places, and zeros fill those that hold no item number.
    set_a.numbers = {100, 101, 0, 0, 0, 0, 0, 0, 0, 0};
    set_a.value = 12;
    SetSpec set_b;
    set_b.numbers = {102, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    put_file(bin / "sets.bin", sets_bin_file({set_a, set_b}));
    put_file(bin / "wpmod.bin", wpmod_bin_file(sample_weapon_mods()));
    // Groups the items just as the two sets above do, 100 with 101 and 102 alone, but with rows of
    // different length instead of zero filling.
    put_file(bin / "wea.bin", wea_bin_file({{100, 101}, {102}}));
    // The second row holds the same two cells as the first in reverse order, so each cell appears
    // once in first place and once in second. A new pair needs both rows to keep this.
    put_file(bin / "treppe.bin", treppe_bin_file({{stair_cell(10, 12, 0), stair_cell(10, 12, 1)},
                                                  {stair_cell(10, 12, 1), stair_cell(10, 12, 0)}}));
    put_file(bin / "static10_18.bin", static_map_file({{1, 2, 3, 4}, {5, 6, 7, 8}}));
    put_file(bin / "merc.bin", point_table_file({{1, 40, 40, 0}, {2, 44, 40, 0}}));
    // The add-on table goes on with number 3 after the main table's 1 and 2, so no number occurs
    // in both, and its row is the one that ends in 1.
    put_file(bin / "Addon" / "merc.bin", point_table_file({{3, 20, 20, 1}}));
    // Rows 0 to 3 are the corners of a square with sides of 2, from (32, 32) to (34, 34), so no
    // two of them share a point.
    put_file(bin / "MultiStart.bin",
             point_table_file({{0, 32, 32, 0}, {1, 34, 32, 0}, {2, 32, 34, 0}, {3, 34, 34, 0}}));
    put_file(bin / "Rust.bin", rust_bin_file({{{1, 2}, {3, 4}}}));
}

}  // namespace

// The two calls write to different folders and pass nothing to each other, so their order does not
// matter.
void write_sample_texts(const std::filesystem::path& game) {
    write_global_res(game);
    write_bin_tables(game);
}

}  // namespace orvane::sample
