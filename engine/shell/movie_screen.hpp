#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "audio/movie_player.hpp"
#include "data/image.hpp"
#include "render/renderer.hpp"

namespace orvane {

class GameFiles;
class Window;

// Shows one movie at a time over the whole window, letterboxed with black borders, and ends it
// when it is over or when the player skips it by key or mouse. While it lives, Escape skips the
// movie instead of ending the program.
class MovieScreen {
public:
    MovieScreen(Renderer& renderer, Window& window);
    ~MovieScreen();
    MovieScreen(const MovieScreen&) = delete;
    MovieScreen& operator=(const MovieScreen&) = delete;

    // Plays path with a clock from start_seconds (0: the beginning); false with the reason
    // when it cannot be played, which is logged as skipped.
    bool start(const std::string& path, std::string* error, std::uint8_t audio_mode, double start_seconds);
    // One frame: skip test, newest frame into the texture, end test. true while the movie goes on.
    bool update();
    // The current picture fitted into the frame; the caller has cleared it to black.
    void draw();
    void stop();

    // Whether Enter skips too (the game's movies), and whether anything skips at all.
    void set_enter_skips(bool on) { enter_skips_ = on; }
    void set_skippable(bool on) { skippable_ = on; }
    bool playing() const { return playing_; }
    bool skipped() const { return skipped_; }
    // The movie time of the picture on screen; negative until the movie has shown one.
    double shown_time() const { return shown_time_; }
    MoviePlayer& player() { return *player_; }
    TextureId texture() const { return texture_; }

private:
    void release_texture();

    Renderer* renderer_;
    Window* window_;
    std::unique_ptr<MoviePlayer> player_;
    Image frame_;
    TextureId texture_ = 0;
    std::int32_t texture_width_ = 0;
    std::int32_t texture_height_ = 0;
    double shown_time_ = -1.0;
    bool playing_ = false;
    bool skipped_ = false;
    bool enter_skips_ = false;
    bool skippable_ = true;
    bool input_released_ = false;
    bool escape_quits_before_;
};

// How play_movie_list plays.
struct MovieListOptions {
    std::uint8_t audio_mode = 0;  // as MovieOptions
    double start_seconds = 0.0;   // for the first file only
    bool wait_first = false;      // half a second of black before the first movie
    // Called every frame while a movie plays; false ends the list. `shown` is the list's time of
    // the picture on screen: the black before counted, each earlier movie at its length, the first
    // from its start seconds; negative while the current movie has shown no picture. It follows
    // the pictures, not the wall clock, so a busy machine shows the same picture at the same time.
    std::function<bool(MovieScreen& screen, double shown)> per_frame;
};

// Plays the files one after the other in a frame loop of its own, passing over those that
// cannot be played, then shows a second of black. false when the window was closed.
bool play_movie_list(Renderer& renderer, Window& window, const std::vector<std::string>& paths,
                     const MovieListOptions& options);

// The files of movie number 1..13 in the game's movie folder, in play order; none for others.
std::vector<std::string> movie_files(std::uint32_t number);

// The found files of movie number n; of the two publisher logos only the first found.
std::vector<std::string> movie_number_paths(const GameFiles& files, std::uint32_t number);

// A movie file the game ships with.
struct KnownMovie {
    const char* file;
    double seconds;
    std::int32_t frames_per_second;
    std::int32_t audio_rate;
    std::int32_t flag;
    std::int32_t movie;
};
// The row of a file name, with or without ".wmv", ignoring case; null for others.
const KnownMovie* known_movie(const std::string& name);
// The name with A-Z lower-cased.
std::string lower_copy(const std::string& text);

}  // namespace orvane
