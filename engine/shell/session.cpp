/*
 * Runs one session of the program from its command line to its exit code. The setup builds window,
 * data and sound, picks the first flow state from the switches, and then one pass is repeated
 * until it asks to stop. Each pass advances the clock, gathers input from the autopilot, the test
 * script or the window, hands it to the frame function of the current flow state, and afterwards
 * carries out the commands the flow has queued. Whether time is real or counted in fixed frames is
 * settled during setup and decides which clock the script, the time limit and the game step use.
 * The teardown order matters, because many objects hold plain pointers to others.
 */
#include "shell/session.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "audio/device_output.hpp"
#include "audio/sound_bank.hpp"
#include "audio/sound_mixer.hpp"
#include "data/bmp_image.hpp"
#include "data/file_io.hpp"
#include "data/game_data.hpp"
#include "data/log.hpp"
#include "data/platform_system.hpp"
#include "data/saturate_cast.hpp"
#include "data/shown_name.hpp"
#include "data/texture_archive.hpp"
#include "drive/flow_script.hpp"
#include "net/net_session.hpp"
#include "render/archive_set.hpp"
#include "render/glyph_font.hpp"
#include "render/gui_painter.hpp"
#include "render/model_archive.hpp"
#include "render/model_cache.hpp"
#include "render/renderer.hpp"
#include "render/texture_atlas.hpp"
#include "save/save_slots.hpp"
#include "savefile/hero_file.hpp"
#include "shell/autopilot_host.hpp"
#include "shell/display_options.hpp"
#include "shell/movie_screen.hpp"
#include "shell/session_interaction.hpp"
#include "shell/window.hpp"
#include "ui/front_end_menu.hpp"
#include "ui/hero_item_sink.hpp"
#include "ui/hud.hpp"
#include "ui/hud_textures.hpp"
#include "ui/item_picture_cache.hpp"
#include "ui/menu_textures.hpp"
#include "world/actor_scene.hpp"
#include "world/game_session.hpp"
#include "world/saturate_cast.hpp"
#include "world/world_archives.hpp"
#include "world/world_streamer.hpp"
#include "world/world_view.hpp"

