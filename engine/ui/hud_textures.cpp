/*
 * Draws the interface from numbered cut-outs of texture sheets and computes where its pieces lie.
 * HudTextures::load must run before drawing: it creates one texture per sheet name, and the draw
 * functions look the part number up in the table here, ask HudTextures::find for the sheet and
 * send two triangles to the renderer. The rectangle functions return virtual coordinates, which
 * VirtualScreen::to_window turns into window pixels with an anchor chosen by region; hit tests and
 * target points go through the same conversion, so clicks match what is drawn. Unknown numbers
 * give a null pointer, 0 or an empty rectangle instead of an error, and the draw functions then
 * draw nothing.
 */
#include "ui/hud_textures.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <exception>

#include "data/log.hpp"
#include "data/saturate_cast.hpp"
#include "data/shown_name.hpp"
#include "data/text_table.hpp"
#include "data/texture_archive.hpp"
#include "render/gui_painter.hpp"

namespace orvane::hud {

namespace {

// Each row is the part number, its sheet and the corners x0, y0, x1, y1 in sheet pixels. Both
// corners belong to the part, so row 87 with x 102 to 135 is 34 pixels wide. The order of the rows
// has no meaning for the lookup, but a repeated number would hide the later row, because
// find_hud_part returns the first match.
constexpr HudPart parts[] = {
    {5, "GUI_main_03.TGA", 0, 56, 102, 75},         {6, "GUI_main_03.TGA", 0, 76, 99, 93},
    {7, "GUI_main_03.TGA", 0, 94, 99, 110},         {8, "GUI_main_03.TGA", 0, 111, 104, 130},
    {9, "GUI_main_03.TGA", 0, 131, 99, 149},        {10, "GUI_main_03.TGA", 0, 150, 99, 168},
    {11, "GUI_main_03.TGA", 0, 169, 230, 255},      {101, "GUI_main_01.TGA", 0, 169, 17, 226},
    {102, "GUI_main_01.TGA", 19, 169, 82, 232},     {103, "GUI_main_01.TGA", 83, 169, 146, 232},
    {87, "GUI_main_01.TGA", 102, 0, 135, 33},       {88, "GUI_main_01.TGA", 102, 34, 135, 67},
    {89, "GUI_main_01.TGA", 136, 0, 169, 33},       {90, "GUI_main_01.TGA", 136, 34, 169, 67},
    {91, "GUI_main_01.TGA", 170, 0, 203, 33},       {92, "GUI_main_01.TGA", 170, 34, 203, 67},
    {93, "GUI_main_01.TGA", 204, 0, 237, 33},       {94, "GUI_main_01.TGA", 204, 34, 237, 67},
    {134, "GUI_main_01.TGA", 184, 230, 219, 255},   {135, "GUI_main_01.TGA", 220, 230, 255, 255},
    {81, "GUI_main_01.TGA", 0, 0, 33, 33},          {110, "GUI_main_01.TGA", 240, 0, 255, 15},
    {132, "GUI_main_01.TGA", 222, 151, 255, 183},   {108, "GUI_main_01.TGA", 0, 126, 94, 168},
    {175, "GUI_main_05.TGA", 195, 65, 226, 96},     {176, "GUI_main_05.TGA", 129, 65, 160, 96},
    {177, "GUI_main_05.TGA", 129, 98, 160, 129},    {178, "GUI_main_05.TGA", 129, 131, 160, 162},
    {179, "GUI_main_05.TGA", 129, 164, 160, 195},   {180, "GUI_main_05.TGA", 129, 197, 160, 228},
    {205, "GUI_main_06.TGA", 192, 240, 208, 255},   {206, "GUI_main_06.TGA", 208, 240, 224, 255},
    {207, "GUI_main_06.TGA", 224, 240, 240, 255},   {208, "GUI_main_06.TGA", 240, 240, 255, 255},
    {209, "GUI_main_06.TGA", 192, 204, 208, 219},   {210, "GUI_main_06.TGA", 208, 204, 224, 219},
    {211, "GUI_main_06.TGA", 224, 204, 240, 219},   {212, "GUI_main_06.TGA", 240, 204, 255, 219},
    {479, "GUI_spell01.TGA", 192, 192, 255, 255},   {515, "GUI_spell03.TGA", 192, 192, 255, 255},
    {533, "GUI_spell04.TGA", 192, 192, 255, 255},   {635, "GUI_spell10.TGA", 192, 192, 255, 255},
    {41, "GUI_main_02.TGA", 0, 0, 95, 107},         {42, "GUI_main_02.TGA", 96, 0, 191, 107},
    {66, "GUI_main_02.TGA", 74, 123, 146, 132},     {67, "GUI_main_02.TGA", 0, 119, 73, 125},
    {1255, "GUI_PORTRAIT00.TGA", 0, 0, 63, 70},     {1256, "GUI_PORTRAIT00.TGA", 64, 0, 127, 70},
    {1257, "GUI_PORTRAIT00.TGA", 128, 0, 191, 70},  {1259, "GUI_PORTRAIT00.TGA", 0, 71, 63, 141},
    {1260, "GUI_PORTRAIT00.TGA", 64, 71, 127, 141}, {1261, "GUI_PORTRAIT00.TGA", 128, 71, 192, 141},
    {1437, "GUI_PORTRAIT15.TGA", 128, 0, 191, 70},  {1438, "GUI_PORTRAIT15.TGA", 192, 0, 255, 70},
    {3, "GUI_main_03.TGA", 64, 0, 127, 17},         {12, "GUI_main_03.TGA", 100, 146, 163, 166},
    {13, "GUI_main_03.TGA", 173, 151, 236, 168},    {15, "GUI_main_03.TGA", 128, 0, 191, 17},
    {16, "GUI_main_03.TGA", 128, 18, 191, 38},      {17, "GUI_main_03.TGA", 128, 39, 191, 58},
    {18, "GUI_main_03.TGA", 128, 59, 191, 77},      {19, "GUI_main_03.TGA", 128, 78, 191, 99},
    {20, "GUI_main_03.TGA", 128, 100, 191, 111},    {21, "GUI_main_03.TGA", 224, 0, 255, 5},
    {22, "GUI_main_03.TGA", 192, 6, 255, 16},       {23, "GUI_main_03.TGA", 192, 17, 255, 38},
    {24, "GUI_main_03.TGA", 192, 39, 255, 57},      {25, "GUI_main_03.TGA", 192, 58, 255, 77},
    {26, "GUI_main_03.TGA", 192, 78, 255, 98},      {27, "GUI_main_03.TGA", 192, 99, 255, 116},
    {28, "GUI_main_03.TGA", 240, 117, 255, 148},    {29, "GUI_main_03.TGA", 224, 117, 239, 148},
    {30, "GUI_main_03.TGA", 198, 117, 223, 148},    {31, "GUI_main_03.TGA", 168, 117, 197, 148},
    {32, "GUI_main_03.TGA", 240, 149, 255, 164},    {33, "GUI_main_03.TGA", 240, 165, 255, 178},
    {34, "GUI_main_03.TGA", 120, 112, 125, 143},    {52, "GUI_main_02.TGA", 144, 219, 150, 255},
    {53, "GUI_main_02.TGA", 134, 219, 143, 255},    {54, "GUI_main_02.TGA", 82, 198, 119, 217},
    {55, "GUI_main_02.TGA", 114, 180, 151, 197},    {71, "GUI_main_02.TGA", 188, 124, 221, 157},
    {165, "GUI_main_04.TGA", 64, 192, 95, 223},     {146, "GUI_main_04.TGA", 64, 0, 127, 63},
    {147, "GUI_main_04.TGA", 64, 64, 127, 159},     {148, "GUI_main_04.TGA", 128, 96, 191, 159},
    {149, "GUI_main_04.TGA", 192, 0, 255, 31},      {150, "GUI_main_04.TGA", 0, 192, 63, 255},
    {151, "GUI_main_04.TGA", 64, 160, 127, 191},    {152, "GUI_main_04.TGA", 0, 64, 63, 127},
    {153, "GUI_main_04.TGA", 160, 64, 191, 95},     {155, "GUI_main_04.TGA", 128, 64, 159, 95},
    {162, "GUI_main_04.TGA", 128, 0, 191, 63},      {163, "GUI_main_04.TGA", 0, 128, 63, 191},
    {164, "GUI_main_04.TGA", 160, 160, 255, 255},   {1611, "GUI_main_17.TGA", 1, 1, 64, 96},
    {376, "GUI_main_ornament.TGA", 0, 0, 255, 255}, {380, "GUI_main_ornament1.TGA", 0, 0, 255, 255},
    {393, "GUI_main_icons.TGA", 1, 35, 8, 42},      {394, "GUI_main_icons.TGA", 10, 35, 17, 42},
    {395, "GUI_main_icons.TGA", 19, 35, 26, 42},    {1604, "GUI_main_11.TGA", 0, 234, 202, 254},
    {1605, "GUI_main_11.TGA", 0, 211, 202, 231},    {462, "GUI_spell01.TGA", 0, 128, 63, 191},
    {463, "GUI_spell01.TGA", 0, 64, 63, 127},       {464, "GUI_spell01.TGA", 0, 0, 63, 63},
    {528, "GUI_spell04.TGA", 128, 192, 191, 255},   {529, "GUI_spell04.TGA", 64, 192, 127, 255},
    {530, "GUI_spell04.TGA", 0, 192, 63, 255},      {558, "GUI_spell06.TGA", 128, 128, 191, 191},
    {559, "GUI_spell06.TGA", 128, 64, 191, 127},    {560, "GUI_spell06.TGA", 128, 0, 191, 63},
    {618, "GUI_spell10.TGA", 0, 128, 63, 191},      {619, "GUI_spell10.TGA", 0, 64, 63, 127},
    {620, "GUI_spell10.TGA", 0, 0, 63, 63},         {621, "GUI_spell10.TGA", 64, 128, 127, 191},
    {622, "GUI_spell10.TGA", 64, 64, 127, 127},     {623, "GUI_spell10.TGA", 64, 0, 127, 63},
    {624, "GUI_spell10.TGA", 128, 128, 191, 191},   {625, "GUI_spell10.TGA", 128, 64, 191, 127},
    {626, "GUI_spell10.TGA", 128, 0, 191, 63},      {684, "GUI_spell14.TGA", 64, 128, 127, 191},
    {685, "GUI_spell14.TGA", 64, 64, 127, 127},     {686, "GUI_spell14.TGA", 64, 0, 127, 63},
    {699, "GUI_spell15.TGA", 64, 128, 127, 191},    {700, "GUI_spell15.TGA", 64, 64, 127, 127},
    {701, "GUI_spell15.TGA", 64, 0, 127, 63},       {732, "GUI_spell17.TGA", 128, 128, 191, 191},
    {733, "GUI_spell17.TGA", 128, 64, 191, 127},    {734, "GUI_spell17.TGA", 128, 0, 191, 63},
    {741, "GUI_spell18.TGA", 0, 128, 63, 191},      {742, "GUI_spell18.TGA", 0, 64, 63, 127},
    {743, "GUI_spell18.TGA", 0, 0, 63, 63},         {783, "GUI_spell20.TGA", 128, 192, 191, 255},
    {784, "GUI_spell20.TGA", 64, 192, 127, 255},    {785, "GUI_spell20.TGA", 0, 192, 63, 255},
    {1514, "GUI_spell0_1.TGA", 0, 128, 63, 191},    {1515, "GUI_spell0_1.TGA", 0, 64, 63, 127},
    {1516, "GUI_spell0_1.TGA", 0, 0, 63, 63},       {1550, "GUI_spell0_3.TGA", 128, 128, 191, 191},
    {1551, "GUI_spell0_3.TGA", 128, 64, 191, 127},  {1552, "GUI_spell0_3.TGA", 128, 0, 191, 63},
    {1565, "GUI_spell0_4.TGA", 128, 128, 191, 191}, {1566, "GUI_spell0_4.TGA", 128, 64, 191, 127},
    {1567, "GUI_spell0_4.TGA", 128, 0, 191, 63},
};
// Stops the build when a row is lost or added by accident; change the number together with the
// table.
static_assert(std::size(parts) == 145);

// Changes ASCII letters only, independent of the locale. load_one and find both build their keys
// with it, so "GUI_main_03.TGA" and "GUI_MAIN_03.TGA" name the same texture.
std::string upper_copy(std::string s) {
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return s;
}

// The + 1 counts the far corner, which is part of the picture; fabs keeps the size positive if a
// row has its corners swapped.
float part_width(const HudPart& p) { return std::fabs(p.x1 - p.x0) + 1.0f; }
float part_height(const HudPart& p) { return std::fabs(p.y1 - p.y0) + 1.0f; }

// Lets the part functions return before they compute anything for a painter that has no renderer.
bool has_renderer(const GuiPainter& painter) { return painter.renderer != nullptr; }

// Class layouts A..E: (x, y) per slot 0..17; x < 0: no such slot.
struct SlotPlace {
    // Offsets from the point (656, 388), which equipment_slot_rect adds.
    std::int16_t x, y;
};
// Only the sign of x is tested, so a real slot must keep x at 0 or above.
constexpr SlotPlace no_slot{-1, -1};
// The first index is the layout from class_layout, the second the slot number. Slots 12 and 13
// have no place in any of the five layouts.
constexpr std::array<std::array<SlotPlace, 18>, 5> slot_layouts = {{
    {{{96, 6},
      {16, 80},
      {176, 186},
      {96, 186},
      no_slot,
      {16, 186},
      {208, 74},
      no_slot,
      {208, 112},
      {208, 148},
      no_slot,
      no_slot,
      no_slot,
      no_slot,
      no_slot,
      {176, 6},
      no_slot,
      {96, 80}}},
    {{{96, 6},
      {96, 80},
      {176, 186},
      {16, 186},
      {16, 146},
      {16, 76},
      {192, 82},
      no_slot,
      {176, 120},
      {208, 120},
      no_slot,
      no_slot,
      no_slot,
      no_slot,
      no_slot,
      {176, 6},
      {96, 186},
      no_slot}},
    {{{96, 6},
      {96, 80},
      {176, 218},
      {16, 186},
      {16, 146},
      {16, 76},
      {176, 82},
      {208, 82},
      {176, 120},
      {208, 120},
      {176, 158},
      {208, 158},
      no_slot,
      no_slot,
      no_slot,
      no_slot,
      {96, 186},
      no_slot}},
    {{{96, 6},
      {96, 80},
      {176, 218},
      {16, 186},
      {16, 146},
      {16, 76},
      {192, 82},
      no_slot,
      {176, 120},
      {208, 120},
      {176, 158},
      {208, 158},
      no_slot,
      no_slot,
      no_slot,
      {176, 6},
      {96, 186},
      no_slot}},
    {{{96, 6},
      {96, 80},
      {96, 186},
      {16, 186},
      {16, 146},
      no_slot,
      {176, 138},
      {208, 138},
      {176, 172},
      {208, 172},
      {176, 206},
      {208, 206},
      no_slot,
      no_slot,
      {176, 6},
      {16, 76},
      no_slot,
      no_slot}},
}};

// Layout index per class 1..9.
constexpr std::array<std::int32_t, 10> class_layout = {-1, 0, 1, 2, 3, 2, 3, 3, 4, 3};

// Part number per slot. Slots 12 and 13 hold 0, which matches no row of the part table, and the
// entry for slot 2 is not reached because equipment_slot_part decides that slot by class.
constexpr std::array<std::int32_t, 18> slot_parts = {146, 147, 149, 150, 151, 152,  153, 153, 155,
                                                     155, 155, 155, 0,   0,   1611, 162, 163, 164};

// Text keys per slot. Slots 6 and 7 share a key, as do 8 to 11; the empty strings belong to the
// two slots without a place.
constexpr const char* slot_names[18] = {
    "UI_SLOT_HELMET",
    "UI_SLOT_ARMOR",
    "UI_SLOT_BELT",
    "UI_SLOT_BOOTS",
    "UI_SLOT_GLOVES",
    "UI_SLOT_BRACERS",
    "UI_SLOT_AMULETT",
    "UI_SLOT_AMULETT",
    "UI_SLOT_RING",
    "UI_SLOT_RING",
    "UI_SLOT_RING",
    "UI_SLOT_RING",
    "",
    "",
    "UI_SLOT_CANON",
    "UI_SLOT_SHOULDER",
    "UI_SLOT_GREAVES",
    "UI_SLOT_WINGS",
};

struct PartSize {
    float w, h;
};

// Repeats the pixel sizes that follow from the part table for the slot parts, for example 147 with
// y 64 to 159 is 96 high. Changing the corners of such a part there means changing its size here
// too, or it is drawn stretched.
PartSize slot_part_size(std::int32_t part) {
    switch (part) {
        case 147:
        case 1611:
            return {64, 96};
        case 149:
        case 151:
            return {64, 32};
        case 153:
        case 155:
            return {32, 32};
        case 164:
            return {96, 96};
        default:
            return {64, 64};
    }
}

// The index b is shared by button_rects, button_parts, button_tips and the names in
// hud_target_rect, so a reordering has to touch all four. The fifth button is 36 by 26, the size
// of parts 134 and 135.
constexpr FloatRect button_rects[5] = {
    {399, 705, 34, 34}, {434, 729, 34, 34}, {558, 729, 34, 34}, {594, 705, 34, 34}, {496, 743, 36, 26}};
// The second index is the pressed state: 0 for released, 1 for pressed.
constexpr std::int32_t button_parts[5][2] = {{87, 88}, {89, 90}, {91, 92}, {93, 94}, {134, 135}};
constexpr std::uint32_t button_tips[5] = {9907, 9908, 9910, 9911, 9909};
// Top left corners of the five potion slots; potion_slot_rect adds the size of 32 by 32. The same
// index picks the filled picture in potion_parts.
constexpr float potion_places[5][2] = {{435, 667}, {465, 653}, {497, 649}, {530, 653}, {560, 667}};
constexpr std::int32_t potion_parts[5] = {176, 179, 177, 178, 180};

// Reads a whole name of the form prefix followed by count decimal numbers separated by ':'.
bool read_numbers(const std::string& name, const char* prefix, int count, int out[2]) {
    // count must be 1 or 2, since the second format writes two values. The numbers may be
    // negative, so the caller has to check their range, and out may already be changed when the
    // result is false.
    const std::size_t n = std::char_traits<char>::length(prefix);
    if (name.compare(0, n, prefix) != 0) return false;
    // Stays 0 when the scan stops before %n. sscanf does not count %n in its return value, so got
    // can be compared with count directly. For "cell:3:7" the prefix takes 5 characters and used
    // is 3, which makes the 8 of the name; "potion:2x" has 9 characters but only 7 + 1 are used,
    // so it is refused.
    int used = 0;
    int got = 0;
    if (count == 1) {
        got = std::sscanf(name.c_str() + n, "%d%n", &out[0], &used);
    } else {
        got = std::sscanf(name.c_str() + n, "%d:%d%n", &out[0], &out[1], &used);
    }
    // The whole name must be used: nothing may follow the numbers.
    return got == count && name.size() == n + static_cast<std::size_t>(used);
}

}  // namespace

// The two pointers have to be set before the first load_one, which treats a null pointer as a
// missing picture. Many rows name the same sheet; load_one skips the repeats, so the table can be
// walked as it is.
void HudTextures::load(TextureArchive& archive, Renderer& renderer) {
    archive_ = &archive;
    renderer_ = &renderer;
    for (const HudPart& p : parts) load_one(p.texture);
    // Asks dialog_background for the names instead of listing them again. Pictures 8 and 13 have
    // no texture and are skipped.
    for (std::int32_t i = 0; i <= 35; ++i) {
        const DialogBackground d = dialog_background(i);
        if (d.texture != nullptr) load_one(d.texture);
    }
    load_one("GUI_DAYNIGHTDISC.TGA");
    load_one("GUI_DAYNIGHTALPHA.TGA");
    load_one("MOUSE_MAIN.TGA");
}

void HudTextures::load_one(const std::string& name) {
    const std::string key = upper_copy(name);
    // Also true for a name that failed before, because failures are stored with id 0. Thus a
    // missing sheet is counted and logged once, however many parts use it.
    if (textures.count(key) != 0) return;
    TextureId id = 0;
    if (archive_ != nullptr && renderer_ != nullptr) {
        const std::int32_t index = archive_->find(key);
        // A negative index means that the archive has no such entry; id then stays 0.
        if (index >= 0) {
            // A broken picture counts as missing; it is not tried again.
            try {
                id = renderer_->create_texture(archive_->image(static_cast<std::uint32_t>(index)), 0);
            } catch (const std::exception&) {
                id = 0;
            }
        }
    }
    // Catches the three ways to end without a texture: no archive or renderer, no entry, or a
    // picture that could not be made. Loading goes on with the next name.
    if (id == 0) {
        ++missing;
        log_line("Oberfläche: Textur %s fehlt", shown_name(key).c_str());
    }
    // Stored even when the id is 0; that entry is what prevents a second attempt.
    textures[key] = id;
}

// Returns 0 both for a name that was not loaded and for one that failed. The draw functions treat
// 0 as nothing to draw, so the caller need not tell the two apart.
TextureId HudTextures::find(const std::string& name) const {
    const auto it = textures.find(upper_copy(name));
    return it != textures.end() ? it->second : 0;
}

// Walks the table from the start. The pointer leads into the constant table and stays valid for
// the whole run; null means an unknown number.
const HudPart* find_hud_part(std::uint32_t id) {
    for (const HudPart& p : parts) {
        if (p.id == id) return &p;
    }
    return nullptr;
}

std::size_t hud_part_count() { return std::size(parts); }

// Divides by 256, so the sheets are taken to be 256 pixels wide and high. The far edge gets + 1
// because it lies behind the last pixel: part 87 with x 102 to 135 gives u from 102/256 to
// 136/256.
UvRect hud_part_uv(const HudPart& part, std::uint8_t flip) {
    UvRect uv;
    uv.ul = std::min(part.x0, part.x1) / 256.0f;
    uv.vt = std::min(part.y0, part.y1) / 256.0f;
    uv.ur = (std::max(part.x0, part.x1) + 1.0f) / 256.0f;
    uv.vb = (std::max(part.y0, part.y1) + 1.0f) / 256.0f;
    // Bit 1 of flip mirrors left and right, bit 2 top and bottom. A row with swapped corners is
    // itself mirrored, and a flip on the same axis then cancels that, hence the comparison of the
    // two conditions.
    if ((part.x0 > part.x1) != ((flip & 1) != 0)) std::swap(uv.ul, uv.ur);
    if ((part.y0 > part.y1) != ((flip & 2) != 0)) std::swap(uv.vt, uv.vb);
    return uv;
}

// Takes window pixels, so callers convert virtual rectangles first. Texture 0 ends the call, which
// is how a missing sheet leaves a gap instead of a wrong picture.
void draw_quad(GuiPainter& painter, TextureId texture, const FloatRect& r, const UvRect& uv, std::uint32_t argb,
               BlendMode blend) {
    if (painter.renderer == nullptr || texture == 0) return;
    const RenderVertex tl{r.x, r.y, 0, uv.ul, uv.vt, argb};
    const RenderVertex tr{r.x + r.w, r.y, 0, uv.ur, uv.vt, argb};
    const RenderVertex br{r.x + r.w, r.y + r.h, 0, uv.ur, uv.vb, argb};
    const RenderVertex bl{r.x, r.y + r.h, 0, uv.ul, uv.vb, argb};
    // Two triangles that share the diagonal from top left to bottom right.
    const RenderVertex v[6] = {tl, tr, br, tl, br, bl};
    painter.renderer->draw_triangles(texture, v, 6, blend, DepthMode::off);
}

// Shows a whole texture on a free four-cornered shape. The corners are virtual coordinates and
// must come in the order top left, top right, bottom right, bottom left, to fit the texture
// corners in us and vs.
void draw_quad_corners(GuiPainter& painter, TextureId texture, const float x[4], const float y[4], std::uint8_t anchor,
                       std::uint32_t argb, BlendMode blend) {
    if (painter.renderer == nullptr || texture == 0) return;
    static constexpr float us[4] = {0, 1, 1, 0};
    static constexpr float vs[4] = {0, 0, 1, 1};
    RenderVertex c[4];
    for (int i = 0; i < 4; ++i) {
        // to_window takes a rectangle, so a corner is passed as one without size and only its
        // position is used.
        const FloatRect p = painter.screen.to_window({x[i], y[i], 0, 0}, anchor);
        c[i] = RenderVertex{p.x, p.y, 0, us[i], vs[i], argb};
    }
    const RenderVertex v[6] = {c[0], c[1], c[2], c[0], c[2], c[3]};
    painter.renderer->draw_triangles(texture, v, 6, blend, DepthMode::off);
}

void draw_hud_part(GuiPainter& painter, const HudTextures& textures, std::uint32_t id, FloatRect rect,
                   std::uint8_t anchor, std::uint32_t argb, BlendMode blend, std::uint8_t flip) {
    const HudPart* row = find_hud_part(id);
    if (row == nullptr || !has_renderer(painter)) return;
    // A width or height of 0 or less asks for the part's own size. This is filled in before
    // to_window, so the size counts in virtual units and scales with the screen.
    if (rect.w <= 0) rect.w = part_width(*row);
    if (rect.h <= 0) rect.h = part_height(*row);
    draw_quad(painter, textures.find(row->texture), painter.screen.to_window(rect, anchor), hud_part_uv(*row, flip),
              argb, blend);
}

// Draws a piece of a part: sx and sy count from the part's top left corner, w and h are the
// piece's size in sheet pixels, and rect is the target. The piece is not cut off at the part's
// edge, so sx + w and sy + h must stay within the part or neighbouring pixels of the sheet show.
// Swapped corners are not mirrored here.
void draw_hud_part_section(GuiPainter& painter, const HudTextures& textures, std::uint32_t id, float sx, float sy,
                           float w, float h, const FloatRect& rect, std::uint8_t anchor, std::uint32_t argb) {
    const HudPart* row = find_hud_part(id);
    if (row == nullptr || !has_renderer(painter) || w <= 0 || h <= 0) return;
    const float mx = std::min(row->x0, row->x1);
    const float my = std::min(row->y0, row->y1);
    const UvRect uv{(mx + sx) / 256.0f, (my + sy) / 256.0f, (mx + sx + w) / 256.0f, (my + sy + h) / 256.0f};
    draw_quad(painter, textures.find(row->texture), painter.screen.to_window(rect, anchor), uv, argb, BlendMode::alpha);
}

// Turns the part about its centre, which lies at the virtual point (cx, cy). The angle is in
// radians; as y grows downwards, a positive angle turns clockwise: at a quarter turn the middle of
// the top edge, (0, -hh), moves to (hh, 0).
void draw_hud_part_rotated(GuiPainter& painter, const HudTextures& textures, std::uint32_t id, float cx, float cy,
                           float angle, std::uint8_t anchor, std::uint32_t argb) {
    const HudPart* row = find_hud_part(id);
    if (row == nullptr || !has_renderer(painter)) return;
    const TextureId texture = textures.find(row->texture);
    if (texture == 0) return;
    const float hw = part_width(*row) / 2.0f;
    const float hh = part_height(*row) / 2.0f;
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const UvRect uv = hud_part_uv(*row, 0);
    const float dx[4] = {-hw, hw, hw, -hw};
    const float dy[4] = {-hh, -hh, hh, hh};
    const float us[4] = {uv.ul, uv.ur, uv.ur, uv.ul};
    const float vs[4] = {uv.vt, uv.vt, uv.vb, uv.vb};
    RenderVertex v4[4];
    for (int i = 0; i < 4; ++i) {
        const float x = cx + dx[i] * c - dy[i] * s;
        const float y = cy + dx[i] * s + dy[i] * c;
        // The turning is done in virtual units and each corner is converted afterwards, so the
        // part keeps its own size in virtual units at each angle.
        const FloatRect p = painter.screen.to_window({x, y, 0, 0}, anchor);
        v4[i] = RenderVertex{p.x, p.y, 0, us[i], vs[i], argb};
    }
    const RenderVertex v[6] = {v4[0], v4[1], v4[2], v4[0], v4[2], v4[3]};
    painter.renderer->draw_triangles(texture, v, 6, BlendMode::alpha, DepthMode::off);
}

void fill_hud_rect(GuiPainter& painter, const FloatRect& rect, std::uint8_t anchor, std::uint32_t argb) {
    if (painter.renderer == nullptr) return;
    painter.renderer->fill_rect(painter.screen.to_window(rect, anchor), argb, BlendMode::alpha);
}

// Region 0 serves the main bar with its buttons, weapons, arts and potions, 1 the portrait, 2 the
// backpack, 3 the equipment slots and 4 the close button and page header. Drawing and hit testing
// of a piece must use the same anchor, or the clickable area moves away from the picture.
std::uint8_t hud_region_anchor(HudRegion region) {
    switch (region) {
        case 0:
            return 7;
        case 1:
            return 2;
        case 2:
            return 6;
        case 3:
            return 8;
        case 4:
            return 2;
        default:
            return 4;
    }
}

// The result is in window pixels, while rect is virtual.
HudPoint hud_rect_centre(const VirtualScreen& screen, HudRegion region, const FloatRect& rect) {
    const FloatRect r = screen.to_window(rect, hud_region_anchor(region));
    return {r.x + r.w / 2.0f, r.y + r.h / 2.0f};
}

bool hud_hit(const VirtualScreen& screen, HudRegion region, const FloatRect& rect, float x, float y) {
    const FloatRect r = screen.to_window(rect, hud_region_anchor(region));
    // Left and top edges count, right and bottom do not, so a point on the border of two touching
    // cells hits just one of them. A rectangle without size is not hit at all.
    return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
}

// Undoes to_window: the virtual origin is converted to find where the region starts, then the
// distance to it is divided by the scale. With the origin at (100, 50) and scale 2, the window
// point (164, 82) becomes (32, 16).
HudPoint hud_virtual_point(const VirtualScreen& screen, HudRegion region, float x, float y) {
    const FloatRect o = screen.to_window({0, 0, 0, 0}, hud_region_anchor(region));
    // Keeps the division below from using a zero or negative scale.
    const float s = screen.scale > 0 ? screen.scale : 1.0f;
    return {(x - o.x) / s, (y - o.y) / s};
}

FloatRect main_bar_rect(std::int32_t n) {
    // The bar grows by 80 to either side per slot and stays centred on x = 512: n = 1 gives 304 to
    // 720, n = 5 gives -16 to 1040.
    return {384.0f - 80.0f * static_cast<float>(n), 676, 256.0f + 160.0f * static_cast<float>(n), 92};
}
// The slots are 64 wide with a gap of 2, and start at a fixed x of 640, growing to the right.
FloatRect art_slot_rect(std::int32_t i) { return {640.0f + 66.0f * static_cast<float>(i), 691, 64, 64}; }
FloatRect weapon_slot_rect(std::int32_t i, std::int32_t n) {
    // The last slot, i = n - 1, stays at x = 328 and further slots push the earlier ones to the
    // left. With n = 3 the slots lie at 196, 262 and 328, so n must be the current slot count.
    return {static_cast<float>((i - n) * 66 + 394), 691, 64, 64};
}
FloatRect backpack_cell_rect(std::int32_t column, std::int32_t row) {
    return {32.0f * static_cast<float>(column), 392.0f + 32.0f * static_cast<float>(row), 32, 32};
}

// An empty rectangle stands for an invalid class or slot and for a slot the class lacks;
// hud_target_rect recognises it by its width of 0. Example: class 1, slot 2 uses layout 0 with
// (176, 186) and part 148, which gives x 832, y 574 and 64 by 64.
FloatRect equipment_slot_rect(std::int32_t hero_class, std::int32_t slot) {
    // Must come before the lookup, as class_layout holds -1 for index 0.
    if (hero_class < 1 || hero_class > 9 || slot < 0 || slot > 17) return {};
    const SlotPlace p = slot_layouts[static_cast<std::size_t>(class_layout[static_cast<std::size_t>(hero_class)])]
                                    [static_cast<std::size_t>(slot)];
    if (p.x < 0) return {};
    const PartSize size = slot_part_size(equipment_slot_part(hero_class, slot));
    return {656.0f + p.x, 388.0f + p.y, size.w, size.h};
}

FloatRect hud_button_rect(std::int32_t b) { return b >= 0 && b < 5 ? button_rects[b] : FloatRect{}; }

FloatRect potion_slot_rect(std::int32_t i) {
    return i >= 0 && i < 5 ? FloatRect{potion_places[i][0], potion_places[i][1], 32, 32} : FloatRect{};
}

// Takes a point in the region's virtual coordinates, as hud_virtual_point returns it, and leaves
// column and row unchanged when it is outside. The point (100, 460) gives column 3 and, from 68 /
// 32, row 2.
bool backpack_cell_at(float vx, float vy, std::int32_t& column, std::int32_t& row) {
    // Written as a negated range so that NaN is refused too. The limits are exclusive, which keeps
    // the column within 0 to 19 and the row within 0 to 7.
    if (!(vx > 0 && vx < 640 && vy > 392 && vy < 648)) return false;
    column = saturate_cast<std::int32_t>(vx / 32.0f);
    row = saturate_cast<std::int32_t>((vy - 392.0f) / 32.0f);
    return true;
}

// Tested from the highest level down, so the first match decides: level 15 fails 30 and 16 and
// gives 3. Levels below 2, negative ones included, give 1.
std::int32_t bar_slot_count(std::int32_t level) {
    if (level >= 30) return 5;
    if (level >= 16) return 4;
    if (level >= 8) return 3;
    if (level >= 2) return 2;
    return 1;
}

// Even and odd counts follow different formulas: 1 gives 0, 2 gives 16, 3 and 4 both give 32, and
// 5 gives 64.
float grab_offset(std::int32_t cells) { return static_cast<float>(cells % 2 == 0 ? 8 * cells : 16 * cells - 16); }

// Goes the opposite way to the fraction: 1 gives 11, 0.5 gives 59 and 0 gives 108, the full height
// of parts 41 and 42.
std::int32_t life_empty_height(double fraction) {
    // NaN needs its own test because std::clamp would pass it on; it counts as 0.
    const double f = std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0);
    return saturate_cast<std::int32_t>(std::floor((1.0 - f) * 97.0 + 11.0));
}

