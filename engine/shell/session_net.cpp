// The network in the Session: the network session's start, its share of the menu and game
// frames, and the remote heroes in the world view.
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "data/log.hpp"
#include "data/shown_name.hpp"
#include "net/net_session.hpp"
#include "render/renderer.hpp"
#include "render/text_layout.hpp"
#include "shell/game_remote_hero_drawer.hpp"
#include "shell/session.hpp"
#include "shell/world_scale.hpp"
#include "ui/front_end_menu.hpp"
#include "ui/menu_command.hpp"
#include "world/actor_draw_item.hpp"
#include "world/game_session.hpp"
#include "world/hero_motion.hpp"

namespace orvane {

namespace {

// Keeps an absent switch (nullopt) apart from one that is present with an empty value.
std::optional<std::string> optional_switch(const char* name) {
    const char* value = switch_value(name);
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

// The fallback applies only when the switch is absent; text that does not begin with a number
// reads as 0.
std::int32_t atoi_switch(const char* name, std::int32_t fallback) {
    const char* value = switch_value(name);
    return value != nullptr ? std::atoi(value) : fallback;
}

}  // namespace

void Session::open_network() {
    net::NetSwitches switches;
    switches.master = optional_switch("-master");
    switches.bind = optional_switch("-bind");
    switches.port = optional_switch("-port");
    switches.name = optional_switch("-name");
    if (const char* background = std::getenv("ORVANE_BACKGROUND"); background != nullptr) {
        switches.background = background;
    }
    network_ = std::make_unique<net::NetSession>(files_, settings_, switches);
}

// Needs open_network() to have run, since the player name comes from the network session.
void Session::start_net_from_switches() {
    GameStart start;
    start.hero_class = static_cast<std::uint32_t>(atoi_switch("-class", 1));
    start.difficulty = atoi_switch("-difficulty", 0);
    start.addon_world = has_switch("-dv");
    NetStartRequest request;
    // Without -host the request is a join, also when -join is missing; the address then keeps its
    // default.
    request.mode = has_switch("-host") ? 1 : 2;
    if (const char* address = switch_value("-join"); address != nullptr) request.address = address;
    const char* session = switch_value("-session");
    request.session_name = session != nullptr ? session : "Orvane";
    request.max_players = atoi_switch("-max-players", 4);
    request.player_name = network_->player_name();
    start_net_game(start, request);
}

void Session::start_net_game(const GameStart& start, const NetStartRequest& request) {
    std::string error;
    if (request.mode == 1) {
        // Hosting is settled in this call, so the game starts at once. A join is only begun here:
        // the loading screen stays up while net_menu_frame() polls for its result.
        if (network_->host(start, request, now_, error)) {
            flow_.start_game(start);
        } else {
            // A host that could not open stays in the menu and says why.
            log_line(LogLevel::error, "Sitzung: Hosten nicht möglich: %s", shown_name(error).c_str());
            menu_->show_screen(MenuScreen::multiplayer);
            menu_->lobby_status = "Hosten nicht möglich: " + error;
        }
        return;
    }
    if (network_->join(start, request, now_, error)) {
        if (menu_->screen != MenuScreen::loading) menu_->show_screen(MenuScreen::loading);
        menu_->loading_progress = 0.0f;
        return;
    }
    log_line(LogLevel::error, "Sitzung: Beitritt nicht möglich: %s", shown_name(error).c_str());
    menu_->show_screen(MenuScreen::multiplayer);
    menu_->lobby_status = "Beitritt nicht möglich: " + error;
}

void Session::net_menu_frame(const UiInput& input) {
    // The dialog is a copy for one frame: status and player name go in from the menu, the network
    // session may change them, and the results are written back below.
    net::JoinDialog dialog;
    dialog.status = menu_->lobby_status;
    dialog.player_name = menu_->lobby_player_name;
    const bool game_search = menu_->screen == MenuScreen::multiplayer;
    // True only in the first frame on the multiplayer screen; leaving the screen resets the
    // memory, so coming back counts as opening again.
    dialog.opened = game_search && !game_search_shown_;
    game_search_shown_ = game_search;
    network_->update_join_dialog(now_, dialog);
    menu_->lobby_master_line = dialog.master_line;
    menu_->lobby_status = dialog.status;
    menu_->lobby_player_name = dialog.player_name;
    // The list is replaced only when the rows changed; moving them is fine because the dialog ends
    // with this frame.
    if (dialog.rows_changed) menu_->set_session_list(std::move(dialog.rows));
    if (!network_->joining()) return;

    GameStart start;
    std::string error;
    // Above 0 the join is complete and start is used for the game, 0 means it is still under way,
    // below 0 it failed and error holds the reason.
    const int result = network_->poll_join(start, error);
    if (result > 0) {
        log_line("Sitzung: beigetreten, Klasse %u in der Welt der Klasse %u (%s)", start.hero_class, start.world_class,
                 start.addon_world ? "Tiefental" : "Tharnia");
        flow_.start_game(start);
        return;
    }
    if (result == 0 && !input.escape) return;
    // Only a join still under way is cancelled; a failed one goes straight to the message. Both
    // end on the multiplayer screen.
    if (result == 0) network_->cancel_join(now_);
    menu_->show_screen(MenuScreen::multiplayer);
    const std::string message = result < 0 ? "Beitritt gescheitert: " + error : std::string("Beitritt abgebrochen");
    menu_->lobby_status = message;
    log_line(result < 0 ? LogLevel::error : LogLevel::normal, "Sitzung: %s", shown_name(message).c_str());
}

void Session::attach_net_game() {
    if (game_ == nullptr) return;
    network_->attach_game(
        std::make_unique<GameRemoteHeroDrawer>(*game_, model_cache_.get(), archive_set_.get(), atlas_.get(), files_));
    const net::NetClient* client = network_->net_client();
    game::HeroMotion* hero = game_->hero_motion.get();
    // Only a connected client moves its hero aside; without a client the hero stays on the start
    // cell.
    if (client == nullptr || client->state() != net::ClientState::connected || hero == nullptr) return;
    // Joining players do not all stand on the start cell.
    const int s = std::max<int>(client->slot(), 1);
    const int x = game_->start_cell_x;
    const int y = game_->start_cell_y;
    // Four cells to try, spread by the slot, which counts as at least 1. With the start at (50,
    // 50), slot 1 tries (52, 52), (48, 52), (52, 50) and (50, 52), while slot 3 begins at (56,
    // 52).
    const int candidates[4][2] = {{x + 2 * s, y + 2}, {x - 2 * s, y + 2}, {x + 2 * s, y}, {x, y + 2 * s}};
    for (const auto& c : candidates) {
        // Adding 0.5 aims at the middle of the cell. The first cell the hero accepts ends the
        // search; if none is accepted he stays where he is.
        if (hero->walk_to((c[0] + 0.5) * cell_units, (c[1] + 0.5) * cell_units, game_->start_level, 2)) {
            log_line("Mehrspieler: Spieler %d geht neben den Startpunkt (%d, %d)", s, c[0], c[1]);
            break;
        }
    }
}

bool Session::net_chat_input(const UiInput& input) {
    return network_ != nullptr && network_->chat_input(net::chat_input_from(input));
}

void Session::net_game_frame(double dt, std::vector<ActorDrawItem>& actors) {
    // Also called in games without a network, where it leaves the actor list untouched.
    if (network_ == nullptr || !network_->active() || game_ == nullptr || game_->hero_motion == nullptr) return;
    const game::HeroMotion& hero = *game_->hero_motion;
    net::HeroState own;
    own.x = static_cast<float>(hero.x);
    own.y = static_cast<float>(hero.y);
    own.level = static_cast<std::uint8_t>(hero.level);
    own.gait = hero.walk_mode;
    own.facing = net::pack_facing(hero.facing_x, hero.facing_y);
    auto* drawer = network_->drawer<GameRemoteHeroDrawer>();
    // The drawer borrows the caller's list for this one call, so that remote heroes can join the
    // frame's other actors. The pointer is cleared afterwards because the list belongs to the
    // caller and may not outlive the frame.
    if (drawer != nullptr) drawer->draw_list = &actors;
    network_->game_frame(own, now_, model_clock_, dt, camera_);
    if (drawer != nullptr) drawer->draw_list = nullptr;
}

void Session::draw_net_overlay() {
    if (network_ == nullptr || !network_->active() || game_ == nullptr || game_->hero_motion == nullptr) return;
    const game::HeroMotion& hero = *game_->hero_motion;
    // The hero's own position and level go in with the camera, so the overlay is worked out for
    // the same view as the world.
    const net::OverlayFrame frame = network_->overlay_frame(hero.x, hero.y, hero.level, camera_, now_);
    const TextLayout layout(font_set_.get());
    renderer_->set_filtering(true);
    net::draw_net_overlay(*renderer_, layout, menu_->layout(renderer_->width(), renderer_->height()), frame);
}

void Session::close_network() {
    // May be called without a network session, as when a failed load cleans up.
    if (network_ != nullptr) network_->close(now_);
}

void Session::send_chat(const std::string& text) {
    if (network_ != nullptr) network_->send_chat(text);
}

}  // namespace orvane
