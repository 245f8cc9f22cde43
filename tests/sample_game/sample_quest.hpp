#pragma once

#include <string>
#include <utility>
#include <vector>

#include "sample_game/script_writer.hpp"

namespace orvane::sample {

// The wolf hunt of the sample game: the trader in sector (50, 50) asks the hero through his
// dialog to kill the wolf pack (group 1) of sector (50, 51); accepting enters quest 1 and writes
// the quest book, plays the hunt's music and places a lever whose gate stays locked; once the pack
// is dead his dialog closes the quest, pays 150 gold and unlocks the gate. While the quest is open
// the compass points at the pack leader's cell. The chest beside him is filled by its fill
// function: a dagger, some money and two random items.
inline constexpr const char* sample_quest_dialog = "Dialog_Wolfsjagd";
inline constexpr const char* sample_quest_reward_dialog = "Dialog_Wolfsjagd_Lohn";
inline constexpr const char* sample_chest_fill = "FillChest_Truhe";
inline constexpr const char* sample_quest_lever = "Hebel";
inline constexpr const char* sample_quest_gate = "Wolfstor";
inline constexpr std::int32_t sample_quest_id = 1;
inline constexpr std::int32_t sample_quest_reward = 150;
inline constexpr std::int32_t sample_chest_item = 104;
inline constexpr const char* sample_quest_music = "MUSIC_FIGHT01";
inline constexpr std::int32_t sample_quest_music_cue = 6530;
inline constexpr std::int32_t sample_quest_compass_x = 3234;
inline constexpr std::int32_t sample_quest_compass_y = 3280;
// A greeting dialog that Popups a second one; the second counts its runs in the variable of its
// own name, triggers the hunt and writes this line into its quest book.
inline constexpr const char* sample_greeting_dialog = "Dialog_Gruss";
inline constexpr const char* sample_second_dialog = "Zweiter";
inline constexpr const char* sample_second_line = "Zweiter_Eintrag";

void add_sample_quest(ScriptFolderSpec& spec);
// The texts of the quest's dialogs, buttons and quest book, by key.
std::vector<std::pair<std::string, std::string>> quest_texts();

}  // namespace orvane::sample
