/*
 * Runs the front-end menu on its own in a window, with its real data, textures and sound, until it
 * is closed or asked to quit. Command line switches are parsed into a start state, which is
 * applied once to the new menu before the loop begins. Each frame then turns window input into
 * menu input, draws the menu, saves a picture if one is due, and carries out the commands the menu
 * queued. Objects hold plain pointers to one another, so they are built in order of dependency and
 * taken down so that users go before what they use.
 */
#include "tools/menu_preview.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

#include "audio/sound_bank.hpp"
#include "audio/sound_mixer.hpp"
#include "data/bmp_image.hpp"
#include "data/file_io.hpp"
#include "data/game_data.hpp"
#include "data/game_files.hpp"
#include "data/log.hpp"
#include "data/platform_system.hpp"
#include "data/settings.hpp"
#include "data/shown_name.hpp"
#include "data/texture_archive.hpp"
#include "render/archive_set.hpp"
#include "render/glyph_font.hpp"
#include "render/model_archive.hpp"
#include "render/virtual_screen.hpp"
#include "savefile/hero_file.hpp"
#include "shell/display_options.hpp"
#include "shell/launch_args.hpp"
#include "shell/preview_clock.hpp"
#include "shell/ui_input.hpp"
#include "shell/window.hpp"
#include "ui/front_end_menu.hpp"
#include "ui/menu_textures.hpp"