// Rounds down, so the full 73 is reached only at a fraction of 1: 0.5 gives 36. Fractions outside
// 0 to 1 are limited first.
std::int32_t xp_bar_width(double fraction) {
    const double f = std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0);
    return saturate_cast<std::int32_t>(std::floor(f * 73.0));
}

// pressed serves as the index 0 or 1. The 0 for an unknown button matches no part, so drawing it
// does nothing.
std::int32_t hud_button_part(std::int32_t b, bool pressed) { return b >= 0 && b < 5 ? button_parts[b][pressed] : 0; }

// An empty slot has the same picture, 175, in all five places; a filled one has its own.
std::int32_t potion_slot_part(std::int32_t i, bool filled) {
    if (i < 0 || i >= 5) return 0;
    return filled ? potion_parts[i] : 175;
}

std::int32_t equipment_slot_part(std::int32_t hero_class, std::int32_t slot) {
    if (slot < 0 || slot > 17) return 0;
    // The class decides the height of this slot: part 148 is 64 high, 149 is 32. This fits the
    // layouts, where classes 1 and 2 place it at y 186 and those with layouts 2 and 3 at 218, so
    // that the lower edge is the same.
    if (slot == 2) return hero_class == 1 || hero_class == 2 ? 148 : 149;
    return slot_parts[static_cast<std::size_t>(slot)];
}

