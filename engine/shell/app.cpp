/*
 * Turns the stored command line into a running game or a preview view, and the outcome into an
 * exit code. engine_main opens the log before it parses the arguments, so a failure while parsing
 * is already logged. run_app then fixes the game and mods folders, builds GameFiles on its own
 * stack and lends it to the session or view, which must not outlive the call.
 */
#include "shell/app.hpp"

#include <exception>

#include "data/file_io.hpp"
#include "data/log.hpp"
#include "data/platform_files.hpp"
#include "data/platform_system.hpp"
#include "data/shown_name.hpp"
#include "shell/autopilot_host.hpp"
#include "shell/display_options.hpp"
#include "shell/session.hpp"

namespace orvane {

void show_message_box(const std::string& text, bool error) {
    // The text is dropped here without a trace, so callers that need a record log it themselves,
    // as run_app and engine_main do.
    if (has_switch("-autopilot") || has_switch("-showcase") || is_background_mode()) return;
    platform::message_box(message_box_title, text,
                          error ? platform::MessageBoxKind::error : platform::MessageBoxKind::ok);
}

int run_game(LaunchArgs& args, GameFiles& files) {
    Session session(args, files);
    return session.run();
}

int run_app(LaunchArgs& args, const std::vector<PreviewView>& views) {
    const std::string program = module_directory();
    std::string game = args.data_dir;
    // A folder given in the arguments is taken unchecked. Otherwise the program's folder wins over
    // its sibling, and it is also the fallback when neither is a game folder, so GameFiles still
    // gets a path.
    if (game.empty()) {
        if (is_game_folder(program)) {
            game = program;
        } else if (std::string sibling = join_path(program, "..\\game"); is_game_folder(sibling)) {
            game = sibling;
        } else {
            game = program;
        }
    }
    std::string mods = args.mods_dir.empty() ? join_path(program, "mods") : args.mods_dir;

    GameFiles files(game, mods);
    log_line("Spielverzeichnis: %s", shown_name(files.game_folder).c_str());
    for (const std::string& root : files.roots) log_line("Datenwurzel: %s", shown_name(root).c_str());

    if (switch_value("-preview") == nullptr) return run_game(args, files);

    std::string list;
    for (const PreviewView& row : views) {
        // The first matching row runs at once; the list is complete, and shown, only when no row
        // matched.
        if (string_equals(args.preview_name, row.name)) return row.view(args, files);
        list += row.name;
        list += ": ";
        list += row.help;
        list += "\n";
    }
    log_line("Prüfansichten:\n%s", list.c_str());
    show_message_box("Unbekannte Prüfansicht \"" + args.preview_name + "\". Vorhanden:\n\n" + list, false);
    // Asking for help counts as success; any other name without a view ends with exit code 1.
    return args.preview_name == "help" ? 0 : 1;
}

namespace {

bool is_program_folder(const std::string& folder) {
    // When either identity cannot be read, the folders count as different.
    platform::FolderIdentity a, b;
    return platform::folder_identity(folder, a) && platform::folder_identity(module_directory(), b) && a == b;
}

// orvane.log beside the program, except for the autopilot and the showcase: their log starts in
// their output folder, so that the user's log stays as it was, also when the run's options are
// refused. An output folder that is the program's own (refused by the options) gets no log file.
std::string log_file_path() {
    const bool showcase = has_switch("-showcase");
    if (!showcase && !has_switch("-autopilot")) return join_path(module_directory(), "orvane.log");
    const char* out = switch_value("-autopilot-out");
    const std::string folder =
        out != nullptr ? out : join_path(module_directory(), showcase ? "..\\showcase" : "..\\autopilot");
    if (is_program_folder(folder)) return {};
    make_dirs(folder);
    return join_path(folder, "orvane.log");
}

}  // namespace

int engine_main(const std::vector<PreviewView>& views) {
    if (const std::string log = log_file_path(); !log.empty()) open_log_file(log);
    try {
        LaunchArgs args = LaunchArgs::parse();
        return run_app(args, views);
    } catch (const std::exception& e) {
        // Logged before the box, because the box waits for the user.
        log_line(LogLevel::error, "Fehler: %s", e.what());
        // Unattended runs never wait for a click.
        if (!has_switch("-autopilot") && !has_switch("-showcase")) show_message_box(e.what(), true);
        return 1;
    }
}

}  // namespace orvane
