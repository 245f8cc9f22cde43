/*
 * Plays movies over the whole window, one at a time or as a list. MovieScreen copies the player's
 * newest picture into a texture on each update and draws that texture fitted into the frame; start
 * has to succeed before update does anything. play_movie_list wraps this in its own loop of
 * pumping, updating and drawing, and keeps a list time that follows the pictures shown. The
 * remaining functions turn movie numbers and names into files and table rows.
 */
#include "shell/movie_screen.hpp"

#include <array>

#include "data/file_io.hpp"
#include "data/game_files.hpp"
#include "data/log.hpp"
#include "data/platform_system.hpp"
#include "data/shown_name.hpp"
#include "shell/window.hpp"

namespace orvane {
namespace {

constexpr std::uint32_t black = 0xFF000000u;

// Black frames for a while; with the skip test, Escape, Space or a mouse button ends them
// early. false when the window was closed.
bool wait_frames(Renderer& renderer, Window& window, double seconds, bool skip_test) {
    const double start = platform::clock_seconds();
    while (platform::clock_seconds() - start < seconds) {
        // Only a closed window gives false; a skip and the time running out both return true, so
        // the caller cannot tell them apart.
        if (!window.pump()) return false;
        if (skip_test && (window.key_down(keys::escape) || window.key_down(keys::space) || window.left_button() ||
                          window.right_button())) {
            break;
        }
        if (renderer.begin_frame(black)) renderer.end_frame(nullptr);
        platform::sleep_ms(10);
    }
    return true;
}

}  // namespace

// The window's Escape setting is read in the initialiser list, before the body turns it off, so
// that the destructor can put it back.
MovieScreen::MovieScreen(Renderer& renderer, Window& window)
    : renderer_(&renderer),
      window_(&window),
      player_(std::make_unique<MoviePlayer>()),
      escape_quits_before_(window.escape_quits()) {
    window.set_escape_quits(false);
}

// Uses both renderer and window, so they must outlive this object.
MovieScreen::~MovieScreen() {
    if (playing_ || player_->is_open()) player_->close();
    release_texture();
    player_.reset();
    // Escape ends the program again as it did before the movie.
    window_->set_escape_quits(escape_quits_before_);
}

void MovieScreen::release_texture() {
    if (texture_ != 0) renderer_->release_texture(texture_);
    // 0 means no texture, which makes a repeated call harmless and turns draw into a no-op.
    texture_ = 0;
    texture_width_ = 0;
    texture_height_ = 0;
}

bool MovieScreen::start(const std::string& path, std::string* error, std::uint8_t audio_mode, double start_seconds) {
    // A movie still open is closed first, so start may be called while another one plays.
    if (playing_ || player_->is_open()) player_->close();
    playing_ = false;
    release_texture();
    skipped_ = false;
    input_released_ = false;

    std::string reason;
    if (!player_->open(path, MovieOptions{audio_mode, true}, &reason)) {
        log_line(LogLevel::error, "Film übersprungen: %s: %s", shown_name(path).c_str(), reason.c_str());
        if (error) *error = reason;
        return false;
    }
    const MovieInfo& info = player_->info();
    const std::string sound = info.sound_on ? "an" : info.audio_note.empty() ? "aus" : info.audio_note;
    log_line("Film: %s, %dx%d, %.2f Bilder/s, %.2f s, Ton %s", shown_name(path).c_str(), info.width, info.height,
             info.frames_per_second, info.duration, sound.c_str());
    // A refused seek is only logged; the movie is played all the same.
    if (start_seconds > 0.0 && !player_->seek(start_seconds)) {
        log_line("Film: Spulen nach %.2f s abgelehnt", start_seconds);
    }
    if (!player_->play()) {
        log_line(LogLevel::error, "Film übersprungen: %s: Graph startet nicht", shown_name(path).c_str());
        if (error) *error = "Graph startet nicht";
        // The file is already open here, so it has to be closed before reporting failure.
        player_->close();
        return false;
    }
    frame_ = Image{};
    // Negative until update has put a picture of this movie into the texture.
    shown_time_ = -1.0;
    playing_ = true;
    return true;
}

bool MovieScreen::update() {
    if (!playing_) return false;
    if (skippable_) {
        const Window& w = *window_;
        // Enter must be up before skipping is armed, even where it does not skip. With Escape held
        // from before the movie, its release arms the test and only the next press skips.
        const bool enter = w.key_down(keys::enter);
        const bool held = w.key_down(keys::escape) || w.key_down(keys::space) || w.left_button() || w.right_button() ||
                          (enter_skips_ && enter);
        if (!input_released_) {
            // A key or button still down from before the movie does not skip it.
            if (!held && !enter) input_released_ = true;
        } else if (held) {
            log_line("Film übersprungen bei %.2f s", player_->position());
            skipped_ = true;
            stop();
            return false;
        }
    }
    double time = 0.0;
    // Without a new picture the texture and shown_time_ stay as they are, and draw repeats the
    // last one.
    if (player_->take_frame(frame_, &time)) {
        // The texture is reused only for pictures of its own size; any other size gets a new one.
        if (texture_ != 0 && (texture_width_ != frame_.width || texture_height_ != frame_.height)) release_texture();
        if (texture_ != 0) {
            renderer_->update_texture(texture_, frame_);
        } else {
            texture_ = renderer_->create_texture(frame_, texture_format_argb32);
            if (texture_ != 0) {
                texture_width_ = frame_.width;
                texture_height_ = frame_.height;
            }
        }
        // Without a texture nothing can be seen, so the picture's time does not count as shown.
        if (texture_ != 0) shown_time_ = time;
    }
    // Tested after taking the frame, so a last picture still reaches the texture. A player error
    // also ends the movie here and is logged.
    if (!player_->ended()) return true;
    if (!player_->error().empty()) log_line(LogLevel::error, "Film: %s", player_->error().c_str());
    stop();
    return false;
}

void MovieScreen::draw() {
    if (texture_ == 0) return;
    const IntRect fit = fit_rect(texture_width_, texture_height_, renderer_->width(), renderer_->height(), false);
    // In a very small frame the fitted picture can shrink to nothing.
    if (fit.w < 1 || fit.h < 1) return;
    renderer_->set_filtering(true);
    const IntRect source{0, 0, texture_width_, texture_height_};
    const FloatRect dest{static_cast<float>(fit.x), static_cast<float>(fit.y), static_cast<float>(fit.w),
                         static_cast<float>(fit.h)};
    renderer_->draw_sprite(texture_, &source, &dest, 0xFFFFFFFFu, BlendMode::opaque);
}

// The texture is kept, so draw can still show the last picture; the next start or the destructor
// releases it.
void MovieScreen::stop() {
    if (playing_ || player_->is_open()) player_->close();
    playing_ = false;
}

bool play_movie_list(Renderer& renderer, Window& window, const std::vector<std::string>& paths,
                     const MovieListOptions& options) {
    MovieScreen screen(renderer, window);
    if (paths.empty()) return true;
    // This first wait cannot be skipped, unlike the closing one. An empty list returns above
    // without either.
    if (options.wait_first && !wait_frames(renderer, window, 0.5, false)) return false;
    double movie_start = options.wait_first ? 0.5 : 0.0;  // the current movie's start in list time
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const double from = i == 0 ? options.start_seconds : 0.0;
        // A movie that cannot be played leaves movie_start alone and takes up no list time.
        if (!screen.start(paths[i], nullptr, options.audio_mode, from)) continue;
        const double length = screen.player().info().duration;
        // Starting at from makes a movie skipped before its first picture add nothing to the list
        // time.
        double last_shown = from;
        for (;;) {
            if (!window.pump()) {
                screen.stop();
                return false;
            }
            // The frame in which a movie ends is neither drawn nor reported to per_frame.
            if (!screen.update()) break;
            if (renderer.begin_frame(black)) {
                screen.draw();
                renderer.end_frame(nullptr);
            } else {
                // Without a frame to draw the loop would spin, so it sleeps longer; per_frame is
                // still called.
                platform::sleep_ms(10);
            }
            // With the 0.5 s wait and a first movie started at 10 s, its picture at 12 s gives 0.5
            // + 12 - 10 = 2.5.
            const double shown = screen.shown_time() >= 0.0 ? movie_start + screen.shown_time() - from : -1.0;
            if (screen.shown_time() >= 0.0) last_shown = screen.shown_time();
            if (options.per_frame && !options.per_frame(screen, shown)) {
                // Ending the list this way returns true and leaves out the closing second of
                // black.
                screen.stop();
                return true;
            }
            platform::sleep_ms(1);
        }
        // A movie that ran to its end counts at its length; one skipped, as far as it was shown.
        movie_start += (screen.skipped() || length <= 0.0 ? last_shown : length) - from;
    }
    return wait_frames(renderer, window, 1.0, true);
}