// Classes 6 and 7 share a picture. An unknown class gives 0, which draws nothing.
std::int32_t portrait_part(std::int32_t hero_class) {
    switch (hero_class) {
        case 1:
            return 1255;
        case 2:
            return 1257;
        case 3:
            return 1256;
        case 4:
            return 1260;
        case 5:
            return 1261;
        case 6:
        case 7:
            return 1259;
        case 8:
            return 1438;
        case 9:
            return 1437;
        default:
            return 0;
    }
}

std::uint32_t hud_button_tip(std::int32_t b) { return b >= 0 && b < 5 ? button_tips[b] : 0; }

// Returns an empty string rather than null for a slot out of range, so the result can be used as
// text without a test.
const char* equipment_slot_name(std::int32_t slot) { return slot >= 0 && slot < 18 ? slot_names[slot] : ""; }

// Fills out with the decorations for a bar of n slots and returns how many there are, which may
// exceed capacity; only the first capacity entries are written. The same n and seed give the same
// pattern, so it does not change from frame to frame. For n = 1 and seed 1 the result is part 5 at
// x 296, part 8 at 634 and part 9 at 570.
std::int32_t bar_ornaments(std::int32_t n, std::uint32_t seed, BarOrnament out[], std::int32_t capacity) {
    std::uint32_t s = seed != 0 ? seed : 1;
    std::int32_t count = 0;
    const auto put = [&](std::int32_t part, std::int32_t x, std::int32_t y) {
        if (count < capacity) out[count] = {part, static_cast<float>(x), static_cast<float>(y)};
        // Counts even when nothing was stored, so that the caller learns the full number.
        ++count;
    };
    const auto next = [&] {
        // A linear congruential step; unsigned overflow wraps and is intended. Bit 16 is used
        // because the lowest bits of such a generator repeat after very few steps.
        s = s * 1103515245u + 12345u;
        return (s & 0x10000u) != 0;
    };
    std::int32_t x = 362 - 66 * n;
    put(5, x, 747);
    // Part 5 is 103 wide and parts 6 and 7 are 100 wide, so the steps set the pieces edge to edge.
    // With n = 5 they start at 32 and go on at 135, 235 and 335.
    for (x += 103; x < 397; x += 100) {
        if (next()) {
            put(7, x, 750);
        } else {
            put(6, x, 749);
        }
    }
    x = 64 * n + 570;
    put(8, x, 747);
    // Runs inwards from the right end and continues the same random sequence, so the left side has
    // to be filled first to keep the pattern. With n = 5 the pieces lie at 826, 726 and 626.
    for (x -= 64; x > 532; x -= 100) put(next() ? 10 : 9, x, 748);
    return count;
}

