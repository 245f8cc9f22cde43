// The HUD: its fixed geometry and targets, the clicks on the inventory window with scripted mouse
// input, the item tooltip's lines and what the drawing hands the renderer.

#include "ui/hud.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <numbers>
#include <string>

#include "data/byte_view.hpp"
#include "data/game_data.hpp"
#include "data/texture_archive.hpp"
#include "data/weapon_table.hpp"
#include "render/archive_set.hpp"
#include "render/grn_file.hpp"
#include "render/gui_painter.hpp"
#include "render/model_archive.hpp"
#include "render/recording_renderer.hpp"
#include "sample_game/sample_models.hpp"
#include "sample_game/sample_textures.hpp"
#include "savefile/hero_file.hpp"
#include "support/rules_data.hpp"
#include "support/sample_game_dir.hpp"
#include "support/temp_dir.hpp"
#include "ui/hud_textures.hpp"
#include "ui/item_picture_cache.hpp"
#include "world/items.hpp"

namespace orvane::hud {
namespace {

TEST(HudLayout, GeometryAndRules) {
    const int levels[][2] = {{1, 1}, {2, 2}, {7, 2}, {8, 3}, {15, 3}, {16, 4}, {29, 4}, {30, 5}};
    for (const auto& [level, n] : levels) EXPECT_EQ(bar_slot_count(level), n) << level;
    const float grabs[][2] = {{1, 0}, {2, 16}, {3, 32}, {4, 32}, {5, 64}};
    for (const auto& [cells, offset] : grabs) EXPECT_EQ(grab_offset(static_cast<int>(cells)), offset);
    EXPECT_EQ(weapon_slot_rect(0, 1).x, 328);
    EXPECT_EQ(art_slot_rect(0).x, 640);
    EXPECT_EQ(weapon_slot_rect(0, 5).x, 64);
    EXPECT_EQ(weapon_slot_rect(4, 5).x, 328);
    EXPECT_EQ(equipment_slot_rect(1, 4).w, 0);
    const FloatRect canon = equipment_slot_rect(8, 14);
    EXPECT_EQ(canon.x, 832);
    EXPECT_EQ(canon.y, 394);
    EXPECT_EQ(canon.w, 64);
    EXPECT_EQ(canon.h, 96);
    EXPECT_EQ(equipment_slot_rect(0, 0).w, 0);
    EXPECT_EQ(equipment_slot_rect(3, 18).w, 0);
    EXPECT_EQ(life_empty_height(1.0), 11);
    EXPECT_EQ(life_empty_height(0.0), 108);
    EXPECT_EQ(xp_bar_width(2.0), 73);
    std::int32_t column = 0, row = 0;
    EXPECT_FALSE(backpack_cell_at(0, 400, column, row));
    ASSERT_TRUE(backpack_cell_at(639.5f, 647.5f, column, row));
    EXPECT_EQ(column, 19);
    EXPECT_EQ(row, 7);
    EXPECT_EQ(portrait_part(7), 1259);
    EXPECT_EQ(portrait_part(10), 0);
}

TEST(HudLayout, PartsOrnamentsAndDialogs) {
    EXPECT_EQ(hud_part_count(), 145u);
    EXPECT_EQ(find_hud_part(1258), nullptr);
    const HudPart* p55 = find_hud_part(55);
    ASSERT_NE(p55, nullptr);
    const UvRect plain = hud_part_uv(*p55, 0);
    const UvRect upside = hud_part_uv(*p55, 2);
    const UvRect both = hud_part_uv(*p55, 3);
    EXPECT_FLOAT_EQ(plain.ul, 114.0f / 256);
    EXPECT_FLOAT_EQ(plain.vb, 198.0f / 256);
    EXPECT_EQ(upside.vt, plain.vb);
    EXPECT_EQ(upside.ul, plain.ul);
    EXPECT_EQ(both.ul, plain.ur);
    EXPECT_EQ(both.vt, plain.vb);

    BarOrnament pieces[16];
    ASSERT_EQ(bar_ornaments(1, 0x5AC7ED, pieces, 16), 3);
    EXPECT_EQ(pieces[0].part, 5);
    EXPECT_EQ(pieces[0].x, 296);
    EXPECT_EQ(pieces[1].part, 8);
    EXPECT_EQ(pieces[1].x, 634);
    EXPECT_EQ(pieces[2].part, 10);
    EXPECT_EQ(pieces[2].x, 570);
    EXPECT_EQ(pieces[2].y, 748);
    EXPECT_EQ(bar_ornaments(5, 0x5AC7ED, pieces, 1), bar_ornaments(5, 0x5AC7ED, pieces, 16));

    for (int none : {-1, 8, 13, 64, 131}) EXPECT_EQ(dialog_background(none).texture, nullptr) << none;
    EXPECT_STREQ(dialog_background(132).texture, "NPC_DIALOG_02.TGA");
    EXPECT_EQ(dialog_background(132).argb, 0xFFFF0000u);
    EXPECT_EQ(pulse_grey(0, 0) & 0xFF000000u, 0xFF000000u);
}

TEST(HudLayout, TargetsMatchWholeNames) {
    const VirtualScreen screen;
    float x = -5, y = -5;
    ASSERT_TRUE(hud_target_rect("cell:19:7", screen, 1, 1, x, y));
    EXPECT_EQ(x, 624);
    EXPECT_EQ(y, 632);
    ASSERT_TRUE(hud_target_rect("inventory", screen, 1, 1, x, y));
    EXPECT_EQ(x, 416);
    EXPECT_EQ(y, 722);
    for (const char* bad :
         {"cell:20:0", "potion:5", "potion:-1", "slot:12", "cell:1:2x", "potion:1 ", "Inventory", "slot:4"}) {
        x = y = -5;
        EXPECT_FALSE(hud_target_rect(bad, screen, 1, 1, x, y)) << bad;
        EXPECT_EQ(x, -5) << bad;
    }
    EXPECT_TRUE(hud_target_rect("slot:4", screen, 2, 1, x, y));
}

TEST(HudLayout, CompassFollowsTheScreenProjection) {
    EXPECT_EQ(compass_angle(0, 0), 0.0);
    // A target straight up the screen lies at -x -y; straight right at +x -y.
    EXPECT_NEAR(compass_angle(-1, -1), 0.0, 1e-9);
    EXPECT_NEAR(compass_angle(1, -1), std::numbers::pi / 2, 1e-9);
    EXPECT_NEAR(compass_angle(1, 1), std::numbers::pi, 1e-9);
    // One world step along x goes twice as far right as down: 63.4 degrees, not 45.
    EXPECT_NEAR(compass_angle(1, 0) * 180 / std::numbers::pi, 116.565, 1e-3);
}

struct HudFixture : testing::Test {
    test::RulesData r;
    std::unique_ptr<game::Hero> hero;
    Hud hud;
    GuiPainter painter;
    HudInput in;

