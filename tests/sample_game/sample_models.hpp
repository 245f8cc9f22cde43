#pragma once

#include <cstdint>
#include <filesystem>

namespace orvane::sample {

// The sample game's model archives PAK/models.pak and PAK/models03.pak, and the second
// texture archive PAK/texture03.pak with the models' textures.
void write_sample_models(const std::filesystem::path& game);

// Every sample model is the same flat figure, 2.6 units tall from its feet at 0, facing -y,
// drawn at its entry's scale; the items are drawn with these three.
inline constexpr float sample_figure_height = 2.6f;
inline constexpr float sample_sword_scale = 14.0f;
inline constexpr float sample_shield_scale = 12.0f;
inline constexpr float sample_barrel_scale = 1.25f;

// The effect picture that glowing items scroll over their texture: entry 3 of texture03.pak.
// Item rows of PAK/Items00.pak name it by this number; the texture base of the first add-on
// file (the entries of texture.pak) turns it into the number that the model textures know.
inline constexpr std::uint32_t sample_item_glow_texture = 3;
// A translucent texture (entry 4 of texture03.pak): a part draws its effect first and its own
// texture over it, so the effect shows where that texture lets it through.
inline constexpr std::uint32_t sample_glass_blade_texture = 4;

}  // namespace orvane::sample