std::string text_by_number(const TextTable& texts, std::uint32_t n) {
    std::string found = texts.text(number_text_key(n));
    // An empty text counts as missing and is reported by its number; the caller still gets the
    // empty string.
    if (found.empty()) report_missing_text(std::to_string(n));
    return found;
}

DialogBackground dialog_background(std::int32_t picture) {
    // These pictures have no background: the empty result has no texture, which load tests for.
    if (picture < 0 || picture == 8 || picture == 13 || (picture >= 64 && picture <= 131)) return {};
    constexpr std::uint32_t yellow = 0xFFFFFF00u;
    constexpr std::uint32_t dark = 0xFF3F3F3Fu;
    switch (picture) {
        // Pictures 0, 1, 4 and 5 have counterparts 10 higher that use the same texture with the
        // dark colour. Numbers without a case of their own fall back to one texture in red. A new
        // texture for a number above 35 would also need a wider loop in load.
        case 0:
            return {"NPC_DIALOG_01.TGA", yellow};
        case 1:
            return {"NPC_DIALOG_02.TGA", yellow};
        case 4:
            return {"NPC_DIALOG_05.TGA", yellow};
        case 5:
            return {"NPC_DIALOG_07.TGA", yellow};
        case 10:
            return {"NPC_DIALOG_01.TGA", dark};
        case 11:
            return {"NPC_DIALOG_02.TGA", dark};
        case 14:
            return {"NPC_DIALOG_05.TGA", dark};
        case 15:
            return {"NPC_DIALOG_07.TGA", dark};
        case 32:
            return {"NPC_DIALOG_SMITH.TGA", yellow};
        case 33:
        case 35:
            return {"NPC_DIALOG_TRADER.TGA", yellow};
        case 34:
            return {"NPC_DIALOG_COMBO.TGA", yellow};
        default:
            return {"NPC_DIALOG_02.TGA", 0xFFFF0000u};
    }
}