    HudFixture() {
        r.creature(1);
        r.item_type(700, 6);
        r.weapon(700, 0, 2, 3);
        r.item_type(701, 6);
        r.weapon(701, 0, 1, 1);
        HeroFileData record;
        record.values.hero_class = 1;
        hero = std::make_unique<game::Hero>(*r.data, record, "Tester");
        painter.begin_frame(nullptr, VirtualScreen(), GuiInput{});
    }
    std::uint32_t add(std::uint32_t type) {
        return hero->inventory.add_to_backpack(game::make_inventory_item(*r.data, type));
    }
    HudClickResult left_at(float x, float y) {
        HudInput i;
        i.x = x;
        i.y = y;
        i.left_click = true;
        return hud.click(painter, i, *hero, 480);
    }
    HudClickResult right_at(float x, float y) {
        HudInput i;
        i.x = x;
        i.y = y;
        i.right_click = true;
        return hud.click(painter, i, *hero, 480);
    }
    HudClickResult keys(bool inventory, bool close) {
        HudInput i;
        i.toggle_inventory = inventory;
        i.close_windows = close;
        return hud.click(painter, i, *hero, 480);
    }
};

// The hero's fight values come from Balance.bin and the items: NaN, infinities and huge numbers
// show saturated or as 0 instead of taking an undefined cast.
TEST_F(HudFixture, CharacterSummaryOfHostileValues) {
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float attack, defence, top_damage, resistance;
        std::int32_t want_attack, want_defence, want_share, want_second_share, want_resistance;
    };
    // The second damage kind is 2, so it has the whole share when the first is NaN.
    const Case cases[] = {
        {nan, inf, inf, nan, 0, INT32_MAX, 0, 0, 0},
        {-inf, 1e30f, nan, -inf, INT32_MIN, INT32_MAX, 0, 255, 0},
        {3e9f, -3e9f, 1e30f, 1e30f, INT32_MAX, INT32_MIN, 255, 0, INT32_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attack);
        game::CombatProfile& p = hero->profile;
        p.attack = c.attack;
        p.defence = c.defence;
        p.max_damage = {c.top_damage, 2.0f, 0.0f, 0.0f};
        p.resistance = {c.resistance, 0.0f, 0.0f, 0.0f};
        const CharacterSummary s = character_summary(*hero);
        EXPECT_EQ(s.attack, c.want_attack);
        EXPECT_EQ(s.defence, c.want_defence);
        EXPECT_EQ(s.damage_share[0], c.want_share);
        EXPECT_EQ(s.damage_share[1], c.want_second_share);
        EXPECT_EQ(s.resistance[0], c.want_resistance);
    }
}

// The character window's figures: progress within the level, the damage range and its shares,
// and skills that items raise. An unarmed hero deals the damage roll's fixed 15 with every blow,
// so its window shows 15-15, not the empty range 0-0.
TEST_F(HudFixture, CharacterSummaryProgressDamageAndRaisedSkills) {
    hero->stats.level = 2;
    hero->stats.experience = 300 + 450;  // level 2 runs from 300 to 1200
    game::CombatProfile& p = hero->profile;
    p.min_damage = {0, 0, 0, 0};
    p.max_damage = {0, 0, 0.5f, 0};
    CharacterSummary s = character_summary(*hero);
    EXPECT_EQ(s.next_level, 1200u);
    EXPECT_EQ(s.xp_missing, 450u);
    EXPECT_FLOAT_EQ(s.progress, 0.5f);
    EXPECT_EQ(s.min_damage_total, 15);
    EXPECT_EQ(s.max_damage_total, 16);  // 15.5 rounds up
    EXPECT_EQ(s.damage_share[0], 255);
    EXPECT_EQ(s.damage_share[2], 8);  // 0.5 x 255 / 15
    std::uint32_t seed = 3;
    EXPECT_EQ(game::damage_roll(seed, p)[0], 15.0f);  // what the window promises

    p.min_damage = {2.4f, 0, 1.0f, 0};
    p.max_damage = {5.0f, 0, 3.1f, 0};
    s = character_summary(*hero);
    EXPECT_EQ(s.min_damage_total, 3);
    EXPECT_EQ(s.max_damage_total, 8);
    EXPECT_EQ(s.damage_share[0], 255);
    EXPECT_EQ(s.damage_share[1], 0);
    EXPECT_EQ(s.damage_share[2], 158);  // 3.1 x 255 / 5, truncated

    hero->stats.skills = {{4, 2}, {7, 3}};
    p.skills = {{4, 5}, {7, 3}};
    s = character_summary(*hero);
    ASSERT_EQ(s.skills.size(), 2u);
    EXPECT_EQ(s.skills[0].level, 5);
    EXPECT_TRUE(s.skills[0].raised);
    EXPECT_EQ(s.skills[1].level, 3);
    EXPECT_FALSE(s.skills[1].raised);
}

// Potions: the first of a kind in the backpack (row by row) is drunk; a full life keeps it, a
// kind without a known effect says so, and an empty kind too.
TEST_F(HudFixture, DrinkingPotionsMessagesAndOrder) {
    r.item_type(5056, 9);  // weak healing potion, kind 1
    r.item_type(5058, 9);  // strong one, kind 1
    r.item_type(5137, 9);  // kind 2, no effect yet
    r.set_int(4592, 10);
    r.set_int(4600, 50);
    const std::uint32_t strong = add(5058);
    const std::uint32_t weak = add(5056);
    const std::uint32_t other = add(5137);
    ASSERT_NE(strong, 0u);
    ASSERT_NE(weak, 0u);
    ASSERT_NE(other, 0u);
    hero->profile.max_life = 100;
    hero->set_life(100);
    HudClickResult result;
    drink_potion(*hero, 0, result);
    EXPECT_EQ(result.message, "Leben schon voll");
    EXPECT_NE(hero->inventory.item(strong), nullptr);

    hero->set_life(10);
    drink_potion(*hero, 0, result);
    EXPECT_EQ(result.message, "Heiltrank getrunken: Leben 60");  // the first in the grid: the strong one
    EXPECT_EQ(hero->inventory.item(strong), nullptr);
    EXPECT_NE(hero->inventory.item(weak), nullptr);
    drink_potion(*hero, 0, result);
    EXPECT_EQ(result.message, "Heiltrank getrunken: Leben 70");
    EXPECT_EQ(hero->life, 70);
    drink_potion(*hero, 0, result);
    EXPECT_EQ(result.message, "kein Trank dieser Art");
    drink_potion(*hero, 1, result);
    EXPECT_EQ(result.message, "Wirkung dieses Tranks fehlt noch");
    EXPECT_NE(hero->inventory.item(other), nullptr);
    drink_potion(*hero, 4, result);
    EXPECT_EQ(result.message, "kein Trank dieser Art");
}

TEST_F(HudFixture, PickUpPlaceSwapAndReturn) {
    const std::uint32_t big = add(700);
    ASSERT_NE(big, 0u);
    const game::PlacedItem* placed = hero->inventory.grid.find(big);
    ASSERT_NE(placed, nullptr);
    EXPECT_TRUE(keys(true, false).message.empty());
    EXPECT_TRUE(hud.inventory_open && hud.character_open);

    // Hovering shows the item's tooltip; a left click picks it up.
    HudClickResult res = left_at(32 * placed->x + 8, 392 + 32 * placed->y + 8);
    EXPECT_TRUE(res.consumed);
    EXPECT_EQ(res.message, "aufnehmen: ok");
    EXPECT_EQ(hud.tooltip_item, big);
    EXPECT_EQ(hero->inventory.cursor, big);

    // A 2 x 3 item held at (x, y) lands at floor((x - 16) / 32), floor((y - 32 - 392) / 32).
    res = left_at(32 * 10 + 16 + 4, 392 + 32 * 2 + 32 + 4);
    EXPECT_EQ(res.message, "ablegen: ok");
    ASSERT_NE(hero->inventory.grid.find(big), nullptr);
    EXPECT_EQ(hero->inventory.grid.find(big)->x, 10);
    EXPECT_EQ(hero->inventory.grid.find(big)->y, 2);

    // Half outside the grid is refused and the item stays on the cursor.
    left_at(32 * 10 + 8, 392 + 32 * 2 + 8);
    res = left_at(32 * 19 + 16 + 4, 392 + 32 * 1 + 32 + 4);
    EXPECT_NE(res.message, "ablegen: ok");
    EXPECT_EQ(hero->inventory.cursor, big);

    // Swap: dropping onto a single other item puts that one on the cursor.
    const std::uint32_t small = add(701);
    const game::PlacedItem* s = hero->inventory.grid.find(small);
    ASSERT_NE(s, nullptr);
    res = left_at(32 * s->x + 16 + 4, 392 + 32 * s->y + 32 + 4);
    EXPECT_EQ(res.message, "ablegen: ok");
    EXPECT_EQ(hero->inventory.cursor, small);

    // Closing by key hands the cursor item back first.
    keys(true, false);
    EXPECT_FALSE(hud.inventory_open || hud.character_open);
    EXPECT_EQ(hero->inventory.cursor, 0u);
    EXPECT_EQ(hero->inventory.place_of(small), 1);
}

TEST_F(HudFixture, BesideTheHudReturnsTheItemOrKeepsItWhenFull) {
    const std::uint32_t id = add(701);
    keys(true, false);
    left_at(32 * hero->inventory.grid.find(id)->x + 4, 392 + 32 * hero->inventory.grid.find(id)->y + 4);
    ASSERT_EQ(hero->inventory.cursor, id);
    HudClickResult res = left_at(500, 200);
    EXPECT_FALSE(res.over_hud);
    EXPECT_TRUE(res.consumed);
    EXPECT_TRUE(res.cursor_returned);
    EXPECT_EQ(res.message, "zurück in den Rucksack: ok");

    // Fill the backpack, then hold one more item: it cannot go back but the click still does not walk.
    left_at(32 * hero->inventory.grid.find(id)->x + 4, 392 + 32 * hero->inventory.grid.find(id)->y + 4);
    while (add(701) != 0) {
    }
    res = left_at(500, 200);
    EXPECT_TRUE(res.consumed);
    EXPECT_FALSE(res.cursor_returned);
    EXPECT_EQ(res.message, "zurück in den Rucksack: kein Platz");
    EXPECT_EQ(hero->inventory.cursor, id);

    // With an empty cursor a click beside the HUD goes to the world.
    keys(true, false);  // closes; the item still finds no room
    hero->inventory.remove(hero->inventory.cursor);
    res = left_at(500, 200);
    EXPECT_FALSE(res.consumed);
}

TEST_F(HudFixture, ButtonsSlotsAndCloseKey) {
    HudClickResult res = keys(false, true);
    EXPECT_FALSE(res.windows_closed);
    for (int b : {2, 3, 4}) {
        const FloatRect rc = hud_button_rect(b);
        res = left_at(rc.x + 2, rc.y + 2);
        EXPECT_EQ(res.message, "Fenster fehlt noch (Karte, Questbuch, Einsammeln)");
        EXPECT_FALSE(hud.inventory_open);
    }
    const FloatRect options = hud_button_rect(1);
    EXPECT_TRUE(left_at(options.x + 2, options.y + 2).open_game_menu);
    const FloatRect inventory = hud_button_rect(0);
    res = left_at(inventory.x + 2, inventory.y + 2);
    EXPECT_TRUE(res.consumed);
    EXPECT_TRUE(hud.inventory_open);
    EXPECT_EQ(hud.tooltip_anchor, 7);
    EXPECT_EQ(hud.tooltip_x, 416);
    EXPECT_EQ(hud.tooltip_y, 685);

    // An empty helmet slot: its name as tooltip, no message, consumed.
    const FloatRect helmet = equipment_slot_rect(1, 0);
    res = left_at(helmet.x + 2, helmet.y + 2);
    EXPECT_TRUE(res.consumed);
    EXPECT_TRUE(res.message.empty());
    EXPECT_EQ(hud.tooltip_item, 0u);

    // A weapon held over the helmet slot is refused by the slot.
    const std::uint32_t id = add(701);
    const game::PlacedItem* p = hero->inventory.grid.find(id);
    left_at(32 * p->x + 4, 392 + 32 * p->y + 4);
    res = left_at(helmet.x + 2, helmet.y + 2);
    EXPECT_EQ(res.message.rfind("anlegen: ", 0), 0u);
    EXPECT_NE(res.message, "anlegen: ok");
    EXPECT_EQ(hero->inventory.cursor, id);

    EXPECT_TRUE(keys(false, true).windows_closed);
    EXPECT_EQ(hero->inventory.cursor, 0u);
}

TEST_F(HudFixture, TooltipLines) {
    game::InventoryItem item = game::make_inventory_item(*r.data, 700);
    item.kind = 6;
    item.attributes.damage_max[2] = 7;
    item.attributes.resist = {0, 5, 0, -2};
    item.attributes.attack = 3;
    item.attributes.flags = 15u << 16;
    const std::vector<TooltipLine> lines = item_tooltip_lines(*r.data, item, *hero);
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines[0].argb, 0xFFC19A33u);
    bool seven = false, resist = false, attack = false;
    for (const TooltipLine& l : lines) {
        if (l.text == ": 7" && l.argb == 0xFFA0A0FFu) seven = true;
        if (l.text == ": 5 -2" && l.argb == 0xFF007700u) resist = true;
        if (l.text == ": +3") attack = true;
    }
    EXPECT_TRUE(seven);
    EXPECT_TRUE(resist);
    EXPECT_TRUE(attack);
    EXPECT_EQ(label_value("a", "b"), "a: b");
}

