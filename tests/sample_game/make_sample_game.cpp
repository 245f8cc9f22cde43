// make_sample_game DIR: writes the synthetic sample game into DIR.
// make_sample_game --mod-world DIR: writes a mod's own world of 100 x 100 sectors into DIR/World.
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "sample_game/sample_game.hpp"
#include "sample_game/world_sector_writer.hpp"

namespace {

// Creates missing parent directories first, since opening a file does not. Binary mode keeps
// Windows from turning 0x0A bytes into line ends of two bytes.
void write_bytes(const std::filesystem::path& path, const std::vector<unsigned char>& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // One check covers both steps: a stream that failed to open keeps its fail bit through the
    // write.
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

int main(int argc, char** argv) {
    // argc is tested first, so argv[2] is used only when it exists. Three arguments without the
    // switch lead to the usage text.
    const bool mod_world = argc == 3 && std::strcmp(argv[1], "--mod-world") == 0;
    if (argc != 2 && !mod_world) {
        std::fprintf(stderr, "usage: make_sample_game DIR | make_sample_game --mod-world DIR\n");
        return 2;
    }
    // Exit codes: 0 when written, 1 for an exception while making or writing files, 2 for wrong
    // arguments.
    try {
        if (mod_world) {
            const orvane::sample::WorldSectorFiles world = orvane::sample::mod_world_files();
            write_bytes(std::filesystem::path(argv[2]) / "World" / "sectors.wldx", world.wldx);
            write_bytes(std::filesystem::path(argv[2]) / "World" / "sectors.keyx", world.keyx);
        } else {
            orvane::sample::write_sample_game(argv[1]);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_sample_game: %s\n", e.what());
        return 1;
    }
    return 0;
}
