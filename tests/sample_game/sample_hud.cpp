/*
 * Paints the interface's pictures in code and lists its texts by key. Small painters fill lists of
 * packed ARGB pixels, row by row from the top, and hud_texture_entries passes each list with a
 * name and size to the texture writer. The painters share no state and use no random numbers.
 */
#include "sample_game/sample_hud.hpp"

#include <cmath>
#include <cstdint>

#include "sample_game/texture_writer.hpp"

namespace orvane::sample {

namespace {

using Pixels = std::vector<std::uint32_t>;

std::uint32_t argb(std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    // Colours are masked so that a value above 255 can't spill into the next channel: 300 becomes
    // 44. Alpha needs no mask, since the shift pushes its higher bits out of the word.
    return a << 24 | (r & 0xFF) << 16 | (g & 0xFF) << 8 | (b & 0xFF);
}

// A 256 x 256 atlas of framed 32-texel cells with a bevel, so that every part cut from it shows
// edges and shading; alpha is the given opacity.
Pixels atlas(std::uint32_t base, std::uint32_t alpha) {
    Pixels px;
    px.reserve(256 * 256);
    // The top byte of base is ignored; opacity comes from alpha alone.
    const std::uint32_t r0 = base >> 16 & 0xFF, g0 = base >> 8 & 0xFF, b0 = base & 0xFF;
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            const int cx = x % 32, cy = y % 32;
            // The rim is two texels wide, 0, 1, 30 and 31 in each direction, so neighbouring cells
            // meet in a band of four.
            const bool rim = cx < 2 || cy < 2 || cx > 29 || cy > 29;
            // The waves give 0.2 to 1.0 and the ramp, inside the rim, 0.025 to 0.3625 from top
            // left to bottom right. Shade therefore stays positive, which the casts to unsigned
            // below rely on. The waves run over the whole atlas, so cells differ from each other.
            const double shade = 0.6 + 0.4 * std::sin(x * 0.09) * std::cos(y * 0.07) + (cx + cy) / 160.0;
            if (rim) {
                // The rim stays opaque even in a translucent atlas; alpha applies to the inside of
                // a cell.
                px.push_back(argb(255, 200, 170, 90));
            } else {
                px.push_back(argb(alpha, static_cast<std::uint32_t>(r0 * shade), static_cast<std::uint32_t>(g0 * shade),
                                  static_cast<std::uint32_t>(b0 * shade)));
            }
        }
    }
    return px;
}

// Half sun, half night sky, on a transparent square.
Pixels day_night_disc() {
    Pixels px;
    px.reserve(64 * 64);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            // 31.5 is the middle of texels 0 to 63, so the disc is symmetric. With radius 31 the
            // outermost rows and columns stay transparent: 31.5 squared is 992.25, above 961.
            const double dx = x - 31.5, dy = y - 31.5;
            const bool inside = dx * dx + dy * dy < 31 * 31;
            px.push_back(!inside ? 0 : y < 32 ? argb(255, 250, 200, 60) : argb(255, 30, 40, 120));
        }
    }
    return px;
}

// An arrow whose tip is the top-left corner.
Pixels mouse_pointer() {
    Pixels px;
    px.reserve(32 * 32);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            // Integer division widens the arrow by one texel every two rows: row 0 covers x 0 to
            // 1, row 23 covers 0 to 12. Rows 24 to 31 stay transparent.
            const bool body = x <= y / 2 + 1 && y < 24;
            // The outline is the left column, the slanted side and the bottom row.
            const bool edge = body && (x == 0 || x == y / 2 + 1 || y == 23);
            px.push_back(!body ? 0 : edge ? argb(255, 20, 20, 20) : argb(255, 240, 230, 200));
        }
    }
    return px;
}

}  // namespace

