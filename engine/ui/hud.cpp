/*
 * Draws the in-game HUD and turns pointer and key input into inventory actions. Hud::click
 * refreshes the hero, applies the key toggles, finds what lies under the pointer, acts on it, sets
 * the tooltip and finally calls draw, so the picture shows the state after the action. Hit tests
 * and drawing of slots and buttons take their rectangles from the same functions and so stay
 * aligned; these are in virtual units and go with an anchor or region number. The window flags,
 * tooltip fields and picture budget are shared between the methods, and draw_cursor is a separate
 * call.
 */
#include "ui/hud.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "data/game_data.hpp"
#include "data/saturate_cast.hpp"
#include "data/weapon_table.hpp"
#include "render/gui_painter.hpp"
#include "ui/hud_textures.hpp"
#include "ui/item_picture_cache.hpp"
#include "world/combat_rules.hpp"
#include "world/items.hpp"

namespace orvane::hud {

namespace {

// kind and id together are the search key; parts are HUD part numbers, of which the main bar uses
// the third.
struct SkillIconRow {
    std::int32_t kind, id;
    std::int32_t parts[3];
};

// Several ids share the same parts, but each pair of kind and id occurs once. The bound is written
// out, so a new row needs it raised; a bound set too high would add rows of zeros.
constexpr SkillIconRow skill_icons[20] = {
    {1, 5, {462, 463, 464}},       {1, 18, {558, 559, 560}},      {1, 32, {528, 529, 530}},
    {1, 42, {684, 685, 686}},      {1, 55, {1565, 1566, 1567}},   {1, 66, {1550, 1551, 1552}},
    {2, 1022, {741, 742, 743}},    {2, 1023, {732, 733, 734}},    {2, 1039, {699, 700, 701}},
    {2, 1051, {783, 784, 785}},    {2, 1057, {624, 625, 626}},    {2, 1059, {618, 619, 620}},
    {2, 1062, {621, 622, 623}},    {2, 1066, {621, 622, 623}},    {2, 1071, {618, 619, 620}},
    {2, 1074, {621, 622, 623}},    {2, 1075, {618, 619, 620}},    {2, 1080, {618, 619, 620}},
    {2, 1092, {1514, 1515, 1516}}, {2, 1097, {1514, 1515, 1516}},
};

// Sets item on both paths, to null when the cursor is empty or its id has no item, so the caller
// never keeps an old pointer.
bool cursor_item(const game::Inventory& inv, const game::InventoryItem*& item) {
    item = inv.cursor != 0 ? inv.item(inv.cursor) : nullptr;
    return item != nullptr;
}

}  // namespace

// A linear search. For an unknown pair the icon is returned as constructed, and draw_main_bar
// takes a third part of 0 as no icon.
SkillIcon skill_icon(std::int32_t kind, std::int32_t id) {
    SkillIcon icon;
    for (const SkillIconRow& row : skill_icons) {
        if (row.kind == kind && row.id == id) {
            std::copy(std::begin(row.parts), std::end(row.parts), icon.parts);
            break;
        }
    }
    return icon;
}

std::int32_t ability_kind(const OriginalHeroEntry& entry) { return static_cast<std::int32_t>(entry.word_0); }

// Joins the id from its pieces: word_4 at the bottom, byte_6 from bit 16 and byte_7 from bit 24.
// With word_4 at 0x03FE and both bytes 0 the id is 1022. The bytes are widened to unsigned first,
// because shifting a promoted int by 24 could run into the sign bit.
std::int32_t ability_id(const OriginalHeroEntry& entry) {
    return static_cast<std::int32_t>(entry.word_4 | static_cast<std::uint32_t>(entry.byte_6) << 16 |
                                     static_cast<std::uint32_t>(entry.byte_7) << 24);
}

// Angle on the screen for a world direction, in radians, with 0 pointing up and positive values
// turning right. Direction (-1, -1) gives atan2(0, 2), which is 0; direction (1, -1) gives
// atan2(4, -0), a quarter turn to the right.
double compass_angle(double dx, double dy) {
    // Without this line a zero direction would reach atan2 as (0, -0) and come out as pi, pointing
    // down.
    if (dx == 0.0 && dy == 0.0) return 0.0;
    // World x runs right-down and y left-down on the 2:1 screen.
    return std::atan2(2.0 * (dx - dy), -(dx + dy));
}

void Hud::draw(GuiPainter& painter, game::Hero& hero, double clock) {
    if (painter.renderer == nullptr || textures == nullptr) return;
    // Refilled on each draw and passed by address to the picture lookups, so weapon and item
    // pictures draw on the same allowance. A lookup that returns 0 just leaves its picture out
    // this time.
    picture_budget = 8;
    draw_main_bar(painter, hero, clock);
    draw_portrait_corner(painter, hero);
    if (inventory_open) {
        draw_backpack(painter, hero);
        draw_equipment(painter, hero);
    }
    if (character_open) draw_character_window(painter, hero);
    // Comes last so that the tooltip lies over the windows.
    draw_tooltip(painter, hero);
}

void Hud::draw_main_bar(GuiPainter& painter, game::Hero& hero, double clock) {
    const HudTextures& t = *textures;
    Renderer* renderer = painter.renderer;
    const std::int32_t n = bar_slot_count(hero.stats.level);
    renderer->set_filtering(true);

    // The factor is a quarter of a degree in radians, so the disc makes a full turn in 1440 units
    // of clock.
    const float a = static_cast<float>(clock) * 0.0043633231f;
    const float c = std::cos(a), s = std::sin(a);
    static constexpr float cdx[4] = {-27.5f, 27.5f, 27.5f, -27.5f};
    static constexpr float cdy[4] = {-27.5f, -27.5f, 27.5f, 27.5f};
    float xs[4], ys[4];
    for (int i = 0; i < 4; ++i) {
        // The corners are rotated first and x is doubled afterwards, so the disc turns as if lying
        // flat in the 2:1 view. At angle 0 it spans x 458 to 568 and y 683 to 738, the same area
        // as the fixed layer drawn over it next.
        xs[i] = 513.0f + 2.0f * (c * cdx[i] - s * cdy[i]);
        ys[i] = 710.5f + s * cdx[i] + c * cdy[i];
    }
    draw_quad_corners(painter, t.find("GUI_DAYNIGHTDISC.TGA"), xs, ys, 7, white, BlendMode::alpha);
    const float ax[4] = {458, 568, 568, 458};
    const float ay[4] = {683, 683, 738, 738};
    draw_quad_corners(painter, t.find("GUI_DAYNIGHTALPHA.TGA"), ax, ay, 7, white, BlendMode::alpha);

    BarOrnament pieces[16];
    // The returned count is capped at the size of pieces, so the loop cannot read past the array.
    const std::int32_t count = std::min(bar_ornaments(n, ornament_seed, pieces, 16), 16);
    for (std::int32_t i = 0; i < count; ++i) {
        part(painter, t, static_cast<std::uint32_t>(pieces[i].part), pieces[i].x, pieces[i].y, 0, 0, 7);
    }

    for (std::int32_t i = 0; i < n; ++i) {
        const FloatRect r = art_slot_rect(i);
        std::int32_t icon = 0;
        // Slot 0 shows the first ability of kind 2; if there is none, it shows the first ability
        // in the list.
        if (i == 0 && !hero.abilities.empty()) {
            const OriginalHeroEntry* shown = &hero.abilities.front();
            for (const OriginalHeroEntry& e : hero.abilities) {
                if (ability_kind(e) == 2) {
                    shown = &e;
                    break;
                }
            }
            icon = skill_icon(ability_kind(*shown), ability_id(*shown)).parts[2];
        }
        // Part 479 stands in when the hero has no ability or its pair is not in skill_icons. The
        // slots after the first get the same part here as in the weapon row.
        const std::int32_t picture = i == 0 ? (icon != 0 ? icon : 479) : 635;
        part(painter, t, static_cast<std::uint32_t>(picture), r.x, r.y, r.w, r.h, 7);
        part(painter, t, i == 0 ? 103 : 102, r.x, r.y, r.w, r.h, 7);
    }

    const game::Inventory& inv = hero.inventory;
    for (std::int32_t i = 0; i < n; ++i) {
        const FloatRect r = weapon_slot_rect(i, n);
        part(painter, t, i == 0 ? 515 : 635, r.x, r.y, r.w, r.h, 7);
        part(painter, t, i == 0 ? 103 : 102, r.x, r.y, r.w, r.h, 7);
        // Only the first weapon slot shows items; the rest end with their two parts.
        if (i != 0) continue;
        const game::InventoryItem* hands[2] = {inv.item(inv.equipped(12)), inv.item(inv.equipped(13))};
        const GameData* data = hero.game_data;
        // Two weapons of item kind 5 are drawn 16 units apart, slot 12 shifted right by 8 and slot
        // 13 left by 8. In other cases both are drawn unshifted.
        const bool dual = hands[0] != nullptr && hands[1] != nullptr && data != nullptr &&
                          game::item_kind_of(*data, hands[0]->type_id) == 5 &&
                          game::item_kind_of(*data, hands[1]->type_id) == 5;
        for (int h = 0; h < 2; ++h) {
            if (hands[h] == nullptr || pictures == nullptr || data == nullptr) continue;
            const float shift = dual ? (h == 0 ? 8.0f : -8.0f) : 0.0f;
            const TextureId tex =
                pictures->weapon_picture(*renderer, hands[h]->type_id, painter.screen.scale, &picture_budget);
            if (tex == 0) continue;
            // Centre of the slot, kept when the weapon table has no record for the type. With a
            // record, 16 units per cell place the centre: a weapon 2 wide and 3 high lands at 34
            // and 53 from the slot's corner.
            float px = r.x + 32, py = r.y + 32;
            if (const WeaponRecord* rec = data->weapons.find(hands[h]->type_id); rec != nullptr) {
                // The weapon's anchor correction is taken as none on both axes.
                px = r.x + 16.0f * rec->width + 2.0f;
                py = r.y + 16.0f * rec->height + 5.0f;
            }
            std::int32_t tw = 0, th = 0;
            renderer->texture_size(tex, &tw, &th);
            const IntRect source{0, 0, tw, th};
            // px and py are the centre of the picture, so half of its 128 by 192 units is taken
            // off.
            const FloatRect dest = painter.screen.to_window({px + shift - 64, py - 96, 128, 192}, 7);
            renderer->draw_sprite(tex, &source, &dest, white, BlendMode::alpha);
        }
        // One mark for each damage kind with a maximum above or below 0 on the item in slot 13. x
        // moves on only after a drawn mark, so no gaps arise: with only kinds 1 and 3 set, part
        // 206 sits at r.x + 4 and part 208 at r.x + 16.
        if (hands[1] != nullptr) {
            float x = r.x + 4;
            for (int k = 0; k < 4; ++k) {
                if (hands[1]->attributes.damage_max[static_cast<std::size_t>(k)] == 0) continue;
                part(painter, t, static_cast<std::uint32_t>(205 + k), x, r.y + 57, 0, 0, 7);
                x += 12;
            }
        }
    }

    // Painted after the disc and before the compass part, whose centre (512, 710) lies inside this
    // area.
    part(painter, t, 11, 397, 680, 231, 87, 7);
    for (std::int32_t b = 0; b < 5; ++b) {
        const FloatRect r = hud_button_rect(b);
        // Only button 0 has a pressed look, which follows inventory_open.
        part(painter, t, static_cast<std::uint32_t>(hud_button_part(b, b == 0 && inventory_open)), r.x, r.y, r.w, r.h,
             7);
    }
    draw_hud_part_rotated(painter, t, 101, 512, 710, static_cast<float>(compass_angle(compass_dx, compass_dy)), 7,
                          white);
    for (std::int32_t i = 0; i < 5; ++i) {
        const FloatRect r = potion_slot_rect(i);
        // Slot i belongs to restore kind i + 1, the same pairing that click and drink_potion use.
        const bool filled = potion_item(inv, i + 1) != 0;
        part(painter, t, static_cast<std::uint32_t>(potion_slot_part(i, filled)), r.x, r.y, r.w, r.h, 7);
    }
}

void Hud::draw_portrait_corner(GuiPainter& painter, game::Hero& hero) {
    const HudTextures& t = *textures;
    const std::int32_t max_life = hero.profile.max_life;
    // A maximum of 0 or less counts as an empty life display and avoids the division.
    const double r = max_life > 0 ? static_cast<double>(hero.life) / static_cast<double>(max_life) : 0.0;
    // Splits the 108 units of height: the top e units come from part 42 and the rest from part 41.
    // With e at 27, part 41 fills the lower 81.
    const float e = static_cast<float>(life_empty_height(r));
    draw_hud_part_section(painter, t, 42, 0, 0, 96, e, {932, 16, 96, e}, 2, white);
    draw_hud_part_section(painter, t, 41, 0, e, 96, 108 - e, {932, 16 + e, 96, 108 - e}, 2, white);
    // Below a quarter of life the filled part is painted a second time with alpha 0x60; at 0 life
    // this is skipped.
    if (r > 0 && r < 0.25) {
        draw_hud_part_section(painter, t, 41, 0, e, 96, 108 - e, {932, 16 + e, 96, 108 - e}, 2, 0x60FFFFFFu);
    }
    part(painter, t, static_cast<std::uint32_t>(portrait_part(static_cast<std::int32_t>(hero.stats.hero_class))), 941,
         34, 64, 74, 2);
    part(painter, t, 110, 1000, 34, 16, 16, 2);
    const CharacterSummary summary = character_summary(hero);
    part(painter, t, 66, 940, 122, 73, 10, 2);
    const std::int32_t w = xp_bar_width(summary.progress);
    // With no progress there is nothing to cut from the part, so the bar is left empty.
    if (w > 0) {
        draw_hud_part_section(painter, t, 67, 0, 0, static_cast<float>(w), 6, {940, 124, static_cast<float>(w), 6}, 2,
                              white);
    }
    if (hero.attribute_points > 0 || hero.skill_points > 0) part(painter, t, 81, 898, 10, 34, 34, 2);
}

// Draws an item as large as fits into rect without distortion, centred. It does nothing when no
// picture cache is set or the lookup gives no texture.
void Hud::draw_item_picture(GuiPainter& painter, std::uint32_t type, std::int32_t width, std::int32_t height,
                            const FloatRect& rect, std::uint8_t anchor, std::uint32_t argb) {
    if (pictures == nullptr || painter.renderer == nullptr) return;
    const TextureId tex =
        pictures->item_picture(*painter.renderer, type, width, height, painter.screen.scale * 32.0f, &picture_budget);
    if (tex == 0) return;
    // A cell is 32 units. Sizes below 1 count as 1, which keeps the divisions below from dividing
    // by zero.
    const float cw = 32.0f * static_cast<float>(std::max(width, 1));
    const float ch = 32.0f * static_cast<float>(std::max(height, 1));
    // The tighter direction decides the scale. For a 2 by 3 item, 64 by 96 units, in a 128 by 128
    // rect the factors are 2 and 1.33; at 1.33 it is about 85 wide and 128 high, with some 21
    // units free on each side.
    const float s = std::min(rect.w / cw, rect.h / ch);
    const FloatRect fitted{rect.x + (rect.w - cw * s) / 2, rect.y + (rect.h - ch * s) / 2, cw * s, ch * s};
    std::int32_t tw = 0, th = 0;
    painter.renderer->texture_size(tex, &tw, &th);
    const IntRect source{0, 0, tw, th};
    const FloatRect dest = painter.screen.to_window(fitted, anchor);
    painter.renderer->draw_sprite(tex, &source, &dest, argb, BlendMode::alpha);
}

// Shows the item held on the cursor in place of the mouse pointer. Negative coordinates mean that
// there is no pointer position, and nothing is drawn.
void Hud::draw_cursor(GuiPainter& painter, game::Hero* hero, float x, float y) {
    if (painter.renderer == nullptr || textures == nullptr || x < 0 || y < 0) return;
    // A scale that is not positive is replaced by 1, since the coordinates are divided by it to
    // get virtual units.
    const float scale = painter.screen.scale > 0 ? painter.screen.scale : 1.0f;
    x /= scale;
    y /= scale;
    const game::InventoryItem* item = nullptr;
    if (hero != nullptr && cursor_item(hero->inventory, item)) {
        // size packs the width into the low byte and the height above it: 0x0302 is 2 cells wide
        // and 3 high.
        const std::int32_t w = item->size & 0xFF;
        const std::int32_t h = item->size >> 8;
        // Centred on the pointer, while the plain pointer below has its top left corner there.
        draw_item_picture(painter, item->type_id, w, h, {x - 16.0f * w, y - 16.0f * h, 32.0f * w, 32.0f * h}, 0, white);
        return;
    }
    const float xs[4] = {x, x + 64, x + 64, x};
    const float ys[4] = {y, y, y + 64, y + 64};
    draw_quad_corners(painter, textures->find("MOUSE_MAIN.TGA"), xs, ys, 0, white, BlendMode::alpha);
}

// Searches the backpack row by row from the top left and returns the first potion of this kind, so
// that one is used up first. 0 means none.
std::uint32_t potion_item(const game::Inventory& inventory, std::int32_t kind) {
    const game::InventoryGrid& grid = inventory.grid;
    for (std::int32_t y = 0; y < grid.rows; ++y) {
        for (std::int32_t x = 0; x < grid.columns; ++x) {
            const std::uint32_t id = grid.at(x, y);
            const game::InventoryItem* item = id != 0 ? inventory.item(id) : nullptr;
            if (item != nullptr && item->kind == 9 && game::restore_item_kind(item->type_id) == kind) return id;
        }
    }
    return 0;
}

// The result text is added for success and refusal alike, so the message also tells why an action
// failed.
void set_click_message(HudClickResult& result, const std::string& action, game::InventoryResult r) {
    result.message = action + ": " + game::inventory_result_text(r);
}

// slot counts from 0. The potion leaves the inventory only after all checks and after life has
// really changed, so at full life it is not wasted.
void drink_potion(game::Hero& hero, std::int32_t slot, HudClickResult& result) {
    const std::uint32_t id = potion_item(hero.inventory, slot + 1);
    const game::InventoryItem* item = id != 0 ? hero.inventory.item(id) : nullptr;
    if (item == nullptr) {
        result.message = "kein Trank dieser Art";
        return;
    }
    const std::int32_t strength = game::restore_item_strength(item->type_id);
    if (strength < 0 || hero.game_data == nullptr) {
        result.message = "Wirkung dieses Tranks fehlt noch";
        return;
    }
    bool changed = false;
    const std::int32_t life = game::apply_restore(ByteView(hero.game_data->balance.values), strength, 0, hero.life,
                                                  hero.profile.max_life, changed);
    if (!changed) {
        result.message = "Leben schon voll";
        return;
    }
    hero.set_life(life);
    hero.inventory.remove(id);
    result.message = "Heiltrank getrunken: Leben " + std::to_string(life);
}

// Moves both windows together. An item still on the cursor is sent to the backpack on closing,
// because the window it would be placed in goes away.
void Hud::set_inventory_open(bool open, game::Hero* hero) {
    inventory_open = open;
    character_open = open;
    if (!open && hero != nullptr) hero->inventory.cursor_to_backpack();
}

HudClickResult Hud::click(GuiPainter& painter, const HudInput& input, game::Hero& hero, double clock) {
    HudClickResult result;
    // Comes before the sheet and the slot count are read, so both belong to the hero's current
    // state.
    hero.refresh_if_changed();
    mouse_x = input.x;
    mouse_y = input.y;
    game::Inventory& inv = hero.inventory;
    const game::HeroSheet sheet = hero.sheet();
    const VirtualScreen& screen = painter.screen;
    const std::int32_t n = bar_slot_count(hero.stats.level);
    const std::int32_t hero_class = static_cast<std::int32_t>(hero.stats.hero_class);
    // Without a pointer position each hit test fails, but the key actions below still work.
    const bool known = input.x >= 0 && input.y >= 0;
    const auto hit = [&](HudRegion region, const FloatRect& r) {
        return known && hud_hit(screen, region, r, input.x, input.y);
    };

    if (input.toggle_inventory) {
        const bool was = inventory_open;
        // Both flags take the same value, so a character window that was opened alone stays open
        // when the inventory joins it.
        inventory_open = character_open = !was;
        if (was) inv.cursor_to_backpack();
    }
    if (input.toggle_character) character_open = !character_open;
    if (input.close_windows && (inventory_open || character_open)) {
        inventory_open = character_open = false;
        inv.cursor_to_backpack();
        result.windows_closed = true;
    }
    if (input.quick_potion) drink_potion(hero, 0, result);

    if (known) {
        // Worked out after the keys, so a window closed by a key in this call no longer covers the
        // world, and one just opened already does.
        bool over = hit(0, main_bar_rect(n)) || hit(1, portrait_corner_rect);
        for (std::int32_t i = 0; i < 5; ++i) over = over || hit(0, potion_slot_rect(i));
        if (inventory_open) over = over || hit(2, backpack_panel_rect) || hit(3, equipment_panel_rect);
        if (character_open) over = over || hit(4, character_window_rect);
        result.over_hud = over;
    }

    // The tooltip is found anew in each call; what is not set again below disappears.
    tooltip_item = 0;
    tooltip_text.reset();
    const bool click = input.left_click || input.right_click;
    bool consumed = false;
    const GameData* data = hero.game_data;
    // The tooltip's texts are the table's objects, held in tooltip_held while they show.
    const auto slot_text = [&](std::int32_t slot) {
        // Without game data an empty text object is returned instead of null, so join gets a real
        // object. A text missing from the table is reported but still used, and shows as empty.
        if (data == nullptr) return std::make_shared<const std::string>();
        SharedText found = data->texts.shared_text(text_key(equipment_slot_name(slot)));
        if (found->empty()) report_missing_text(equipment_slot_name(slot));
        return found;
    };
    const auto number_text = [&](std::uint32_t n) {
        if (data == nullptr) return std::make_shared<const std::string>();
        SharedText found = data->texts.shared_text(number_text_key(n));
        if (found->empty()) report_missing_text(std::to_string(n));
        return found;
    };
    const auto piece = [](std::string text) { return std::make_shared<const std::string>(std::move(text)); };

    // A lambda called on the spot, so that return can leave the whole search. The windows are
    // tested first: a click inside one ends the search there and does not reach what lies beneath.
    // Mere hovering goes on, and a later match replaces the tooltip.
    [&] {
        if (character_open && known && hit(4, character_window_rect)) {
            if (input.left_click) {
                if (hit(4, close_button_rect)) {
                    inventory_open = character_open = false;
                    inv.cursor_to_backpack();
                } else if (hit(4, page_header_rect)) {
                    attribute_page = !attribute_page;
                }
            }
            consumed = click;
            if (consumed) return;
        }
        if (inventory_open && known && hit(3, equipment_panel_rect)) {
            // Covers equipment slots 0 to 17. A width of 0 or less means that this class has no
            // rectangle for the slot.
            for (std::int32_t s = 0; s <= 17; ++s) {
                const FloatRect r = equipment_slot_rect(hero_class, s);
                if (r.w <= 0 || !hit(3, r)) continue;
                const std::uint32_t id = inv.equipped(s);
                // While an item hangs on the cursor no slot tooltip is shown, and the left button
                // places that item instead of taking one.
                const bool no_cursor = inv.cursor == 0;
                if (id != 0 && no_cursor) {
                    tooltip_item = id;
                    tooltip_x = r.x + r.w + 8;
                    tooltip_y = r.y;
                    tooltip_anchor = 8;
                } else if (id == 0 && no_cursor) {
                    tooltip_text = tooltip_held.join({slot_text(s)});
                    tooltip_x = r.x;
                    tooltip_y = r.y;
                    tooltip_anchor = 8;
                }
                if (input.left_click) {
                    if (!no_cursor) {
                        set_click_message(result, "anlegen", inv.equip_cursor(s, sheet));
                    } else if (id != 0) {
                        set_click_message(result, "abnehmen", inv.take_to_cursor(id));
                    }
                } else if (input.right_click && id != 0 && no_cursor) {
                    set_click_message(result, "in den Rucksack", inv.unequip_to_backpack(s));
                }
                break;
            }
            consumed = click;
            if (consumed) return;
        }
        if (inventory_open && known && hit(2, backpack_panel_rect)) {
            if (hit(2, backpack_grid_rect)) {
                const HudPoint v = hud_virtual_point(screen, 2, input.x, input.y);
                const game::InventoryItem* held = nullptr;
                if (cursor_item(inv, held)) {
                    const std::int32_t w = held->size & 0xFF, h = held->size >> 8;
                    // Finds the cell for the held item's top left corner from the pointer position
                    // less the grab offset. At v.x 100 with an offset of 16 this is 84 / 32,
                    // column 2. floor turns a point just left of the grid into -1, where
                    // truncation would give 0; judging such cells is left to drop_cursor_at.
                    const auto column = saturate_cast<std::int32_t>(std::floor((v.x - grab_offset(w)) / 32.0f));
                    const auto row = saturate_cast<std::int32_t>(std::floor((v.y - grab_offset(h) - 392.0f) / 32.0f));
                    if (input.left_click) set_click_message(result, "ablegen", inv.drop_cursor_at(column, row));
                } else {
                    std::int32_t column = 0, row = 0;
                    if (backpack_cell_at(v.x, v.y, column, row)) {
                        const std::uint32_t id = inv.grid.at(column, row);
                        const game::PlacedItem* placed = id != 0 ? inv.grid.find(id) : nullptr;
                        if (placed != nullptr) {
                            tooltip_item = id;
                            // Half a cell to the right of the item's right edge: an item at column
                            // 2 and 2 wide gives 4 * 32 + 16 = 144. 392 is the top of the grid, as
                            // in the row calculation above.
                            tooltip_x = static_cast<float>((placed->x + (placed->size & 0xFF)) * 32 + 16);
                            tooltip_y = static_cast<float>(placed->y * 32 + 392 + 16);
                            tooltip_anchor = 6;
                            if (input.left_click) {
                                set_click_message(result, "aufnehmen", inv.take_to_cursor(id));
                            } else if (input.right_click) {
                                set_click_message(result, "anlegen", inv.equip_from_backpack(id, sheet));
                            }
                        }
                    }
                }
            }
            consumed = click;
            if (consumed) return;
        }
        for (std::int32_t b = 0; b < 5; ++b) {
            const FloatRect r = hud_button_rect(b);
            if (!hit(0, r)) continue;
            tooltip_text = tooltip_held.join({number_text(hud_button_tip(b))});
            tooltip_x = r.x + r.w / 2;
            tooltip_y = r.y - 20;
            tooltip_anchor = 7;
            if (input.left_click) {
                consumed = true;
                if (b == 0) {
                    const bool was = inventory_open;
                    inventory_open = character_open = !was;
                    // An item held on the cursor goes back to the backpack when this button closes
                    // the windows.
                    if (was) inv.cursor_to_backpack();
                } else if (b == 1) {
                    result.open_game_menu = true;
                } else {
                    result.message = "Fenster fehlt noch (Karte, Questbuch, Einsammeln)";
                }
            }
        }
        if (const FloatRect r = weapon_slot_rect(0, n); hit(0, r)) {
            // An id without an item behind it counts as 0. Slot 13 comes before slot 12, both for
            // the tooltip and for taking an item off.
            const std::uint32_t a = inv.item(inv.equipped(13)) != nullptr ? inv.equipped(13) : 0;
            const std::uint32_t b = inv.item(inv.equipped(12)) != nullptr ? inv.equipped(12) : 0;
            const game::InventoryItem* held = nullptr;
            const bool has_cursor = cursor_item(inv, held);
            if (!has_cursor && (a != 0 || b != 0)) {
                tooltip_item = a != 0 ? a : b;
                tooltip_x = r.x + r.w / 2 - 64;
                tooltip_y = r.y - 128;
                tooltip_anchor = 7;
            }
            if (input.left_click) {
                consumed = true;
                if (has_cursor) {
                    // Slot 13 is tried first; an item it does not accept goes to slot 12, where
                    // equip_cursor has the final say and its answer becomes the message.
                    const std::int32_t target = inv.slot_accepts(13, *held) ? 13 : 12;
                    set_click_message(result, "in den Waffensatz", inv.equip_cursor(target, sheet));
                } else if (inventory_open && (a != 0 || b != 0)) {
                    set_click_message(result, "aus dem Waffensatz", inv.take_to_cursor(a != 0 ? a : b));
                }
            }
        }
        for (std::int32_t i = 0; i < 5; ++i) {
            const FloatRect r = potion_slot_rect(i);
            if (!hit(0, r)) continue;
            const std::uint32_t id = potion_item(inv, i + 1);
            // The tooltip needs a potion and an empty cursor, while the click works in either case
            // and reports a missing potion.
            if (id != 0 && inv.cursor == 0) {
                tooltip_item = id;
                tooltip_x = r.x + r.w + 4;
                tooltip_y = r.y - 120;
                tooltip_anchor = 7;
            }
            if (input.left_click) {
                consumed = true;
                drink_potion(hero, i, result);
            }
        }
        // Reached only if nothing above used the click. The experience bar is tested before the
        // portrait corner, so a point inside both shows the experience.
        if (!consumed && known) {
            if (hit(1, experience_bar_rect)) {
                tooltip_text =
                    tooltip_held.join({number_text(9961), piece(": " + std::to_string(hero.stats.experience) + "/" +
                                                                std::to_string(game::xp_for_level(hero.stats.level)))});
                tooltip_x = 916;
                tooltip_y = 122;
                tooltip_anchor = 2;
            } else if (hit(1, portrait_corner_rect)) {
                tooltip_text =
                    tooltip_held.join({number_text(9960), piece(": " + ratio_text(hero.life, hero.profile.max_life))});
                tooltip_x = 868;
                tooltip_y = 56;
                tooltip_anchor = 2;
            }
        }
    }();
    // A tooltip no longer shown lets its text go.
    if (!tooltip_text) tooltip_held.clear();

    // over_hud was settled before the click was handled, so clicking a window's close button does
    // not count as a click on the world here.
    if (!result.over_hud && input.left_click && inv.cursor != 0) {
        const game::InventoryResult r = inv.cursor_to_backpack();
        set_click_message(result, "zurück in den Rucksack", r);
        // Only a returned item counts as returned; the click is used either way so it does not walk.
        result.cursor_returned = r == game::inventory_ok;
        result.consumed = true;
    } else {
        // A click over the HUD is used up even where no control took it, so it does not pass
        // through to the world.
        result.consumed = consumed || (result.over_hud && click);
    }
    // Takes in what the actions above changed on the hero before the HUD is drawn from it.
    hero.refresh_if_changed();
    if (painter.renderer != nullptr && textures != nullptr) draw(painter, hero, clock);
    return result;
}

}  // namespace orvane::hud