TEST_F(HudFixture, DrawingHandsTheRendererPartsAndCursor) {
    test::RecordingRenderer renderer;
    HudTextures textures;
    for (std::uint32_t i = 0; i < 2000; ++i) {
        if (const HudPart* p = find_hud_part(i); p != nullptr) {
            std::string name = p->texture;
            for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            textures.textures[name] = 1;
        }
    }
    textures.textures["GUI_MAIN_03.TGA"] = 7;
    EXPECT_EQ(textures.find("gui_main_03.tga"), 7u);
    painter.begin_frame(&renderer, VirtualScreen(), GuiInput{});
    draw_hud_part(painter, textures, 11, {397, 680, 0, 0}, 7, 0xFFFFFFFFu, BlendMode::alpha, 0);
    ASSERT_EQ(renderer.triangles.size(), 1u);
    const std::vector<RenderVertex>& v = renderer.triangles[0].vertices;
    EXPECT_EQ(renderer.triangles[0].id, 7u);
    EXPECT_FLOAT_EQ(v[2].x - v[0].x, 231);
    EXPECT_FLOAT_EQ(v[2].y - v[0].y, 87);

    hud.textures = &textures;
    renderer.clear();
    hud.draw(painter, *hero, 480);
    EXPECT_GT(renderer.triangles.size(), 20u);
    renderer.clear();
    hud.draw_cursor(painter, hero.get(), -1, 10);
    EXPECT_TRUE(renderer.triangles.empty());
}

