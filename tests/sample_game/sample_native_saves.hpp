#pragma once

// The game's own saves GAME%02d.PAK ("AMS", version 27) as its program writes them: head words,
// name, thumbnail, hero info, the objects with the hero's creature block and its items, the
// backpack and the engine head that names the controlled object.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace orvane::sample {

struct NativeSaveSpec {
    std::uint32_t hero_class = 2;
    std::uint32_t campaign = 2;  // 2 base world, 3 add-on world
    std::uint32_t difficulty = 1;
    std::string name = "Am Turm";  // stored as given (Windows-1252)
    std::int32_t x = 3240 * 53 + 40;
    std::int32_t y = 3236 * 53 + 40;
    std::uint8_t level = 0;
    bool riding = false;  // the controlled object is a horse that carries the hero
    bool backpack = true;
};

std::vector<unsigned char> native_save_bytes(const NativeSaveSpec& spec);

// Save/GAME00.PAK: a class-2 hero of level 7 with a sword, an axe in the backpack and gold.
void write_sample_native_saves(const std::filesystem::path& game);

}  // namespace orvane::sample
