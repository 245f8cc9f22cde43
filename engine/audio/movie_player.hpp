#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "data/image.hpp"

namespace orvane {

// How a movie is opened.
struct MovieOptions {
    // 0 leaves the sound unconnected, 1 plays it, 2 decodes it and throws it away.
    std::uint8_t audio_mode = 0;
    // With a clock the movie plays in real time; without one it decodes as fast as it can.
    bool realtime = true;
};

// What opening a movie reports.
struct MovieInfo {
    double duration = 0.0;  // seconds
    std::int32_t width = 0;
    std::int32_t height = 0;
    double frames_per_second = 0.0;  // 0 when unknown
    bool sound_on = false;
    std::uint32_t audio_sample_rate = 0;  // audio mode 2 only
    std::uint32_t audio_channels = 0;     // audio mode 2 only
    std::string audio_note;               // why the sound is off; empty otherwise
};

// Plays one movie file and hands its pictures out as Images: DirectShow on Windows, FFmpeg's
// libraries elsewhere. Failures are a false result with a text; nothing is thrown.
class MoviePlayer {
public:
    struct Impl;

    MoviePlayer();
    ~MoviePlayer();
    MoviePlayer(const MoviePlayer&) = delete;
    MoviePlayer& operator=(const MoviePlayer&) = delete;

    // Whether movies can be played at all; the reason in error when not.
    static bool available(std::string* error);

    // Closes what is open and opens path; the movie stands still until play.
    bool open(const std::string& path, MovieOptions options, std::string* error);
    void close();
    bool play();

    bool is_open() const;
    const MovieInfo& info() const;
    // The last failure while playing.
    const std::string& error() const;

    // Handles what the playback reported, then answers whether the movie is over.
    bool ended();
    // Seconds; 0 when nothing is open.
    double position();
    bool seek(double seconds);
    // The newest frame that is due, older due frames passed over.
    bool take_frame(Image& out, double* time);
    // Only without a clock: the first frame whose display interval holds seconds.
    bool grab_frame_at(double seconds, Image& out, double* time, std::string* error, std::uint32_t timeout_ms);

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace orvane
