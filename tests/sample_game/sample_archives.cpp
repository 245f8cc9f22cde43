#include "sample_game/pak_writer.hpp"
#include "sample_game/sample_parts.hpp"

namespace orvane::sample {

void write_sample_archives(const std::filesystem::path& game) {
    // A valid, still empty texture archive; the texture entries are added with their writer.
    put_file(game / "PAK" / "texture.pak", pak_archive_file("TEX", 1, {}));
}

}  // namespace orvane::sample
