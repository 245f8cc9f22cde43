#pragma once

#include <filesystem>

namespace orvane::sample {

// The game's text table scripts/us/global.res (English texts for the menus, a few items and
// creatures) and the tables of the bin folder.
void write_sample_texts(const std::filesystem::path& game);

}  // namespace orvane::sample
