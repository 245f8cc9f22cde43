/*
 * Builds one script tree in memory and writes the same tree to the script folder of each hero
 * class that has one, and to the add-on folder. Every function body is a run of script records
 * joined into one byte string, with each record made of an opcode and its operand bytes. The spec
 * is filled step by step: functions first, then quests, regions, start and quest code, positions
 * and dialogs, with the combat and quest helpers adding their share. The sector functions take
 * type numbers, cells and names from shared constants, so what they place agrees with the item and
 * creature tables.
 */
#include "sample_game/sample_scripts.hpp"

#include "sample_game/sample_combat.hpp"
#include "sample_game/sample_quest.hpp"
#include "sample_game/sample_textures.hpp"

namespace orvane::sample {

ScriptFolderSpec sample_script_spec() {
    ScriptFolderSpec s;
    // Takes index 0, which puts Quest_Wolfsplage at index 1.
    s.functions.push_back({});  // the game's placeholder

    // Each function body in this method closes with record 0, which has no operands; a new body
    // needs it as its last record too.
    s.functions.push_back(
        {"Quest_Wolfsplage",
         concat({script_record(12, operand_i32s(0x0B, {1})), script_record(58, operand_variable_ref(0x1F, "Woelfe")),
                 script_record(67, concat({operand_variable(0x0B, "Woelfe"), operand_i32s(0x02, {3})})),
                 script_record(
                     1, concat({operand_text(0x01, "Wolf"), operand_u16s(0x0A, {12}),
                                operand_position_name(0x0C, "Waldrand"), operand_u8(0x28, 2), operand_flag(0x06)})),
                 script_record(59), script_record(18, operand_i32s(0x02, {100})), script_record(0)}),
         1, 2, 0});

    // Records 40 and 41 differ from their neighbours: their bodies are a dialog entry and the two
    // bare bytes 2 and 0, not the output of an operand helper.
    s.functions.push_back(
        {"Dialog_Haendler",
         concat(
             {script_record(31, concat({operand_text(0x01, "H\xC3\xA4ndler"),
                                        operand_choice(0x37, 1, "Gr\xC3\xBC\xC3\x9F dich"), operand_choice(0x4B, 0)})),
              script_record(40, dialog_entry("Handeln", 3, 7)), script_record(41, {2, 0}), script_record(42),
              script_record(26, concat({operand_texts(0x3A, "A", "B"), operand_number_text(0x6F, 5, "Zeile")})),
              script_record(0)}),
         -1, 0, 0});

    s.functions.push_back(
        {"Handel_Start",
         concat({script_record(46, concat({operand_i32s(0x0C, {10, 20, 0}), operand_u16s(0x84, {1, 2}),
                                           operand_u16s(0x15, {1, 2, 3, 4}), operand_i32s(0x33, {5, -6}),
                                           operand_i32s(0x19, {1, 2, 3}), operand_i32s(0x3D, {1, 2, 3, 4})})),
                 script_record(
                     56, concat({operand_number_text(0x49, 7, "Name"), operand_i32s(0x1F, {42}),
                                 operand_variable_ref4(0x9F, "Zaehler"), operand_number_text(0x48, -1, "Uhr", "x+1")})),
                 script_record(22, operand_text(0x01, "Quest_Wolfsplage")), script_record(200, operand_flag(0x06)),
                 script_record(0)}),
         -1, 0, 5});

    // Sector functions: what the world's sectors hold when they come near the hero.
    auto npc = [](const std::string& name, std::int32_t type, std::int32_t x, std::int32_t y, std::int32_t group,
                  bool hostile, const std::string& dialog = {}) {
        // The operands stand in a fixed order: name, type, cell with a third coordinate of 0, then
        // group. The optional ones follow, so a plain NPC's record is the start of a hostile one's
        // with the same values.
        ScriptBytes body = concat({operand_text(0x01, name), operand_i32s(0x02, {type}), operand_i32s(0x04, {x, y, 0}),
                                   operand_i32s(0x11, {group})});
        // Hostility is shown by the presence of this operand alone. A peaceful NPC gets no operand
        // at all, not one with a zero value.
        if (hostile) body = concat({body, operand_flag(0x08)});
        if (!dialog.empty()) body = concat({body, operand_text(0x09, dialog)});
        return script_record(1, body);
    };
    // The digits in a sector function's name agree with the cells it uses, divided by 64: the
    // trader's x of 3236 and y of 3229 both give 50. Moving something across a multiple of 64
    // means moving it to another function.
    s.functions.push_back(
        {"Sector50050Init",
         concat({npc("Haendler", sample_trader_type, 3236, 3229, 0, false, sample_quest_dialog),
                 script_record(8, concat({operand_text(0x01, "Truhe"), operand_i32s(0x02, {sample_chest_type}),
                                          operand_i32s(0x04, {sample_chest_cell_x, sample_chest_cell_y, 0}),
                                          operand_text(0x41, sample_chest_fill)})),
                 script_record(8, concat({operand_text(0x01, sample_switch), operand_i32s(0x02, {sample_lever_type}),
                                          operand_i32s(0x04, {sample_switch_cell_x, sample_switch_cell_y, 0}),
                                          operand_text(0x29, sample_switch_gate)})),
                 script_record(0)}),
         -1, 0, 0});
    // Here x 3230 gives 50 and y 3280 gives 51. All three wolves share group 1, and only the
    // leader has a name of its own.
    s.functions.push_back(
        {"Sector50051Enter",
         concat({npc("Wolf", sample_wolf_type, 3230, 3280, 1, true), npc("Wolf", sample_wolf_type, 3232, 3281, 1, true),
                 npc("Leitwolf", sample_wolf_type, 3234, 3280, 1, true), script_record(0)}),
         -1, 0, 0});
    s.functions.push_back({"Sector49050Enter",
                           concat({npc("Skelett", sample_skeleton_type, 3176, 3226, 2, true),
                                   npc("Skelett", sample_skeleton_type, 3180, 3230, 2, true), script_record(0)}),
                           -1, 0, 0});
    s.functions.push_back({"Sector51051Init",
                           concat({npc("Fischer", sample_trader_type, 3275, 3285, 0, false), script_record(0)}), -1, 0,
                           0});

    add_sample_combat_functions(s);

    // Keeps index 0 empty, so that the quest with id 1 also sits at index 1.
    s.quests.push_back({});
    s.quests.push_back({1, "Wolfsplage", true, {1, 2, 3, 4, 5, 6, 7, 8}});

    ScriptRegionSpec forest;
    forest.id = 2;
    forest.name = "Waldrand";
    forest.values = {1, 2, 3, 4, 5};
    // The empty list in the middle must stay: it keeps the third list in its place and covers a
    // list of length zero.
    forest.lists = {std::vector<std::int32_t>{1, 2}, std::vector<std::int32_t>{}, std::vector<std::int32_t>{3}};
    forest.entries.push_back({{7, 8}, {9, 10, 11, 12}, {1, 2, 3, 4, 5, 6, 7, 8}});
    s.regions.push_back(forest);

    // The start cell is passed as three separate 0x0B operands with one number each, unlike the
    // NPC records, which pack three coordinates into a single operand.
    s.start_code = concat({script_record(45, concat({operand_i32s(0x0B, {sample_start_x}),
                                                     operand_i32s(0x0B, {sample_start_y}), operand_i32s(0x0B, {0})})),
                           script_record(0)});
    s.quest_code = concat({script_record(21, operand_i32s(0x0B, {1})), script_record(0)});
    // Unlike the start and quest code, this is a single record without a closing record 0.
    s.quest_pool_code = script_record(62);

    // Quest_Wolfsplage refers to this position by name, so a rename has to be made in both places.
    s.positions.push_back({"Waldrand", {100, 200, 0, 1}, false});
    s.positions.push_back({"Leer", {}, true});
    // The literal is split because a hex escape takes in every hex digit that follows: written in
    // one piece, the e of "en" would become part of \x9F.
    s.dialogs.push_back(
        dialog_entry("Gr\xC3\xBC\xC3\x9F"
                     "en",
                     2, 1));
    add_sample_quest(s);
    return s;
}

void write_sample_scripts(const std::filesystem::path& game) {
    const ScriptFolderSpec spec = sample_script_spec();
    for (const char* word : sample_class_words) {
        // An empty word is skipped; without the test its tree would land in a folder named by the
        // bare prefix TYPE_NPC_.
        if (*word) write_script_folder(game / "bin" / (std::string("TYPE_NPC_") + word), spec);
    }
    write_script_folder(game / "bin" / "Addon" / "TYPE_NPC_LUMINAR", spec);
}

}  // namespace orvane::sample
