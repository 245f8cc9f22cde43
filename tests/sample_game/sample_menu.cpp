/*
 * Computes the front end's pictures and texts from formulas and fixed lists, so no image files are
 * needed. Each painter returns a row-by-row list of 0xAARRGGBB pixels, top row first, with its
 * channels packed through argb_clamped. menu_texture_entries wraps such lists as named texture
 * entries and menu_texts returns key and text pairs; both leave the writing to their caller.
 * write_sample_menu writes its files itself: the loading pictures, the program with its two bar
 * bitmaps and the credits. A pixel list carries no size, so the width and height given to a writer
 * must match those the list was painted with.
 */
#include "sample_game/sample_menu.hpp"
#include "sample_game/sample_screens.hpp"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "sample_game/bmp_writer.hpp"
#include "sample_game/pe_writer.hpp"
#include "sample_game/sample_parts.hpp"
#include "sample_game/texture_writer.hpp"

namespace orvane::sample {
namespace {

using Pixels = std::vector<std::uint32_t>;

// Limits each channel to 255 before shifting, since a larger value would spill into the channel
// above it: red 290 becomes 255 instead of adding 1 to alpha. The parameters are unsigned, so
// callers must keep their sums from going below zero.
std::uint32_t argb_clamped(std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    auto c = [](std::uint32_t v) { return v > 255 ? 255u : v; };
    return c(a) << 24 | c(r) << 16 | c(g) << 8 | c(b);
}

// Pixel (x, y) of a 1024 x 768 menu picture: a coloured relief around a transparent window
// through which the pool (or the heroes) show; the option pictures are opaque.
std::uint32_t background_pixel(int number, int x, int y) {
    // One row of base red, green and blue for each background number, so number must lie in 0 to
    // 6. The rows follow the order of tile_names in menu_texture_entries.
    const std::uint32_t tint[7][3] = {{90, 60, 30}, {30, 60, 100}, {70, 40, 70}, {40, 70, 60},
                                      {60, 60, 60}, {50, 40, 90},  {90, 50, 50}};
    const std::uint32_t* t = tint[number];
    const double ripple = std::sin(x * 0.031) * std::cos(y * 0.027);
    // The ripple runs from -1 to 1, and the added 30 keeps its share between 0 and 60, so the
    // conversion to unsigned never meets a negative value. Red grows by 140 across the width and
    // green by 120 down the height. For number 0 red can reach 90 + 140 + 60 = 290, which
    // argb_clamped cuts to 255.
    const auto r = static_cast<std::uint32_t>(t[0] + x * 140 / 1023 + 30 * ripple + 30);
    const auto g = static_cast<std::uint32_t>(t[1] + y * 120 / 767 + 30 * ripple + 30);
    // A chequerboard of 32-pixel squares: blue is 60 higher where column and row number add up to
    // an odd sum.
    const auto b = static_cast<std::uint32_t>(t[2] + ((x / 32 + y / 32) % 2) * 60);
    bool window = false;
    if (number <= 3) {
        const double dx = (x - 512) / 420.0;
        // The window is an ellipse with half axes of 420 and 300 pixels, centred at x 512 and at y
        // 380 for pictures 0 and 1 or y 420 for 2 and 3. At y 380 in picture 0 it covers x 93 to
        // 931; at x 92 dx is exactly -1, so that pixel is already opaque.
        const double dy = (y - (number <= 1 ? 380 : 420)) / 300.0;
        window = dx * dx + dy * dy < 1.0;
    }
    // Inside the window only alpha drops to 0; the colour stays in the pixel.
    return argb_clamped(window ? 0 : 255, r, g, b);
}

std::vector<unsigned char> background_tile(int number, int tile, const char* name) {
    Pixels px;
    px.reserve(256 * 256);
    // Tiles count from 1, left to right and then down, four to a row, so twelve of them cover 1024
    // x 768. Tile 6 starts at (256, 256). Sampling the whole picture at this offset makes the
    // relief and the window run on across tile borders without a seam.
    const int x0 = ((tile - 1) % 4) * 256;
    const int y0 = ((tile - 1) / 4) * 256;
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) px.push_back(background_pixel(number, x0 + x, y0 + y));
    }
    return texture_entry_argb4444(name, 256, 256, px);
}