namespace orvane {
namespace {

// The menu's sounds and music on the mixer; without a mixer only the log lines remain.
struct PreviewSound {
    // Declared before the mixer, so if an exception unwinds the preview the mixer is still
    // destroyed first, the same order as the explicit teardown.
    std::unique_ptr<SoundBank> bank;
    std::unique_ptr<SoundMixer> mixer;
    float music_volume = 0.0f;
    // Id of the last clip started with the text "voice"; 0 means there is nothing for StopVoice to
    // stop.
    std::uint32_t voice = 0;
    std::uint32_t music_voice = 0;
};

// Works through the commands in the order the menu queued them. Quit just sets the flag, so
// commands queued after it still run and the caller's loop ends at its next test. Sound commands
// need both bank and mixer, as the bank can exist without a mixer when opening the mixer failed.
void run_commands(std::vector<MenuCommand> commands, PreviewSound& sound, DisplayOptions& options, Renderer& renderer,
                  const std::string& settings_file, bool settings_read, bool& quit) {
    for (const MenuCommand& command : commands) {
        switch (command.kind) {
            case MenuCommandKind::Quit:
                quit = true;
                break;
            case MenuCommandKind::PlaySound:
                if (sound.mixer && sound.bank) {
                    auto clip = sound.bank->clip(static_cast<std::uint32_t>(command.number));
                    const std::uint32_t id = clip ? sound.mixer->play_clip(clip, 0.8f, false, command.pan) : 0;
                    // Other clips' ids are dropped, so StopVoice cannot cut them off. A voice clip
                    // that was not found stores 0.
                    if (command.text == "voice") sound.voice = id;
                }
                break;
            case MenuCommandKind::StopVoice:
                if (sound.mixer && sound.voice != 0) sound.mixer->stop(sound.voice);
                sound.voice = 0;
                break;
            case MenuCommandKind::PlayMusic:
                if (sound.mixer && sound.bank) {
                    // The old track ends before the new one is opened; if the new one cannot be
                    // opened, the id stays 0 and no music plays.
                    if (sound.music_voice != 0) sound.mixer->stop(sound.music_voice);
                    sound.music_voice = 0;
                    if (auto stream = sound.bank->open_music(command.text)) {
                        sound.music_voice = sound.mixer->play_stream(stream, sound.music_volume, true, 0.0f);
                    }
                }
                log_line("Menü: Musik %s", shown_name(command.text).c_str());
                break;
            case MenuCommandKind::SetMusicVolume:
                // Kept even while no music plays, because the next PlayMusic starts its stream at
                // this volume.
                sound.music_volume = command.volume;
                if (sound.mixer && sound.music_voice != 0) sound.mixer->set_volume(sound.music_voice, command.volume);
                break;
            case MenuCommandKind::ApplySettings: {
                const Settings& s = command.settings;
                const ScreenMode mode{static_cast<DisplayMode>(s.window_mode), s.width, s.height, s.vsync};
                const bool shown = options.apply_screen_mode(renderer, mode);
                // Automated runs and defaults that were never read leave the user's file alone.
                const bool meant = settings_read && !is_background_mode();
                const bool saved = meant && save_settings(settings_file, s);
                // An error is logged just for a save that was tried and failed; a save skipped on
                // purpose is logged at the normal level.
                log_line(meant && !saved ? LogLevel::error : LogLevel::normal,
                         "Menü: Einstellungen übernommen (%s), %s %s",
                         shown ? "Anzeige umgestellt" : "Anzeige abgelehnt",
                         saved ? "gespeichert in" : "nicht gespeichert:", shown_name(settings_file).c_str());
                break;
            }
            case MenuCommandKind::StartGame:
                log_line("Menü: Spiel starten, Klasse %u, Schwierigkeit %d, Name %s", command.hero_class,
                         command.difficulty, shown_name(command.text).c_str());
                break;
            default:
                break;
        }
    }
}

}  // namespace

// Reads the switches without checking their ranges; that is left to apply_menu_preview_start.
// Optional values stay unset when their switch is absent, which is how the rest of the preview
// tells "not given" from 0. Text that is not a number reads as 0.
MenuPreviewStart menu_preview_start() {
    MenuPreviewStart start;
    if (const char* v = switch_value("-screen")) start.screen = v;
    // "gamemenu" is not passed on as a screen name: the main screen opens instead, and the flag
    // makes the loop draw the in-game menu as well.
    if (start.screen == "gamemenu") {
        start.game_menu = true;
        start.screen = "main";
    }
    if (const char* v = switch_value("-select")) start.select = std::atoi(v);
    if (const char* v = switch_value("-quit-dialog")) start.quit_dialog = std::atoi(v);
    if (const char* v = switch_value("-progress")) start.progress = static_cast<float>(std::atof(v));
    if (const char* v = switch_value("-loading")) start.loading = std::atoi(v);
    if (const char* v = switch_value("-hover")) {
        float x = 0.0f;
        float y = 0.0f;
        // Both numbers are needed: "400,300" sets the point, while "400" alone leaves the mouse in
        // charge.
        if (std::sscanf(v, "%f,%f", &x, &y) == 2) start.hover = std::make_pair(x, y);
    }
    start.addon = has_switch("-dv");
    start.original = has_switch("-original");
    start.mute = has_switch("-mute");
    return start;
}

// The screen is opened first and the selection, prompt and loading values are set after it, so
// they act on the screen already showing. An unknown screen name is logged and falls back to the
// main screen.
void apply_menu_preview_start(FrontEndMenu& menu, const MenuPreviewStart& start) {
    menu.original_display = start.original;
    MenuScreen screen = MenuScreen::main;
    if (!parse_menu_screen(start.screen, &screen)) {
        log_line("Menü: unbekannter Bildschirm \"%s\"", shown_name(start.screen).c_str());
        screen = MenuScreen::main;
    }
    // The hero screen opens as the main screen's campaign row opens it.
    if (screen == MenuScreen::hero) {
        menu.open_hero_screen(start.addon ? 1 : 0, true);
    } else {
        menu.show_screen(screen);
    }
    if (start.select) menu.select_hero(*start.select);
    if (start.quit_dialog) {
        // Variants 1 to 8 are taken as given, anything else becomes 1: 8 stays 8, while 0 and 9
        // both give 1.
        const std::int32_t variant = *start.quit_dialog >= 1 && *start.quit_dialog <= 8 ? *start.quit_dialog : 1;
        menu.open_prompt(0, "", 0);
        menu.prompt_variant = variant;
    }
    if (start.progress) menu.loading_progress = std::clamp(*start.progress, 0.0f, 1.0f);
    if (start.loading) menu.loading_picture_kind = *start.loading;
}

int run_menu_preview(LaunchArgs& args, GameFiles& files) {
    Settings settings;
    const char* ini = switch_value("-ini");
    const std::string settings_file = ini ? std::string(ini) : settings_path();
    // Remembered for the whole run: if the file could not be read, settings applied later in the
    // menu are not written over it.
    const bool settings_read = load_settings(settings_file, settings);
    log_line("Menü: Einstellungen %s (%s)", shown_name(settings_file).c_str(), settings_read ? "gelesen" : "Vorgabe");

    DisplayOptions options(args);
    const ScreenMode mode = options.choose_start_mode(settings, false, false);
    // The mode chosen at the start may differ from the file, so it is copied back and the menu is
    // handed the values the window is created with.
    settings.width = mode.width;
    settings.height = mode.height;
    settings.window_mode = static_cast<std::uint8_t>(mode.kind);
    settings.vsync = mode.vsync;

    auto window = std::make_unique<Window>("Orvane Prime (re-orvaneprime): Menü", mode.width, mode.height, true);
    auto renderer = create_renderer(options, *window);

    auto textures = std::make_unique<TextureArchive>(files.require("PAK/texture.pak"));
    std::unique_ptr<TextureArchive> textures03;
    // This second archive is optional; without it the model textures come from the first one
    // alone.
    if (!files.find("PAK/texture03.pak").empty()) {
        textures03 = std::make_unique<TextureArchive>(files.find("PAK/texture03.pak"));
    }
    auto fonts = std::make_unique<FontFiles>();
    for (const std::uint8_t face : {std::uint8_t{0}, std::uint8_t{1}}) {
        const std::string path = files.find(font_file(face));
        if (path.empty() || !fonts->add(path))
            log_line(LogLevel::error, "Menü: Schrift %s nicht geladen", font_file(face));
    }
    std::unique_ptr<GameData> data = create_game_data(files, load_hero_file);
    auto models = std::make_unique<ModelArchive>(files.require("PAK/models.pak"));
    // The set is given plain pointers to the archives, so both must outlive it.
    auto model_textures = std::make_unique<ArchiveSet>();
    model_textures->add(textures.get());
    if (textures03) model_textures->add(textures03.get());

    MenuData menu_data;
    // These pointers lead into the game data, so that is released after the menu.
    menu_data.texts = data.get();
    menu_data.hero_templates = &data->hero_templates;
    menu_data.weapons = &data->weapons;
    menu_data.item_types = &data->items;
    const std::string credits = files.find("credits2.txt");
    if (!credits.empty()) menu_data.credits_text = read_text_file(credits);

    std::unique_ptr<MenuTextures> menu_textures = MenuTextures::load(&files, renderer.get(), textures.get());
    menu_textures->bind(models.get(), model_textures.get(), &data->items);

    const MenuPreviewStart start = menu_preview_start();
    auto font_set = std::make_unique<FontSet>();
    auto menu = std::make_unique<FrontEndMenu>(start.addon, font_set.get(), menu_data);
    menu->set_menu_textures(menu_textures.get());
    menu->set_settings(settings);
    apply_menu_preview_start(*menu, start);

    PreviewSound sound;
    if (!start.mute) {
        try {
            sound.bank = std::make_unique<SoundBank>(files);
            sound.mixer = std::make_unique<SoundMixer>(window->native_handle(), 44100, false);
        } catch (const std::exception& e) {
            // Failing sound does not end the preview: without a mixer the sound commands do
            // nothing and the menu runs silently.
            log_line(LogLevel::error, "Menü: Ton aus: %s", e.what());
            sound.mixer.reset();
        }
    }
    // Percent to a factor, so 70 becomes 0.7. Set before the loop so that the first music command
    // already uses it.
    sound.music_volume = static_cast<float>(settings.music_volume) / 100.0f;

    UiInputTracker tracker;
    // The picture of -shot-at shows the menu as far as it has run (the credits risen so far).
    PreviewClock clock;
    bool quit = false;
    while (!quit && window->pump()) {
        const double dt = clock.next_frame();
        if (clock.quit_due(args)) break;
        options.toggle_fullscreen(*window, *renderer);
        UiInput input = tracker.next(*window, true, FrameInput{}, renderer->width(), renderer->height(), dt,
                                     platform::tick_count_ms());
        // The fixed point is in the menu's virtual coordinates and replaces the real mouse
        // position in every frame. It is converted anew each time because the renderer's size can
        // change while running.
        if (start.hover) {
            const VirtualScreen fit = menu->layout(renderer->width(), renderer->height());
            const FloatRect at = fit.to_window({start.hover->first, start.hover->second, 0, 0}, anchor_centre);
            input.mouse_x = at.x;
            input.mouse_y = at.y;
        }
        if (menu->screen == MenuScreen::loading && !start.progress) {
            // Without -progress the bar fills in three seconds: a frame of 0.03 s adds 0.01, and
            // it stops at 1. A given progress stays put.
            menu->loading_progress = std::min(1.0f, menu->loading_progress + static_cast<float>(dt / 3.0));
        }
        const ScreenMode& shown = renderer->screen_mode();
        char status[160];
        std::snprintf(status, sizeof status, "%s, %s %dx%d, VSync %s", renderer->name(), display_mode_name(shown.kind),
                      renderer->width(), renderer->height(), shown.vsync ? "an" : "aus");
        menu->display_status = status;

        // When no frame can begin, the pause keeps the loop from spinning. Neither the picture nor
        // the menu's commands are handled in this pass; they wait for a frame that does begin.
        if (!renderer->begin_frame(0)) {
            platform::sleep_ms(20);
            continue;
        }
        if (start.game_menu) {
            // The front-end menu gets empty input here, so that clicks and keys reach the in-game
            // menu alone.
            menu->frame(renderer.get(), renderer->width(), renderer->height(), UiInput{});
            menu->in_game_menu(renderer.get(), renderer->width(), renderer->height(), input, true);
        } else {
            menu->frame(renderer.get(), renderer->width(), renderer->height(), input);
        }
        const bool shot_due = clock.shot_due(args);
        Image capture;
        // The picture is read back as the frame ends, and just when one is due.
        renderer->end_frame(shot_due ? &capture : nullptr);
        if (shot_due) {
            if (capture.empty()) {
                log_line(LogLevel::error, "Menü: Bild ließ sich nicht auslesen");
            } else {
                write_bmp32(args.shot_path, capture);
                log_line("Bild gespeichert: %s (%dx%d, %s, %s)", shown_name(args.shot_path).c_str(), capture.width,
                         capture.height, renderer->name(),
                         start.game_menu ? "gamemenu" : menu_screen_name(menu->screen));
            }
            // Marked as taken even when the capture came back empty. Without a positive quit time
            // the run ends right here, before this frame's commands are carried out.
            clock.take_shot();
            if (args.quit_after <= 0.0) break;
        }
        // Runs after the frame has ended, since applying settings can change the renderer's screen
        // mode.
        run_commands(menu->take_commands(), sound, options, *renderer, settings_file, settings_read, quit);
        platform::sleep_ms(1);
    }

    // The mixer was opened on the window's handle and plays clips from the bank, so it goes before
    // both.
    sound.mixer.reset();
    sound.bank.reset();
    menu.reset();
    menu_textures.reset();
    // Releasing the fonts takes the renderer, so it has to happen while that still exists, and
    // after the menu that was given the set.
    if (font_set) font_set->release_all(renderer.get());
    font_set.reset();
    models.reset();
    model_textures.reset();
    data.reset();
    fonts->remove_all();
    fonts.reset();
    textures03.reset();
    textures.reset();
    renderer.reset();
    window.reset();
    return 0;
}

}  // namespace orvane
