// picture_check FILE MIN_COLOURS: exits 0 when the BMP holds at least MIN_COLOURS distinct colours,
// so end-to-end runs can tell a drawn picture from a flat or empty one.
// picture_check FILE_A FILE_B X Y W H: prints "differ N" with the per-mille of the pixels in the
// rectangle that differ between two pictures of one size, so a run can tell what changed where.
// picture_check colours FILE X Y W H MIN_COLOURS: like the first form for a rectangle, so a run
// can tell a shaded model from a flat fill or tint beneath it.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string_view>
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

struct Rect {
    long x0, y0, x1, y1;
};

Rect clamped_rect(const orvane::Image& image, char** xywh) {
    Rect r{};
    r.x0 = std::clamp(std::strtol(xywh[0], nullptr, 10), 0L, static_cast<long>(image.width));
    r.y0 = std::clamp(std::strtol(xywh[1], nullptr, 10), 0L, static_cast<long>(image.height));
    r.x1 = std::clamp(r.x0 + std::strtol(xywh[2], nullptr, 10), r.x0, static_cast<long>(image.width));
    r.y1 = std::clamp(r.y0 + std::strtol(xywh[3], nullptr, 10), r.y0, static_cast<long>(image.height));
    return r;
}

int count_colours(char** argv) {
    const orvane::Image image = orvane::load_bmp_file(argv[2]);
    const Rect r = clamped_rect(image, argv + 3);
    std::unordered_set<std::uint32_t> colours;
    for (long y = r.y0; y < r.y1; ++y) {
        for (long x = r.x0; x < r.x1; ++x)
            colours.insert(image.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) + x] &
                           0xFFFFFF);
    }
    const std::size_t wanted = static_cast<std::size_t>(std::strtoul(argv[7], nullptr, 10));
    std::printf("colours %zu\n", colours.size());
    return colours.size() >= wanted ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const bool colours_form = argc == 8 && std::string_view(argv[1]) == "colours";
    if (argc != 3 && argc != 7 && !colours_form) {
        std::fprintf(stderr,
                     "usage: picture_check FILE MIN_COLOURS | picture_check FILE_A FILE_B X Y W H | "
                     "picture_check colours FILE X Y W H MIN_COLOURS\n");
        return 2;
    }
    try {
        if (colours_form) return count_colours(argv);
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