// Wavy stripes in shades of base, whose alpha byte is ignored: the result is opaque. fx sets how
// closely the waves follow each other along x, fy how quickly they bend along y.
Pixels pattern(int w, int h, std::uint32_t base, double fx, double fy) {
    Pixels px;
    px.reserve(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const double s = 0.5 + 0.5 * std::sin(x * fx + std::cos(y * fy) * 2.0);
            // With s between 0 and 1, red and green brighten as s grows while blue fades, so the
            // hue shifts along with the brightness. The comparison counts as 0 or 1 and adds 40 to
            // red in the upper 8 of every 16 rows.
            const auto r = static_cast<std::uint32_t>((base >> 16 & 0xFF) * (0.5 + 0.5 * s) + 40 * (y % 16 < 8));
            const auto g = static_cast<std::uint32_t>((base >> 8 & 0xFF) * (0.4 + 0.6 * s));
            const auto b = static_cast<std::uint32_t>((base & 0xFF) * (1.0 - 0.5 * s) + x * 60 / w);
            px.push_back(argb_clamped(255, r, g, b));
        }
    }
    return px;
}

// The interface atlases: bevelled panels, so that frames, bars and buttons cut from any
// rectangle show edges and a face.
Pixels atlas(std::uint32_t face) {
    Pixels px;
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            const int cx = x % 32;
            const int cy = y % 32;
            const bool light = cx < 2 || cy < 2;
            const bool dark = cx > 29 || cy > 29;
            // Light is tested first, so the top right and bottom left corners of a 32-pixel cell,
            // which belong to both edges, come out light.
            const std::uint32_t shade = light ? 80 : dark ? 0 : 30;
            // Halving the face colour leaves room for the bevel and the slow ramp: at most 127 +
            // 80 + 31 = 238, so no channel is clamped and the edges stay distinct even on a bright
            // face.
            px.push_back(argb_clamped(230, (face >> 16 & 0xFF) / 2 + shade + x / 8,
                                      (face >> 8 & 0xFF) / 2 + shade + y / 8, (face & 0xFF) / 2 + shade));
        }
    }
    return px;
}

Pixels sky() {
    Pixels px;
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 1024; ++x) {
            const double cloud = 0.5 + 0.5 * std::sin(x * 0.013 + y * 0.05) * std::sin(x * 0.004 - y * 0.02);
            // From top to bottom red and green rise while blue falls from 160 to 80. The cloud
            // value lies between 0 and 1 and only brightens; in the last row red can reach 40 +
            // 180 + 40 = 260 and is clamped.
            px.push_back(argb_clamped(255, static_cast<std::uint32_t>(40 + y * 180 / 255 + 40 * cloud),
                                      static_cast<std::uint32_t>(60 + y * 100 / 255 + 40 * cloud),
                                      static_cast<std::uint32_t>(160 - y * 80 / 255 + 50 * cloud)));
        }
    }
    return px;
}

Pixels bar(int filled) {
    Pixels px;
    for (int y = 0; y < 35; ++y) {
        for (int x = 0; x < 813; ++x) {
            // A frame 3 pixels wide on every side of the 813 x 35 picture. It is the same in both
            // bars, so they differ only in the interior.
            const bool rim = y < 3 || y > 31 || x < 3 || x > 809;
            if (filled != 0) {
                px.push_back(rim ? argb_clamped(255, 120, 90, 40) : argb_clamped(255, 160 + y * 2, 60 + x / 8, 20));
            } else {
                px.push_back(rim ? argb_clamped(255, 120, 90, 40) : argb_clamped(255, 30, 30, 40 + y));
            }
        }
    }
    return px;
}

