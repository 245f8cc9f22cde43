#pragma once

#include <string>
#include <utility>
#include <vector>

namespace orvane::sample {

// The in-game interface's textures in PAK/texture.pak: the HUD atlases, the portraits, the
// spell icons, the day/night disc, the mouse pointer and the dialog backgrounds.
std::vector<std::vector<unsigned char>> hud_texture_entries();
// The HUD's texts by key name: tabs, button tips, the character window's labels.
std::vector<std::pair<std::string, std::string>> hud_texts();

}  // namespace orvane::sample
