#include "sample_game/sample_parts.hpp"

namespace orvane::sample {

void write_sample_mods(const std::filesystem::path& mods) {
    std::filesystem::create_directories(mods);
}

}  // namespace orvane::sample
