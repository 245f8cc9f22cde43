// picture_check FILE MIN_COLOURS: exits 0 when the BMP holds at least MIN_COLOURS distinct colours,
// so end-to-end runs can tell a drawn picture from a flat or empty one.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <unordered_set>

#include "data/bmp_image.hpp"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: picture_check FILE MIN_COLOURS\n");
        return 2;
    }
    try {
        const orvane::Image image = orvane::load_bmp_file(argv[1]);
        std::unordered_set<std::uint32_t> colours(image.pixels.begin(), image.pixels.end());
        const std::size_t wanted = static_cast<std::size_t>(std::strtoul(argv[2], nullptr, 10));
        std::printf("%s: %dx%d, %zu colours\n", argv[1], image.width, image.height, colours.size());
        return colours.size() >= wanted ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
}
