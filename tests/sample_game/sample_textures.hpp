#pragma once

#include <cstdint>
#include <filesystem>

namespace orvane::sample {

// The sample game's texture archive PAK/texture.pak (replacing whatever stands there) and
// the world tables PAK/Items.pak, PAK/mixed.pak and PAK/tiles.pak that refer to its textures.
void write_sample_textures(const std::filesystem::path& game);

// Item-table slots of the sample game: the world's objects and the scripts' creatures.
constexpr std::uint32_t sample_oak_type = 21;
constexpr std::uint32_t sample_wall_type = 22;
constexpr std::uint32_t sample_slab_type = 23;
constexpr std::uint32_t sample_wolf_type = 31;
constexpr std::uint32_t sample_skeleton_type = 32;
constexpr std::uint32_t sample_trader_type = 33;
constexpr std::uint32_t sample_chest_type = 34;
// A lever (a trigger object) drawn with the chest's model.
constexpr std::uint32_t sample_lever_type = 35;

}  // namespace orvane::sample