std::vector<std::string> movie_files(std::uint32_t number) {
    switch (number) {
        case 1:
            return {"INTRO.WMV"};
        case 2:
            return {"EXTRO.WMV"};
        case 11:
            return {"EXTRODV.WMV"};
        case 12:
            return {"INTRODV.WMV"};
        case 13:
            return {"DUNMERE.WMV", "Skarn.WMV", "PUBLISHER.WMV", "OEM.WMV"};
        default:
            // Number 3 gives act1.WMV and number 10 gives act8.WMV.
            if (number >= 3 && number <= 10) return {"act" + std::to_string(number - 2) + ".WMV"};
            return {};
    }
}

std::vector<std::string> movie_number_paths(const GameFiles& files, std::uint32_t number) {
    std::vector<std::string> paths;
    bool publisher_found = false;
    for (const std::string& name : movie_files(number)) {
        const bool publisher = name == "Skarn.WMV" || name == "PUBLISHER.WMV";
        // Set only once a logo file was really found, so the second logo takes the place of a
        // missing first one. With both present, number 13 gives at most three paths.
        if (publisher && publisher_found) continue;
        const std::string path = files.find("movie/" + name);
        if (path.empty()) continue;
        if (publisher) publisher_found = true;
        paths.push_back(path);
    }
    return paths;
}

