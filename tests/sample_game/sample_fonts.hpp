#pragma once

#include <filesystem>

namespace orvane::sample {

// The game's two fonts, font/CAROLING.TTF and font/ANTQS__.TTF, as copies of the system's
// DejaVu Serif and DejaVu Sans. Throws when the system fonts are missing.
void write_sample_fonts(const std::filesystem::path& game);

}  // namespace orvane::sample
