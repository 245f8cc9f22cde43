// picture_check FILE MIN_COLOURS: exits 0 when the BMP holds at least MIN_COLOURS distinct colours,
// so end-to-end runs can tell a drawn picture from a flat or empty one.
// picture_check FILE_A FILE_B X Y W H: prints "differ N" with the per-mille of the pixels in the
// rectangle that differ between two pictures of one size, so a run can tell what changed where.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <unordered_set>

#include "data/bmp_image.hpp"

namespace {

int compare(char** argv) {
    const orvane::Image a = orvane::load_bmp_file(argv[1]);
    const orvane::Image b = orvane::load_bmp_file(argv[2]);
    if (a.width != b.width || a.height != b.height) {
        std::fprintf(stderr, "%s and %s differ in size\n", argv[1], argv[2]);
        return 2;
    }
    const long x0 = std::clamp(std::strtol(argv[3], nullptr, 10), 0L, static_cast<long>(a.width));
    const long y0 = std::clamp(std::strtol(argv[4], nullptr, 10), 0L, static_cast<long>(a.height));
    const long x1 = std::clamp(x0 + std::strtol(argv[5], nullptr, 10), x0, static_cast<long>(a.width));
    const long y1 = std::clamp(y0 + std::strtol(argv[6], nullptr, 10), y0, static_cast<long>(a.height));
    long differ = 0;
    for (long y = y0; y < y1; ++y) {
        for (long x = x0; x < x1; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(a.width) + x;
            if ((a.pixels[i] & 0xFFFFFF) != (b.pixels[i] & 0xFFFFFF)) ++differ;
        }
    }
    const long total = (x1 - x0) * (y1 - y0);
    std::printf("differ %ld\n", total > 0 ? differ * 1000 / total : 0);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 7) {
        std::fprintf(stderr, "usage: picture_check FILE MIN_COLOURS | picture_check FILE_A FILE_B X Y W H\n");
        return 2;
    }
    try {
        if (argc == 7) return compare(argv);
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