// A bitmap resource: the BMP file without its 14-byte file header.
std::vector<unsigned char> bitmap_resource(int width, int height, const Pixels& px) {
    // The header and the rows must be given the same size and bit depth, because the header is
    // what describes the rows that follow it.
    std::vector<unsigned char> data = bitmap_info_header(width, height, 24);
    const std::vector<unsigned char> rows = bmp_rows(width, height, 24, px, false);
    data.insert(data.end(), rows.begin(), rows.end());
    return data;
}

}  // namespace

std::vector<std::vector<unsigned char>> menu_texture_entries() {
    std::vector<std::vector<unsigned char>> entries;
    // The index is also the picture number for background_pixel, so reordering these names would
    // change their tint and could give the window to the wrong pictures: only the first four have
    // one.
    const char* tile_names[7] = {"GUI_OPTION%d.TGA",     "GUI_DV_OPTION%d.TGA",           "GUI_CHAR_%02d.TGA",
                                 "GUI_DV_CHAR_%02d.TGA", "GUI_OPTION_BACKGROUND%d%d.TGA", "DV_OPTION_1_%02d.TGA",
                                 "DV_OPTION_%02d.TGA"};
    for (int number = 0; number < 7; ++number) {
        for (int tile = 1; tile <= 12; ++tile) {
            char name[40];
            // Background 4 names its tiles by row and column.
            if (number == 4) {
                // This pattern takes two numbers where the others take one, hence the separate
                // call. Both count from 0: tile 6 becomes GUI_OPTION_BACKGROUND11.TGA, whereas
                // picture 0 names the same position GUI_OPTION6.TGA.
                std::snprintf(name, sizeof name, tile_names[number], (tile - 1) / 4, (tile - 1) % 4);
            } else {
                std::snprintf(name, sizeof name, tile_names[number], tile);
            }
            entries.push_back(background_tile(number, tile, name));
        }
    }
    entries.push_back(texture_entry_argb4444("UI_MAIN_SKY.TGA", 1024, 256, sky()));
    entries.push_back(
        texture_entry_argb4444("UI_MAIN_CENTER.TGA", 256, 256, pattern(256, 256, 0xFF60A0E0, 0.05, 0.07)));
    entries.push_back(texture_entry_argb4444("UI_MAIN_REF.TGA", 256, 256, pattern(256, 256, 0xFF806040, 0.11, 0.09)));
    entries.push_back(
        texture_entry_argb4444("UI_DV_MAIN_CENTER.TGA", 256, 256, pattern(256, 256, 0xFF40C0A0, 0.06, 0.05)));
    entries.push_back(texture_entry_argb4444("UI_DV_MAIN_REF.TGA", 256, 256, pattern(256, 256, 0xFF405080, 0.1, 0.12)));
    entries.push_back(
        texture_entry_argb4444("UI_CHAR_CENTER.TGA", 256, 256, pattern(256, 256, 0xFF8080D0, 0.04, 0.06)));
    entries.push_back(texture_entry_argb4444("UI_CHAR_REF.TGA", 256, 256, pattern(256, 256, 0xFF705030, 0.09, 0.1)));
    entries.push_back(texture_entry_argb32("fx_multiTexBase06.tga", 64, 64, pattern(64, 64, 0xFFF0C060, 0.2, 0.3)));
    entries.push_back(texture_entry_argb32("fx_multiTexGlow01.tga", 64, 64, pattern(64, 64, 0xFF4080FF, 0.15, 0.25)));
    entries.push_back(texture_entry_argb32("fx_multiTexGlow02.tga", 64, 64, pattern(64, 64, 0xFFFFE0A0, 0.3, 0.2)));
    entries.push_back(texture_entry_argb32("GUI_MAIN_12.TGA", 256, 256, atlas(0xFF806040)));
    entries.push_back(texture_entry_argb32("GUI_MAIN_13.TGA", 256, 256, atlas(0xFF607080)));
    entries.push_back(texture_entry_argb4444("GUI_MAIN_01.TGA", 256, 256, atlas(0xFF908050)));
    entries.push_back(texture_entry_argb4444("GUI_MAIN_ICONS.TGA", 256, 256, atlas(0xFFA04040)));
    entries.push_back(
        texture_entry_argb4444("UI_SL_QUICKSAVE1.TGA", 256, 128, pattern(256, 128, 0xFF505070, 0.1, 0.1)));
    entries.push_back(
        texture_entry_argb4444("UI_SL_QUICKSAVE2.TGA", 256, 128, pattern(256, 128, 0xFF705050, 0.1, 0.1)));
    return entries;
}

