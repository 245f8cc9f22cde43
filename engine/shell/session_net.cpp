// The network in the Session: the network session's start, its share of the menu and game
// frames, and the remote heroes in the world view.
#include <bit>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "data/log.hpp"
#include "data/saturate_cast.hpp"
#include "net/net_session.hpp"
#include "render/archive_set.hpp"
#include "render/model_cache.hpp"
#include "render/renderer.hpp"
#include "render/text_layout.hpp"
#include "render/texture_atlas.hpp"
#include "shell/session.hpp"
#include "ui/front_end_menu.hpp"
#include "ui/menu_command.hpp"
#include "world/actor_draw_item.hpp"
#include "world/game_session.hpp"
#include "world/hero_motion.hpp"
#include "world/hero_template.hpp"

namespace orvane {

namespace {

constexpr double cell_units = 53.66563;
constexpr double screen_x_scale = 48.0 / cell_units;
constexpr double screen_y_scale = 24.0 / cell_units;
constexpr double height_scale = 1.92 * 0.8944271909999159;

std::optional<std::string> optional_switch(const char* name) {
    const char* value = switch_value(name);
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

std::int32_t atoi_switch(const char* name, std::int32_t fallback) {
    const char* value = switch_value(name);
    return value != nullptr ? std::atoi(value) : fallback;
}

// Remote heroes drawn with the running game's models, ordered among the world's actors by cell.
class GameRemoteHeroDrawer final : public net::RemoteHeroDrawer {
public:
    GameRemoteHeroDrawer(game::GameSession& game, ModelCache* cache, ArchiveSet* archives, TextureAtlas* atlas,
                         const GameFiles& files)
        : game_(game), cache_(cache), archives_(archives), atlas_(atlas), files_(files) {}

    // The frame's draw list; the views of the next set_heroes go there.
    std::vector<ActorDrawItem>* draw_list = nullptr;
    std::int32_t drawn = 0;
    std::int32_t culled = 0;
    std::int32_t without_model = 0;

    net::RemoteHeroLook look(std::uint32_t hero_class) override {
        net::RemoteHeroLook look;
        game::HeroTemplate tpl;
        if (game_.game_data != nullptr) {
            try {
                tpl = game::hero_template_for(*game_.game_data, files_, hero_class, game_.options.start.addon_world);
            } catch (const std::exception& e) {
                log_line("Mehrspieler: Vorlage der Klasse %u fehlt: %s", hero_class, e.what());
            }
        }
        if (tpl.model_name.empty()) tpl = game_.hero_template;
        look.model_name = tpl.model_name;
        look.scale = tpl.scale;
        if (game_.creature_types != nullptr) {
            const std::uint32_t texture = game_.creature_types->info(hero_class).texture;
            look.texture_index = texture == 0 ? -1 : static_cast<std::int32_t>(texture);
        }
        return look;
    }

    void set_heroes(const WorldCamera& camera, double cache_clock,
                    const std::vector<net::RemoteHeroView>& views) override {
        drawn = culled = without_model = 0;
        for (const net::RemoteHeroView& view : views) {
            if (net::remote_hero_culled(camera, view.x, view.y) || !floor_shown(view)) {
                ++culled;
                continue;
            }
            ModelCacheEntry* entry = cache_ != nullptr ? cache_->get(view.model_name, cache_clock) : nullptr;
            if (entry == nullptr || entry->model == nullptr || draw_list == nullptr) {
                ++without_model;
                continue;
            }
            // Run, else walk, while moving; idle while standing. The motion sets are 0 idle, 1 walk, 2 run.
            std::shared_ptr<const GrnFile> motion =
                view.moving ? cache_->motion(*entry, 2, 0) : cache_->motion(*entry, 0, 0);
            if (view.moving && motion == nullptr) motion = cache_->motion(*entry, 1, 0);
            double a = (view.facing_x - view.facing_y) * screen_x_scale / 1.92;
            double b = (view.facing_x + view.facing_y) * screen_y_scale / 0.8586501033599192;
            const double length = std::hypot(a, b);
            if (length <= 1e-9) {
                a = 1.0;
                b = 0.0;
            } else {
                a /= length;
                b /= length;
            }
            const double h = game_.cell_grid.height_at(view.x, view.y, view.level);
            const double iso_x = (view.x - view.y) * screen_x_scale;
            const double iso_y = (view.x + view.y) * screen_y_scale;
            const float clock = static_cast<float>(view.animation_clock);
            const std::int32_t texture = view.texture_index;
            ArchiveSet* archives = archives_;
            TextureAtlas* atlas = atlas_;
            const WorldCamera cam = camera;
            draw_list->push_back(ActorDrawItem{
                saturate_cast<std::int32_t>(std::floor(view.x / cell_units)),
                saturate_cast<std::int32_t>(std::floor(view.y / cell_units)),
                [entry, motion, clock, texture, archives, atlas, cam, iso_x, iso_y, h, a, b](Renderer& renderer) {
                    SkinnedModel& model = *entry->model;
                    model.set_motion(motion);
                    model.pose_at(clock);
                    model.fallback_texture = texture;
                    model.texture_override = -1;
                    model.brightness = 0.3f;
                    entry->rest_pose_shown = false;
                    model.draw(renderer, cam, iso_x, iso_y, h, a, b, archives, atlas);
                }});
            ++drawn;
        }
    }

    bool screen_point(const WorldCamera& camera, const net::RemoteHeroView& view, double& x, double& y) override {
        if (!floor_shown(view)) return false;
        world_to_screen(view.x, view.y, view.level, camera, x, y);
        return x > -200.0 && x < camera.width + 200.0 && y > -200.0 && y < camera.height + 200.0;
    }

    void world_to_screen(double x, double y, std::int32_t level, const WorldCamera& camera, double& sx,
                         double& sy) override {
        const double h = game_.cell_grid.height_at(x, y, level);
        sx = ((x - y) * screen_x_scale - camera.x) * camera.zoom + camera.width / 2.0;
        sy = ((x + y) * screen_y_scale - (h + 92.0) * height_scale - camera.y) * camera.zoom + camera.height / 2.0;
    }

private:
    // Shown only where the local view shows that floor: the same rule as the own world's floors.
    bool floor_shown(const net::RemoteHeroView& view) {
        const auto cx = saturate_cast<std::int32_t>(std::floor(view.x / cell_units));
        const auto cy = saturate_cast<std::int32_t>(std::floor(view.y / cell_units));
        if (cx < 0 || cy < 0 || game_.sector_store.find(cx / 64, cy / 64) == nullptr) return false;
        if (view.level <= 0) return true;
        const game::BuildingRef building = game_.cell_grid.building_at(cx, cy);
        if (!building.found || (building.flags & 0x400u) != 0) return true;
        if (game_.hero_motion == nullptr) return false;
        const std::uint16_t mask = game_.hero_motion->floor_mask(building.id);
        const int lowest = mask == 0 ? 16 : std::countr_zero(mask);
        return lowest == view.level;
    }

    game::GameSession& game_;
    ModelCache* cache_;
    ArchiveSet* archives_;
    TextureAtlas* atlas_;
    const GameFiles& files_;
};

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

void Session::start_net_from_switches() {
    GameStart start;
    start.hero_class = static_cast<std::uint32_t>(atoi_switch("-class", 1));
    start.difficulty = atoi_switch("-difficulty", 0);
    start.addon_world = has_switch("-dv");
    NetStartRequest request;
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
        if (network_->host(start, request, now_, error)) {
            flow_.start_game(start);
        } else {
            // A host that could not open stays in the menu and says why.
            log_line("Sitzung: Hosten nicht möglich: %s", error.c_str());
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
    log_line("Sitzung: Beitritt nicht möglich: %s", error.c_str());
    menu_->show_screen(MenuScreen::multiplayer);
    menu_->lobby_status = "Beitritt nicht möglich: " + error;
}

void Session::net_menu_frame(const UiInput& input) {
    net::JoinDialog dialog;
    dialog.status = menu_->lobby_status;
    dialog.player_name = menu_->lobby_player_name;
    network_->update_join_dialog(now_, dialog);
    menu_->lobby_master_line = dialog.master_line;
    menu_->lobby_status = dialog.status;
    menu_->lobby_player_name = dialog.player_name;
    if (dialog.rows_changed) menu_->set_session_list(std::move(dialog.rows));
    if (!network_->joining()) return;

    GameStart start;
    std::string error;
    const int result = network_->poll_join(start, error);
    if (result > 0) {
        log_line("Sitzung: beigetreten, Klasse %u in der Welt der Klasse %u (%s)", start.hero_class, start.world_class,
                 start.addon_world ? "Tiefental" : "Tharnia");
        flow_.start_game(start);
        return;
    }
    if (result == 0 && !input.escape) return;
    if (result == 0) network_->cancel_join(now_);
    menu_->show_screen(MenuScreen::multiplayer);
    const std::string message = result < 0 ? "Beitritt gescheitert: " + error : std::string("Beitritt abgebrochen");
    menu_->lobby_status = message;
    log_line("Sitzung: %s", message.c_str());
}

void Session::attach_net_game() {
    if (game_ == nullptr) return;
    network_->attach_game(
        std::make_unique<GameRemoteHeroDrawer>(*game_, model_cache_.get(), archive_set_.get(), atlas_.get(), files_));
    const net::NetClient* client = network_->net_client();
    game::HeroMotion* hero = game_->hero_motion.get();
    if (client == nullptr || client->state() != net::ClientState::connected || hero == nullptr) return;
    // Joining players do not all stand on the start cell.
    const int s = std::max<int>(client->slot(), 1);
    const int x = game_->start_cell_x;
    const int y = game_->start_cell_y;
    const int candidates[4][2] = {{x + 2 * s, y + 2}, {x - 2 * s, y + 2}, {x + 2 * s, y}, {x, y + 2 * s}};
    for (const auto& c : candidates) {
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
    if (network_ == nullptr || !network_->active() || game_ == nullptr || game_->hero_motion == nullptr) return;
    const game::HeroMotion& hero = *game_->hero_motion;
    net::HeroState own;
    own.x = static_cast<float>(hero.x);
    own.y = static_cast<float>(hero.y);
    own.level = static_cast<std::uint8_t>(hero.level);
    own.gait = hero.walk_mode;
    own.facing = net::pack_facing(hero.facing_x, hero.facing_y);
    auto* drawer = network_->drawer<GameRemoteHeroDrawer>();
    if (drawer != nullptr) drawer->draw_list = &actors;
    network_->game_frame(own, now_, model_clock_, dt, camera_);
    if (drawer != nullptr) drawer->draw_list = nullptr;
}

void Session::draw_net_overlay() {
    if (network_ == nullptr || !network_->active() || game_ == nullptr || game_->hero_motion == nullptr) return;
    const game::HeroMotion& hero = *game_->hero_motion;
    const net::OverlayFrame frame = network_->overlay_frame(hero.x, hero.y, hero.level, camera_, now_);
    const TextLayout layout(font_set_.get());
    renderer_->set_filtering(true);
    net::draw_net_overlay(*renderer_, layout, menu_->layout(renderer_->width(), renderer_->height()), frame);
}

void Session::close_network() {
    if (network_ != nullptr) network_->close(now_);
}

void Session::send_chat(const std::string& text) {
    if (network_ != nullptr) network_->send_chat(text);
}

}  // namespace orvane
