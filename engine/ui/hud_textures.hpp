/*
 * Keeps the HUD's textures in a name-to-id map and declares the drawing, hit-testing and layout
 * functions that go with it. A drawing call takes a part id, which leads to a texture and its
 * texel corners, plus a rectangle in virtual screen units and an anchor, and draws through a
 * GuiPainter. Pointer input runs the other way: a screen position is tested against the same
 * rectangles for a region, or turned back into virtual units. The part drawing calls take
 * HudTextures as const, so textures have to be loaded before anything is drawn.
 */
#pragma once

// The in-game interface's textures, its table of parts and the fixed geometry every piece of the
// HUD rests on, in units of the 1024 x 768 virtual screen.

#include <cstdint>
#include <map>
#include <string>

#include "render/renderer.hpp"
#include "render/virtual_screen.hpp"

namespace orvane {
class GuiPainter;
class TextTable;
class TextureArchive;
}  // namespace orvane

namespace orvane::hud {

// Upper-cased texture name -> texture; a name that failed is kept as 0 and never tried again.
class HudTextures {
public:
    void load(TextureArchive& archive, Renderer& renderer);
    void load_one(const std::string& name);
    // A const lookup: it cannot add a name to the map or load one that is absent.
    TextureId find(const std::string& name) const;

    std::map<std::string, TextureId> textures;
    std::int32_t missing = 0;

private:
    // Raw pointers, null until set and not deleted by this class, so their owner must keep the
    // archive and renderer alive while they are used here.
    TextureArchive* archive_ = nullptr;
    Renderer* renderer_ = nullptr;
};

// One interface part: texel corners inside a 256 x 256 texture.
struct HudPart {
    std::uint32_t id;
    const char* texture;
    // Both corners belong to the part: the inventory window measures width as |x1 - x0| + 1, so 0
    // and 31 give 32 texels, with the corners in either order.
    float x0, y0, x1, y1;
};

struct UvRect {
    float ul = 0, vt = 0, ur = 0, vb = 0;
};

using HudRegion = std::int32_t;

struct BarOrnament {
    std::int32_t part = 0;
    float x = 0;
    float y = 0;
};

struct HudPoint {
    float x = 0;
    float y = 0;
};

const HudPart* find_hud_part(std::uint32_t id);
std::size_t hud_part_count();
UvRect hud_part_uv(const HudPart& part, std::uint8_t flip);

void draw_quad(GuiPainter& painter, TextureId texture, const FloatRect& rect, const UvRect& uv, std::uint32_t argb,
               BlendMode blend);
void draw_quad_corners(GuiPainter& painter, TextureId texture, const float x[4], const float y[4], std::uint8_t anchor,
                       std::uint32_t argb, BlendMode blend);
void draw_hud_part(GuiPainter& painter, const HudTextures& textures, std::uint32_t id, FloatRect rect,
                   std::uint8_t anchor, std::uint32_t argb, BlendMode blend, std::uint8_t flip);

// Opaque white: a part drawn untinted.
inline constexpr std::uint32_t white = 0xFFFFFFFFu;
// A HUD part alpha-blended and unflipped at x, y, w, h.
inline void part(GuiPainter& p, const HudTextures& t, std::uint32_t id, float x, float y, float w, float h,
                 std::uint8_t anchor, std::uint32_t argb = white) {
    draw_hud_part(p, t, id, {x, y, w, h}, anchor, argb, BlendMode::alpha, 0);
}
void draw_hud_part_section(GuiPainter& painter, const HudTextures& textures, std::uint32_t id, float sx, float sy,
                           float w, float h, const FloatRect& rect, std::uint8_t anchor, std::uint32_t argb);
void draw_hud_part_rotated(GuiPainter& painter, const HudTextures& textures, std::uint32_t id, float cx, float cy,
                           float angle, std::uint8_t anchor, std::uint32_t argb);
void fill_hud_rect(GuiPainter& painter, const FloatRect& rect, std::uint8_t anchor, std::uint32_t argb);

// Regions and anchors are separate numberings: the backpack is drawn with anchor 6 but hit-tested
// as region 2.
std::uint8_t hud_region_anchor(HudRegion region);
HudPoint hud_rect_centre(const VirtualScreen& screen, HudRegion region, const FloatRect& rect);
bool hud_hit(const VirtualScreen& screen, HudRegion region, const FloatRect& rect, float x, float y);
// Gives a point in the units of the fixed rectangles. Pass the region used for the hit test, as
// draw_backpack does, before dividing by a cell size.
HudPoint hud_virtual_point(const VirtualScreen& screen, HudRegion region, float x, float y);

// Fixed rectangles.
inline constexpr FloatRect portrait_corner_rect{932, 16, 96, 108};
inline constexpr FloatRect portrait_rect{941, 34, 64, 74};
inline constexpr FloatRect experience_bar_rect{940, 122, 73, 10};
inline constexpr FloatRect backpack_panel_rect{0, 388, 640, 256};
// Holds 20 columns by 8 rows of 32 unit cells. draw_backpack repeats the top, 392, and the cell
// size as literals, so they must change together.
inline constexpr FloatRect backpack_grid_rect{0, 392, 640, 256};
inline constexpr FloatRect equipment_panel_rect{656, 388, 256, 256};
inline constexpr FloatRect character_window_rect{656, 0, 256, 388};
// draw_character_window draws the button with these same numbers written out; keep both in step so
// that the picture and the rectangle agree.
inline constexpr FloatRect close_button_rect{898, 10, 34, 33};
inline constexpr FloatRect page_header_rect{665, 49, 203, 21};
inline constexpr FloatRect bar_centre_rect{397, 680, 231, 87};

FloatRect main_bar_rect(std::int32_t n);
FloatRect art_slot_rect(std::int32_t i);
FloatRect weapon_slot_rect(std::int32_t i, std::int32_t n);
FloatRect backpack_cell_rect(std::int32_t column, std::int32_t row);
// A width of 0 or less means there is nothing to show for that slot and class; draw_equipment
// skips it.
FloatRect equipment_slot_rect(std::int32_t hero_class, std::int32_t slot);
FloatRect hud_button_rect(std::int32_t b);
FloatRect potion_slot_rect(std::int32_t i);

bool backpack_cell_at(float vx, float vy, std::int32_t& column, std::int32_t& row);
std::int32_t bar_slot_count(std::int32_t level);
float grab_offset(std::int32_t cells);
std::int32_t life_empty_height(double fraction);
std::int32_t xp_bar_width(double fraction);

std::int32_t hud_button_part(std::int32_t b, bool pressed);
std::int32_t potion_slot_part(std::int32_t i, bool filled);
std::int32_t equipment_slot_part(std::int32_t hero_class, std::int32_t slot);
std::int32_t portrait_part(std::int32_t hero_class);
std::uint32_t hud_button_tip(std::int32_t b);
const char* equipment_slot_name(std::int32_t slot);

std::int32_t bar_ornaments(std::int32_t n, std::uint32_t seed, BarOrnament out[], std::int32_t capacity);
std::string text_by_number(const TextTable& texts, std::uint32_t n);

struct DialogBackground {
    const char* texture = nullptr;  // null for none
    std::uint32_t argb = 0;
};
DialogBackground dialog_background(std::int32_t picture);
std::uint32_t pulse_grey(double seconds, std::uint32_t phase);
bool hud_target_rect(const std::string& name, const VirtualScreen& screen, std::int32_t hero_class,
                     std::int32_t hero_level, float& x, float& y);

}  // namespace orvane::hud