// An opaque grey that swings between black and 254 with a period of about 1257 ms. One unit of
// phase shifts it by 100 ms, so neighbours with different phases do not pulse together. At time 0
// and phase 0 the sine is 0 and the grey is 127, or 0xFF7F7F7F.
std::uint32_t pulse_grey(double seconds, std::uint32_t phase) {
    const double t = std::floor(seconds * 1000.0) + static_cast<double>(phase) * 100.0;
    const double w = (std::sin(t * 0.005) + 1.0) * 127.0;
    const std::uint32_t v = saturate_cast<std::uint32_t>(std::clamp(w, 0.0, 255.0)) & 0xFFu;
    return 0xFF000000u | v << 16 | v << 8 | v;
}

// Translates a name such as "map", "potion:2", "cell:3:7" or "slot:0" into the centre of that
// piece in window pixels. Unknown names, numbers out of range and slots the class lacks return
// false and leave x and y unchanged.
bool hud_target_rect(const std::string& name, const VirtualScreen& screen, std::int32_t hero_class,
                     std::int32_t hero_level, float& x, float& y) {
    // The level matters for "weapon" alone, whose first slot moves to the left as the bar gains
    // slots.
    const std::int32_t n = bar_slot_count(hero_level);
    FloatRect rect;
    // Stays 0 for the pieces of the main bar; the other branches must set their region, or the
    // point is computed with the wrong anchor.
    HudRegion region = 0;
    // In the order of button_rects, since the index found here selects the rectangle.
    static constexpr const char* buttons[5] = {"inventory", "options", "map", "book", "collect"};
    bool found = false;
    for (std::int32_t b = 0; b < 5 && !found; ++b) {
        if (name == buttons[b]) {
            rect = hud_button_rect(b);
            found = true;
        }
    }
    // When a button was found, the empty first branch below skips the other names and keeps its
    // rectangle.
    int v[2] = {0, 0};
    if (found) {
    } else if (name == "weapon") {
        rect = weapon_slot_rect(0, n);
    } else if (name == "art") {
        rect = art_slot_rect(0);
    } else if (name == "close") {
        rect = close_button_rect;
        region = 4;
    } else if (name == "header") {
        rect = page_header_rect;
        region = 4;
    } else if (name == "portrait") {
        rect = portrait_rect;
        region = 1;
    } else if (read_numbers(name, "potion:", 1, v)) {
        if (v[0] < 0 || v[0] > 4) return false;
        rect = potion_slot_rect(v[0]);
    } else if (read_numbers(name, "cell:", 2, v)) {
        // 20 columns and 8 rows, the same limits that backpack_cell_at yields. The rectangle
        // function does not check them itself.
        if (v[0] < 0 || v[0] > 19 || v[1] < 0 || v[1] > 7) return false;
        rect = backpack_cell_rect(v[0], v[1]);
        region = 2;
    } else if (read_numbers(name, "slot:", 1, v)) {
        rect = equipment_slot_rect(hero_class, v[0]);
        // The slot number was not tested before; equipment_slot_rect refuses a bad one, a bad
        // class and a missing slot alike. "slot:12" ends here for each class.
        if (rect.w <= 0) return false;
        region = 3;
    } else {
        return false;
    }
    const HudPoint p = hud_rect_centre(screen, region, rect);
    x = p.x;
    y = p.y;
    return true;
}

}  // namespace orvane::hud
