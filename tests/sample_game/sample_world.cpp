#include "sample_game/sample_parts.hpp"

namespace orvane::sample {

void write_sample_world(const std::filesystem::path& game) {
    put_file(game / "World" / "sectors.wldx", {});
}

}  // namespace orvane::sample
