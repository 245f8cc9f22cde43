#pragma once

#include <filesystem>

namespace orvane::sample {

// The sample game's texture archive PAK/texture.pak (replacing whatever stands there) and
// the world tables PAK/Items.pak, PAK/mixed.pak and PAK/tiles.pak that refer to its textures.
void write_sample_textures(const std::filesystem::path& game);

}  // namespace orvane::sample
