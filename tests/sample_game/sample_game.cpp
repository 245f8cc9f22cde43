#include "sample_game/sample_game.hpp"

#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvane::sample {
namespace {

void put(const std::filesystem::path& file, const std::vector<unsigned char>& bytes) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

}  // namespace

void write_sample_game(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    // The two files by which the engine recognises a game folder.
    put(folder / "PAK" / "texture.pak", {});
    put(folder / "World" / "sectors.wldx", {});
    std::filesystem::create_directories(folder / "mods");
}

}  // namespace orvane::sample