std::vector<std::vector<unsigned char>> hud_texture_entries() {
    struct Atlas {
        const char* name;
        std::uint32_t base;
        std::uint32_t alpha;
    };
    // GUI_MAIN_01.TGA and GUI_MAIN_ICONS.TGA come with the menus.
    const Atlas atlases[] = {
        {"GUI_MAIN_02.TGA", 0xFFB03030, 255},        {"GUI_MAIN_03.TGA", 0xFF8C6A3C, 255},
        {"GUI_MAIN_04.TGA", 0xFF50607A, 220},        {"GUI_MAIN_05.TGA", 0xFFC04040, 255},
        {"GUI_MAIN_06.TGA", 0xFFE0C040, 255},        {"GUI_MAIN_11.TGA", 0xFF6A5030, 255},
        {"GUI_MAIN_17.TGA", 0xFF506050, 220},        {"GUI_MAIN_ORNAMENT.TGA", 0xFF303848, 200},
        {"GUI_MAIN_ORNAMENT1.TGA", 0xFF383040, 200}, {"GUI_PORTRAIT00.TGA", 0xFFD0A080, 255},
        {"GUI_PORTRAIT15.TGA", 0xFFA0B0D0, 255},     {"GUI_SPELL01.TGA", 0xFF4080C0, 255},
        {"GUI_SPELL03.TGA", 0xFF806040, 255},        {"GUI_SPELL04.TGA", 0xFF40A060, 255},
        {"GUI_SPELL06.TGA", 0xFFA04080, 255},        {"GUI_SPELL10.TGA", 0xFF505050, 255},
        {"GUI_SPELL14.TGA", 0xFF60A0A0, 255},        {"GUI_SPELL15.TGA", 0xFFA0A060, 255},
        {"GUI_SPELL17.TGA", 0xFF6060C0, 255},        {"GUI_SPELL18.TGA", 0xFFC06030, 255},
        {"GUI_SPELL20.TGA", 0xFF30C0C0, 255},        {"GUI_SPELL0_1.TGA", 0xFF9050D0, 255},
        {"GUI_SPELL0_3.TGA", 0xFFD09050, 255},       {"GUI_SPELL0_4.TGA", 0xFF50D090, 255},
        {"GUI_DAYNIGHTALPHA.TGA", 0xFF202020, 90},   {"NPC_DIALOG_02.TGA", 0xFF806850, 230},
        {"NPC_DIALOG_05.TGA", 0xFF706050, 230},      {"NPC_DIALOG_07.TGA", 0xFF605040, 230},
        {"NPC_DIALOG_SMITH.TGA", 0xFF705040, 230},   {"NPC_DIALOG_TRADER.TGA", 0xFF507040, 230},
        {"NPC_DIALOG_COMBO.TGA", 0xFF405070, 230},
    };
    std::vector<std::vector<unsigned char>> entries;
    // The size given here must match the 256 x 256 pixels that atlas() makes; the same holds for
    // the 64 and 32 texel pictures below.
    for (const Atlas& a : atlases) entries.push_back(texture_entry_argb4444(a.name, 256, 256, atlas(a.base, a.alpha)));
    entries.push_back(texture_entry_argb32("GUI_DAYNIGHTDISC.TGA", 64, 64, day_night_disc()));
    entries.push_back(texture_entry_argb32("MOUSE_MAIN.TGA", 32, 32, mouse_pointer()));
    return entries;
}

// The attribute names 1090 to 1095 come with the menus.
std::vector<std::pair<std::string, std::string>> hud_texts() {
    // Keys are strings because numbers and names share the list. It isn't sorted: 1078 follows
    // 1195.
    return {
        {"1155", "Items"},
        {"1156", "Runes"},
        {"1157", "Quest"},
        {"9907", "Inventory"},
        {"9908", "Options"},
        {"9909", "Collect"},
        {"9910", "Map"},
        {"9911", "Quest Book"},
        {"9960", "Life"},
        {"9961", "Experience"},
        {"1055", "Value"},
        {"1071", "Experience"},
        {"1072", "Next level"},
        {"1073", "Life"},
        {"1074", "Attack"},
        {"1075", "Defence"},
        {"1077", "Resistance"},
        {"1082", "Gold"},
        {"1087", "Damage"},
        {"1089", "Resistances"},
        {"1096", "Skills"},
        {"1119", "Missing"},
        {"1145", "Attributes"},
        {"1176", "Damage"},
        {"1177", "Resistance"},
        {"1195", "Resist"},
        {"1078", "Physical damage"},
        {"1079", "Fire damage"},
        {"1080", "Ice damage"},
        {"1081", "Poison damage"},
        {"1012", "Drink with a right click"},
        // Skill names: text 9399 + the skill's number.
        {"9400", "Swordsmanship"},
        {"9401", "Shield Wall"},
        {"9402", "Blade Dance"},
        {"9403", "Fireball"},
        {"9404", "Archery"},
        {"9405", "Night Veil"},
        {"9406", "Smithing"},
        {"9407", "Dragon Breath"},
        {"9408", "Rune Lore"},
        {"POTION_GENERIC_RED_USE", "Restores life by"},
        {"INVENTAR_MIN_FORCE", "Requires strength"},
        {"INVENTAR_MIN_DEX", "Requires dexterity"},
        {"INVENTAR_MIN_CHARISMA", "Requires charisma"},
        {"INVENTAR_MIN_END", "Requires endurance"},
    };
}

}  // namespace orvane::sample
