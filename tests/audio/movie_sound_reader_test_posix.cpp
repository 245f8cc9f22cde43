// The sound's own reader: where the file keeps the sound far from its pictures, a second reader of
// the file reads it. What it passes over counts as read when the sound's time is judged, and its
// open costs the sound nothing. Each movie is played beside a control in the same run.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "audio/movie_player.hpp"
#include "audio/movie_player_hooks.hpp"
#include "audio/null_sound_device.hpp"
#include "data/clock_rate.hpp"
#include "data/platform_system.hpp"
#include "sample_game/movie_muxer.hpp"
#include "sample_game/sample_movies.hpp"
#include "sample_game/sample_parts.hpp"
#include "support/temp_dir.hpp"

namespace orvane::movie_sound_reader {
namespace {

double wall() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

sample::MuxedMovie base_movie() {
    sample::MuxedMovie m;
    for (const sample::SampleMovie& s : sample::sample_movies()) {
        if (s.file == "INTRO.WMV") m.pattern = s;
    }
    m.codec = "mpeg4";
    m.audio_rate = 22050;
    m.audio_channels = 1;
    return m;
}

// What playing a movie sounded and showed.
struct Played {
    bool ended = false;
    // Where the tone was first heard, in seconds of the device's output from the start: the sound
    // device never drops sound, so a mixing thread kept from the processor delays this no more than
    // the sound. -1: never.
    double tone_from = -1.0;
    double heard = 0.0;           // seconds of tone: 10 ms of the device's output with a loud sample
    double first_picture = -1.0;  // wall seconds from the start to the first picture taken
    double open_seconds = 0.0;    // wall seconds the open took
};

struct PlayHow {
    double rate = 1.0;
    double until = 1e9;       // the clock where playing stops
    double tone_stop = 1e9;   // playing stops once the tone was heard this long (movie seconds)
    double limit = 60.0;      // wall seconds
    double read_delay = 0.0;  // the file-read delay hook, seconds a megabyte
};

Played play(const std::string& path, const PlayHow& how) {
    constexpr std::uint32_t window = 441;
    std::mutex lock;
    std::size_t loud = 0;
    std::size_t windows = 0;
    std::size_t first_loud = 0;  // the first loud window, once loud > 0
    std::uint32_t filled = 0;
    bool window_loud = false;
    set_null_sound_capture([&](const std::int16_t* samples, std::uint32_t frames) {
        std::lock_guard guard(lock);
        for (std::uint32_t i = 0; i < frames; ++i) {
            window_loud = window_loud || std::abs(static_cast<int>(samples[2 * i])) > 1000;
            if (++filled == window) {
                if (window_loud && loud++ == 0) first_loud = windows;
                ++windows;
                filled = 0;
                window_loud = false;
            }
        }
    });
    const auto heard = [&] {
        std::lock_guard guard(lock);
        return static_cast<double>(loud * window) / 44100.0;
    };
    const auto windows_now = [&] {
        std::lock_guard guard(lock);
        return windows;
    };
    const std::string saved = platform::get_env("ORVANE_BACKGROUND").value_or("");
    platform::set_env("ORVANE_BACKGROUND", "0");
    movie_hooks::set_file_read_delay(how.read_delay);
    platform::set_clock_rate(how.rate);
    Played played;
    {
        MoviePlayer player;
        std::string error;
        const double opened = wall();
        EXPECT_TRUE(player.open(path, {1, true}, &error)) << error;
        played.open_seconds = wall() - opened;
        EXPECT_TRUE(player.info().sound_on) << player.info().audio_note;
        const double start = wall();
        const std::size_t started = windows_now();
        EXPECT_TRUE(player.play());
        Image shown;
        while (!player.ended() && wall() - start < how.limit) {
            const double position = player.position();
            if (position >= how.until) break;
            if (player.take_frame(shown, nullptr) && played.first_picture < 0.0) played.first_picture = wall() - start;
            if (heard() >= how.tone_stop) break;
            platform::sleep_ms(5);
        }
        played.ended = player.ended();
        std::lock_guard guard(lock);
        if (loud > 0) played.tone_from = static_cast<double>((first_loud - started) * window) / 44100.0;
    }
    movie_hooks::set_file_read_delay(0.0);
    platform::set_clock_rate(1.0);
    set_null_sound_capture({});
    platform::set_env("ORVANE_BACKGROUND", saved);
    played.heard = heard();
    return played;
}

class MovieSoundReader : public ::testing::Test {
protected:
    std::string write(const char* name, const sample::MuxedMovie& m) {
        const std::string path = dir_.str(name);
        sample::put_file(path, sample::write_muxed_movie(m));
        return path;
    }
    test::TempDir dir_;
};

// Pictures 5 a second, interleaved by time with 5 s of tone from `tone_at` ms: the first 2 s of
// pictures weigh 4.3 MB, so that the file's reader stops at its bound there and the sound's own
// reader passes over all the rest of the pictures before the tone.
sample::MuxedMovie late_tone(std::uint32_t pictures, std::int64_t tone_at) {
    sample::MuxedMovie m = base_movie();
    m.frame_ms = 200;
    m.key_every = 10;
    m.runs = {{10, sample::sample_movie_width, sample::sample_movie_height, 430000, 10},
              {pictures - 10, sample::sample_movie_width, sample::sample_movie_height, 0, 10}};
    m.audio = sample::triangle_tone(22050, 5.0);
    m.audio_at_ms = tone_at;
    m.by_time = true;
    return m;
}

// A truthful tone that starts a minute or more into its pictures, or up to a minute after the last
// one, plays at its time: the pictures in front of it were passed over by the sound's own reader
// and count as read. Past a minute after every picture the tone follows the last picture at once.
// Each start is judged against a tone 50 s into the pictures (on time before the sound's reader
// learnt the pictures it passes), within a quarter of where it is due (a reading thread kept from the
// processor delays the sound, never brings it early). The clock runs 8 times as fast.
TEST_F(MovieSoundReader, ALateToneStartsAtItsTimeAfterThePicturesPassedOver) {
    PlayHow how;
    how.rate = 8.0;
    how.tone_stop = 0.01;
    const std::string control_path = write("tone-50s.mkv", late_tone(450, 50000));
    Played control;
    double bias = 0.0;  // where the control's tone was heard, less its time
    for (int round = 0; round < 3; ++round) {
        how.until = 50.0 * 1.25;
        how.limit = how.until;
        control = play(control_path, how);
        bias = control.tone_from - 50.0;
        // A control starved of the processor is played again.
        if (control.tone_from >= 0.0 && std::abs(bias) <= 0.25 * 50.0) break;
    }
    std::printf("[ sound    ] control: tone at 50 s heard at %.2f s\n", control.tone_from);
    ASSERT_GE(control.tone_from, 0.0);
    ASSERT_LE(std::abs(bias), 0.25 * 50.0);
    struct Case {
        const char* what;
        std::uint32_t pictures;
        std::int64_t tone_at;
        double due;  // where the tone is due on the clock
    };
    const Case cases[] = {
        {"59 s into 90 s of pictures", 450, 59000, 59.0},
        {"61 s into 90 s of pictures", 450, 61000, 61.0},
        {"70 s into 90 s of pictures", 450, 70000, 70.0},
        {"59 s after the last of 20 s of pictures", 100, 79000, 79.0},
        {"61 s after the last of 20 s of pictures: follows the last picture", 100, 81000, 19.8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        how.until = c.due * 1.25 + 1.0;
        how.limit = how.until;
        const Played played = play(write("late-tone.mkv", late_tone(c.pictures, c.tone_at)), how);
        std::printf("[ sound    ] %s: due at %.1f s, heard at %.2f s\n", c.what, c.due, played.tone_from);
        EXPECT_GE(played.tone_from, 0.0);
        EXPECT_NEAR(played.tone_from - bias, c.due, 0.25 * c.due);
    }
}

// The sound's own reader reads its header while the file's reader reads its own: a header that is
// slow to read (a 10 MB attachment, read at 0.05 s a megabyte) costs neither a late first picture,
// where that reader is needed before the clock starts, nor a hole in the sound, where it is needed
// in the middle. Each movie is played beside the same movie without the attachment, at the same
// pace of reading: the late first picture is judged against the open's own extra time, the sound
// heard as a share of the control's. The clock runs 4 times as fast.
TEST_F(MovieSoundReader, ASlowHeaderCostsNeitherALateFirstPictureNorAHole) {
    // 10 s: 5 MB of pictures written before the tone.
    sample::MuxedMovie first = base_movie();
    first.runs = {{250, 320, 240, 20000, 50}};
    first.key_every = 25;
    first.audio = sample::triangle_tone(22050, 10.0);
    first.pictures_first = true;
    // 12 s of tone; from 2 s on the pictures stand 9.9 s after the sound beside them in the file,
    // 10 MB further on: the sound's own reader takes over after about 3 s.
    sample::MuxedMovie apart = base_movie();
    apart.runs = {{300, 320, 240, 40000, 50}};
    apart.key_every = 25;
    apart.audio = sample::triangle_tone(22050, 12.0);
    for (std::int64_t i = 0; i < 300; ++i) apart.picture_ms.push_back(i * 40 + (i >= 50 ? 9900 : 0));
    struct Case {
        const char* what;
        sample::MuxedMovie movie;
        double tone_seconds;
    };
    const Case cases[] = {{"pictures first", first, 10.0}, {"pictures 9.9 s after their sound", apart, 12.0}};
    PlayHow how;
    how.rate = 4.0;
    how.read_delay = 0.05;
    how.limit = 20.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sample::MuxedMovie slow = c.movie;
        slow.attachment_bytes = 10u << 20;
        const std::string control_path = write("control.mkv", c.movie);
        const std::string slow_path = write("slow-header.mkv", slow);
        how.until = c.tone_seconds + 0.5;
        Played control;
        Played played;
        for (int round = 0; round < 3; ++round) {
            control = play(control_path, how);
            played = play(slow_path, how);
            // A control starved of the processor plays the pair again.
            if (control.heard >= 0.9 * c.tone_seconds && control.first_picture >= 0.0) break;
        }
        const double header = played.open_seconds - control.open_seconds;
        std::printf(
            "[ sound    ] %s: the slow header took %.2f s more to open; first picture after %.2f s (control "
            "%.2f s), %.2f s of %.0f s heard (control %.2f s)\n",
            c.what, header, played.first_picture, control.first_picture, played.heard, c.tone_seconds, control.heard);
        ASSERT_GE(control.heard, 0.9 * c.tone_seconds);
        ASSERT_GT(header, 0.25);  // the attachment made the header slow: 10 MB at 0.05 s a megabyte
        EXPECT_GE(played.first_picture, 0.0);
        EXPECT_LT(played.first_picture - control.first_picture, 0.5 * header);
        EXPECT_GE(played.heard, 0.92 * control.heard);
    }
}

}  // namespace
}  // namespace orvane::movie_sound_reader