// The life vessel empties from the top with the life fraction, and below a quarter (but not at
// 0) a translucent copy of the filled part marks the danger.
TEST_F(HudFixture, LifeVesselAndLowLifeOverlay) {
    test::RecordingRenderer renderer;
    HudTextures textures;
    textures.textures["GUI_MAIN_03.TGA"] = 7;
    for (std::uint32_t i = 0; i < 2000; ++i) {
        if (const HudPart* p = find_hud_part(i); p != nullptr) {
            std::string name = p->texture;
            for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            textures.textures[name] = 1;
        }
    }
    hud.textures = &textures;
    hero->profile.max_life = 100;
    struct Case {
        std::int32_t life;
        bool overlay;
    };
    for (const Case c :
         {Case{100, false}, Case{50, false}, Case{25, false}, Case{24, true}, Case{1, true}, Case{0, false}}) {
        hero->set_life(c.life);
        renderer.clear();
        painter.begin_frame(&renderer, VirtualScreen(), GuiInput{});
        hud.draw_portrait_corner(painter, *hero);
        int overlays = 0;
        float filled_top = -1;
        for (const auto& t : renderer.triangles) {
            if (t.vertices.empty()) continue;
            if (t.vertices[0].argb == 0x60FFFFFFu) ++overlays;
        }
        EXPECT_EQ(overlays > 0, c.overlay) << c.life;
        // The empty part's section is life_empty_height high: its second draw starts there.
        const float e = static_cast<float>(life_empty_height(c.life / 100.0));
        for (const auto& t : renderer.triangles) {
            if (t.vertices.size() < 3 || t.vertices[0].argb != 0xFFFFFFFFu) continue;
            float lo = t.vertices[0].y, hi = t.vertices[0].y;
            for (const RenderVertex& v : t.vertices) {
                lo = std::min(lo, v.y);
                hi = std::max(hi, v.y);
            }
            if (std::fabs(hi - (16.0f + 108.0f)) < 0.01f && std::fabs(lo - (16.0f + e)) < 0.01f) filled_top = lo;
        }
        if (e < 108.0f) {
            EXPECT_FLOAT_EQ(filled_top, 16.0f + e) << c.life;
        }
    }
}

