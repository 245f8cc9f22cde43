// Loading a game and the in-game frame.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "data/log.hpp"
#include "data/platform_system.hpp"
#include "data/saturate_cast.hpp"
#include "data/texture_archive.hpp"
#include "net/net_session.hpp"
#include "render/model_archive.hpp"
#include "render/model_cache.hpp"
#include "render/renderer.hpp"
#include "render/texture_atlas.hpp"
#include "save/save_slots.hpp"
#include "shell/session.hpp"
#include "shell/session_interaction.hpp"
#include "shell/window.hpp"
#include "shell/world_scale.hpp"
#include "ui/front_end_menu.hpp"
#include "world/actor_draw_item.hpp"
#include "world/actor_scene.hpp"
#include "world/game_session.hpp"
#include "world/hero_motion.hpp"
#include "world/saturate_cast.hpp"
#include "world/sector_index.hpp"
#include "world/world_archives.hpp"
#include "world/world_streamer.hpp"
#include "world/world_view.hpp"

namespace orvane {

namespace {

// Both ends are included. 6400 cells a side are 100 sectors of 64 cells.
bool valid_cell(std::int32_t x, std::int32_t y, std::int32_t level) {
    return x >= 0 && x <= 6399 && y >= 0 && y <= 6399 && level >= 0 && level <= 15;
}

}  // namespace

// Builds the game in slices of about 12 ms, so that the loading screen keeps being drawn. The time
// is checked only between steps, so one long step can overrun it. True comes back only from a call
// that finds phase 3 already reached.
bool Session::load_step() {
    const double start = platform::clock_seconds();
    while (platform::clock_seconds() - start < 0.012) {
        switch (load_phase_) {
            case 0:
                // These parts do not depend on one game, so they are built only if none are held
                // yet. The order matters: the atlas reads the textures of the archives created
                // just before it.
                if (world_archives_ == nullptr) {
                    world_archives_ = std::make_unique<WorldArchives>(files_);
                    std::int32_t slots = 1024;
                    // atoi gives 0 for text that is no number, so such a value, like one below 1,
                    // leaves the 1024 in place.
                    if (const char* value = switch_value("-slots"); value != nullptr && std::atoi(value) >= 1) {
                        slots = std::atoi(value);
                    }
                    atlas_ =
                        std::make_unique<TextureAtlas>(*renderer_, world_archives_->textures.get(), slots, 0x4000000u);
                    if (texture_archive03_ != nullptr) atlas_->add_archive(texture_archive03_.get());
                    atlas_->reserve_pages(renderer_->height() > 1440 ? 10 : 8, 1);
                    streamer_ = std::make_unique<game::WorldStreamer>();
                    streamer_->start(files_);
                    model_cache_ = std::make_unique<ModelCache>(model_archive_.get(), 0xA000000u);
                }
                load_phase_ = 1;
                return false;
            case 1:
                // Repeats within the time slice until the game reports that its start is finished;
                // phase 2 may then still run in the same call.
                if (game_->advance_start()) load_phase_ = 2;
                break;
            case 2:
                // Makes the original mode's camera jump to the new hero instead of gliding over
                // from where the last game left it.
                snap_.valid = false;
                world_view_ = std::make_unique<WorldView>(*renderer_, *world_archives_, game_->sector_store, *atlas_,
                                                          streamer_.get());
                world_view_->build_sectors_in_frame = fixed_step_;
                if (game_->hero_motion != nullptr) {
                    game::HeroMotion* hero = game_->hero_motion.get();
                    // The function keeps a plain pointer to the hero motion that game_ owns, so
                    // the world view must not ask for a mask after that game is gone.
                    world_view_->floor_mask = [hero](std::uint32_t building) { return hero->floor_mask(building); };
                }
                // The motion table (MOTIONS.PAK and its mod replacements) chooses the models' motions.
                model_cache_->motion_table = &game_data_->motions;
                install_combat();
                actor_scene_ = std::make_unique<scene::ActorScene>(game_.get(), model_cache_.get(), archive_set_.get(),
                                                                   atlas_.get());
                if (const game::HeroMotion* hero = game_->hero_motion.get(); hero != nullptr) {
                    // Noted before the preload, so that the log shows the time of this preload and
                    // not the whole total.
                    const double load_ms = model_cache_->load_ms;
                    const std::int32_t ready = actor_scene_->preload(
                        game::saturate_cast<std::int32_t>(std::floor(hero->x / cell_units)),
                        game::saturate_cast<std::int32_t>(std::floor(hero->y / cell_units)), 96, model_clock_);
                    log_line("Sitzung: %d Modelle um den Start vorgeladen (%.0f ms)", ready,
                             model_cache_->load_ms - load_ms);
                }
                attach_net_game();
                // The call still returns false, which gives the loading screen a frame at full
                // progress before the next call reports that loading is done.
                load_phase_ = 3;
                return false;
            default:
                return true;
        }
    }
    return false;
}

// Does one slice of loading and shows its progress. Once load_step reports the end, the rest sets
// up the camera, applies a saved game or a waiting teleport and hands over to the flow.
void Session::loading_frame() {
    bool done = false;
    try {
        done = load_step();
    } catch (const std::exception& e) {
        log_line(LogLevel::error, "Sitzung: Laden fehlgeschlagen: %s", e.what());
        if (saves_ != nullptr) saves_->clear_pending();
        load_failed_ = true;
        has_pending_teleport_ = false;
        load_while_in_game_ = false;
        release_game();
        close_network();
        flow_.loading_failed();
        menu_->show_screen(MenuScreen::main);
        end_failed_start();
        return;
    }

    const double p = loading_progress(load_phase_, game_ != nullptr, game_ != nullptr ? game_->start_progress() : 0.0);
    const LoadingDisplay shown = loading_display(p, saves_ != nullptr && saves_->load_pending(), load_while_in_game_);
    menu_->loading_label = shown.label;
    menu_->loading_progress = shown.bar;

    if (renderer_->begin_frame(0xFF000000u)) {
        menu_->frame(renderer_.get(), renderer_->width(), renderer_->height(), UiInput{});
        overlay(UiInput{});
        Image capture;
        renderer_->end_frame(pending_screenshots_.empty() ? nullptr : &capture);
        write_screenshots(capture);
    }
    // Throws away what the menu queued during loading, so that it does not run later in a menu or
    // game frame.
    menu_->take_commands();
    // Everything below happens once per load.
    if (!done) return;
    load_while_in_game_ = false;

    const game::HeroMotion* hero = game_->hero_motion.get();
    log_line(
        "Sitzung geladen: %s, Start (%d, %d, Ebene %d), Startskript %zu Kreaturen, %zu Objekte, zusammen %zu "
        "Kreaturen, %zu Objekte, %.2f s",
        game_->options.start.addon_world ? "Tiefental" : "Tharnia", game_->start_cell_x, game_->start_cell_y,
        game_->start_level, static_cast<std::size_t>(game_->start_script_creatures),
        static_cast<std::size_t>(game_->start_script_objects), game_->population.living_creature_count(),
        game_->population.living_object_count(), game_->load_seconds);
    (void)hero;
    camera_.x = 0.0;
    camera_.y = 0.0;
    camera_.width = renderer_->width();
    camera_.height = renderer_->height();
    // Text that is no number reads as 0 and so becomes 0.25; infinity and NaN are ignored.
    if (const char* zoom = switch_value("-zoom"); zoom != nullptr && std::isfinite(std::atof(zoom))) {
        camera_.zoom = std::max(std::atof(zoom), 0.25);
    } else {
        // One zoom step for each full 1000 pixels of height, at least 1: a height of 1080 gives 1
        // and 2160 gives 2.
        camera_.zoom = std::max(1.0, std::floor(renderer_->height() / 1000.0));
    }
    // The zoom that the key 0 returns to.
    default_zoom_ = camera_.zoom;
    follow_hero_ = true;
    bool loaded_save = false;
    // On false the load ends here, without the teleport and without loading_done.
    if (!apply_saved_game(loaded_save)) return;
    apply_pending_teleport();
    // The second argument is true just for a game that did not come from a save and was started
    // without -no-intro.
    flow_.loading_done(take_notice_movies(*game_), !loaded_save && !has_switch("-no-intro"));
}

void Session::apply_pending_teleport() {
    if (!has_pending_teleport_) return;
    // Cleared before the text is read, so a teleport is tried once even if its text makes no
    // sense.
    has_pending_teleport_ = false;
    int x = 0, y = 0, level = 0;
    // Two numbers are enough: "3200,3100" leaves the level at 0.
    if (std::sscanf(pending_teleport_.c_str(), "%d,%d,%d", &x, &y, &level) >= 2) teleport(x, y, level);
    pending_teleport_.clear();
}

// Puts the hero on a cell and returns the level he stands on afterwards, read back from him and
// not copied from the request. It returns -1 when there is no hero or the cell is outside the
// world.
std::int32_t Session::teleport(std::int32_t x, std::int32_t y, std::int32_t level) {
    if (game_ == nullptr || game_->hero_motion == nullptr) return -1;
    if (!valid_cell(x, y, level)) {
        log_line("tp %d,%d Ebene %d: außerhalb der Welt", x, y, level);
        return -1;
    }
    game_->hero_motion->place_at(game::CellPos{x, y, level});
    follow_hero_ = true;
    log_line("tp %d,%d Ebene %d", x, y, game_->hero_motion->level);
    return game_->hero_motion->level;
}

// Gives the music the index entry of the hero's sector; cell 200 lies in sector 3. Without a hero
// motion the entry is null. A game must exist, as game_ is used unchecked.
void Session::update_music(double dt) {
    const SectorIndexEntry* sector = nullptr;
    if (const game::HeroMotion* hero = game_->hero_motion.get(); hero != nullptr) {
        // Cells to sectors with division toward zero, as the world's index is keyed.
        const auto cx = game::saturate_cast<std::int32_t>(std::floor(hero->x / cell_units));
        const auto cy = game::saturate_cast<std::int32_t>(std::floor(hero->y / cell_units));
        sector = game_->sector_store.index.entry(cx / 64, cy / 64);
    }
    music_.update(dt, sector);
}

void Session::run_script_steps() { run_game_steps(frame_input_.steps, *this); }

// Runs one frame in a fixed order: test steps, input, world update, camera, drawing, menu
// commands. Input and world update run only in the game state, while the camera and the drawing
// also serve the game menu.
void Session::game_frame(const UiInput& input, double dt) {
    camera_.width = renderer_->width();
    camera_.height = renderer_->height();
    // Comes before the hero pointer is fetched, so the rest of the frame works with whatever the
    // steps changed.
    run_script_steps();
    hide_system_cursor();

    game::HeroMotion* hero = game_ != nullptr ? game_->hero_motion.get() : nullptr;
    const bool in_game = flow_.state() == FlowState::game;
    bool escape_opened = false;
    bool hud_mouse = false;
    bool hud_closed = false;
    // The chat line takes only the keys; the world goes on while the player types.
    const bool chat_consumed = in_game && net_chat_input(input);
    const bool chat_open = chat_consumed || (network_ != nullptr && network_->chat_open());
    const bool keys_allowed = window_input_allowed() && !chat_open;
    const bool dialog = dialog_open();
    // True just in the frame a key goes down. It also stores the key's state, so ask once per key
    // and frame, and ask before testing whether keys are allowed: a key pressed while typing then
    // counts as held and does not fire when the chat closes.
    const auto edge = [&](std::uint8_t vk) {
        const bool down = window_->key_down(vk);
        const bool pressed = down && !previous_keys_[vk];
        previous_keys_[vk] = down;
        return pressed;
    };
    if (in_game && game_ != nullptr && !dialog) {
        // The HUD sees the mouse before the world does, and a click it takes does not count as
        // held below.
        hud_mouse = hud_click(input, keys_allowed, !chat_open, hud_closed);
        // No quick save while a dialog is open: the dialog's state is not part of a save.
        const bool quick_save = edge(keys::f9) && keys_allowed;
        const bool quick_load = edge(keys::f8) && keys_allowed;
        quick_save_keys(quick_save, quick_load);
    }
    if (in_game && game_ != nullptr) {
        // The mark lasts until the button is released, so a press that began on an overlay does
        // not turn into a walk when the cursor leaves it.
        if (!input.left_held) overlay_press_ = false;
        const bool held = input.left_held && input.mouse_x >= 0.0f && !hud_mouse && !overlay_press_;
        // A new press resets the hold and clicks the world at once. The two flags are cleared
        // first because the branches below read them to learn what this press has hit.
        if (held && !button_was_held_) {
            press_time_ = click_clock_;
            repeat_timer_ = 0.0;
            last_click_walked_ = false;
            press_on_creature_ = false;
            world_click(input.mouse_x, input.mouse_y);
        } else if (held && hero != nullptr && click_clock_ - press_time_ > 0.4 && !dialog_open()) {
            // After 0.4 s of holding, the action repeats about every 0.1 s. The timer starts at 0,
            // so the first repeat comes without a further wait.
            repeat_timer_ -= dt;
            if (repeat_timer_ <= 0.0) {
                repeat_timer_ = 0.1;
                // Without creature AI the state counts as 0. States 2 to 4 keep a held button from
                // steering the hero.
                const std::uint8_t fight = game_->creature_ai != nullptr ? game_->creature_ai->hero.state : 0;
                if (press_on_creature_) {
                    // A hold that began on a creature follows the cursor with the attack.
                    world_click(input.mouse_x, input.mouse_y);
                } else if (fight < 2 || fight > 4) {
                    const CameraCentre target = straight_walk_target(hero->x, hero->y, input.mouse_x, input.mouse_y,
                                                                     camera_.width, camera_.height, camera_.zoom);
                    hero->walk_straight(target.x, target.y, shift_held_ ? 1 : 2);
                }
            }
        } else if (!held && button_was_held_ && hero != nullptr) {
            // Pressed at 10.0 and released at 10.3, a click that walked clicks the world again
            // under the cursor. Released at 10.5, it was a hold, and the straight walk ends.
            if (last_click_walked_ && click_clock_ - press_time_ <= 0.4 && input.mouse_x >= 0.0f) {
                world_click(input.mouse_x, input.mouse_y);
            } else {
                hero->end_straight_walk();
            }
        }
        // Stored after the branches above, which need the value of the previous frame to tell a
        // press from a release.
        button_was_held_ = held;
        // Set again each frame, so the attack hold ends when the button is let go.
        if (game_->creature_ai != nullptr) game_->creature_ai->attack_held = held && press_on_creature_;

        if (keys_allowed) {
            // A dialog taller than the screen takes Page Up and Down to scroll its text; any other
            // leaves them to the zoom.
            const bool scrolling = dialog && screen_hits_.dialog_scrolls;
            // The key is asked first, so its state is stored even when the dialog takes it for
            // scrolling.
            if (edge(keys::page_up) && !scrolling) camera_.zoom = std::min(camera_.zoom * 1.25, 4.0);
            if (edge(keys::page_down) && !scrolling) camera_.zoom = std::max(camera_.zoom / 1.25, 0.25);
            if (window_->key_down('0')) camera_.zoom = default_zoom_;
            if (window_->key_down('F')) follow_hero_ = true;
        }
        // An Escape already used by the chat line or to close a HUD part must not open the game
        // menu as well.
        if (input.escape && !chat_consumed && !hud_closed) {
            flow_.toggle_game_menu();
            escape_opened = true;
        }
        // Return presses a dialog's first button, the keys 1 to 4 the button of their number.
        if (input.enter && !chat_open && dialog_open()) interaction_->interaction.press_button(0);
        // One answer per frame: pressing a button can bring up the next dialog, which a second key
        // of the same frame must not answer. The loop still runs on to store the state of the
        // other keys.
        bool answered = false;
        for (std::uint8_t n = 0; n < dialog_buttons_shown; ++n) {
            const bool pressed = edge(static_cast<std::uint8_t>('1' + n));
            if (pressed && keys_allowed && !answered && dialog_open() &&
                n < interaction_->interaction.shown_dialog.buttons.size()) {
                interaction_->interaction.press_button(n);
                answered = true;
            }
        }

        // Both clocks advance only in the game state, so the time spent in the game menu does not
        // count towards a hold.
        click_clock_ += dt;
        model_clock_ += dt;
        const double update_start = platform::clock_seconds();
        // A GameActive 0 of the scripts holds the world until they release it.
        if (interaction_ == nullptr || !interaction_->interaction.simulation_held) game_->update(dt);
        // Goes on even while the simulation is held.
        if (interaction_ != nullptr) interaction_->frame(dt, music_, flow_);
        combat_frame();
        stat_update_ms_ += (platform::clock_seconds() - update_start) * 1000.0;
        update_music(dt);
    }

    // Follows the update, so the camera is centred on the hero's new place and not on that of the
    // last frame.
    if (follow_hero_ && hero != nullptr) {
        const double ground = hero->ground_height();
        const CameraCentre centre =
            original_mode_ ? camera_snapped(snap_, hero->x, hero->y, ground) : camera_on_hero(hero->x, hero->y, ground);
        camera_.x = centre.x;
        camera_.y = centre.y;
    }
    trace_frame();

    if (world_view_ == nullptr) return;
    // The sectors a frame brings in decide which sector scripts run, so a frame left undrawn in
    // turbo brings them in as a drawn one does.
    if (!draw_this_frame_) {
        world_view_->take_streamed(camera_);
        return;
    }

    const double collect_start = platform::clock_seconds();
    // The list is filled by collect_actors, handed to the network part and then drawn with the
    // world.
    std::vector<ActorDrawItem> actors;
    collect_actors(actors);
    net_game_frame(dt, actors);
    world_view_->take_streamed(camera_);
    stat_collect_ms_ += (platform::clock_seconds() - collect_start) * 1000.0;

    if (!renderer_->begin_frame(0xFF000000u)) return;
    const double draw_start = platform::clock_seconds();
    // Later calls paint over earlier ones: first the world, then the fight numbers and the HUD,
    // then the game menu, and the cursor after them.
    world_view_->draw(camera_, click_clock_, actors);
    draw_net_overlay();
    stat_draw_ms_ += (platform::clock_seconds() - draw_start) * 1000.0;
    draw_fight_numbers(input);
    draw_hud(input);
    draw_overlays(input, hud_mouse);

    if (flow_.state() == FlowState::gamemenu) {
        // The Escape that opened the menu is still in this frame's input. The empty input keeps
        // the menu from reacting to that same key.
        game_menu_frame(escape_opened ? UiInput{} : input);
    } else {
        in_game_screen_ = 0;
    }
    draw_hud_cursor(input);
    overlay(input);

    const double output_start = platform::clock_seconds();
    Image capture;
    // Asked before end_frame, because the picture has to be requested there. A thumbnail and a
    // screenshot share the one capture.
    const bool thumbnail = thumbnail_due();
    renderer_->end_frame(pending_screenshots_.empty() && !thumbnail ? nullptr : &capture);
    ++game_frames_drawn_;
    if (thumbnail) take_thumbnail(capture);
    stat_output_ms_ += (platform::clock_seconds() - output_start) * 1000.0;
    if (!pending_screenshots_.empty() && !capture.empty() && hero != nullptr) {
        log_line("Bild im Spiel: Zelle %d,%d Ebene %d, Zoom %.2f, %d Kreaturen und %d Objekte gezeichnet",
                 saturate_cast<int>(std::floor(hero->x / cell_units)),
                 saturate_cast<int>(std::floor(hero->y / cell_units)), hero->level, camera_.zoom,
                 actor_scene_ != nullptr ? actor_scene_->creatures_drawn : 0,
                 actor_scene_ != nullptr ? actor_scene_->objects_drawn : 0);
    }
    write_screenshots(capture);
    // Comes last, after the frame is closed, since a command can change the screen mode.
    run_menu_commands();
}

// The game steps of test scripts.
bool Session::walk_to(double x, double y, std::int32_t level, std::int32_t gait) {
    if (game_ == nullptr || game_->hero_motion == nullptr) return false;
    return game_->hero_motion->walk_to(x, y, level, static_cast<std::uint8_t>(gait));
}

void Session::set_camera_centre(double x, double y) {
    // With following left on, the next game frame would put the hero's position over this centre.
    follow_hero_ = false;
    camera_.x = x;
    camera_.y = y;
}

void Session::follow_hero() { follow_hero_ = true; }

void Session::set_zoom(double zoom) {
    // NaN would pass through clamp unchanged, so it is rejected first. The range is that of the
    // Page Up and Page Down keys.
    if (std::isfinite(zoom)) camera_.zoom = std::clamp(zoom, 0.25, 4.0);
}

std::int32_t Session::hero_level() const {
    // Level 0 is also the answer when there is no hero, so it does not prove that one exists.
    return game_ != nullptr && game_->hero_motion != nullptr ? game_->hero_motion->level : 0;
}

// Takes cells, not world units, and says false when no game is loaded.
bool Session::is_walkable(std::int32_t x, std::int32_t y, std::int32_t level) const {
    return game_ != nullptr && game_->cell_grid.is_walkable(x, y, level);
}

void Session::add_creature(std::int32_t type, double x, double y, std::int32_t level) {
    // Does nothing without a game.
    if (game_ != nullptr) game_->population.add_creature(spawned_creature(type, x, y, level));
}

}  // namespace orvane
