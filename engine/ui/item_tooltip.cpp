// The item tooltip: its lines and the box around them.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "data/game_data.hpp"
#include "data/saturate_cast.hpp"
#include "data/text_table.hpp"
#include "render/gui_painter.hpp"
#include "ui/hud.hpp"
#include "ui/hud_textures.hpp"
#include "ui/item_picture_cache.hpp"
#include "world/items.hpp"

namespace orvane::hud {

std::string label_value(const std::string& label, const std::string& value) { return label + ": " + value; }

namespace {

using Parts = std::vector<SharedText>;

SharedText piece(std::string text) { return std::make_shared<const std::string>(std::move(text)); }

Parts label_value_parts(SharedText label, const std::string& value) { return {std::move(label), piece(": " + value)}; }

}  // namespace

// Builds the lines top to bottom, each as parts with one colour. The name and value lines are
// always there; the others depend on the item and the hero. item_tooltip_lines joins the parts
// into plain strings, while draw_tooltip joins them through slots kept between frames.
std::vector<TooltipParts> item_tooltip_parts(const GameData& data, const game::InventoryItem& item,
                                             const game::Hero& hero) {
    std::vector<TooltipParts> lines;
    const game::HeroSheet sheet = hero.sheet();
    const game::CombatProfile& profile = hero.profile;
    const ByteView balance(data.balance.values);
    const ItemAttributeBlock& block = item.attributes;
    // The table's own objects, so that a long name or label is converted once while it shows.
    const auto number = [&](std::uint32_t n) {
        // A missing text is reported, but the empty text is still returned, so the line appears
        // without its label.
        SharedText found = data.texts.shared_text(number_text_key(n));
        if (found->empty()) report_missing_text(std::to_string(n));
        return found;
    };
    const auto keyed = [&](const char* key) {
        SharedText found = data.texts.shared_text(text_key(key));
        if (found->empty()) report_missing_text(key);
        return found;
    };

    SharedText name = std::make_shared<const std::string>();
    // The name is looked for in three places: the item's own text with the top bit masked off
    // (0x80000010 looks up 0x10), then the text for its type, then its model name. These lookups
    // report nothing when empty.
    if (item.name_text != 0) name = data.texts.shared_text(item.name_text & 0x7FFFFFFFu);
    if (name->empty()) name = data.texts.shared_text(number_text_key(item.type_id));
    if (name->empty() && item.type_id < data.items.size()) name = piece(item_model_name(data.items.at(item.type_id)));
    // Bits 16 to 19 of the flags, so 0..15: flags 0x000C0000 give grade 12 and the third colour,
    // which covers 12 to 14.
    const std::uint32_t grade = (block.flags >> 16) & 0xF;
    const std::uint32_t grade_colour = grade < 5    ? 0xFFEFEFEFu
                                       : grade < 12 ? 0xFFA0A0FFu
                                       : grade < 15 ? 0xFFF0E040u
                                                    : 0xFFC19A33u;
    lines.push_back({{name}, grade_colour});

    // Class is tested for kind 5 only; for other kinds the requirement check alone decides.
    if (game::check_requirements(block, sheet) == 1 ||
        (item.kind == 5 && !game::class_can_use_item(sheet.hero_class, item.weapon_kind, item.type_id))) {
        lines.push_back({{keyed("UI_ITEM_CANTUSE")}, 0xFFFF0000u});
    }
    const std::uint32_t value = game::item_value(balance, block, item.kind, 0);
    lines.push_back({label_value_parts(number(1055), std::to_string(game::item_value_curve(
                                                         balance, value, 0, profile.attributes[5], hero.stats.level))),
                     0xFFFFFFFFu});

    std::int64_t min_sum = 0, max_sum = 0;
    for (int k = 0; k < 4; ++k) {
        const float m = profile.damage_factor[static_cast<std::size_t>(k)];
        const auto shown = [m](std::uint16_t v) {
            // Each kind is scaled by the hero's factor and rounded down before summing: two kinds
            // of 3 at factor 1.5 show 4 + 4 = 8, not 9. A product that is not finite counts as 0,
            // and the clamp keeps the sum of four far inside 64 bits.
            const double d = std::floor(static_cast<double>(v) * m);
            return std::isfinite(d) ? saturate_cast<std::int64_t>(std::clamp(d, -1e12, 1e12)) : 0;
        };
        min_sum += shown(block.damage_min[static_cast<std::size_t>(k)]);
        max_sum += shown(block.damage_max[static_cast<std::size_t>(k)]);
    }
    if (max_sum > 0) {
        lines.push_back(
            {label_value_parts(number(1176), std::to_string(min_sum) + "-" + std::to_string(max_sum)), 0xFF30FF30u});
    }
    // Negative values count against positive ones: 5 and -5 give 0, which hides both this line and
    // the list further down. Kind 5 skips the sum but still gets the list.
    std::int32_t r = 0;
    for (std::int16_t v : block.resist) r += v;
    if (r > 0 && item.kind != 5) lines.push_back({label_value_parts(number(1177), std::to_string(r)), 0xFF30FF30u});
    if (block.level != 0) lines.push_back({label_value_parts(number(1070), std::to_string(block.level)), 0xFFFFFFFFu});
    char signed_text[16];
    if (block.attack != 0) {
        std::snprintf(signed_text, sizeof signed_text, "%+d", block.attack);
        lines.push_back({label_value_parts(number(1074), signed_text), 0xFFFFFFFFu});
    }
    if (block.defense != 0) {
        std::snprintf(signed_text, sizeof signed_text, "%+d", block.defense);
        lines.push_back({label_value_parts(number(1075), signed_text), 0xFFFFFFFFu});
    }
    static constexpr std::uint32_t kind_colours[4] = {0xFFFFFFA0u, 0xFFFFA0A0u, 0xFFA0A0FFu, 0xFFA0FFA0u};
    // The item's own values per kind, without the hero's factors used in the sum above. A minimum
    // of 0 is left out, so 0 to 7 shows as 7; a maximum of 0 hides the kind.
    for (std::size_t j = 0; j < 4; ++j) {
        if (block.damage_max[j] == 0) continue;
        const std::string v = block.damage_min[j] != 0
                                  ? std::to_string(block.damage_min[j]) + "-" + std::to_string(block.damage_max[j])
                                  : std::to_string(block.damage_max[j]);
        lines.push_back({label_value_parts(number(1078 + static_cast<std::uint32_t>(j)), v), kind_colours[j]});
    }
    struct Requirement {
        const char* key;
        std::int32_t required;
        std::int32_t have;
    };
    // The item's requirements and the hero's attributes are ordered differently: required 0, 1, 2,
    // 3 go with attributes 0, 2, 5, 1, so the indices must not be assumed equal.
    const Requirement requirements[5] = {
        {"INVENTAR_MIN_LEVEL", block.required_level, sheet.level},
        {"INVENTAR_MIN_FORCE", block.required[0], sheet.attributes[0]},
        {"INVENTAR_MIN_DEX", block.required[1], sheet.attributes[2]},
        {"INVENTAR_MIN_CHARISMA", block.required[2], sheet.attributes[5]},
        {"INVENTAR_MIN_END", block.required[3], sheet.attributes[1]},
    };
    for (const Requirement& q : requirements) {
        if (q.required <= 0) continue;
        // Red only while the hero falls short: 20 needed and 20 held stays white.
        lines.push_back({label_value_parts(keyed(q.key), std::to_string(q.required)),
                         q.have < q.required ? 0xFFFF0000u : 0xFFFFFFFFu});
    }
    if (r > 0) {
        std::string s = ":";
        for (std::int16_t v : block.resist) {
            if (v == 0) continue;
            s += ' ';
            s += std::to_string(v);
        }
        lines.push_back({{number(1195), piece(s)}, 0xFF007700u});
    }
    if (item.kind == 9) {
        // A negative strength means no percentage line; the closing text 1012 appears for kind 9
        // either way.
        if (const std::int32_t strength = game::restore_item_strength(item.type_id); strength >= 0) {
            lines.push_back({{keyed("POTION_GENERIC_RED_USE"),
                              piece(" " + std::to_string(game::restore_percent(balance, strength, 0)) + "%")},
                             0xFFAFAFAFu});
        }
        lines.push_back({{number(1012)}, 0xFFAFAFAFu});
    }
    return lines;
}

std::vector<TooltipLine> item_tooltip_lines(const GameData& data, const game::InventoryItem& item,
                                            const game::Hero& hero) {
    std::vector<TooltipLine> lines;
    for (const TooltipParts& line : item_tooltip_parts(data, item, hero)) {
        std::string text;
        for (const SharedText& part : line.parts) text += *part;
        lines.push_back({std::move(text), line.argb});
    }
    return lines;
}

// Collects the lines first, because the box size depends on the widest text, then places the box,
// and paints fill, frame and text in that order so the text ends on top.
void Hud::draw_tooltip(GuiPainter& painter, game::Hero& hero) {
    // The lines shown: an item's, joined from the table's texts and held while they stay the same,
    // or the tooltip's own text; neither is converted or copied each frame.
    std::vector<std::pair<SharedText, std::uint32_t>> lines;
    const bool is_item = tooltip_item != 0;
    const game::InventoryItem* item = is_item ? hero.inventory.item(tooltip_item) : nullptr;
    if (item != nullptr && hero.game_data != nullptr) {
        const std::vector<TooltipParts> parts = item_tooltip_parts(*hero.game_data, *item, hero);
        tooltip_lines.resize(parts.size());
        for (std::size_t i = 0; i < parts.size(); ++i) {
            lines.emplace_back(tooltip_lines[i].join(parts[i].parts), parts[i].argb);
        }
    } else {
        tooltip_lines.clear();
        // An item tooltip whose item is gone draws nothing, rather than falling back to the
        // tooltip's own text.
        if (is_item || !tooltip_text || tooltip_text->empty()) return;
        lines.emplace_back(tooltip_text, 0xFFFFFFFFu);
    }
    const TextStyle style = text_style_normal();
    float w = 0;
    for (const auto& [text, argb] : lines) w = std::max(w, painter.text_width(text, style));
    w += 8;
    const float h = 20.0f * static_cast<float>(lines.size()) + 4;
    const float scale = painter.screen.scale > 0 ? painter.screen.scale : 1.0f;
    const FloatRect at = painter.screen.to_window({tooltip_x, tooltip_y, 0, 0}, tooltip_anchor);
    float px = at.x / scale, py = at.y / scale;
    // A plain text is centred on its point; an item's box has its top left corner there.
    if (!is_item) {
        px -= w / 2;
        py -= h / 2;
    }
    // Keeps 16 units to the window's edges. With 1000 units of width and w = 300 the limit is 684,
    // so 900 becomes 684 and 5 becomes 16. For a box too large to fit, the limit is 16, which
    // keeps its top left in view.
    const float max_x = std::max(static_cast<float>(painter.screen.window_width) / scale - 16 - w, 16.0f);
    const float max_y = std::max(static_cast<float>(painter.screen.window_height) / scale - 16 - h, 16.0f);
    const float x = px > max_x ? max_x : std::max(px, 16.0f);
    const float y = py > max_y ? max_y : std::max(py, 16.0f);
    fill_hud_rect(painter, {x, y, w, h}, 0, 0x80000000u);
    if (is_item && textures != nullptr) {
        const HudTextures& t = *textures;
        const HudPart* p21 = find_hud_part(21);
        const HudPart* p34 = find_hud_part(34);
        // Part edges are inclusive, hence the + 1; a missing part gives a thickness of 0.
        const float h21 = p21 != nullptr ? p21->y1 - p21->y0 + 1 : 0;
        const float w34 = p34 != nullptr ? p34->x1 - p34->x0 + 1 : 0;
        const auto put = [&](std::uint32_t id, float px2, float py2, float pw, float ph, std::uint8_t flip) {
            draw_hud_part(painter, t, id, {px2, py2, pw, ph}, 0, 0xFFFFFFFFu, BlendMode::alpha, flip);
        };
        // Part 21 is used for top and bottom, 34 for the sides and 55 for the corners, where the
        // flip value runs 0 to 3: top right, top left, bottom right, bottom left.
        put(21, x + 4, y - 4, w - 4, h21, 0);
        put(21, x + 4, y + h - 3, w - 4, h21, 0);
        put(34, x - 4, y, w34, h, 0);
        put(34, x + w, y, w34, h, 0);
        put(55, x + w - 24, y - 11, 0, 0, 0);
        put(55, x - 13, y - 11, 0, 0, 1);
        put(55, x + w - 24, y + h - 8, 0, 0, 2);
        put(55, x - 13, y + h - 8, 0, 0, 3);
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        TextStyle s = style;
        s.colour = lines[i].second;
        painter.draw_text(lines[i].first, s, x + 4, y + 17 + 20.0f * static_cast<float>(i), 0, 1.0f, 0);
    }
}

}  // namespace orvane::hud