TEST(ItemPictures, BudgetAndFailuresAreCached) {
    test::RecordingRenderer renderer;
    test::RulesData r;
    r.item_type(700, 6);
    ItemPictureCache cache(nullptr, nullptr, r.data.get());
    std::int32_t budget = 0;
    EXPECT_EQ(cache.item_picture(renderer, 700, 2, 3, 32, &budget), 0u);
    EXPECT_TRUE(cache.item_pictures.empty());
    budget = 8;
    EXPECT_EQ(cache.item_picture(renderer, 700, 2, 3, 0.2f * 32, &budget), 0u);
    EXPECT_EQ(budget, 7);
    EXPECT_EQ(cache.item_pictures.count({700, 8}), 1u);
    cache.item_picture(renderer, 700, 2, 3, 4 * 32, &budget);
    EXPECT_EQ(cache.item_pictures.count({700, 96}), 1u);
    cache.weapon_picture(renderer, 700, 0.5f, &budget);
    EXPECT_EQ(cache.weapon_pictures.count({700, 50}), 1u);
    // A stored failure is not tried again and costs no budget.
    const std::int32_t left = budget;
    cache.item_picture(renderer, 700, 2, 3, 8, &budget);
    EXPECT_EQ(budget, left);
}

// Tall and wide pictures of one model: the drawn pixels stay inside the picture with a margin and
// fill most of its limiting side.
TEST(ItemPictures, TallAndWideItemsFitTheirBoxes) {
    const GameFiles files = test::shared_sample_game().files();
    ModelArchive models(files.require("PAK/models.pak"));
    TextureArchive textures(files.require("PAK/texture.pak"));
    TextureArchive textures03(files.require("PAK/texture03.pak"));
    ArchiveSet set;
    set.add(&textures);
    set.add(&textures03);
    test::RulesData r;
    ItemSlot& slot = r.item_type(700, 6);
    const std::string name = "BARREL.GRN";
    std::copy(name.begin(), name.end(), slot.record.begin() + 55);
    ItemPictureCache cache(&models, &set, r.data.get());
    for (const auto& [w, h] : {std::pair{32, 96}, std::pair{96, 32}, std::pair{64, 64}}) {
        Image image;
        ASSERT_TRUE(cache.render_item(700, w, h, image)) << w << "x" << h;
        ASSERT_EQ(image.width, w);
        ASSERT_EQ(image.height, h);
        int x0 = w, y0 = h, x1 = -1, y1 = -1;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                if ((image.pixels[static_cast<std::size_t>(y * w + x)] >> 24) == 0) continue;
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
        }
        ASSERT_GE(x1, 0) << w << "x" << h;
        EXPECT_GT(x0, 0);
        EXPECT_GT(y0, 0);
        EXPECT_LT(x1, w - 1);
        EXPECT_LT(y1, h - 1);
        const double filled = std::max(double(x1 - x0 + 1) / w, double(y1 - y0 + 1) / h);
        EXPECT_GT(filled, 0.5) << w << "x" << h;
    }
    // An unknown type and a type without a model fail once and are stored as such.
    Image none;
    EXPECT_FALSE(cache.render_item(9000, 32, 32, none));
    EXPECT_FALSE(cache.render_item(5, 32, 32, none));
}

