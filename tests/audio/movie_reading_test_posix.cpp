// How the movie player reads a file: what it holds read ahead, and whether it reaches the sound in
// time, whatever the file's layout and its pictures' times. Each movie is played beside a truthful
// control of the same content, in the same run.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "audio/movie_pair.hpp"
#include "audio/movie_player.hpp"
#include "audio/movie_player_hooks.hpp"
#include "audio/null_sound_device.hpp"
#include "data/clock_rate.hpp"
#include "data/platform_system.hpp"
#include "sample_game/movie_muxer.hpp"
#include "sample_game/sample_movies.hpp"
#include "sample_game/sample_parts.hpp"
#include "support/temp_dir.hpp"

namespace orvane::movie_reading {
namespace {

// A triangle tone of rate / 50 Hz on every channel.
std::vector<std::int16_t> tone(std::uint32_t rate, std::uint16_t channels, double seconds) {
    std::vector<std::int16_t> samples;
    const auto frames = static_cast<std::size_t>(seconds * rate);
    samples.reserve(frames * channels);
    for (std::size_t i = 0; i < frames; ++i) {
        const int phase = static_cast<int>(i % 50);
        const auto level = static_cast<std::int16_t>(phase < 25 ? phase * 640 - 8000 : (50 - phase) * 640 - 8000);
        for (std::uint16_t c = 0; c < channels; ++c) samples.push_back(level);
    }
    return samples;
}

// count pictures of 320 x 240 MPEG-4, 25 a second, a key picture every 25 (only the first 50
// compressed, the rest repeating them), with seconds of tone at rate on channels.
sample::MuxedMovie movie(std::uint32_t count, double seconds, std::uint32_t rate = 22050, std::uint16_t channels = 1) {
    sample::MuxedMovie m;
    for (const sample::SampleMovie& s : sample::sample_movies()) {
        if (s.file == "INTRO.WMV") m.pattern = s;
    }
    m.codec = "mpeg4";
    m.key_every = 25;
    m.runs = {{count, 320, 240, 0, std::min<std::uint32_t>(count, 50), false}};
    m.audio_rate = rate;
    m.audio_channels = channels;
    m.audio = tone(rate, channels, seconds);
    return m;
}

// What playing a movie showed, sounded and held.
struct Played {
    bool ended = false;
    double position = 0.0;        // where the clock stood at the end
    int pictures = 0;             // pictures taken
    double heard = 0.0;           // seconds of tone on the sound device (10 ms windows with a loud sample)
    std::size_t peak_queued = 0;  // the most the player's packet queues held, in bytes
};

// Plays path with its sound from `from` at `rate` times the wall clock until it ends, its clock
// reaches `until` (movie seconds), or `limit` seconds of the wall clock pass.
Played play(const std::string& path, double rate, double until, double limit, double from = 0.0) {
    std::mutex lock;
    std::vector<std::int16_t> left;
    set_null_sound_capture([&](const std::int16_t* samples, std::uint32_t frames) {
        std::lock_guard guard(lock);
        for (std::uint32_t i = 0; i < frames; ++i) left.push_back(samples[2 * i]);
    });
    const std::string saved = platform::get_env("ORVANE_BACKGROUND").value_or("");
    platform::set_env("ORVANE_BACKGROUND", "0");
    platform::set_clock_rate(rate);
    Played played;
    {
        MoviePlayer player;
        std::string error;
        EXPECT_TRUE(player.open(path, {1, true}, &error)) << error;
        EXPECT_TRUE(player.info().sound_on) << player.info().audio_note;
        movie_hooks::reset_peak_queued_bytes();
        if (from > 0.0) {
            EXPECT_TRUE(player.seek(from));
        }
        EXPECT_TRUE(player.play());
        const double start = platform::clock_seconds();
        Image shown;
        while (!player.ended() && player.position() < until && platform::clock_seconds() - start < limit * rate) {
            if (player.take_frame(shown, nullptr)) ++played.pictures;
            platform::sleep_ms(20);
        }
        played.ended = player.ended();
        played.position = player.position();
        played.peak_queued = movie_hooks::peak_queued_bytes();
        platform::sleep_ms(50);
    }
    platform::set_clock_rate(1.0);
    set_null_sound_capture({});
    platform::set_env("ORVANE_BACKGROUND", saved);
    std::lock_guard guard(lock);
    constexpr std::size_t window = 441;
    std::size_t loud = 0;
    for (std::size_t i = 0; i + window <= left.size(); i += window) {
        const auto from = left.begin() + static_cast<std::ptrdiff_t>(i);
        if (std::any_of(from, from + window, [](std::int16_t v) { return v > 1000 || v < -1000; })) ++loud;
    }
    played.heard = static_cast<double>(loud * window) / 44100.0;
    return played;
}

class MovieReading : public ::testing::Test {
protected:
    std::string write(const char* name, const sample::MuxedMovie& m) {
        const std::string path = dir_.str(name);
        sample::put_file(path, sample::write_muxed_movie(m));
        return path;
    }
    test::TempDir dir_;
};

// 2 s of pictures and then a long tail of CD-quality PCM: once the clock is past the last picture,
// reading on for pictures queues no sound beyond the bound. A tail four times as long holds no
// more than a truthful tail that fits the bound, played just before as the control, and sounds as
// long: an idle machine sounds the control's first 5 s nearly whole, and one that sounded less
// than 4.5 s of them is played again.
TEST_F(MovieReading, WhatIsReadAheadStaysBoundedWhateverTheSoundsTail) {
    const std::string control_path = write("tail-30s.mkv", movie(50, 30.0, 44100, 2));
    const std::string tail_path = write("tail-120s.mkv", movie(50, 120.0, 44100, 2));
    const auto holds = [](const Played& control, const Played& tail) {
        return tail.heard > control.heard - 0.5 && tail.peak_queued < control.peak_queued + (1u << 20);
    };
    const auto [control, tail] = test::play_beside_control<Played>(
        [&] { return play(control_path, 4.0, 5.0, 20.0); }, [&] { return play(tail_path, 4.0, 5.0, 20.0); },
        [](const Played& p) { return p.position < 5.0 || p.heard < 4.5; }, holds);
    std::printf("[ reading  ] peak queued: 30 s tail %zu KiB, 120 s tail %zu KiB; heard %.2f s, control %.2f s\n",
                control.peak_queued / 1024, tail.peak_queued / 1024, tail.heard, control.heard);
    EXPECT_GE(control.position, 5.0);
    EXPECT_GE(tail.position, 5.0);
    EXPECT_GT(tail.heard, control.heard - 0.5);
    EXPECT_LT(tail.peak_queued, control.peak_queued + (1u << 20));
}

// The sound is read when it is due, whatever the pictures' times say and however far from the
// pictures the file keeps it: every second of the tone sounds, as in the truthful control, and
// what is read ahead stays within the bound. A control that sounded less than its tone but half a
// second (an idle machine sounds it whole) is played again.
TEST_F(MovieReading, TheSoundIsReadWhenDueWhereverTheFileKeepsIt) {
    struct Case {
        const char* what;
        sample::MuxedMovie movie;
        sample::MuxedMovie control;
        double seconds;  // of tone, from `from` on
        double from = 0.0;
    };
    // From 2 s on the pictures stand 9.9 s after their sound (a still just inside the bound for a
    // jump), written in the order shown: the sound lies 9.9 s of heavy pictures further on in the
    // file than the pictures of its time.
    sample::MuxedMovie late = movie(250, 40.0);
    late.runs[0].padded_bytes = 100000;
    sample::MuxedMovie late_control = late;
    for (std::int64_t i = 0; i < 250; ++i) late.picture_ms.push_back(i * 40 + (i >= 50 ? 9900 : 0));
    // 20 MB of pictures written before the sound, each packet filled up to 40,000 bytes.
    sample::MuxedMovie first = movie(500, 20.0);
    first.runs[0].padded_bytes = 40000;
    sample::MuxedMovie interleaved = first;
    first.pictures_first = true;
    // The same with the sound compressed (MPEG audio layer II).
    sample::MuxedMovie first_mp2 = first;
    sample::MuxedMovie interleaved_mp2 = interleaved;
    first_mp2.audio_codec = interleaved_mp2.audio_codec = "mp2";
    const Case cases[] = {
        {"pictures 9.9 s after their sound", late, late_control, 40.0},
        {"pictures first", first, interleaved, 20.0},
        {"pictures first, MP2 sound", first_mp2, interleaved_mp2, 20.0},
        {"pictures first, sought to 10 s", first, interleaved, 10.0, 10.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string control_path = write("control.mkv", c.control);
        const std::string path = write("movie.mkv", c.movie);
        const auto holds = [](const Played& control, const Played& p) {
            return p.ended && p.heard > control.heard - 0.5 && p.peak_queued < control.peak_queued + (4u << 20);
        };
        const auto [control, played] = test::play_beside_control<Played>(
            [&] { return play(control_path, 4.0, 1e9, c.seconds + 20.0, c.from); },
            [&] { return play(path, 4.0, 1e9, c.seconds + 20.0, c.from); },
            [&](const Played& p) { return !p.ended || p.heard < c.seconds - 0.5; }, holds);
        std::printf(
            "[ reading  ] %s: %.2f s of %.0f s heard (control %.2f s), %d pictures (control %d), peak queued "
            "%zu KiB (control %zu KiB)\n",
            c.what, played.heard, c.seconds, control.heard, played.pictures, control.pictures,
            played.peak_queued / 1024, control.peak_queued / 1024);
        EXPECT_TRUE(control.ended);
        EXPECT_TRUE(played.ended);
        EXPECT_GT(played.heard, control.heard - 0.5);
        EXPECT_LT(played.peak_queued, control.peak_queued + (4u << 20));
    }
}

}  // namespace
}  // namespace orvane::movie_reading
