#pragma once

#include <filesystem>

namespace orvane::sample {

// Autopilot routes for the sample world: playthrough/ plays from the main menu through a new game
// across several sectors; playthrough-fuenf-minuten/ plays five minutes of game time;
// playthrough-wolfsjagd/ plays the trader's wolf hunt and his chest; playthrough-haenger/ ends at a
// cell nobody can reach.
void write_sample_routes(const std::filesystem::path& game);

}  // namespace orvane::sample