std::string lower_copy(const std::string& text) { return to_lower(text); }

const KnownMovie* known_movie(const std::string& name) {
    // The table is static, so returned row pointers stay valid. The last column is the number
    // under which movie_files lists the file.
    static const std::array<KnownMovie, 10> rows{{
        {"dunmere.wmv", 13.08, 25, 44100, 0, 13},
        {"oem.wmv", 8.033, 30, 44100, 0, 13},
        {"Intro.wmv", 143.26, 25, 44100, 0, 1},
        {"act1.wmv", 13.879, 25, 44100, 0, 3},
        {"act2.wmv", 23.64, 25, 44100, 1, 4},
        {"act3.wmv", 26.6, 25, 44100, 1, 5},
        {"act4.wmv", 27.28, 25, 44100, 1, 6},
        {"Extro.wmv", 113.94, 25, 44100, 0, 2},
        {"introdv.wmv", 69.8, 25, 48000, 1, 12},
        {"extrodv.wmv", 34.279, 25, 48000, 1, 11},
    }};
    std::string key = lower_copy(name);
    // "act1" becomes "act1.wmv". The size test comes first because size() - 4 would wrap around
    // for shorter names.
    if (key.size() < 4 || key.compare(key.size() - 4, 4, ".wmv") != 0) key += ".wmv";
    for (const KnownMovie& row : rows) {
        // Some rows contain capitals, so both sides are lower-cased.
        if (lower_copy(row.file) == key) return &row;
    }
    return nullptr;
}

}  // namespace orvane