namespace orvane {

namespace {

constexpr const char* window_title = "Orvane Prime (re-orvaneprime)";

// The fallback stands in only for an absent switch. A value that does not begin with a number
// reads as 0 through atoi, so callers that need a lower bound set it themselves.
std::int32_t switch_int(const char* name, std::int32_t fallback) {
    const char* value = switch_value(name);
    return value != nullptr ? std::atoi(value) : fallback;
}

}  // namespace

Session::Session(LaunchArgs& args, GameFiles& files) : args_(args), files_(files) {
    camera_.width = 1280;
    camera_.height = 720;
}

// Members go in reverse order of declaration; the game's objects first, so that nothing of a
// running game outlives the shared data it borrows.
Session::~Session() {
    // The window is still there when release_game runs, because that call may have to give the
    // system cursor back.
    movie_screen_.reset();
    release_game();
    flow_script_.reset();
    model_cache_.reset();
    streamer_.reset();
    atlas_.reset();
    world_archives_.reset();
    // music_ lives on as a member while the output is destroyed, so it has to let go of the
    // pointer first. The output in turn was built on the mixer and the bank and goes before both.
    music_.set_output(nullptr);
    sound_output_.reset();
    sound_bank_.reset();
    mixer_.reset();
    hud_.reset();
    item_pictures_.reset();
    hud_textures_.reset();
    painter_.reset();
    menu_.reset();
    menu_textures_.reset();
    // The fonts give back what they hold through the renderer, so this comes before the renderer
    // is reset. The null check covers a session that ended before load_data made the font set.
    if (font_set_ != nullptr) font_set_->release_all(renderer_.get());
    font_set_.reset();
    // The set was filled with plain pointers to the texture archives, so it goes before them.
    archive_set_.reset();
    model_archive_.reset();
    game_data_.reset();
    font_files_.reset();
    texture_archive03_.reset();
    texture_archive_.reset();
    // The renderer was created from the display options and the window, so both outlast it.
    renderer_.reset();
    display_options_.reset();
    window_.reset();
}

// Settles settings, display mode, window and renderer in that order. It asks autopilot_on()
// throughout, so the autopilot host must already have been created.
void Session::open_window() {
    const char* ini = switch_value("-ini");
    settings_path_ = ini != nullptr ? ini : settings_path();
    // The autopilot plays with the defaults and never touches the user's settings file.
    const bool read = !autopilot_on() && load_settings(settings_path_, settings_);
    log_line("Sitzung: Einstellungen %s (%s)", shown_name(settings_path_).c_str(), read ? "gelesen" : "Vorgabe");

    display_options_ = std::make_unique<DisplayOptions>(args_);
    // The autopilot plays in the original 1024 x 768 mode, whatever the user's settings say.
    original_mode_ = autopilot_on() || has_switch("-original") || settings_.original_mode;

    ScreenMode mode = display_options_->choose_start_mode(settings_, original_mode_, autopilot_on());
    if (autopilot_on() && autopilot_->options().window_given) {
        // The showcase's window takes its given outer rectangle and never the focus; what is left
        // inside the frame is the picture's size.
        const std::array<std::int32_t, 4>& r = autopilot_->options().window_rect;
        const WindowRect outer{r[0], r[1], r[2], r[3]};
        window_ = std::make_unique<Window>(window_title, mode.width, mode.height, true, &outer);
        mode.width = window_->client_width();
        mode.height = window_->client_height();
        // The client size measured from the window replaces the chosen mode here, before
        // create_renderer is given the display options.
        display_options_->set_screen_mode(mode);
    }

    // The choice goes back into the record in memory only; the file keeps its values.
    if (!original_mode_) {
        // In original mode the stored width and height stay as they were read, so the menu gets
        // the user's own size and not the fixed one.
        settings_.width = mode.width;
        settings_.height = mode.height;
    }
    settings_.window_mode = static_cast<std::uint8_t>(mode.kind);
    settings_.vsync = mode.vsync;

    // Still null unless the autopilot's given rectangle has already made the window above.
    if (window_ == nullptr) window_ = std::make_unique<Window>(window_title, mode.width, mode.height, true);
    window_->set_escape_quits(false);
    renderer_ = create_renderer(*display_options_, *window_);
}

void Session::load_data() {
    texture_archive_ = std::make_unique<TextureArchive>(files_.require("PAK/texture.pak"));
    // This archive is optional: without it the pointer stays null and the archive set holds only
    // the main one. The main archive and the models are asked for through require instead.
    if (std::string path = files_.find("PAK/texture03.pak"); !path.empty()) {
        texture_archive03_ = std::make_unique<TextureArchive>(path);
    }

    font_files_ = std::make_unique<FontFiles>();
    // A face that is missing or cannot be added is logged and skipped; the start goes on with the
    // faces that did load.
    for (std::uint8_t face = 0; face < 2; ++face) {
        const char* relative = font_file(face);
        const std::string path = files_.find(relative);
        if (path.empty() || !font_files_->add(path))
            log_line(LogLevel::error, "Sitzung: Schrift %s nicht geladen", relative);
    }

    game_data_ = create_game_data(files_, load_hero_file);
    model_archive_ = std::make_unique<ModelArchive>(files_.require("PAK/models.pak"));
    archive_set_ = std::make_unique<ArchiveSet>();
    // The set receives plain pointers and owns nothing, so the archives must stay alive as long as
    // it does.
    archive_set_->add(texture_archive_.get());
    if (texture_archive03_ != nullptr) archive_set_->add(texture_archive03_.get());

    MenuData data;
    data.texts = game_data_.get();
    data.hero_templates = &game_data_->hero_templates;
    // The autopilot sees its own empty folder, never the user's heroes.
    data.hero_files = list_hero_files(autopilot_on() ? autopilot_hero_folder() : game_save_folder(files_.game_folder));
    data.weapons = &game_data_->weapons;
    data.item_types = &game_data_->items;
    log_line("Sitzung: %zu Heldendateien", data.hero_files.size());
    if (std::string credits = files_.find("credits2.txt"); !credits.empty()) {
        const std::vector<std::uint8_t> bytes = read_file(credits);
        data.credits_text.assign(bytes.begin(), bytes.end());
    }

    font_set_ = std::make_unique<FontSet>();
    menu_textures_ = MenuTextures::load(&files_, renderer_.get(), texture_archive_.get());
    menu_textures_->bind(model_archive_.get(), archive_set_.get(), &game_data_->items);

    const char* look = switch_value("-look");
    // The addon look is the default: only the exact value "orvane" turns it off, and an unknown
    // value keeps it on.
    const bool addon_look = look == nullptr || std::string(look) != "orvane";
    menu_ = std::make_unique<FrontEndMenu>(addon_look, font_set_.get(), data);
    menu_->set_menu_textures(menu_textures_.get());
    menu_->set_settings(settings_);
    menu_->original_display = original_mode_;

    painter_ = std::make_unique<GuiPainter>(font_set_.get(), &menu_textures_->atlas);
    load_hud();

    // The music slider sets the music, the effects slider the ambience.
    music_.set_music_volume(static_cast<float>(settings_.music_volume) / 100.0f);
    music_.set_ambience_volume(static_cast<float>(settings_.sfx_volume) / 128.0f);
}

// Sound is optional. With -mute, or when autopilot_sound() says no, nothing is created and the
// sound members stay null; an exception from the bank, mixer or output is logged and the session
// runs on silently.
void Session::start_sound() {
    if (has_switch("-mute") || !autopilot_sound()) return;
    try {
        sound_bank_ = std::make_unique<SoundBank>(files_);
        mixer_ = std::make_unique<SoundMixer>(window_->native_handle(), 44100, false);
        sound_output_ = std::make_unique<DeviceOutput>(mixer_.get(), sound_bank_.get());
        music_.set_output(sound_output_.get());
    } catch (const std::exception& e) {
        log_line(LogLevel::error, "Sitzung: Ton aus: %s", e.what());
        // Undoes a start that got partway: music_ is detached first, then the output goes before
        // the mixer whose pointer it was given. A bank that was already made stays until the
        // destructor.
        music_.set_output(nullptr);
        sound_output_.reset();
        mixer_.reset();
    }
}

// Runs in finish and again in the destructor, so it must bear being repeated: the cursor flag is
// cleared once used, and resetting an empty pointer does nothing. The scene, view, interaction and
// item sink go before the game itself, and the load phase returns to 0 for the next game.
void Session::release_game() {
    if (cursor_hidden_ && window_ != nullptr) {
        window_->set_system_cursor_hidden(false);
        cursor_hidden_ = false;
    }
    actor_scene_.reset();
    release_hud();
    world_view_.reset();
    interaction_.reset();
    item_sink_.reset();
    game_.reset();
    load_phase_ = 0;
}

// The real keyboard and mouse count only in a run without an autopilot host, and in a scripted run
// only with -script-input. Otherwise a stray key would change what a repeatable run does.
bool Session::window_input_allowed() const {
    return autopilot_ == nullptr && (flow_script_ == nullptr || script_input_);
}

// True when something was pressed, released or typed since the last call. It compares with the
// state it stored then, so it belongs in a pass exactly once: a second call would no longer see a
// changed key. A key held over three passes gives an edge in the first, none in the next two, and
// one more on release.
bool Session::input_edge(const UiInput& input) {
    bool edge = input.left_pressed || input.left_released || input.right_held != edge_right_held_ || input.up ||
                input.down || input.left || input.right || input.enter || input.escape || input.backspace ||
                input.del || !input.typed_text.empty() || frame_input_.space || frame_input_.i || frame_input_.c;
    edge_right_held_ = input.right_held;
    const bool window_keys = window_input_allowed();
    // The loop does not stop at the first change, since each key's stored state has to be brought
    // up to date; a key passed over would show up as a false edge in the next pass.
    for (std::size_t vk = 0; vk < edge_keys_.size(); ++vk) {
        const bool down = window_keys && window_->key_down(static_cast<std::uint8_t>(vk));
        edge = edge || down != edge_keys_[vk];
        edge_keys_[vk] = down;
    }
    return edge;
}

// Seconds the run has lasted, by the clock it plays on. In fixed steps 3600 passes are 60 s
// however long they really took, so time limits and screenshot times fall on the same frame in
// each run.
double Session::run_time() const { return fixed_step_ ? simulated_time_ms_ / 1000.0 : now_; }

// Needs frame_input_ already filled for this pass, as the tracker gets it together with the
// window. The tick count passed along is real time even when frame_step is the fixed 1/60 s.
UiInput Session::build_ui_input(double frame_step) {
    return input_tracker_.next(*window_, window_input_allowed(), frame_input_, renderer_->width(), renderer_->height(),
                               frame_step, platform::tick_count_ms());
}

int Session::run() {
    begin();
    while (pass()) {
    }
    return finish();
}

void Session::begin() {
    // Comes first because open_window, load_data and start_sound all ask about the autopilot.
    create_autopilot_host();
    open_window();
    load_data();
    start_sound();

    if (const char* script = switch_value("-script"); script != nullptr) {
        std::string text = script;
        // "@path" reads the script from a file, anything else is the script itself. A lone "@" has
        // no path after it and is taken as script text.
        if (text.size() > 1 && text[0] == '@') {
            const std::vector<std::uint8_t> bytes = read_file(text.substr(1));
            text = flow_script_file_text(std::string(bytes.begin(), bytes.end()));
        }
        flow_script_ = std::make_unique<FlowScript>(text);
        log_line("Sitzung: Testskript mit %zu Schritten", flow_script_->step_count());
    }
    script_input_ = has_switch("-script-input");
    // Zero, negative or unreadable values become 1, which is no turbo. The autopilot ignores the
    // switch.
    if (switch_value("-turbo") != nullptr && !autopilot_on()) turbo_ = std::max(1, switch_int("-turbo", 1));
    if (const char* tp = switch_value("-tp"); tp != nullptr) {
        pending_teleport_ = tp;
        has_pending_teleport_ = true;
    }
    // -realtime only frees a test script from fixed steps; the autopilot and a turbo above 1 keep
    // them regardless.
    fixed_step_ = autopilot_on() || turbo_ > 1 || (flow_script_ != nullptr && !has_switch("-realtime"));
    // pass feeds the script frame ticks in fixed steps and milliseconds otherwise, so the script's
    // scale has to be switched under the same condition.
    if (flow_script_ != nullptr && fixed_step_) flow_script_->set_ticks_per_ms(FlowScript::frame_clock_ticks_per_ms);

    flow_.start(!has_switch("-no-logos"));
    open_network();
    if (has_switch("-host") || switch_value("-join") != nullptr) {
        // Drops the commands queued by the start above and starts anew without logos. The -class
        // and -load branches do the same, and hosting or joining takes precedence over both.
        flow_.take_commands();
        flow_.start(false);
        start_net_from_switches();
    } else {
        if (const char* cls = switch_value("-class"); cls != nullptr) {
            flow_.take_commands();
            flow_.start(false);
            GameStart start;
            start.hero_class = static_cast<std::uint32_t>(std::atoi(cls));
            start.addon_world = has_switch("-dv");
            flow_.start_game(start);
        }
        // Given together with -class, this wins: the commands of the game just started are thrown
        // away and the flow begins again before the slot is loaded.
        if (const char* slot = switch_value("-load"); slot != nullptr) {
            flow_.take_commands();
            flow_.start(false);
            load_slot(std::atoi(slot));
            // A slot that cannot be read starts no game: the start from the command line has failed.
            if (flow_.state() != FlowState::loading) load_failed_ = true;
        }
    }
    // finish turns a failed load into exit code 1 only for such runs.
    unattended_ = flow_script_ != nullptr || switch_value("-class") != nullptr || switch_value("-load") != nullptr;
    if (load_failed_) end_failed_start();
    process_flow_commands();

    // The clock starts after all the loading, so that the first pass does not see the loading time
    // as one huge step and -quit does not count it.
    loop_start_ = platform::clock_seconds();
    last_pass_ = 0.0;
    shot_taken_ = false;
}

// One turn of the main loop; false ends the session. The order is clock, input, drawing decision,
// the frame of the current state, then the flow's commands.
bool Session::pass() {
    if (quit_) return false;
    if (!window_->pump()) return false;
    now_ = platform::clock_seconds() - loop_start_;
    const double real_delta = now_ - last_pass_;
    // Real steps are capped at 0.1 s: after a stall of 3 s the game moves on by 0.1 s and does not
    // leap. frame_ms keeps the full 3000 ms, so the statistics still show the stall.
    const double frame_step = fixed_step_ ? 1.0 / 60.0 : std::min(real_delta, 0.1);
    const double frame_ms = real_delta * 1000.0;
    last_pass_ = now_;
    network_->tick(now_);
    ++passes_;
    // A run in frames counts its clock from the frames themselves: a sum of 1/60 s steps drifts,
    // and a script's step would fall on another frame after a loading or a movie of other length.
    if (fixed_step_) {
        // Pass 90 gives 90 * 1000 / 60 = 1500 ms exactly, with no rounding error carried over from
        // earlier passes.
        simulated_time_ms_ = static_cast<double>(passes_) * 1000.0 / 60.0;
    } else {
        simulated_time_ms_ += frame_step * 1000.0;
    }
    simulated_ms_ = game::saturate_cast<std::int64_t>(simulated_time_ms_);
    // A limit of 0 or less means none.
    if (args_.quit_after > 0.0 && run_time() > args_.quit_after) return false;

    if (autopilot_on()) {
        window_->take_toggle_request();  // the autopilot keeps its mode and never writes the settings
    } else if (display_options_->toggle_fullscreen(*window_, *renderer_) && menu_ != nullptr) {
        const DisplayMode kind = renderer_->screen_mode().kind;
        Settings current = menu_->current_settings;
        current.window_mode = static_cast<std::uint8_t>(kind);
        menu_->set_settings(current);
        if (!save_settings(settings_path_, settings_after_toggle(settings_path_, current, kind))) {
            log_line(LogLevel::error, "Sitzung: Anzeigemodus nicht gespeichert (%s)",
                     shown_name(settings_path_).c_str());
        }
    }

    // Cleared each pass, so keys injected by the autopilot or script last one pass unless they are
    // given again.
    frame_input_ = FrameInput{};
    if (autopilot_on()) {
        autopilot_frame();
    } else if (flow_script_ != nullptr) {
        // What a network run's script waits for besides the flow state.
        std::vector<std::string> conditions;
        // Exactly one of "player" and "alone" is reported each pass; without an active network it
        // is "alone".
        const bool seen = network_ != nullptr && network_->active() && !network_->views().empty();
        conditions.emplace_back(seen ? "player" : "alone");
        if (network_ != nullptr && network_->lobby_listed()) conditions.emplace_back("listed");
        frame_input_ = flow_script_->feed(
            fixed_step_ ? passes_ * FlowScript::frame_clock_ticks_per_frame : simulated_ms_,
            flow_state_name(flow_.state()),
            [this](const flow::ScriptStep& step, float& x, float& y) { return target_point(step, x, y); }, conditions);
        for (const std::string& line : frame_input_.log_lines) log_line("%s", line.c_str());
        for (const std::string& name : frame_input_.screenshots) pending_screenshots_.push_back(name);
        if (frame_input_.quit) quit_ = true;
    }
    shift_held_ = frame_input_.shift || (window_input_allowed() && window_->key_down(keys::shift));
    const UiInput input = build_ui_input(frame_step);

    // shot_taken_ means the picture has been requested, not written. The name waits in
    // pending_screenshots_ until write_screenshots handles it.
    if (!args_.shot_path.empty() && !shot_taken_ && run_time() >= args_.shot_at) {
        pending_screenshots_.push_back(args_.shot_path);
        shot_taken_ = true;
    }

    // In turbo a pass with any key or button edge is drawn, so that what the input did shows at once.
    const bool edge = input_edge(input);
    // Turbo leaves out drawing only, not the game's frames. A held left button, an edge, a forced
    // draw or a waiting screenshot makes the pass draw.
    if (turbo_ > 1 && flow_.state() == FlowState::game && !input.left_held && !edge && !frame_input_.force_draw &&
        pending_screenshots_.empty()) {
        // With -turbo 4 the passes counted 0, 4, 8 are drawn. Passes drawn for another reason do
        // not advance the counter.
        draw_this_frame_ = turbo_counter_ % static_cast<std::uint32_t>(turbo_) == 0;
        ++turbo_counter_;
    } else {
        draw_this_frame_ = true;
    }
    // The autopilot's runs never hold the user's cursor.
    window_->set_cursor_grab(flow_.state() == FlowState::game && !autopilot_on());
    // Leaving the game state, even for the game menu, starts the warm-up again, so the slow first
    // frames after a return stay out of the averages.
    if (flow_.state() != FlowState::game) stat_warmup_ = 0;
    if (flow_.state() != FlowState::menu) menu_stat_ = MenuStatistics{};

    // The scripts of one pass share a bounded budget, so that the window is answered (closed,
    // -quit) again within a fraction of a second whatever a mod's scripts do.
    if (game_ != nullptr && game_->quest_runtime) game_->quest_runtime->begin_frame();
    // The state is noted beforehand because the frame function may change it. The switch and the
    // statistics go by the state the pass began in.
    const FlowState began = flow_.state();
    switch (began) {
        case FlowState::logos:
        case FlowState::movie:
            movie_frame();
            break;
        case FlowState::startup:
            startup_frame();
            break;
        case FlowState::menu:
            menu_frame(input);
            menu_statistics(now_, frame_ms);
            break;
        case FlowState::loading:
            loading_frame();
            break;
        case FlowState::game:
        case FlowState::gamemenu:
            game_frame(input, frame_step);
            // The game may have ended during its own frame, hence the check after the call.
            if (began == FlowState::game && game_ != nullptr) frame_statistics(now_, frame_ms);
            break;
        case FlowState::quit:
            quit_ = true;
            break;
    }
    // Commands queued during the frame are carried out only once its function has returned, so
    // that function does not see the state replaced halfway through.
    process_flow_commands();
    if (autopilot_on()) autopilot_pace();

    // A run started only for one picture ends once no screenshot is waiting any more. A time
    // limit, a script or the autopilot decides the end itself and keeps the loop going.
    if (!args_.shot_path.empty() && shot_taken_ && pending_screenshots_.empty() && args_.quit_after <= 0.0 &&
        flow_script_ == nullptr && !autopilot_on()) {
        return false;
    }
    return !quit_;
}

// The game is released before the network closes. The autopilot's own exit code takes precedence
// over the failed-load check.
int Session::finish() {
    movie_screen_.reset();
    release_game();
    close_network();
    if (autopilot_on()) return autopilot_exit_code();
    // An unattended run must not report success for a game that never loaded.
    return unattended_ && load_failed_ ? 1 : 0;
}

// Writes the same capture under each waiting name. An empty capture or a failed write is logged
// for that name and the others are still tried.
void Session::write_screenshots(const Image& capture) {
    for (const std::string& name : pending_screenshots_) {
        if (capture.empty()) {
            log_line(LogLevel::error, "Bild %s ließ sich nicht auslesen", shown_name(name).c_str());
            continue;
        }
        try {
            write_bmp32(name, capture);
            log_line("Bild gespeichert: %s (%dx%d, Zustand %s)", shown_name(name).c_str(), capture.width,
                     capture.height, flow_state_name(flow_.state()));
        } catch (const std::exception& e) {
            // A picture that cannot be written must not end the run it was meant to record.
            log_line(LogLevel::error, "Bild %s nicht gespeichert: %s", shown_name(name).c_str(), e.what());
        }
    }
    // Failed names are dropped too and not retried; otherwise a run waiting for its picture would
    // never end.
    pending_screenshots_.clear();
}

void Session::menu_statistics(double now, double frame_ms) {
    // The first frames of a menu make its textures.
    MenuStatistics& m = menu_stat_;
    if (m.warmup < 3) {
        ++m.warmup;
        m.window_start = now;
        return;
    }
    ++m.frames;
    m.sum_ms += frame_ms;
    m.longest_ms = std::max(m.longest_ms, frame_ms);
    const double elapsed = now - m.window_start;
    if (elapsed < 2.0) return;
    log_line("Menü: mittel %.2f ms, längste %.1f ms je Bild, %.1f Bilder in der Sekunde, %dx%d", m.sum_ms / m.frames,
             m.longest_ms, m.frames / elapsed, renderer_->width(), renderer_->height());
    m.frames = 0;
    m.sum_ms = 0.0;
    m.longest_ms = 0.0;
    m.window_start = now;
}

// The in-game counterpart, with ten warm-up frames. It is called for each pass in the game state,
// so in turbo the passes that were not drawn count as frames too.
void Session::frame_statistics(double now, double frame_ms) {
    if (stat_warmup_ < 10) {
        ++stat_warmup_;
        stat_window_start_ = now;
        return;
    }
    ++stat_frames_;
    stat_sum_ms_ += frame_ms;
    stat_longest_ms_ = std::max(stat_longest_ms_, frame_ms);
    const double elapsed = now - stat_window_start_;
    if (elapsed < 2.0 || stat_frames_ == 0) return;

    const game::HeroMotion* hero = game_ != nullptr ? game_->hero_motion.get() : nullptr;
    // floor and not a plain cast, so that cells left of zero count properly: x = 100 gives 1.86
    // and cell 1, x = -10 gives -0.19 and cell -1, where a cast would give 0. Without a hero the
    // cell reads 0,0.
    const std::int32_t cx = hero != nullptr ? saturate_cast<std::int32_t>(std::floor(hero->x / 53.66563)) : 0;
    const std::int32_t cy = hero != nullptr ? saturate_cast<std::int32_t>(std::floor(hero->y / 53.66563)) : 0;
    const double frames = stat_frames_;
    const ModelCache* models = model_cache_.get();
    log_line(
        "Bilder/s %.1f (mittel %.2f ms, längste %.1f ms), %dx%d Zoom %.2f, Zelle %d,%d Ebene %d, Kreaturen %d "
        "gezeichnet von %zu, Objekte %d, Modelle %zu (%.1f MB, %llu geladen, %llu verschoben, %llu freigegeben), "
        "Sektoren %zu, Sprites %d; je Bild Spiel %.2f ms, Sammeln %.2f ms, Zeichnen %.2f ms, Ausgabe %.2f ms",
        frames / elapsed, stat_sum_ms_ / frames, stat_longest_ms_, camera_.width, camera_.height, camera_.zoom, cx, cy,
        hero != nullptr ? hero->level : 0, actor_scene_ != nullptr ? actor_scene_->creatures_drawn : 0,
        game_ != nullptr ? game_->population.living_creature_count() : std::size_t{0},
        actor_scene_ != nullptr ? actor_scene_->objects_drawn : 0, models != nullptr ? models->entries.size() : 0,
        models != nullptr ? models->bytes_used / 1048576.0 : 0.0,
        static_cast<unsigned long long>(models != nullptr ? models->loads : 0),
        static_cast<unsigned long long>(models != nullptr ? models->deferred : 0),
        static_cast<unsigned long long>(models != nullptr ? models->evictions : 0),
        game_ != nullptr ? game_->sector_store.cache.size() : std::size_t{0},
        world_view_ != nullptr ? world_view_->stats.sprite_objects : 0, stat_update_ms_ / frames,
        stat_collect_ms_ / frames, stat_draw_ms_ / frames, stat_output_ms_ / frames);
    // snprintf cuts a longer title to 199 characters and still ends it with a zero.
    char title[200];
    std::snprintf(title, sizeof title, "Orvane Prime (re-orvaneprime), %s, %.0f Bilder/s, Zelle %d,%d",
                  renderer_->name(), frames / elapsed, cx, cy);
    window_->set_title(title);
    // All sums start again together with the window's start time, so that each report covers only
    // its own two seconds.
    stat_update_ms_ = stat_collect_ms_ = stat_draw_ms_ = stat_output_ms_ = 0.0;
    stat_frames_ = 0;
    stat_longest_ms_ = 0.0;
    stat_sum_ms_ = 0.0;
    stat_window_start_ = now;
}

}  // namespace orvane
