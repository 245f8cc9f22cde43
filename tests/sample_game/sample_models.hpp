#pragma once

#include <filesystem>

namespace orvane::sample {

// The sample game's model archives PAK/models.pak and PAK/models03.pak, and the second
// texture archive PAK/texture03.pak with the models' textures.
void write_sample_models(const std::filesystem::path& game);

}  // namespace orvane::sample