std::vector<std::pair<std::string, std::string>> menu_texts() {
    std::vector<std::pair<std::string, std::string>> texts = {
        {"1024", "Yes"},
        {"1025", "No"},
        {"1029", "Start"},
        {"UI_IMPORT", "Import"},
        {"UI_ADDON_MINREQ", "This hero needs level 25 for the Shattered Isles."},
        {"UI_DEFAULT_LUMINAR", "Aldric"},
        {"UI_DEFAULT_NOKTARIN", "Sarn"},
        {"1060", "A fighter of the old legions, strong in arm and patient in battle."},
        {"1061", "A knight of light who wears heavy armour and heals with prayer."},
        {"1062", "A sorcerer of fire and frost who keeps his enemies at a distance."},
        {"1063", "A ranger of the forests, swift with the bow."},
        {"1064", "A blade dancer who strikes twice before the enemy strikes once."},
        {"1065", "A shadow walker who calls on the night."},
        {"1066", "A dwarven smith who fights with hammer and fire."},
        {"1067", "A dragon kin who speaks the old words."},
        {"1090", "Str"},
        {"1091", "Dex"},
        {"1092", "Con"},
        {"1093", "Int"},
        {"1094", "Wis"},
        {"1095", "Cha"},
        {"4", "Sorcerer"},
        {"5", "Ranger"},
        {"6", "Shadow Walker"},
        {"8", "Dragon Kin"},
        {"9", "Dwarf"},
    };
    // Eight variants with the keys UI_BUSY_REALLY_QUIT1 to UI_BUSY_REALLY_QUIT8. The number at the
    // end of each text shows which one was picked.
    for (int i = 1; i <= 8; ++i) {
        texts.emplace_back("UI_BUSY_REALLY_QUIT" + std::to_string(i),
                           "Do you really want to leave the world of Orvane? (" + std::to_string(i) + ")");
    }
    return texts;
}

void write_sample_menu(const std::filesystem::path& game) {
    auto picture = [](int w, int h, int seed) {
        Pixels px;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                // Red grows to the right and green downwards, which makes a mirrored or
                // upside-down picture easy to notice. The seed shifts the blue pattern by 80 a
                // step, so the three pictures can be told apart. All channels stay below 256.
                px.push_back(argb_clamped(255, static_cast<std::uint32_t>(x * 255 / w),
                                          static_cast<std::uint32_t>(y * 255 / h),
                                          static_cast<std::uint32_t>((x * y / 16 + seed * 80) % 256)));
            }
        }
        return px;
    };
    put_file(game / "PAK" / "loading0.bmp", bmp_file(512, 384, 24, picture(512, 384, 0)));
    put_file(game / "PAK" / "loading1.bmp", bmp_file(256, 192, 24, picture(256, 192, 1)));
    put_file(game / "PAK" / "loadgame.bmp", bmp_file(256, 192, 24, picture(256, 192, 2)));
    // Bitmap 112 is the empty bar and 113 the filled one, both at the size that bar paints.
    put_file(game / "Orvane.exe",
             pe_file({{2, 112, "", bitmap_resource(813, 35, bar(0))}, {2, 113, "", bitmap_resource(813, 35, bar(1))}}));
    put_text(game / "credits2.txt", sample_credits());
}

}  // namespace orvane::sample