// The green of golem_stone grows with u, that is along the model's x. The item picture is taken
// from behind (+y) and mirrored, the weapon picture from the front (-y) as it is: both show the
// figure from the front, +x on the right. Without the mirror the item picture's green would grow
// to the left.
TEST(ItemPictures, ItemAndWeaponPicturesShowTheModelTheSameWayRound) {
    const GameFiles files = test::shared_sample_game().files();
    ModelArchive models(files.require("PAK/models.pak"));
    TextureArchive textures(files.require("PAK/texture.pak"));
    TextureArchive textures03(files.require("PAK/texture03.pak"));
    ArchiveSet set;
    set.add(&textures);
    set.add(&textures03);
    test::RulesData r;
    ItemSlot& slot = r.item_type(700, 6);
    const std::string name = "BARREL.GRN";
    std::copy(name.begin(), name.end(), slot.record.begin() + 55);
    // Unturned, the weapon picture's 192 / 40 model units centred on the figure's middle (1.25 x 1.3).
    WeaponRecord& record = r.weapon(700, 1);
    record.preview_scale = 40.0f;
    record.preview_offset = {0.0f, 0.0f, -40.0f * 1.625f};
    ItemPictureCache cache(&models, &set, r.data.get());
    // Green over red of the covered pixels in the left and right thirds of the covered columns;
    // light scales both channels alike.
    const auto green_by_third = [](const Image& image) {
        const auto at = [&](std::int32_t x, std::int32_t y) {
            return image.pixels[static_cast<std::size_t>(y * image.width + x)];
        };
        std::int32_t x0 = image.width, x1 = -1;
        for (std::int32_t y = 0; y < image.height; ++y) {
            for (std::int32_t x = 0; x < image.width; ++x) {
                if ((at(x, y) >> 24) == 0) continue;
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
            }
        }
        std::array<double, 2> sum{}, n{};
        for (std::int32_t y = 0; y < image.height; ++y) {
            for (std::int32_t x = x0; x <= x1; ++x) {
                const std::uint32_t p = at(x, y);
                const double red = p >> 16 & 0xFF;
                if ((p >> 24) == 0 || red == 0) continue;
                const int third = (x - x0) * 3 / (x1 - x0 + 1);
                if (third == 1) continue;
                sum[third / 2] += (p >> 8 & 0xFF) / red;
                ++n[third / 2];
            }
        }
        return std::pair{n[0] > 0 ? sum[0] / n[0] : 0.0, n[1] > 0 ? sum[1] / n[1] : 0.0};
    };
    Image item;
    ASSERT_TRUE(cache.render_item(700, 64, 64, item));
    const auto [item_left, item_right] = green_by_third(item);
    EXPECT_GT(item_left, 0.0);
    EXPECT_GT(item_right, item_left + 0.1);
    Image weapon;
    ASSERT_TRUE(cache.render_weapon(700, 1.0f, weapon));
    const auto [weapon_left, weapon_right] = green_by_third(weapon);
    EXPECT_GT(weapon_left, 0.0);
    EXPECT_GT(weapon_right, weapon_left + 0.1);
}

// The share of a picture's pixels that a model covered (alpha above 0).
double lit_share(const Image& image) {
    if (image.pixels.empty()) return 0.0;
    const auto lit = std::count_if(image.pixels.begin(), image.pixels.end(), [](std::uint32_t p) { return p >> 24; });
    return static_cast<double>(lit) / static_cast<double>(image.pixels.size());
}

// The lowest and highest value of each colour channel (red, green, blue) over the textures the
// model names.
struct ChannelRange {
    std::array<int, 3> lo{255, 255, 255};
    std::array<int, 3> hi{0, 0, 0};
};
ChannelRange texture_channels(const ModelArchive& models, ArchiveSet& set, const std::string& model) {
    ChannelRange r;
    const int index = models.find(model, true);
    if (index < 0) return r;
    const std::vector<std::uint8_t> bytes = models.read_entry(static_cast<std::uint32_t>(index));
    for (const GrnTexture& t : parse_grn(ByteView(bytes.data(), bytes.size())).textures) {
        const Image* image = set.image_by_name(t.name);
        if (image == nullptr) continue;
        for (const std::uint32_t p : image->pixels) {
            for (int c = 0; c < 3; ++c) {
                const int v = static_cast<int>(p >> (16 - 8 * c) & 0xFF);
                r.lo[c] = std::min(r.lo[c], v);
                r.hi[c] = std::max(r.hi[c], v);
            }
        }
    }
    return r;
}

