// Named targets of test scripts and the autopilot, turned into frame points.
#include <cstdlib>
#include <cstring>

#include "data/saturate_cast.hpp"
#include "drive/click_targets.hpp"
#include "render/renderer.hpp"
#include "render/virtual_screen.hpp"
#include "shell/session.hpp"
#include "ui/front_end_menu.hpp"
#include "world/game_session.hpp"
#include "world/hero_motion.hpp"

namespace orvane {

namespace {

// With start 0, rfind can match only at the front, so the rest of the name is not searched.
bool starts_with(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

void store_rect_centre(const VirtualScreen& screen, const FloatRect& rect, float& x, float& y) {
    const FloatRect r = screen.to_window(rect, 4);
    x = r.x + r.w / 2.0f;
    y = r.y + r.h / 2.0f;
}

}  // namespace

// Returns false when the step has no point at present; x and y are meaningful only after true.
// Menu and renderer are needed for every kind of step, even one aimed at the world, because the
// layout is built before the kind is looked at.
bool Session::target_point(const flow::ScriptStep& step, float& x, float& y) {
    if (menu_ == nullptr || renderer_ == nullptr) return false;
    const VirtualScreen screen = menu_->layout(renderer_->width(), renderer_->height());

    const auto hero_row = [&](std::int32_t row) {
        const std::vector<HeroChoice>& rows = menu_->hero_choices();
        if (row < 0 || static_cast<std::size_t>(row) >= rows.size()) return false;
        const HeroChoice& c = rows[static_cast<std::size_t>(row)];
        store_rect_centre(screen, {c.rect_x, c.rect_y, c.rect_w, c.rect_h}, x, y);
        return true;
    };

    switch (step.kind) {
        case flow::step_vclick:
            // A bare point takes the same mapping as the rectangles by posing as one without width
            // or height.
            store_rect_centre(screen, {static_cast<float>(step.values[0]), static_cast<float>(step.values[1]), 0, 0}, x,
                              y);
            return true;
        case flow::step_hero:
            return hero_row(saturate_cast<std::int32_t>(step.values[0]));
        case flow::step_cell: {
            if (game_ == nullptr || world_view_ == nullptr) return false;
            double sx = 0.0, sy = 0.0;
            // This result is used as a frame point directly, without the menu layout's mapping.
            game::cell_to_screen(game_->cell_grid, camera_, saturate_cast<std::int32_t>(step.values[0]),
                                 saturate_cast<std::int32_t>(step.values[1]), sx, sy);
            x = static_cast<float>(sx);
            y = static_cast<float>(sy);
            return true;
        }
        case flow::step_click_target:
            break;
        default:
            return false;
    }

    // The first match decides: the enemy name, then the prefixes, the fixed table and last the
    // main menu entries.
    const std::string& name = step.text;
    if (name == flow::enemy_target) return enemy_point(x, y);
    if (starts_with(name, "hud:")) return hud_target(name.substr(4), x, y);
    // Rows count from 0, so "hero:2" is the third. atoi gives 0 for text without a number, which
    // picks the first row.
    if (starts_with(name, "hero:")) return hero_row(std::atoi(name.c_str() + 5));
    if (starts_with(name, "answer:")) return screen_hits_.row_point(std::atoi(name.c_str() + 7), x, y);
    if (starts_with(name, "saves:row:")) {
        // Rows 1 and 2 have their own heights, and 3 or more share the last. "saves:row:2" has its
        // centre at 384, 495 before mapping; 0 or no number selects the upper rectangle.
        const int n = std::atoi(name.c_str() + 10);
        const FloatRect rect = n >= 1 ? FloatRect{48,
                                                  n == 1   ? 304.0f
                                                  : n == 2 ? 439.0f
                                                           : 575.0f,
                                                  672, 112}
                                      : FloatRect{48, 48, 672, 128};
        store_rect_centre(screen, rect, x, y);
        return true;
    }
    for (const flow::FixedTarget& target : flow::fixed_targets) {
        if (name == target.name) {
            store_rect_centre(screen, target.rect, x, y);
            return true;
        }
    }
    // 99 stands for "not found" and fails the size check below while the menu has fewer than 100
    // buttons. A found index is used for the buttons too, so both lists must keep the same order.
    std::size_t row = 99;
    for (std::size_t i = 0; i < std::size(flow::main_menu_entries); ++i) {
        if (name == flow::main_menu_entries[i]) row = i;
    }
    const std::vector<MenuButton>& buttons = menu_->buttons(MenuScreen::main);
    if (row >= buttons.size()) return false;
    store_rect_centre(screen, menu_button_rect(buttons[row]), x, y);
    return true;
}

}  // namespace orvane
