// The HUD in the game frame: loading its textures and item pictures, taking its clicks before the
// world does, drawing it over the world, and its named targets for test scripts.
#include <memory>

#include "data/game_data.hpp"
#include "data/log.hpp"
#include "data/texture_archive.hpp"
#include "render/gui_painter.hpp"
#include "render/renderer.hpp"
#include "shell/session.hpp"
#include "shell/session_interaction.hpp"
#include "shell/window.hpp"
#include "ui/front_end_menu.hpp"
#include "ui/hud.hpp"
#include "ui/hud_textures.hpp"
#include "ui/item_picture_cache.hpp"
#include "world/game_session.hpp"

namespace orvane {

namespace {

// The game's time of day in game minutes: a day passes in an hour of play, a game starts at 480.
double hud_clock(const game::GameSession& game) { return (game.game_seconds + game.day_seconds) * 24.0 / 60.0 + 480.0; }

}  // namespace

void Session::load_hud() {
    hud_textures_ = std::make_unique<hud::HudTextures>();
    if (texture_archive_ != nullptr && renderer_ != nullptr) hud_textures_->load(*texture_archive_, *renderer_);
    item_pictures_ =
        std::make_unique<hud::ItemPictureCache>(model_archive_.get(), archive_set_.get(), game_data_.get());
    hud_ = std::make_unique<hud::Hud>();
    hud_->textures = hud_textures_.get();
    screen_hits_.hud_textures = hud_textures_.get();
    hud_->pictures = item_pictures_.get();
}

game::Hero* Session::hud_hero() const { return hud_ != nullptr && game_ != nullptr ? game_->hero.get() : nullptr; }

bool Session::hud_click(const UiInput& input, bool keys_allowed, bool escape_allowed, bool& escape_used) {
    escape_used = false;
    game::Hero* hero = hud_hero();
    if (hero == nullptr || painter_ == nullptr || renderer_ == nullptr) return false;
    hud::HudInput in;
    in.x = input.mouse_x;
    in.y = input.mouse_y;
    in.left_click = input.left_pressed;
    in.right_click = input.right_pressed;
    in.toggle_inventory = frame_input_.i;
    in.toggle_character = frame_input_.c;
    in.close_windows = input.escape && escape_allowed;
    in.quick_potion = frame_input_.space;
    if (window_ != nullptr) {
        const auto edge = [&](std::uint8_t vk) {
            const bool down = window_->key_down(vk);
            const bool pressed = down && !previous_keys_[vk];
            previous_keys_[vk] = down;
            return pressed;
        };
        // Every key state moves on each frame, also when a scripted press already set the flag.
        const bool inventory = edge('I');
        const bool character = edge('C');
        const bool potion = edge(keys::space);
        in.toggle_inventory = in.toggle_inventory || (keys_allowed && inventory);
        in.toggle_character = in.toggle_character || (keys_allowed && character);
        in.quick_potion = in.quick_potion || (keys_allowed && potion);
    }
    // The click handling draws nothing: its painter has no renderer.
    painter_->begin_frame(nullptr, menu_->layout(renderer_->width(), renderer_->height()), input);
    const hud::HudClickResult result = hud_->click(*painter_, in, *hero, hud_clock(*game_));
    if (!result.message.empty()) log_line("Oberfläche: %s", result.message.c_str());
    if (result.open_game_menu) flow_.toggle_game_menu();
    escape_used = result.windows_closed;
    // A press the HUD took stays its own until the button is let go, so that it never walks.
    if (input.left_pressed && (result.over_hud || result.consumed)) hud_press_ = true;
    if (!input.left_held) hud_press_ = false;
    return hud_press_ || result.over_hud;
}

void Session::draw_hud(const UiInput& input) {
    game::Hero* hero = hud_hero();
    if (hero == nullptr || painter_ == nullptr) return;
    painter_->begin_frame(renderer_.get(), menu_->layout(renderer_->width(), renderer_->height()), input);
    hud_->compass_dx = 0.0;
    hud_->compass_dy = 0.0;
    const game::HeroMotion* motion = game_->hero_motion.get();
    double tx = 0.0;
    double ty = 0.0;
    if (motion != nullptr && interaction_ != nullptr && interaction_->interaction.compass_target(tx, ty)) {
        hud_->compass_dx = tx - motion->x;
        hud_->compass_dy = ty - motion->y;
    }
    hud_->draw(*painter_, *hero, hud_clock(*game_));
}

void Session::draw_hud_cursor(const UiInput& input) {
    game::Hero* hero = hud_hero();
    if (hero == nullptr || painter_ == nullptr) return;
    painter_->begin_frame(renderer_.get(), menu_->layout(renderer_->width(), renderer_->height()), input);
    hud_->draw_cursor(*painter_, hero, input.mouse_x, input.mouse_y);
}

void Session::draw_menu_cursor(const UiInput& input) {
    if (hud_ == nullptr || painter_ == nullptr) return;
    painter_->begin_frame(renderer_.get(), menu_->layout(renderer_->width(), renderer_->height()), input);
    hud_->draw_cursor(*painter_, nullptr, input.mouse_x, input.mouse_y);
}

void Session::release_hud() {
    if (hud_ != nullptr) hud_->set_inventory_open(false, nullptr);
    hud_press_ = false;
}

bool Session::hud_target(const std::string& name, float& x, float& y) {
    const game::Hero* hero = hud_hero();
    if (hero == nullptr || renderer_ == nullptr || menu_ == nullptr) return false;
    return hud::hud_target_rect(name, menu_->layout(renderer_->width(), renderer_->height()),
                                static_cast<std::int32_t>(hero->stats.hero_class), hero->stats.level, x, y);
}

}  // namespace orvane