// The share of a picture's covered pixels whose every channel lies between the texture's lowest
// value times the darkest light and its highest value: a texel under white light.
double textured_share(const Image& image, const ChannelRange& r, double darkest) {
    std::size_t covered = 0, inside = 0;
    for (const std::uint32_t p : image.pixels) {
        if ((p >> 24) == 0) continue;
        ++covered;
        bool ok = true;
        for (int c = 0; c < 3; ++c) {
            const int v = static_cast<int>(p >> (16 - 8 * c) & 0xFF);
            ok = ok && v >= r.lo[c] * darkest - 2 && v <= r.hi[c] + 2;
        }
        if (ok) ++inside;
    }
    return covered == 0 ? 0.0 : static_cast<double>(inside) / static_cast<double>(covered);
}

// Every item of the sample game shows in the backpack (its item picture, in its own box of cells)
// and in the weapon slot (its weapon picture): a model turned edge-on, or framed so that it
// shrinks to a few pixels, fails here, and so does a picture that lost its texture's colours
// (black, or with its channels mixed up). The item picture is lit by ambient 0.56 and one white
// light, the weapon picture is not lit at all.
TEST(ItemPictures, EverySampleItemLightsAFairShareOfItsBoxes) {
    const GameFiles files = test::shared_sample_game().files();
    const std::unique_ptr<GameData> data = create_game_data(files, load_hero_file);
    const ModelArchive models(files.require("PAK/models.pak"));
    TextureArchive textures(files.require("PAK/texture.pak"));
    TextureArchive textures03(files.require("PAK/texture03.pak"));
    ArchiveSet set;
    set.add(&textures);
    set.add(&textures03);
    ItemPictureCache cache(&models, &set, data.get());
    std::size_t items = 0;
    for (const WeaponRecord& record : data->weapons.records) {
        const std::uint32_t type = record.values.id;
        if (type == 0 || type >= data->items.size() || data->items.at(type).name().empty()) continue;
        SCOPED_TRACE(type);
        ++items;
        const game::InventoryItem item = game::make_inventory_item(*data, type);
        const int w = std::max(item.size & 0xFF, 1), h = std::max(item.size >> 8, 1);
        const ChannelRange colours = texture_channels(models, set, item_model_name(data->items.at(type)));
        // A channel that is never dark in the texture, so that a dark picture cannot pass.
        ASSERT_GT(*std::max_element(colours.lo.begin(), colours.lo.end()), 64);
        Image picture;
        ASSERT_TRUE(cache.render_item(type, 32 * w, 32 * h, picture));
        EXPECT_GT(lit_share(picture), 0.1) << w << "x" << h;
        EXPECT_GT(textured_share(picture, colours, 0.56), 0.98) << w << "x" << h;
        Image weapon;
        ASSERT_TRUE(cache.render_weapon(type, 1.0f, weapon));
        EXPECT_GT(lit_share(weapon), 0.15);
        EXPECT_GT(textured_share(weapon, colours, 1.0), 0.98);
    }
    EXPECT_GT(items, 40u);
}

TEST_F(HudFixture, PicturesAreFittedAndCentred) {
    test::RecordingRenderer renderer;
    ItemPictureCache cache(nullptr, nullptr, r.data.get());
    Image picture;
    picture.width = 64;
    picture.height = 96;
    picture.pixels.assign(64 * 96, 0xFFFFFFFFu);
    cache.item_pictures[{700, 32}] = renderer.create_texture(picture, 0);
    HudTextures textures;
    hud.textures = &textures;
    hud.pictures = &cache;
    painter.begin_frame(&renderer, VirtualScreen(), GuiInput{});
    hud.draw_item_picture(painter, 700, 2, 3, {100, 100, 64, 64}, 0, 0xFFFFFFFFu);
    ASSERT_EQ(renderer.sprites.size(), 1u);
    EXPECT_NEAR(renderer.sprites[0].dest.w, 64.0 * 2 / 3, 1e-3);
    EXPECT_NEAR(renderer.sprites[0].dest.h, 64, 1e-3);
    EXPECT_NEAR(renderer.sprites[0].dest.x, 100 + (64 - 64.0 * 2 / 3) / 2, 1e-3);
    EXPECT_EQ(renderer.sprites[0].source.h, 96);

    // A 2 x 3 item on the cursor is centred on the mouse at 32 units a cell.
    game::InventoryItem item = game::make_inventory_item(*r.data, 700);
    const std::uint32_t id = hero->inventory.add_to_backpack(item);
    ASSERT_EQ(hero->inventory.take_to_cursor(id), game::inventory_ok);
    renderer.clear();
    hud.draw_cursor(painter, hero.get(), 300, 200);
    ASSERT_EQ(renderer.sprites.size(), 1u);
    EXPECT_FLOAT_EQ(renderer.sprites[0].dest.x, 268);
    EXPECT_FLOAT_EQ(renderer.sprites[0].dest.y, 152);
    EXPECT_FLOAT_EQ(renderer.sprites[0].dest.w, 64);
    EXPECT_FLOAT_EQ(renderer.sprites[0].dest.h, 96);
}

