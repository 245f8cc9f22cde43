// The inventory window: backpack panel, equipment panel and character window.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>

#include "data/game_data.hpp"
#include "render/gui_painter.hpp"
#include "ui/hud.hpp"
#include "ui/hud_textures.hpp"
#include "world/combat_rules.hpp"
#include "world/items.hpp"
#include "world/saturate_cast.hpp"

namespace orvane::hud {

namespace {

// Height in texels with both corner rows counted, so corners 10 and 41 give 32. An unknown id
// gives 0, which makes a stacked piece take no room instead of dereferencing null.
float part_h(std::uint32_t id) {
    const HudPart* p = find_hud_part(id);
    return p != nullptr ? std::fabs(p->y1 - p->y0) + 1.0f : 0.0f;
}
float part_w(std::uint32_t id) {
    const HudPart* p = find_hud_part(id);
    return p != nullptr ? std::fabs(p->x1 - p->x0) + 1.0f : 0.0f;
}

// Without game data the labels come out empty, while the numbers beside them are still drawn.
std::string texts_number(const game::Hero& hero, std::uint32_t n) {
    return hero.game_data != nullptr ? text_by_number(hero.game_data->texts, n) : std::string();
}

// Callers pass align 0 with a left edge, 1 with a middle and 2 with a right edge as x. The style's
// raw flag stays as text_style_normal sets it, which is why the hero's name is drawn without this
// helper.
void text(GuiPainter& p, const std::string& s, float x, float y, std::uint8_t align, std::uint32_t argb,
          std::uint8_t anchor) {
    TextStyle style = text_style_normal();
    style.colour = argb;
    p.draw_text(s, style, x, y, align, 1.0f, anchor);
}

}  // namespace

std::string ratio_text(std::int32_t a, std::int32_t b) { return std::to_string(a) + "/" + std::to_string(b); }

void draw_window_text(GuiPainter& painter, const std::string& s, float x, float y, std::uint8_t align,
                      std::uint32_t argb) {
    // Turns window-relative positions into virtual ones: 656 is the window's left edge, so (143,
    // 264) is drawn at (799, 279). Rows drawn through text() give virtual positions directly and
    // get no such shift.
    text(painter, s, 656 + x, y + 15, align, argb, 2);
}

// Gathers all the numbers the character window shows, without drawing. Combat values are read from
// hero.profile as it stands, while attributes come from a fresh hero.sheet(), so the profile has
// to be current before this is called.
CharacterSummary character_summary(const game::Hero& hero) {
    CharacterSummary c;
    const game::CombatProfile& p = hero.profile;
    c.name = hero.name;
    c.level = hero.stats.level;
    c.experience = hero.stats.experience;
    c.next_level = game::xp_for_level(c.level);
    // Experience is unsigned; the comparison keeps the difference from wrapping once the hero has
    // passed the mark.
    c.xp_missing = c.experience < c.next_level ? c.next_level - c.experience : 0;
    const std::uint32_t prev = c.level < 2 ? 0 : game::xp_for_level(c.level - 1);
    // The share of the current level already earned: with marks at 1000 and 3000, 1500 experience
    // gives 0.25. The min keeps the unsigned difference at 0 when experience is below the previous
    // mark, and equal marks give 0 instead of a division by zero.
    c.progress = prev < c.next_level
                     ? static_cast<float>(static_cast<double>(c.experience - std::min(prev, c.experience)) /
                                          static_cast<double>(c.next_level - prev))
                     : 0.0f;
    c.life = hero.life;
    c.life_max = p.max_life;
    c.attack = game::saturate_cast<std::int32_t>(p.attack);
    c.defence = game::saturate_cast<std::int32_t>(p.defence);
    // A profile whose ranges never reach 1 (an unarmed hero's) deals the damage roll's fixed
    // amount of kind 0 with every blow: show that, not a range of 0 to 0.
    std::array<float, 4> low = p.min_damage;
    std::array<float, 4> high = p.max_damage;
    // low and high are copies, so the profile keeps its real ranges. Only kind 0 is replaced, and
    // the totals and shares below are worked out from the replaced values.
    if (game::damage_roll_always_empty(p)) low[0] = high[0] = game::empty_roll_damage;
    float mn = 0, mx = 0, top = 0;
    for (int k = 0; k < 4; ++k) {
        mn += low[k];
        mx += high[k];
        top = std::max(top, high[k]);
    }
    // Rounds halves upwards, so 2.5 becomes 3 and -2.5 becomes -2. Infinities and NaN become 0.
    const auto round_int = [](float v) {
        return std::isfinite(v) ? game::saturate_cast<std::int32_t>(std::floor(v + 0.5f)) : 0;
    };
    // Damage is summed before rounding: two kinds of 1.4 total 2.8 and show as 3, not 2.
    c.min_damage_total = round_int(mn);
    c.max_damage_total = round_int(mx);
    for (int k = 0; k < 4; ++k) {
        c.resistance[k] = round_int(p.resistance[k]);
        // Unlike damage, this adds values already rounded, so the total matches the sum of the
        // single resistances.
        c.resistance_total += c.resistance[k];
        // Scaled so that the strongest kind gets 255, ready for use as an alpha byte: 10 against a
        // top of 50 gives 51. With no damage at all the test avoids dividing by zero.
        c.damage_share[k] = top > 0 ? game::saturate_cast<std::int32_t>(high[k] * 255.0f / top) : 0;
    }
    c.gold = hero.inventory.gold;
    const game::HeroSheet sheet = hero.sheet();
    c.attributes = sheet.attributes;
    // The attributes from level, base and spent points alone, with an empty last argument.
    // Whatever the sheet has above these is marked as raised; a lowered attribute gets no mark.
    const game::Attributes own = game::derived_attributes(hero.stats.level, hero.stats.base, hero.stats.points, {});
    for (int i = 0; i < 6; ++i) c.raised[i] = c.attributes[i] > own[i];
    for (std::size_t i = 0; i < hero.stats.skills.size(); ++i) {
        const game::SkillLevel& s = hero.stats.skills[i];
        SkillRow row{s.id, s.level, false};
        // Rows are matched by position, not by id, so both skill lists must keep the same order.
        // Level 3 in the stats and 5 in the profile shows 5, raised; a skill past the end of the
        // profile's list keeps its own level.
        if (i < p.skills.size()) row.level = p.skills[i].level;
        row.raised = s.level < row.level;
        c.skills.push_back(row);
    }
    c.attribute_points = hero.attribute_points;
    c.skill_points = hero.skill_points;
    return c;
}

// Draws the tabs, then the cells with their tints, then the item pictures and last the frame.
// textures is dereferenced unchecked here and in the other two window methods, so it must be set
// beforehand.
void Hud::draw_backpack(GuiPainter& painter, game::Hero& hero) {
    const HudTextures& t = *textures;
    game::Inventory& inv = hero.inventory;
    const game::HeroSheet sheet = hero.sheet();
    float x = 0;
    for (std::uint32_t i = 0; i < 3; ++i) {
        const std::string label = texts_number(hero, 1155 + i);
        // Each tab has 24 units of padding and is at least 128 wide: a label of 100 gives 128, one
        // of 120 gives 144. The next tab starts where this one ends.
        const float width = std::max(painter.text_width(label, text_style_normal()) + 24.0f, 128.0f);
        part(painter, t, 108, x, 352, width, 43, 6, i == 0 ? white : 0xB0909090u);
        text(painter, label, x + width / 2, 379, 1, i == 0 ? 0xFFFFFF80u : 0xFFB0B0B0u, 6);
        x += width;
    }

    const game::InventoryItem* held = inv.cursor != 0 ? inv.item(inv.cursor) : nullptr;
    bool placing = false;
    std::int32_t px = 0, py = 0, hw = 0, hh = 0;
    std::uint32_t swap_id = 0;
    game::InventoryResult placement = game::inventory_ok;
    if (held != nullptr && mouse_x >= 0 && hud_hit(painter.screen, 2, backpack_grid_rect, mouse_x, mouse_y)) {
        const HudPoint v = hud_virtual_point(painter.screen, 2, mouse_x, mouse_y);
        // The size packs the width in the low byte and the height above it: 0x0302 is 2 cells wide
        // and 3 high.
        hw = held->size & 0xFF;
        hh = held->size >> 8;
        // Finds the cell for the held item's top left corner. floor matters left of or above the
        // grid: -5 / 32 must give -1, where truncation would give 0 and move the item into the
        // first column.
        px = saturate_cast<std::int32_t>(std::floor((v.x - grab_offset(hw)) / 32.0f));
        py = saturate_cast<std::int32_t>(std::floor((v.y - grab_offset(hh) - 392.0f) / 32.0f));
        placement = inv.cursor_placement_at(px, py, swap_id);
        placing = true;
    }

    for (std::int32_t row = 0; row < 8; ++row) {
        for (std::int32_t column = 0; column < 20; ++column) {
            const FloatRect cell = backpack_cell_rect(column, row);
            part(painter, t, 165, cell.x, cell.y, cell.w, cell.h, 6);
            std::uint32_t tint = 0;
            const std::uint32_t id = inv.grid.at(column, row);
            if (id != 0) {
                const game::InventoryItem* item = inv.item(id);
                tint = item != nullptr && game::check_equip_requirements(*item, sheet) != game::inventory_ok
                           ? 0x40FF0000u
                           : 0x403D59ABu;
            }
            // The footprint's tint replaces the item tint. Cells outside the grid are not visited,
            // so an item 3 wide at column 18 colours only columns 18 and 19.
            if (placing && column >= px && column < px + hw && row >= py && row < py + hh) {
                if (placement != game::inventory_ok) {
                    tint = 0x40FF0000u;
                } else if (id != 0 && id == swap_id) {
                    // Marks the item that would be swapped out. The id != 0 test is needed because
                    // swap_id starts at 0, the same value an empty cell has.
                    tint = 0x4091219Eu;
                } else {
                    tint = 0x403D9140u;
                }
            }
            if (tint != 0) fill_hud_rect(painter, cell, 6, tint);
        }
    }

    // A second pass, so that a picture spanning several cells is not covered by the background of
    // a later cell. An item of size 0x0302 at column 3, row 2 fills the rectangle 96, 456, 64, 96.
    for (const game::PlacedItem& placed : inv.grid.placed) {
        const game::InventoryItem* item = inv.item(placed.id);
        if (item == nullptr) continue;
        const std::int32_t w = placed.size & 0xFF, h = placed.size >> 8;
        draw_item_picture(painter, item->type_id, w, h,
                          {32.0f * placed.x, 392.0f + 32.0f * placed.y, 32.0f * w, 32.0f * h}, 6, white);
    }

    static constexpr std::uint32_t top[10] = {22, 23, 24, 25, 26, 22, 24, 23, 25, 27};
    static constexpr std::uint32_t bottom[10] = {3, 15, 16, 17, 18, 19, 16, 18, 15, 13};
    for (int j = 0; j < 10; ++j) {
        // Places pieces of differing height with their lower edges on y = 394, 2 units into the
        // grid; ten pieces of 64 span its 640.
        part(painter, t, top[j], 64.0f * j, 394 - part_h(top[j]), 64, part_h(top[j]), 6);
        part(painter, t, bottom[j], 64.0f * j, 638, 64, part_h(bottom[j]), 6);
    }
    static constexpr std::uint32_t edge[9] = {32, 28, 29, 30, 31, 28, 30, 29, 33};
    float y = 392;
    for (std::uint32_t id : edge) {
        // Stacks pieces down the right edge by their own heights and starts no new one at or below
        // the panel's bottom, 644.
        if (y >= 644) break;
        part(painter, t, id, 641 - part_w(id) / 2, y, 0, 0, 6);
        y += part_h(id);
    }
    part(painter, t, 71, -2, 642, 34, 34, 6);
}

void Hud::draw_equipment(GuiPainter& painter, game::Hero& hero) {
    const HudTextures& t = *textures;
    game::Inventory& inv = hero.inventory;
    part(painter, t, 376, 656, 388, 256, 256, 8, 0x9FFFFFFFu);
    const game::InventoryItem* held = inv.cursor != 0 ? inv.item(inv.cursor) : nullptr;
    // Requirements depend on the item and hero, not the slot, so they are checked once. If they
    // fail, each slot drawn turns red whatever slot_accepts says.
    const bool usable = held != nullptr && game::check_equip_requirements(*held, hero.sheet()) == game::inventory_ok;
    const std::int32_t hero_class = static_cast<std::int32_t>(hero.stats.hero_class);
    for (std::int32_t s = 0; s <= 17; ++s) {
        const FloatRect r = equipment_slot_rect(hero_class, s);
        if (r.w <= 0) continue;
        std::uint32_t tint = 0xAFFFFFFFu;
        if (held != nullptr) tint = usable && inv.slot_accepts(s, *held) ? 0xAF00FF00u : 0xAFFF0000u;
        part(painter, t, static_cast<std::uint32_t>(equipment_slot_part(hero_class, s)), r.x, r.y, r.w, r.h, 8, tint);
        if (const game::InventoryItem* item = inv.item(inv.equipped(s)); item != nullptr) {
            // Leaves a 2 unit margin on each side, so a 64 x 96 slot gets a 60 x 92 picture.
            draw_item_picture(painter, item->type_id, item->size & 0xFF, item->size >> 8,
                              {r.x + 2, r.y + 2, r.w - 4, r.h - 4}, 8, white);
        }
    }
}

// Works from one summary taken at the start. The frame, name, combat rows and gold are drawn on
// both pages; attribute_page switches only the header and the rows between it and the life line.
void Hud::draw_character_window(GuiPainter& painter, game::Hero& hero) {
    const HudTextures& t = *textures;
    const CharacterSummary c = character_summary(hero);
    part(painter, t, 376, 656, 20, 256, 286, 2, 0x9FFFFFFFu);
    // Continues the background where the piece above ends, 20 + 286 = 306, down to 388, where the
    // equipment panel begins.
    draw_hud_part_section(painter, t, 380, 0, 0, 256, 82, {656, 306, 256, 82}, 2, 0x9FFFFFFFu);
    part(painter, t, 54, 652, 11, 0, 0, 2);
    for (int i = 1; i <= 6; ++i) part(painter, t, 21, 652.0f + 32.0f * i, 17, 32, part_h(21), 2);
    part(painter, t, 55, 876, 10, 0, 0, 2);
    for (int j = 0; j <= 9; ++j) {
        part(painter, t, 34, 652, 28.0f + 32.0f * j, 0, 0, 2);
        part(painter, t, 34, 911, 28.0f + 32.0f * j, 0, 0, 2);
    }
    part(painter, t, 132, 898, 10, 34, 33, 2);

    std::string name = c.name;
    // An unnamed hero is shown under the text for the hero's class.
    if (name.empty() && hero.game_data != nullptr) {
        name = hero.game_data->texts.text(number_text_key(hero.stats.hero_class));
    }
    // The hero's name comes from a hero file: drawn without markup.
    TextStyle raw = text_style_normal();
    raw.colour = 0xFF00EF00u;
    raw.raw = true;
    painter.draw_text(name, raw, 664, 39, 0, 1.0f, 2);
    text(painter, texts_number(hero, 1070), 852, 39, 2, white, 2);
    text(painter, std::to_string(c.level), 884, 39, 2, white, 2);
    for (float y : {48.0f, 222.0f, 263.0f, 305.0f, 365.0f}) fill_hud_rect(painter, {660, y, 248, 1}, 2, 0xFFAC8A67u);

    part(painter, t, attribute_page ? 1604 : 1605, 665, 49, 203, 21, 2);
    text(painter, texts_number(hero, attribute_page ? 1145 : 1096), 772, 64, 1, 0xFFFFFF80u, 2);
    const std::int32_t points = attribute_page ? c.attribute_points : c.skill_points;
    if (points > 0) text(painter, std::to_string(points), 900, 63, 2, 0xFFFFFF80u, 2);

    if (attribute_page) {
        for (int i = 0; i < 6; ++i) {
            const float y = 82.0f + 19.0f * i;
            text(painter, texts_number(hero, 1090 + static_cast<std::uint32_t>(i)), 664, y, 0, white, 2);
            text(painter, std::to_string(c.attributes[i]), 884, y, 2, c.raised[i] ? 0xFF41A4FFu : white, 2);
        }
        // Continues the 19 unit spacing of the six attributes: 82 + 19 * 6 = 196, then 215.
        text(painter, texts_number(hero, 1071), 664, 196, 0, white, 2);
        text(painter, std::to_string(c.experience), 884, 196, 2, white, 2);
        text(painter, texts_number(hero, 1072), 664, 215, 0, white, 2);
        text(painter, std::to_string(c.next_level), 884, 215, 2, white, 2);
    } else {
        // Eight rows is the limit of the space: the last is at 84 + 19 * 7 = 217, just above the
        // dividing line at 222.
        for (std::size_t i = 0; i < c.skills.size() && i < 8; ++i) {
            const float y = 84.0f + 19.0f * static_cast<float>(i);
            text(painter, texts_number(hero, static_cast<std::uint32_t>(c.skills[i].id + 9399)), 664, y, 0, white, 2);
            text(painter, std::to_string(c.skills[i].level), 884, y, 2, c.skills[i].raised ? 0xFF41A4FFu : white, 2);
        }
    }
    text(painter, texts_number(hero, 1073), 664, 237, 0, white, 2);
    text(painter, ratio_text(c.life, c.life_max), 904, 237, 2, white, 2);
    text(painter, texts_number(hero, 1119), 664, 256, 0, white, 2);
    text(painter, std::to_string(c.xp_missing), 904, 256, 2, white, 2);

    draw_window_text(painter, texts_number(hero, 1074), 8, 264, 0, white);
    draw_window_text(painter, std::to_string(c.attack), 143, 264, 2, white);
    draw_window_text(painter, texts_number(hero, 1075), 8, 283, 0, white);
    draw_window_text(painter, std::to_string(c.defence), 143, 283, 2, white);
    draw_window_text(painter, texts_number(hero, 1087), 8, 306, 0, white);
    draw_window_text(painter, std::to_string(c.min_damage_total) + "-" + std::to_string(c.max_damage_total), 248, 306,
                     2, white);
    float x = 154;
    for (int k = 3; k >= 0; --k) {
        // Skipped kinds leave no gap, since x moves only after an icon is drawn: with just kinds 3
        // and 0 present, the icons stand at 154 and 142.
        if (c.damage_share[k] <= 0) continue;
        part(painter, t, static_cast<std::uint32_t>(205 + k), 656 + x, 308, 0, 0, 2,
             static_cast<std::uint32_t>(c.damage_share[k]) << 24 | 0xFFFFFFu);
        x -= 12;
    }
    draw_window_text(painter, texts_number(hero, 1089), 8, 325, 0, white);
    draw_window_text(painter, texts_number(hero, 1077), 8, 344, 0, white);
    draw_window_text(painter, std::to_string(c.resistance_total), 248, 344, 2, white);
    // Starts at 1 so that the division below cannot be by zero when there is no resistance.
    std::int32_t h = 1;
    for (std::int32_t v : c.resistance) h = std::max(h, v);
    x = 154;
    for (int k = 3; k >= 0; --k) {
        if (c.resistance[k] <= 0) continue;
        // Opacity relative to the highest resistance: 20 against 50 gives 102. The product is
        // taken in 64 bits because a saturated 32-bit value times 255 would overflow.
        const auto alpha = static_cast<std::uint32_t>(
            std::min<std::int64_t>(static_cast<std::int64_t>(c.resistance[k]) * 255 / h, 255));
        part(painter, t, static_cast<std::uint32_t>(209 + k), 656 + x, 347, 0, 0, 2, alpha << 24 | 0xFFFFFFu);
        x -= 12;
    }
    char gold[64];
    // Pads the amount to 8 characters, so 1250 gets four leading spaces. snprintf limits the line
    // to 63 characters plus the terminator, however long the label is.
    std::snprintf(gold, sizeof gold, "%s %8u", texts_number(hero, 1082).c_str(), c.gold);
    draw_window_text(painter, gold, 128, 365, 1, white);
}

}  // namespace orvane::hud
