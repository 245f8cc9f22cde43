#pragma once

// The in-game interface: main bar, portrait corner, inventory window, item tooltip and cursor,
// and the handling of the clicks on them.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "data/text_table.hpp"
#include "render/renderer.hpp"
#include "render/text_layout.hpp"
#include "world/hero.hpp"
#include "world/inventory.hpp"
#include "world/inventory_result.hpp"

namespace orvane {
class GameData;
class GuiPainter;
}  // namespace orvane

namespace orvane::hud {

class HudTextures;
class ItemPictureCache;

struct HudInput {
    float x = -1.0f;  // window pixels; negative outside
    float y = -1.0f;
    bool left_click = false;
    bool right_click = false;
    bool toggle_inventory = false;
    bool toggle_character = false;
    bool close_windows = false;
    bool quick_potion = false;
};

struct HudClickResult {
    bool over_hud = false;
    bool consumed = false;
    bool windows_closed = false;
    bool open_game_menu = false;
    bool cursor_returned = false;
    std::string message;
};

struct SkillIcon {
    std::int32_t parts[3] = {0, 0, 0};
};
SkillIcon skill_icon(std::int32_t kind, std::int32_t id);

struct SkillRow {
    std::int32_t id = 0;
    std::int32_t level = 0;
    bool raised = false;
};

// The figures of the character window.
struct CharacterSummary {
    std::string name;
    std::int32_t level = 0;
    std::uint32_t experience = 0;
    std::uint32_t next_level = 0;
    std::uint32_t xp_missing = 0;
    float progress = 0;
    std::int32_t life = 0;
    std::int32_t life_max = 0;
    std::int32_t attack = 0;
    std::int32_t defence = 0;
    std::int32_t min_damage_total = 0;
    std::int32_t max_damage_total = 0;
    std::array<std::int32_t, 4> resistance{};
    std::int32_t resistance_total = 0;
    std::array<std::int32_t, 4> damage_share{};
    std::uint32_t gold = 0;
    std::array<std::int32_t, 6> attributes{};
    std::array<bool, 6> raised{};
    std::vector<SkillRow> skills;
    std::int32_t attribute_points = 0;
    std::int32_t skill_points = 0;
};

CharacterSummary character_summary(const game::Hero& hero);
std::string ratio_text(std::int32_t a, std::int32_t b);
void draw_window_text(GuiPainter& painter, const std::string& text, float x, float y, std::uint8_t align,
                      std::uint32_t argb);

struct TooltipLine {
    std::string text;
    std::uint32_t argb = 0xFFFFFFFFu;
};
// A tooltip line as the parts it is joined from: the text table's objects and the values.
struct TooltipParts {
    std::vector<SharedText> parts;
    std::uint32_t argb = 0xFFFFFFFFu;
};

std::vector<TooltipParts> item_tooltip_parts(const GameData& data, const game::InventoryItem& item,
                                             const game::Hero& hero);
std::vector<TooltipLine> item_tooltip_lines(const GameData& data, const game::InventoryItem& item,
                                            const game::Hero& hero);
std::string label_value(const std::string& label, const std::string& value);

void drink_potion(game::Hero& hero, std::int32_t slot, HudClickResult& result);
std::uint32_t potion_item(const game::Inventory& inventory, std::int32_t kind);
void set_click_message(HudClickResult& result, const std::string& action, game::InventoryResult r);

// The kind of an ability entry and its id: the first two 32-bit words of the entry.
std::int32_t ability_kind(const OriginalHeroEntry& entry);
std::int32_t ability_id(const OriginalHeroEntry& entry);

class Hud {
public:
    void draw(GuiPainter& painter, game::Hero& hero, double clock);
    void draw_cursor(GuiPainter& painter, game::Hero* hero, float x, float y);
    void draw_item_picture(GuiPainter& painter, std::uint32_t type, std::int32_t width, std::int32_t height,
                           const FloatRect& rect, std::uint8_t anchor, std::uint32_t argb);
    void draw_main_bar(GuiPainter& painter, game::Hero& hero, double clock);
    void draw_portrait_corner(GuiPainter& painter, game::Hero& hero);
    void draw_backpack(GuiPainter& painter, game::Hero& hero);
    void draw_equipment(GuiPainter& painter, game::Hero& hero);
    void draw_character_window(GuiPainter& painter, game::Hero& hero);
    void draw_tooltip(GuiPainter& painter, game::Hero& hero);

    HudClickResult click(GuiPainter& painter, const HudInput& input, game::Hero& hero, double clock);
    void set_inventory_open(bool open, game::Hero* hero);

    const HudTextures* textures = nullptr;
    double compass_dx = 0.0;
    double compass_dy = 0.0;
    ItemPictureCache* pictures = nullptr;
    bool inventory_open = false;
    bool character_open = false;
    bool attribute_page = false;
    std::int32_t picture_budget = 0;
    const std::uint32_t ornament_seed = 0x5AC7ED;
    std::uint32_t tooltip_item = 0;
    // The tooltip's own text (null for none), as tooltip_held holds it from frame to frame.
    SharedText tooltip_text;
    HeldText tooltip_held;
    // The item tooltip's lines, held while they stay the same.
    std::vector<HeldText> tooltip_lines;
    float tooltip_x = 0;
    float tooltip_y = 0;
    std::uint8_t tooltip_anchor = 4;
    float mouse_x = -1.0f;
    float mouse_y = -1.0f;
};

// The needle's angle on the isometric screen, clockwise from straight up.
double compass_angle(double dx, double dy);

}  // namespace orvane::hud
