#include "sample_game/sample_parts.hpp"

namespace orvane::sample {

void write_sample_archives(const std::filesystem::path& game) {
    put_file(game / "PAK" / "texture.pak", {});
}

}  // namespace orvane::sample
