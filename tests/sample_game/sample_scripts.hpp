#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "sample_game/script_writer.hpp"

namespace orvane::sample {

// The script folder of the sample game, relative to the game folder (the first hero class's).
inline constexpr const char* sample_script_folder = "bin/TYPE_NPC_LUMINAR";

// A small compiled script tree whose functions use every operand kind and both raw records.
ScriptFolderSpec sample_script_spec();
// The words of the classes' script folders TYPE_NPC_<word>, class 1 first; class 7 has none
// (it plays as class 6). The same words name the classes' rows in PAK/Items.pak.
inline constexpr const char* sample_class_words[9] = {"LUMINAR",  "VARREK", "SYLWEN",  "TORVALD", "MAELIS",
                                                      "NOCTELLE", "",       "BRANNOC", "ILVARA"};
// Where every class starts (StartPosition of the start code).
inline constexpr std::int32_t sample_start_x = 3232;
inline constexpr std::int32_t sample_start_y = 3232;
// The trader's chest, and a lever away from the start whose gate "Schleuse" nothing else uses.
inline constexpr std::int32_t sample_chest_cell_x = 3238;
inline constexpr std::int32_t sample_chest_cell_y = 3228;
inline constexpr const char* sample_switch = "Schalter";
inline constexpr const char* sample_switch_gate = "Schleuse";
inline constexpr std::int32_t sample_switch_cell_x = 3212;
inline constexpr std::int32_t sample_switch_cell_y = 3212;

// Writes it to game/bin/TYPE_NPC_<word> for every class word, and to bin/Addon/TYPE_NPC_LUMINAR.
// The sector functions place a trader and a chest in sector (50, 50) (Init), a wolf pack of
// three (group 1, hostile) in sector (50, 51), two hostile wolves near the start (Enter of (50, 50),
// sample_combat.hpp) and two skeletons (group 2) in the walled yard of
// sector (49, 50) (Enter), and a fisher in sector (51, 51) (Init).
void write_sample_scripts(const std::filesystem::path& game);

}  // namespace orvane::sample
