#pragma once

#include "sample_game/script_writer.hpp"

namespace orvane::sample {

// Cells of the two hostile wolves that come near the start when the hero enters sector (50, 50):
// close enough that a standing hero is noticed, away from the trader and the test walks.
inline constexpr std::int32_t sample_fight_x = 3224;
inline constexpr std::int32_t sample_fight_y = 3226;

// Adds the sector function Sector50050Enter with the two wolves (group 3, hostile).
void add_sample_combat_functions(ScriptFolderSpec& spec);

}  // namespace orvane::sample