// The first weapon slot shows the wielded items; two one-hand weapons (kind 5) stand 8 units
// apart to each side, any other pair on the same spot.
TEST_F(HudFixture, DualWieldedWeaponsShiftApart) {
    test::RecordingRenderer renderer;
    ItemPictureCache cache(nullptr, nullptr, r.data.get());
    HudTextures textures;
    hud.textures = &textures;
    hud.pictures = &cache;
    r.item_type(702, 5);
    r.weapon(702, 1, 1, 3);
    r.item_type(703, 6);
    r.weapon(703, 1, 1, 3);
    Image picture;
    picture.width = 32;
    picture.height = 96;
    picture.pixels.assign(32 * 96, 0xFFFFFFFFu);
    const TextureId blade = renderer.create_texture(picture, 0);
    const TextureId other = renderer.create_texture(picture, 0);
    struct Case {
        std::uint32_t left;
        float apart;
    };
    for (const Case c : {Case{702, 16.0f}, Case{703, 0.0f}}) {
        painter.begin_frame(&renderer, VirtualScreen(), GuiInput{});
        const float scale = painter.screen.scale;
        const std::int32_t key = static_cast<std::int32_t>(scale * 100.0f + 0.5f);
        cache.weapon_pictures[{702, key}] = blade;
        cache.weapon_pictures[{703, key}] = other;
        HeroFileData record;
        record.values.hero_class = 1;
        hero = std::make_unique<game::Hero>(*r.data, record, "Tester");
        ASSERT_NE(hero->inventory.put_in_slot(game::make_inventory_item(*r.data, c.left), 12), 0u);
        ASSERT_NE(hero->inventory.put_in_slot(game::make_inventory_item(*r.data, 702), 13), 0u);
        renderer.clear();
        hud.draw_main_bar(painter, *hero, 0.0);
        std::vector<float> xs;
        for (const auto& sprite : renderer.sprites) {
            if (sprite.id == blade || sprite.id == other) xs.push_back(sprite.dest.x);
        }
        ASSERT_EQ(xs.size(), 2u) << c.left;
        EXPECT_NEAR(xs[0] - xs[1], c.apart * scale, 1e-3) << c.left;  // left hand first
    }
}

TEST(ItemPictures, Rotation) {
    const Matrix3 m = item_rotation(0, 0, static_cast<float>(std::numbers::pi / 2));
    // Rz(-c): +x turns to -y.
    EXPECT_NEAR(m[1][0], -1.0f, 1e-6);
    EXPECT_NEAR(m[0][0], 0.0f, 1e-6);
}

// Items of several kinds from the sample game: a weapon, a shield and a potion each show their
// labels with the sample game's texts, in the order and colours the tooltip gives them.
TEST(ItemTooltip, SampleItemsOfSeveralKinds) {
    const GameFiles files = test::shared_sample_game().files();
    const std::unique_ptr<GameData> data = create_game_data(files, load_hero_file);
    HeroFileData record;
    record.values.hero_class = 1;
    record.values.level = 1;
    const game::Hero hero(*data, record, "Tester");

    game::InventoryItem sword = game::make_inventory_item(*data, 100);
    sword.attributes.damage_min = {2, 0, 0, 0};
    sword.attributes.damage_max = {5, 0, 3, 0};
    sword.attributes.attack = 3;
    sword.attributes.required_level = 4;
    game::InventoryItem shield = game::make_inventory_item(*data, 110);
    shield.attributes.damage_min = {};
    shield.attributes.damage_max = {};
    shield.attributes.resist = {3, 0, 2, 0};
    shield.attributes.defense = 4;
    shield.attributes.required_level = 0;
    game::InventoryItem potion = game::make_inventory_item(*data, 5056);

    struct Case {
        const game::InventoryItem* item;
        std::uint32_t kind;
        std::vector<TooltipLine> wanted;  // besides the name and the value on the first two lines
    };
    const Case cases[] = {
        {&sword,
         5,
         {{"Physical damage: 2-5", 0xFFFFFFA0u},
          {"Ice damage: 3", 0xFFA0A0FFu},
          {"Attack: +3", 0xFFFFFFFFu},
          {"Requires level: 4", 0xFFFF0000u}}},
        {&shield, 13, {{"Resistance: 5", 0xFF30FF30u}, {"Defence: +4", 0xFFFFFFFFu}, {"Resist: 3 2", 0xFF007700u}}},
        {&potion, 9, {{"Drink with a right click", 0xFFAFAFAFu}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item->type_id);
        EXPECT_EQ(c.item->kind, c.kind);
        const std::vector<TooltipLine> lines = item_tooltip_lines(*data, *c.item, hero);
        ASSERT_GE(lines.size(), 2u + c.wanted.size());
        EXPECT_FALSE(lines[0].text.empty());
        EXPECT_EQ(lines[1].text.rfind("Value: ", 0), 0u) << lines[1].text;
        for (const TooltipLine& w : c.wanted) {
            bool found = false;
            for (const TooltipLine& l : lines) found = found || (l.text == w.text && l.argb == w.argb);
            EXPECT_TRUE(found) << w.text;
        }
        for (const TooltipLine& l : lines) EXPECT_NE(l.text.rfind(": ", 0), 0u) << "a label without its text";
    }
    // The potion's strength line names its share of life.
    const std::vector<TooltipLine> potion_lines = item_tooltip_lines(*data, potion, hero);
    bool restores = false;
    for (const TooltipLine& l : potion_lines) restores = restores || l.text.rfind("Restores life by ", 0) == 0;
    EXPECT_TRUE(restores);
}

}  // namespace
}  // namespace orvane::hud
