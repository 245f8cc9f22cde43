#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace orvane::sample {

// The front end's textures in PAK/texture.pak: the composed backgrounds' tiles, the sky, the
// pools' pictures, the label glow pictures and the interface atlases.
std::vector<std::vector<unsigned char>> menu_texture_entries();
// The menus' texts by key name.
std::vector<std::pair<std::string, std::string>> menu_texts();
// The loading pictures PAK/loading0.bmp, PAK/loading1.bmp and PAK/loadgame.bmp, the game's
// program Orvane.exe with the two loading-bar bitmaps, and credits2.txt.
void write_sample_menu(const std::filesystem::path& game);

}  // namespace orvane::sample
