#pragma once

#include <filesystem>

namespace orvane::sample {

// The sample game's record tables: PAK/Weapon.pak, PAK/Creature.pak, PAK/MOTIONS.PAK,
// PAK/sndProfiles.pak, World/Triggers.PAK and the add-on item file PAK/Items00.pak, whose
// records go into the weapon slots of the main PAK/Items.pak.
void write_sample_tables(const std::filesystem::path& game);

}  // namespace orvane::sample
