// The session's frames before a game and its two command queues.
#include <algorithm>
#include <cstdio>

#include "audio/movie_player.hpp"
#include "data/log.hpp"
#include "data/shown_name.hpp"
#include "render/gui_painter.hpp"
#include "render/renderer.hpp"
#include "shell/display_options.hpp"
#include "shell/movie_screen.hpp"
#include "shell/session.hpp"
#include "shell/session_interaction.hpp"
#include "shell/window.hpp"
#include "ui/front_end_menu.hpp"
#include "ui/hero_item_sink.hpp"
#include "world/game_session.hpp"
#include "world/hero_template.hpp"

namespace orvane {

// startup_frame shows one row per call, so the row count is also the number of startup frames. The
// percent is divided by 100 for the bar: 30 fills it to 0.3.
const std::array<StartupStep, 7> startup_steps = {{
    {"", 0},
    {"TypeManager", 30},
    {"TextureLoader", 50},
    {"still TextureManager", 60},
    {"Fonts", 70},
    {"Balancing", 80},
    {"Ready", 100},
}};

// Turns movie numbers into a queue of file paths, which movie_frame then plays front to back. One
// number may add several paths. If nothing ends up in the queue, the movie state is finished here
// at once, without waiting for a movie frame.
void Session::play_movies(const std::vector<std::uint32_t>& movies) {
    movie_queue_.clear();
    std::string why;
    const bool available = MoviePlayer::available(&why);
    if (!available) log_line(LogLevel::error, "Filme übersprungen: DirectShow nicht verfügbar (%s)", why.c_str());
    std::vector<std::uint32_t> list = movies;
    // The switch counts in both modes, the setting only outside original mode. force_movies_,
    // which the menu's PlayMovies command sets, beats both, so an intro picked from the menu still
    // plays.
    if ((has_switch("-skipintro") || (settings_.skip_intro && !original_mode_)) && !force_movies_) {
        const auto intro = [](std::uint32_t n) {
            return n == movie_logos || n == movie_intro_base || n == movie_intro_addon;
        };
        const std::size_t before = list.size();
        // remove_if moves the kept numbers forward in their order and erase cuts off the rest. The
        // size taken before lets the log line appear only when an intro was dropped.
        list.erase(std::remove_if(list.begin(), list.end(), intro), list.end());
        if (list.size() != before) log_line("Intro-Filme übersprungen (Einstellung oder -skipintro)");
    }
    // The override holds for a single list. It is cleared even when no movie can play, so the next
    // list is filtered again.
    force_movies_ = false;
    if (available) {
        for (std::uint32_t number : list) {
            for (std::string& path : movie_number_paths(files_, number)) movie_queue_.push_back(std::move(path));
        }
    }
    // Drops a movie that is still open; otherwise movie_frame would go on with it before it looked
    // at the new queue.
    movie_screen_.reset();
    if (movie_queue_.empty()) {
        flow_.movie_done();
        // The state is read after movie_done, which may have moved the flow on. Menu music is
        // queued just when the flow has landed in the menu.
        if (flow_.state() == FlowState::menu) menu_->queue_menu_music();
    }
}

// Handles one frame of the open movie, or opens the next path and loops to draw it. Each failed
// start uses up a path, so the loop ends: with two bad paths and a good one, two passes fail, the
// third starts the movie and the fourth draws it and returns.
void Session::movie_frame() {
    for (;;) {
        if (movie_screen_ != nullptr) {
            bool playing = movie_screen_->update();
            // This skip does not depend on set_skippable. The stopped movie is still drawn once
            // below before its screen is released.
            if (frame_input_.escape || frame_input_.space) {
                movie_screen_->stop();
                playing = false;
            }
            if (renderer_->begin_frame(0xFF000000u)) {
                movie_screen_->draw();
                overlay(UiInput{});
                Image capture;
                // The picture is requested only when a screenshot is waiting; otherwise end_frame
                // gets null and the capture stays empty.
                renderer_->end_frame(pending_screenshots_.empty() ? nullptr : &capture);
                write_screenshots(capture);
            }
            if (!playing) {
                movie_screen_.reset();
                // After the last movie the flow moves on within the same frame. With paths left,
                // the next call opens the front one.
                if (movie_queue_.empty()) {
                    flow_.movie_done();
                    if (flow_.state() == FlowState::menu) menu_->queue_menu_music();
                }
            }
            return;
        }
        // Reached with no movie open, for example when the last path in the queue failed to start.
        if (movie_queue_.empty()) {
            flow_.movie_done();
            if (flow_.state() == FlowState::menu) menu_->queue_menu_music();
            return;
        }
        // Copied, not referenced, because pop_front destroys the string that front() refers to.
        const std::string path = movie_queue_.front();
        movie_queue_.pop_front();
        movie_screen_ = std::make_unique<MovieScreen>(*renderer_, *window_);
        // Under the autopilot only its own input skips a movie, and a run without sound plays it silent.
        movie_screen_->set_skippable(!autopilot_on());
        movie_screen_->set_enter_skips(!original_mode_);
        std::string error;
        // The condition covers both tests before the choice: either -mute or an autopilot run
        // without sound gives 0.
        const std::uint8_t audio = has_switch("-mute") || !autopilot_sound() ? 0 : 1;
        if (movie_screen_->start(path, &error, audio, 0.0)) {
            log_line("Film: %s", shown_name(path).c_str());
        } else {
            log_line(LogLevel::error, "Film %s übersprungen: %s", shown_name(path).c_str(), error.c_str());
            // Without this reset the next pass would treat the failed screen as a playing movie.
            movie_screen_.reset();
        }
        // A started movie draws its first frame at once; a failed one moves on to the next path.
    }
}

// Shows the row at startup_step_ and then steps on, even if no frame could be drawn. The step must
// stay within the table, as it is the index.
void Session::startup_frame() {
    const StartupStep& row = startup_steps[static_cast<std::size_t>(startup_step_)];
    if (startup_step_ == 0 && menu_->screen != MenuScreen::loading) menu_->show_screen(MenuScreen::loading);
    menu_->loading_progress = static_cast<float>(row.percent) / 100.0f;
    menu_->loading_label = row.label;
    if (renderer_->begin_frame(0xFF000000u)) {
        // The empty input keeps clicks and keys away from the menu while it shows the loading
        // screen.
        menu_->frame(renderer_.get(), renderer_->width(), renderer_->height(), UiInput{});
        overlay(UiInput{});
        Image capture;
        renderer_->end_frame(pending_screenshots_.empty() ? nullptr : &capture);
        write_screenshots(capture);
    }
    // The step is raised before the test, so showing row 6 makes it 7 and ends the startup. It
    // goes back to 0 to remain a valid index.
    if (++startup_step_ >= static_cast<std::int32_t>(startup_steps.size())) {
        startup_step_ = 0;
        menu_->loading_label.clear();
        menu_->loading_progress = 0.0f;
        menu_->show_screen(MenuScreen::main);
        flow_.startup_done();
    }
}

void Session::hide_system_cursor() {
    // Called each frame, but the flag lets the window be told just once.
    if (cursor_hidden_ || window_ == nullptr) return;
    window_->set_system_cursor_hidden(true);
    cursor_hidden_ = true;
}

void Session::menu_frame(const UiInput& input) {
    // The menu draws its own pointer.
    hide_system_cursor();
    char line[160];
    const ScreenMode& mode = renderer_->screen_mode();
    // snprintf cuts a long renderer name to fit the buffer and still ends the text with a zero.
    std::snprintf(line, sizeof line, "%s, %s %dx%d, VSync %s", renderer_->name(), display_mode_name(mode.kind),
                  renderer_->width(), renderer_->height(), mode.vsync ? "an" : "aus");
    menu_->display_status = line;
    net_menu_frame(input);

    if (renderer_->begin_frame(0xFF000000u)) {
        menu_->frame(renderer_.get(), renderer_->width(), renderer_->height(), input);
        overlay(input);
        draw_menu_cursor(input);
        Image capture;
        renderer_->end_frame(pending_screenshots_.empty() ? nullptr : &capture);
        write_screenshots(capture);
    } else {
        // With no frame to draw into, the menu still receives its input through a null renderer,
        // so the player's commands are not lost.
        menu_->frame(nullptr, renderer_->width(), renderer_->height(), input);
    }
    // Runs after end_frame, since ApplySettings may switch the screen mode and must not do so
    // inside an open frame.
    run_menu_commands();
}

// Carries out what the menu queued during its frame. Both menu_frame and game_frame end with this
// call, while loading_frame throws the queue away.
void Session::run_menu_commands() {
    for (const MenuCommand& command : menu_->take_commands()) {
        switch (command.kind) {
            case MenuCommandKind::Quit:
                flow_.quit();
                break;
            case MenuCommandKind::PlaySound: {
                const std::uint32_t handle =
                    music_.play_sound(static_cast<std::uint32_t>(command.number), 0.8f, command.pan);
                // Only a sound marked as voice leaves its handle here, so StopVoice ends the
                // latest voice and no other sound.
                if (command.text == "voice") voice_handle_ = handle;
                break;
            }
            case MenuCommandKind::StopVoice:
                music_.stop_voice(voice_handle_);
                voice_handle_ = 0;
                break;
            case MenuCommandKind::PlayMusic:
                log_line("Musik: %s", shown_name(command.text).c_str());
                music_.play_track(command.text);
                break;
            case MenuCommandKind::SetMusicVolume:
                music_.set_music_volume(command.volume);
                break;
            case MenuCommandKind::ApplySettings: {
                settings_ = command.settings;
                // The two settings have different scales: music is divided by 100 and effects by
                // 128, so 50 and 64 both give 0.5.
                music_.set_music_volume(static_cast<float>(settings_.music_volume) / 100.0f);
                music_.set_ambience_volume(static_cast<float>(settings_.sfx_volume) / 128.0f);
                ScreenMode mode;
                mode.kind = static_cast<DisplayMode>(settings_.window_mode);
                // Original mode uses 1024x768 whatever size the settings hold; window mode and
                // VSync still come from them.
                mode.width = original_mode_ ? 1024 : settings_.width;
                mode.height = original_mode_ ? 768 : settings_.height;
                mode.vsync = settings_.vsync;
                const bool applied = display_options_->apply_screen_mode(*renderer_, mode);
                // The autopilot plays with its own defaults and never writes the user's file.
                const bool saved = !autopilot_on() && save_settings(settings_path_, command.settings);
                // Only a file that could not be written is a failure.
                log_line(!autopilot_on() && !saved ? LogLevel::error : LogLevel::normal,
                         "Sitzung: Einstellungen übernommen (%s), %s",
                         applied ? "Anzeige umgestellt" : "Anzeige abgelehnt",
                         saved ? "gespeichert" : "nicht gespeichert");
                break;
            }
            case MenuCommandKind::StartGame: {
                GameStart start;
                start.hero_class = command.hero_class;
                start.difficulty = command.difficulty;
                start.hero_name = command.text;
                start.addon_world = command.addon_world;
                start.hero_file = command.hero_file;
                log_line("Sitzung: Spiel starten, Klasse %u (%s), Schwierigkeit %d, %s", start.hero_class,
                         game::hero_class_key(*game_data_, files_, start.hero_class, start.addon_world).c_str(),
                         start.difficulty, start.addon_world ? "Tiefental" : "Tharnia");
                // A mode other than 0 means a network game, which starts through its own path. A
                // local game goes to the flow, and the session itself is built when
                // process_flow_commands reaches start_game.
                if (command.net.mode != 0) {
                    start_net_game(start, command.net);
                } else {
                    flow_.start_game(start);
                }
                break;
            }
            case MenuCommandKind::PlayMovies:
                // Read and cleared by play_movies, where it keeps the intro filter from dropping
                // the chosen movie.
                force_movies_ = true;
                flow_.play_movies({static_cast<std::uint32_t>(command.number)});
                break;
            case MenuCommandKind::LoadSlot:
                load_slot(command.number);
                break;
            case MenuCommandKind::ToMainMenu:
                in_game_screen_ = 0;
                flow_.to_menu();
                break;
            case MenuCommandKind::InGameOptions:
                // in_game_screen_ is 1 for the options and 2 for the saves. game_frame sets it
                // back to 0 once the game menu is no longer the flow's state.
                in_game_screen_ = 1;
                menu_->show_screen(MenuScreen::options);
                break;
            case MenuCommandKind::InGameSave:
                in_game_screen_ = 2;
                menu_->open_saves(1);
                break;
            case MenuCommandKind::Resume:
                flow_.resume();
                break;
            default:
                screen_command(command);
                break;
        }
    }
}

// Works through the flow's commands until handling them brings no new ones. The list grows while
// it is walked, so it is indexed: an insert can move the elements and would break an iterator.
void Session::process_flow_commands() {
    std::vector<FlowCommand> work = flow_.take_commands();
    for (std::size_t i = 0; i < work.size(); ++i) {
        const FlowCommand command = work[i];
        // The music hears of a command before its effects take place.
        music_.on_flow_event(command.kind);
        switch (command.kind) {
            case FlowCommand::play_movies:
                play_movies(command.movies);
                break;
            case FlowCommand::start_game: {
                // The old game goes first, so that nothing below is built next to its leftovers.
                release_game();
                game::GameSessionOptions options;
                options.start = command.start;
                options.original_mode = original_mode_;
                // The autopilot's games let the sector scripts load the sectors they reach into.
                options.scripts_load_sectors = autopilot_on();
                options.seed = start_value_for_new_game();
                // load_while_in_game_ is still set here; loading_frame clears it when the load
                // ends or fails.
                menu_->loading_picture_kind = load_while_in_game_ ? 2 : 0;
                menu_->clear_text_fields();
                game_ = std::make_unique<game::GameSession>(files_, options);
                // Loot goes to the hero, who exists from the first start phase on.
                item_sink_ = std::make_unique<hud::HeroItemSink>(
                    [this]() -> game::Hero* { return game_ != nullptr ? game_->hero.get() : nullptr; });
                // Built last, because it takes the game by reference and a plain pointer to the
                // sink.
                interaction_ = std::make_unique<SessionInteraction>(*game_, item_sink_.get());
                if (menu_->screen != MenuScreen::loading) menu_->show_screen(MenuScreen::loading);
                menu_->loading_progress = 0.0f;
                break;
            }
            case FlowCommand::game_running:
                log_line("Sitzung: Spiel läuft");
                break;
            case FlowCommand::back_to_menu:
                release_game();
                // Leaving a hosted or joined game ends the network session with it.
                close_network();
                menu_->show_screen(MenuScreen::main);
                menu_->queue_menu_music();
                break;
            case FlowCommand::quit:
                quit_ = true;
                break;
            default:
                break;
        }
        // A handled command can cause others, as when play_movies finds nothing to play and calls
        // movie_done. They join the end of the list and are handled in this same call, in order.
        std::vector<FlowCommand> more = flow_.take_commands();
        work.insert(work.end(), more.begin(), more.end());
    }
    // Set after the queue has run, so it follows the state the commands led to.
    music_.set_silenced(turbo_ >= 2 && flow_.state() == FlowState::game);
}

}  // namespace orvane
