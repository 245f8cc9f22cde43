/*
 * Plays the game's movies in a window, or saves a single frame to a file without opening one. The
 * switch value is resolved to a list of paths first, then playback support is checked, and only
 * then does the run choose between the two. In the window, a per-frame callback handles the
 * fullscreen toggle, the time limit and one screenshot, and its answer tells the player whether to
 * go on.
 */
#include "tools/movie_preview.hpp"

#include <cmath>
#include <cstdlib>
#include <exception>
#include <memory>

#include "audio/movie_player.hpp"
#include "data/bmp_image.hpp"
#include "data/file_io.hpp"
#include "data/game_files.hpp"
#include "data/log.hpp"
#include "data/platform_system.hpp"
#include "data/shown_name.hpp"
#include "shell/display_options.hpp"
#include "shell/launch_args.hpp"
#include "shell/movie_screen.hpp"
#include "shell/window.hpp"

namespace orvane {
namespace {

constexpr std::uint32_t grab_timeout_ms = 10000;

// Writes the picture; a failure is logged and answers false.
bool write_picture(const std::string& path, const Image& picture) {
    try {
        write_bmp32(path, picture);
        return true;
    } catch (const std::exception& e) {
        log_line(LogLevel::error, "movie: %s", e.what());
        return false;
    }
}

int grab_one_frame(const std::string& file, double seconds, const std::string& out) {
    MoviePlayer player;
    std::string error;
    if (!player.open(file, MovieOptions{0, false}, &error)) {
        log_line(LogLevel::error, "movie: %s nicht abspielbar: %s", shown_name(file).c_str(), error.c_str());
        return 1;
    }
    Image picture;
    double time = 0.0;
    if (!player.grab_frame_at(seconds, picture, &time, &error, grab_timeout_ms)) {
        log_line(LogLevel::error, "movie: kein Bild bei %.3f s: %s", seconds, error.c_str());
        return 1;
    }
    if (!write_picture(out, picture)) return 1;
    // The frame found need not lie exactly at the time asked for, so both times are logged.
    log_line("movie: Bild bei %.3f s (gesucht %.3f s, %dx%d) gespeichert: %s", time, seconds, picture.width,
             picture.height, out.c_str());
    return 0;
}

}  // namespace

double movie_preview_seconds(const char* text) {
    if (!text) return 0.0;
    // Text that is not a number reads as 0. Negative, infinite and NaN values become 0 as well, so
    // "2.5" gives 2.5 and "-3" starts at the beginning.
    const double value = std::atof(text);
    return std::isfinite(value) && value > 0.0 ? value : 0.0;
}

std::vector<std::string> movie_preview_list(const GameFiles& files, const std::string& value) {
    if (value.empty() || value == "start") return movie_number_paths(files, 13);
    if (value == "all") {
        std::vector<std::string> paths;
        // Sets the playing order. One number can stand for several files, and numbers 7 to 10 are
        // not part of "all".
        for (std::uint32_t number : {13u, 1u, 3u, 4u, 5u, 6u, 2u, 12u, 11u}) {
            for (std::string& path : movie_number_paths(files, number)) paths.push_back(std::move(path));
        }
        return paths;
    }
    // Text without leading digits reads as 0, and 14 is out of range, so both go on to the name
    // lookup.
    const int number = std::atoi(value.c_str());
    if (number >= 1 && number <= 13) return movie_number_paths(files, static_cast<std::uint32_t>(number));
    std::string name = value;
    if (const KnownMovie* row = known_movie(value)) {
        name = row->file;
    } else if (name.size() < 4 || to_lower(name.substr(name.size() - 4)) != ".wmv") {
        name += ".wmv";
    }
    const std::string path = files.find("movie/" + name);
    if (path.empty()) return {};
    return {path};
}

int run_movie_preview(LaunchArgs& args, GameFiles& files) {
    const char* movie = switch_value("-movie");
    const std::string value = movie ? movie : "";
    const std::vector<std::string> paths = movie_preview_list(files, value);
    if (paths.empty()) {
        log_line("movie: kein Film gefunden für \"%s\"", movie ? movie : "start");
        return 1;
    }
    std::string reason;
    if (!MoviePlayer::available(&reason)) {
        log_line(LogLevel::error, "movie: DirectShow nicht verfügbar, Filme übersprungen: %s", reason.c_str());
        // Missing playback support counts as skipped, not failed, for frame grabs too.
        return 0;
    }
    const char* frame = switch_value("-frame");
    const char* out = switch_value("-out");
    // Needs both switches and uses only the first movie of the list.
    if (frame && out) return grab_one_frame(paths.front(), movie_preview_seconds(frame), out);

    auto window = std::make_unique<Window>("Orvane (re-orvaneprime) - Filme", args.width, args.height, true);
    DisplayOptions options(args);
    auto renderer = create_renderer(options, *window);

    const double start = platform::clock_seconds();
    bool shot_taken = false;
    bool shot_failed = false;
    MovieListOptions list;
    list.audio_mode = has_switch("-mute") ? 0 : 1;
    list.start_seconds = movie_preview_seconds(switch_value("-at"));
    list.wait_first = true;
    // -quit bounds the wall clock; the picture waits for the movie to show the picture of its time.
    list.per_frame = [&](MovieScreen& screen, double shown) {
        options.toggle_fullscreen(*window, *renderer);
        const double t = platform::clock_seconds() - start;
        if (args.quit_after > 0.0 && t > args.quit_after) return false;
        // Goes on playing until the shown time reaches the requested one; a negative time never
        // triggers the shot.
        if (args.shot_path.empty() || shot_taken || shown < 0.0 || shown < args.shot_at) return true;
        if (renderer->begin_frame(0xFF000000u)) {
            screen.draw();
            Image capture;
            renderer->end_frame(&capture);
            if (capture.empty()) {
                log_line(LogLevel::error, "movie: Bild ließ sich nicht auslesen");
            } else if (write_picture(args.shot_path, capture)) {
                log_line("Bild gespeichert: %s (%dx%d, Film bei %.2f s)", shown_name(args.shot_path).c_str(),
                         capture.width, capture.height, screen.player().position());
            } else {
                shot_failed = true;
            }
        }
        // Set whatever the outcome, so there is a single attempt.
        shot_taken = true;
        // Without a time limit the run ends after the shot; with one it plays on until the limit.
        return args.quit_after > 0.0;
    };
    play_movie_list(*renderer, *window, paths, list);
    // The renderer was created on the window, so it goes first.
    renderer.reset();
    window.reset();
    return shot_failed ? 1 : 0;
}

}  // namespace orvane
