#include "sample_game/sample_quest.hpp"

#include <string>

#include "sample_game/sample_textures.hpp"

namespace orvane::sample {

namespace {

ScriptBytes text(const std::string& key) { return script_record(26, operand_text(0x1E, key)); }

ScriptBytes quest_book(std::int32_t kind, const std::string& key) {
    return script_record(
        53, concat({operand_i32s(0x0B, {sample_quest_id}), operand_i32s(0x0B, {kind}), operand_text(0x01, key)}));
}

ScriptBytes trader_dialog(const std::string& dialog) {
    return script_record(3, concat({operand_text(0x01, "Haendler"), operand_text(0x09, dialog)}));
}

}  // namespace

void add_sample_quest(ScriptFolderSpec& spec) {
    spec.functions.push_back(
        {sample_quest_dialog,
         concat({text("Wolfsjagd_Bitte"),
                 script_record(60, concat({operand_text(0x01, "Annehmen"), operand_text(0x01, "Wolfsjagd_Annehmen")})),
                 script_record(60, concat({operand_text(0x01, "Ablehnen"), operand_text(0x01, "Wolfsjagd_Ablehnen")})),
                 script_record(0)}),
         -1, 0, 0});
    spec.functions.push_back(
        {"Wolfsjagd_Annehmen",
         concat(
             {script_record(20, operand_i32s(0x0B, {sample_quest_id})), quest_book(0, "Wolfsjagd_Titel"),
              quest_book(1, "Wolfsjagd_Auftrag"),
              script_record(
                  127, concat({operand_text(0x01, sample_quest_music), operand_i32s(0x0B, {sample_quest_music_cue})})),
              // The lever of the pack's gate stays locked until the reward.
              script_record(48, concat({operand_text(0x01, sample_quest_gate), operand_flag(0x2C)})),
              script_record(8, concat({operand_text(0x01, sample_quest_lever), operand_i32s(0x02, {sample_lever_type}),
                                       operand_i32s(0x04, {3234, 3228, 0}), operand_text(0x29, sample_quest_gate)})),
              trader_dialog(sample_quest_reward_dialog),
              // The hunt opens the first act: the player sees its movie.
              script_record(132, operand_i32s(0x0B, {100})), script_record(0)}),
         -1, 0, 0});
    // The quest's enter hook runs in the quest's own context, which the compass order needs.
    spec.functions.push_back(
        {std::to_string(sample_quest_id) + "QIS_OnEnter",
         concat({script_record(63, concat({operand_i32s(0x0B, {sample_quest_compass_x}),
                                           operand_i32s(0x0B, {sample_quest_compass_y}), operand_i32s(0x0B, {0})})),
                 script_record(0)}),
         sample_quest_id, 0, 0});
    spec.functions.push_back({"Wolfsjagd_Ablehnen", concat({script_record(0)}), -1, 0, 0});
    // Until the pack is dead the trader only waits; GroupIsDead ends the function there.
    spec.functions.push_back(
        {sample_quest_reward_dialog,
         concat({text("Wolfsjagd_Warten"), script_record(24, operand_i32s(0x0B, {1})), text("Wolfsjagd_Dank"),
                 script_record(15, operand_i32s(0x0B, {sample_quest_id})),
                 script_record(18, operand_i32s(0x0B, {sample_quest_reward})), quest_book(1, "Wolfsjagd_Erledigt"),
                 script_record(2, concat({operand_text(0x01, sample_quest_lever), operand_flag(0x07)})),
                 trader_dialog("Dialog_Haendler_Dank"), script_record(0)}),
         -1, 0, 0});
    spec.functions.push_back({"Dialog_Haendler_Dank", concat({text("Haendler_Dank"), script_record(0)}), -1, 0, 0});
    // A broken dialog as mods write them: no lines, and it opens itself again.
    spec.functions.push_back(
        {"Dialog_Echo", concat({script_record(95, operand_text(0x01, "Dialog_Echo")), script_record(0)}), -1, 0, 0});
    // A dialog without lines that asks its speaker to talk to the hero again, as mods write them.
    spec.functions.push_back(
        {"Dialog_Selbst",
         concat({script_record(40, dialog_entry("Dialog_Selbst", 0, 0)),
                 script_record(71, concat({operand_text(0x01, "Haendler"), operand_text(0x01, "HERO"),
                                           operand_text(0x09, "Dialog_Selbst")})),
                 script_record(0)}),
         -1, 0, 0});
    // A chest whose fill function also creates an object.
    spec.functions.push_back(
        {"Chest_Spawn",
         concat({script_record(78, concat({operand_i32s(0x02, {sample_chest_item}), operand_i32s(0x57, {1})})),
                 script_record(8, concat({operand_text(0x01, "Funke"), operand_i32s(0x02, {sample_lever_type}),
                                          operand_i32s(0x04, {3239, 3228, 0})})),
                 script_record(0)}),
         -1, 0, 0});
    // Functions that count their runs in a variable: the function of a trigger area named Falle,
    // and a dialog with one line.
    const auto count_run = [](const std::string& variable) {
        return script_record(75, concat({operand_text(0x01, variable), operand_i32s(0x0B, {1})}));
    };
    spec.functions.push_back({"OMO-1Falle", concat({count_run("Falle"), script_record(0)}), -1, 0, 0});
    spec.functions.push_back(
        {"Dialog_Zaehler", concat({count_run("Zaehler"), text("Haendler_Dank"), script_record(0)}), -1, 0, 0});
    // A greeting that opens a second dialog behind itself: the Popup waits while the greeting is
    // shown. The second dialog counts its runs, and puts the hunt into the quest book with a line.
    spec.functions.push_back({sample_greeting_dialog,
                              concat({text("Haendler_Gruss"),
                                      script_record(95, operand_text(0x01, sample_second_dialog)), script_record(0)}),
                              -1, 0, 0});
    spec.functions.push_back({sample_second_dialog,
                              concat({count_run(sample_second_dialog), text("Haendler_Zweiter"),
                                      script_record(20, operand_i32s(0x0B, {sample_quest_id})),
                                      quest_book(1, sample_second_line), script_record(0)}),
                              -1, 0, 0});
    spec.functions.push_back({sample_chest_fill,
                              concat({script_record(78, concat({operand_i32s(0x02, {sample_chest_item}),
                                                                operand_i32s(0x53, {40}), operand_i32s(0x57, {2})})),
                                      script_record(0)}),
                              -1, 0, 0});
}

std::vector<std::pair<std::string, std::string>> quest_texts() {
    return {
        {"Wolfsjagd_Bitte",
         "Wolves have been taking my goats. <color=ffd040>Kill the pack<color=ffffff> in the woods to the south and I "
         "will pay you well.<n>Will you help me?"},
        {"Annehmen", "I will do it."},
        {"Ablehnen", "Not now."},
        {"Wolfsjagd_Titel", "The Wolf Hunt"},
        {"Wolfsjagd_Auftrag", "Kill the wolf pack south of the trader."},
        {"Wolfsjagd_Warten", "The wolves are still out there."},
        {"Wolfsjagd_Dank", "The pack is gone. Take this gold."},
        {"Wolfsjagd_Erledigt", "The pack is dead and the trader has paid."},
        {"Haendler_Dank", "Thank you again, friend."},
        {"Haendler_Gruss", "Welcome, traveller."},
        {"Haendler_Zweiter", "One more thing."},
        {sample_second_line, "The trader had one more thing to say."},
    };
}

}  // namespace orvane::sample
