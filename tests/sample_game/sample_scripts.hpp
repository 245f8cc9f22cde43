#pragma once

#include <filesystem>
#include <string>

#include "sample_game/script_writer.hpp"

namespace orvane::sample {

// The script folder of the sample game, relative to the game folder (the first hero class's).
inline constexpr const char* sample_script_folder = "bin/TYPE_NPC_LUMINAR";

// A small compiled script tree whose functions use every operand kind and both raw records.
ScriptFolderSpec sample_script_spec();
// Writes it to game/bin/TYPE_NPC_LUMINAR.
void write_sample_scripts(const std::filesystem::path& game);

}  // namespace orvane::sample
