#pragma once

#include <filesystem>

namespace orvane::sample {

// Writes the synthetic sample game into folder: everything the engine reads, in the
// game's own formats, plus a mods folder. Deterministic.
void write_sample_game(const std::filesystem::path& folder);

}  // namespace orvane::sample
