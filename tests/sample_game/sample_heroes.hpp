#pragma once

#include <filesystem>

namespace orvane::sample {

// The class templates Templates/Hero00.ptx .. Hero03.ptx (classes 1 to 4) and two hero files
// of the game's save folder, Save/hero00.pax (packed sections, with items, backpack and a
// weapon set) and Save/hero02.pax (raw sections, no items).
void write_sample_heroes(const std::filesystem::path& game);

}  // namespace orvane::sample
