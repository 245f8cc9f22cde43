#include "audio/movie_player.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "audio/movie_pair.hpp"
#include "audio/movie_player_hooks.hpp"
#include "audio/null_sound_device.hpp"
#include "data/clock_rate.hpp"
#include "data/platform_system.hpp"
#include "data/saturate_cast.hpp"
#include "sample_game/avi_writer.hpp"
#include "sample_game/movie_muxer.hpp"
#include "sample_game/sample_movies.hpp"
#include "sample_game/sample_parts.hpp"
#include "support/outside_names.hpp"
#include "support/temp_dir.hpp"

namespace orvane {
namespace {

using sample::SampleMovie;

// The frame number the sample pattern shows in its top row.
int frame_number(const Image& picture) {
    int n = 0;
    for (int bit = 0; bit < 8; ++bit) {
        const std::uint32_t p = picture.pixels[static_cast<std::size_t>(8 * picture.width + bit * 16 + 8)];
        n = n << 1 | ((p >> 8 & 0xFF) > 128 ? 1 : 0);
    }
    return n;
}

// Every pixel within a few steps of the pattern (the pictures went through YUV and back).
bool matches_pattern(const Image& picture, const SampleMovie& movie, std::uint32_t frame) {
    for (std::uint32_t y = 0; y < sample::sample_movie_height; ++y) {
        for (std::uint32_t x = 0; x < sample::sample_movie_width; ++x) {
            const std::uint32_t want = sample::sample_movie_pixel(movie, frame, x, y);
            const std::uint32_t got = picture.pixels[y * sample::sample_movie_width + x];
            if (got >> 24 != 0xFF) return false;
            for (int shift : {0, 8, 16}) {
                if (std::abs(static_cast<int>(want >> shift & 0xFF) - static_cast<int>(got >> shift & 0xFF)) > 12) {
                    return false;
                }
            }
        }
    }
    return true;
}

class MoviePlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const SampleMovie& m : sample::sample_movies()) {
            if (m.file == "INTRO.WMV") intro_ = m;
            if (m.file == "OEM.WMV") logo_ = m;
        }
        sample::put_file(dir_.path() / "intro.wmv", sample::write_asf(sample::sample_movie_asf(intro_)));
        sample::put_file(dir_.path() / "logo.wmv", sample::write_asf(sample::sample_movie_asf(logo_)));
    }
    test::TempDir dir_;
    SampleMovie intro_;
    SampleMovie logo_;
};

TEST_F(MoviePlayerTest, OpensTheSampleMovieAndReportsItsStreams) {
    MoviePlayer player;
    std::string error;
    ASSERT_TRUE(player.open(dir_.str("intro.wmv"), {2, false}, &error)) << error;
    const MovieInfo& info = player.info();
    EXPECT_EQ(info.width, 128);
    EXPECT_EQ(info.height, 96);
    EXPECT_NEAR(info.frames_per_second, 25.0, 0.01);
    EXPECT_NEAR(info.duration, 2.0, 0.05);
    EXPECT_TRUE(info.sound_on);
    EXPECT_EQ(info.audio_sample_rate, 22050u);
    EXPECT_EQ(info.audio_channels, 1u);
    EXPECT_TRUE(info.audio_note.empty());
    EXPECT_FALSE(player.ended());

    // Without a sound stream the sound is off with its reason, and the movie plays all the same.
    ASSERT_TRUE(player.open(dir_.str("logo.wmv"), {1, true}, &error)) << error;
    EXPECT_FALSE(player.info().sound_on);
    EXPECT_EQ(player.info().audio_note, "kein Tonstrom");
    EXPECT_TRUE(player.play());
    player.close();
    EXPECT_FALSE(player.is_open());
    EXPECT_EQ(player.position(), 0.0);
}

// The sample movies hold what the game's movies hold: compressed pictures and sound, the same
// bytes on every write, so the tests above decode the codecs and not raw frames.
TEST_F(MoviePlayerTest, TheSampleMoviesAreCompressedAndWrittenAlike) {
    const sample::AsfMovie movie = sample::sample_movie_asf(intro_);
    const std::vector<unsigned char> bytes = sample::write_asf(movie);
    EXPECT_EQ(bytes, sample::write_asf(movie));
    const auto holds = [&](const std::vector<unsigned char>& what) {
        return std::search(bytes.begin(), bytes.end(), what.begin(), what.end()) != bytes.end();
    };
    EXPECT_TRUE(holds({'W', 'M', 'V', '2'}));
    EXPECT_FALSE(holds({'I', '4', '2', '0'}));
    // The sound's format tag 0x0161 opens the stream's wave format, the channel count follows.
    EXPECT_TRUE(holds({0x61, 0x01, 0x01, 0x00, 0x22, 0x56, 0x00, 0x00}));
    std::size_t raw = 0;
    for (const auto& frame : movie.frames) raw += frame.size();
    // Every media object fills packets of its own, so the padding keeps the file from being smaller.
    EXPECT_LT(bytes.size(), raw / 2);
}

// What reached the sound device: how long it sounded, how loud, at what pitch.
struct Heard {
    double seconds = 0.0;
    int peak = 0;
    double hertz = 0.0;
};

Heard listen(const std::vector<std::int16_t>& left) {
    Heard heard;
    std::size_t first = left.size();
    std::size_t last = 0;
    for (std::size_t i = 0; i < left.size(); ++i) {
        const int level = std::abs(static_cast<int>(left[i]));
        heard.peak = std::max(heard.peak, level);
        if (level > 1000) {
            first = std::min(first, i);
            last = i;
        }
    }
    if (first >= last) return heard;
    heard.seconds = static_cast<double>(last - first) / 44100.0;
    // The pitch from the median distance between rising crossings of zero, which a stretch of
    // silence on a loaded machine does not move.
    std::vector<std::size_t> periods;
    std::size_t rise = 0;
    for (std::size_t i = first + 1; i <= last; ++i) {
        if (left[i - 1] < 0 && left[i] >= 0) {
            if (rise != 0) periods.push_back(i - rise);
            rise = i;
        }
    }
    if (periods.empty()) return heard;
    std::nth_element(periods.begin(), periods.begin() + static_cast<std::ptrdiff_t>(periods.size() / 2), periods.end());
    heard.hertz = 44100.0 / static_cast<double>(periods[periods.size() / 2]);
    return heard;
}

// Audio mode 1 plays the sound: it reaches the sound device as the movie's tone (441 Hz), from
// the start or from where the movie was sought to, up to its end. From the start it is the control
// for the sought play: both lose what the machine delivers late at the start.
TEST_F(MoviePlayerTest, PlaysTheSoundOnTheSoundDevice) {
    const std::string saved = platform::get_env("ORVANE_BACKGROUND").value_or("");
    platform::set_env("ORVANE_BACKGROUND", "0");
    std::mutex lock;
    std::vector<std::int16_t> left;
    set_null_sound_capture([&](const std::int16_t* samples, std::uint32_t frames) {
        std::lock_guard guard(lock);
        for (std::uint32_t i = 0; i < frames; ++i) left.push_back(samples[2 * i]);
    });
    const auto play = [&](double from) {
        {
            std::lock_guard guard(lock);
            left.clear();
        }
        {
            MoviePlayer player;
            std::string error;
            EXPECT_TRUE(player.open(dir_.str("intro.wmv"), {1, true}, &error)) << error;
            EXPECT_TRUE(player.info().sound_on);
            EXPECT_TRUE(player.info().audio_note.empty()) << player.info().audio_note;
            if (from > 0.0) {
                EXPECT_TRUE(player.seek(from));
            }
            EXPECT_TRUE(player.play());
            const double start = platform::clock_seconds();
            while (!player.ended() && platform::clock_seconds() - start < 10.0) platform::sleep_ms(10);
            EXPECT_TRUE(player.ended());
            // The mixer plays a little behind the pictures; the tail of the sound still goes out.
            platform::sleep_ms(300);
        }
        std::lock_guard guard(lock);
        return listen(left);
    };
    // From 1.5 s the decoder starts at the key frame of 1.0 s; the sound before 1.5 s is cut: a
    // quarter of the whole 2 s. Sound the decoder delivers late at the start is made up by silence
    // and then passed over, so a loaded machine may hear less, never more: sound before the sought
    // position that was not cut would sound 0.25 s longer. The sought play hears at least half its
    // share of what the control heard.
    const auto [control, sought] = test::play_beside_control<Heard>(
        [&] { return play(0.0); }, [&] { return play(1.5); }, [](const Heard& h) { return h.seconds < 1.9; },
        [](const Heard& c, const Heard& s) { return s.seconds > c.seconds / 8; });
    EXPECT_GT(control.seconds, 2.0 * sought.seconds) << "nothing reached the device when 0";
    EXPECT_LT(control.seconds, 2.1);
    EXPECT_GT(sought.seconds, control.seconds / 8) << "of the control's " << control.seconds;
    EXPECT_LT(sought.seconds, 0.6);
    for (const Heard& heard : {control, sought}) {
        EXPECT_GT(heard.peak, 5000);
        EXPECT_NEAR(heard.hertz, 441.0, 10.0);
    }
    set_null_sound_capture({});
    platform::set_env("ORVANE_BACKGROUND", saved);
}

// The left channel from its first tone to its last as stretches of tone and silence in turn, in
// seconds; a silence shorter than 50 ms (a loaded machine's dropout) counts as tone.
std::vector<double> stretches(const std::vector<std::int16_t>& left) {
    constexpr std::size_t window = 441;  // 10 ms: the 441 Hz tone has a loud sample in each
    std::vector<std::pair<bool, std::size_t>> runs;
    for (std::size_t i = 0; i + window <= left.size(); i += window) {
        const auto from = left.begin() + static_cast<std::ptrdiff_t>(i);
        const bool tone = std::any_of(from, from + window, [](std::int16_t v) { return std::abs(v) > 1000; });
        if (!runs.empty() && runs.back().first == tone) {
            ++runs.back().second;
        } else {
            runs.push_back({tone, 1});
        }
    }
    while (!runs.empty() && !runs.back().first) runs.pop_back();
    std::vector<double> out;
    for (const auto& [tone, windows] : runs) {
        if (out.empty() && !tone) continue;
        const double seconds = static_cast<double>(windows * window) / 44100.0;
        const bool after_tone = out.size() % 2 == 1;
        if ((tone && after_tone) || (!tone && seconds < 0.05)) {
            out.back() += seconds;
        } else {
            out.push_back(seconds);
        }
    }
    return out;
}

// The memory the process holds, in KiB.
long resident_kib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    return 0;
}

// The sound goes out by its times: a gap stays a gap, and sound timed long after the movie's end
// is not waited for. A header claiming a rate no sound has leaves the movie silent with the
// reason. Each movie ends in its own time (2 s: within 1.5 s of the wall clock more than the
// sample movie, played beside them as the control, takes) and takes little memory while it plays.
TEST_F(MoviePlayerTest, TheSoundKeepsToItsTimesAndItsBounds) {
    const std::string saved = platform::get_env("ORVANE_BACKGROUND").value_or("");
    platform::set_env("ORVANE_BACKGROUND", "0");
    std::mutex lock;
    std::vector<std::int16_t> left;
    set_null_sound_capture([&](const std::int16_t* samples, std::uint32_t frames) {
        std::lock_guard guard(lock);
        for (std::uint32_t i = 0; i < frames; ++i) left.push_back(samples[2 * i]);
    });
    struct Case {
        const char* what;
        std::uint32_t rate;  // what the header claims; the sound is 22050 Hz
        std::int64_t gap_at_ms, gap_ms;
        std::string note;
        std::size_t stretches;  // of tone and silence
    };
    const std::string refused = "Ton (Formatkennung 0x0161) nicht abspielbar: Abtastrate ";
    const Case cases[] = {
        // Tone for the sound pieces before 0.5 s (up to 0.557 s), 0.6 s silence, tone to the end.
        {"a gap", 22050, 500, 600, "", 3},
        {"long after the end", 22050, 500, 1000000, "", 1},
        {"1 Hz", 1, 0, 0, refused + "1 Hz außerhalb 4000 bis 192000 Hz", 0},
        {"100 Hz", 100, 0, 0, refused + "100 Hz außerhalb 4000 bis 192000 Hz", 0},
    };
    // The wall clock the sample movie takes to its end; an idle machine ends it within half a
    // second of its 2 s, and a control that took longer is played again.
    const auto control_seconds = [&] {
        double seconds = 0.0;
        for (int attempt = 0; attempt < 3 && (attempt == 0 || seconds > 2.5); ++attempt) {
            MoviePlayer player;
            std::string error;
            // Without its sound, which would reach the capture the cases are heard in.
            EXPECT_TRUE(player.open(dir_.str("intro.wmv"), {0, true}, &error)) << error;
            EXPECT_TRUE(player.play());
            const double start = platform::clock_seconds();
            while (!player.ended() && platform::clock_seconds() - start < 10.0) platform::sleep_ms(10);
            seconds = platform::clock_seconds() - start;
        }
        return seconds;
    };
    double control = control_seconds();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sample::AsfMovie asf = sample::sample_movie_asf(intro_);
        asf.audio_gap_at_ms = c.gap_at_ms;
        asf.audio_gap_ms = c.gap_ms;
        std::vector<unsigned char> bytes = sample::write_asf(asf);
        // The sound's wave format: tag 0x0161, one channel, then the rate.
        const std::vector<unsigned char> format = {0x61, 0x01, 0x01, 0x00, 0x22, 0x56, 0x00, 0x00};
        const auto at = std::search(bytes.begin(), bytes.end(), format.begin(), format.end());
        ASSERT_NE(at, bytes.end());
        for (int i = 0; i < 4; ++i) at[4 + i] = static_cast<unsigned char>(c.rate >> (8 * i));
        sample::put_file(dir_.path() / "sound.wmv", bytes);
        {
            std::lock_guard guard(lock);
            left.clear();
        }
        {
            MoviePlayer player;
            std::string error;
            ASSERT_TRUE(player.open(dir_.str("sound.wmv"), {1, true}, &error)) << error;
            EXPECT_EQ(player.info().audio_note, c.note);
            EXPECT_EQ(player.info().sound_on, c.note.empty());
            const long before = resident_kib();
            long peak = before;
            ASSERT_TRUE(player.play());
            const double start = platform::clock_seconds();
            while (!player.ended() && platform::clock_seconds() - start < 5.0) {
                platform::sleep_ms(10);
                peak = std::max(peak, resident_kib());
            }
            EXPECT_TRUE(player.ended());
            const double seconds = platform::clock_seconds() - start;
            // A busy moment during the case shows in a control played after it.
            if (seconds >= control + 1.5) control = std::max(control, control_seconds());
            EXPECT_LT(seconds, control + 1.5) << "the control's " << control;
            EXPECT_LT(peak - before, 64 * 1024) << "KiB";
            platform::sleep_ms(300);
        }
        std::lock_guard guard(lock);
        const std::vector<double> heard = stretches(left);
        SCOPED_TRACE(::testing::PrintToString(heard));
        EXPECT_EQ(heard.size(), c.stretches);
        if (heard.size() != c.stretches || heard.empty()) continue;
        // Sound that comes late on a loaded machine is passed over: less, never more.
        EXPECT_GT(heard[0], 0.2);
        EXPECT_LT(heard[0], 0.65);
        if (heard.size() > 1) {
            EXPECT_GT(heard[1], 0.45);
            EXPECT_LT(heard[1], 0.85);
        }
    }
    set_null_sound_capture({});
    platform::set_env("ORVANE_BACKGROUND", saved);
}

// How a movie played to its end without its pictures' or its sound's measure: the wall clock it
// took (or the limit), where its clock stopped and the number its last picture taken shows.
struct Ended {
    bool ended = false;
    double seconds = 0.0;
    double position = 0.0;
    double position_later = 0.0;  // 0.1 s after the end
    int last = -1;
};

Ended play_to_end(const std::string& path, std::uint8_t audio_mode, double limit) {
    Ended e;
    MoviePlayer player;
    std::string error;
    EXPECT_TRUE(player.open(path, {audio_mode, true}, &error)) << error;
    EXPECT_TRUE(player.play());
    const double start = platform::clock_seconds();
    Image shown;
    while (!player.ended() && platform::clock_seconds() - start < limit) {
        if (player.take_frame(shown, nullptr)) e.last = frame_number(shown);
        platform::sleep_ms(10);
    }
    if (player.take_frame(shown, nullptr)) e.last = frame_number(shown);
    e.ended = player.ended();
    e.seconds = platform::clock_seconds() - start;
    e.position = player.position();
    platform::sleep_ms(100);
    e.position_later = player.position();
    return e;
}

// A movie that ends twice as late as its control, played in the same run, was held; the case is
// given four times what the control took, so that a held movie fails however busy the machine.
// An idle machine ends the control within half a second of its length, showing its last picture.
std::pair<Ended, Ended> ends_beside_control(const std::string& control_path, const std::string& path,
                                            std::uint8_t audio_mode, double length, int last) {
    double limit = 4.0 * length;
    return test::play_beside_control<Ended>(
        [&] {
            Ended c = play_to_end(control_path, audio_mode, 4.0 * length);
            limit = std::max(4.0 * length, 4.0 * c.seconds);
            return c;
        },
        [&] { return play_to_end(path, audio_mode, limit); },
        [&](const Ended& c) { return !c.ended || c.seconds > length + 0.5 || c.last != last; },
        [](const Ended& c, const Ended& p) { return p.ended && p.seconds < 2.0 * c.seconds; });
}

// A frame timed long after the movie's end is not waited for: the movie ends in its own time, as
// the same movie without the late frame does.
TEST_F(MoviePlayerTest, AFrameTimedAfterTheEndDoesNotHoldTheMovie) {
    sample::AsfMovie asf = sample::sample_movie_asf(logo_);
    asf.video_gap_at_ms = 960;  // the last frame
    asf.video_gap_ms = 1000000;
    sample::put_file(dir_.path() / "late.wmv", sample::write_asf(asf));
    const auto [control, played] = ends_beside_control(dir_.str("logo.wmv"), dir_.str("late.wmv"), 0, 1.0,
                                                       static_cast<int>(asf.frames.size()) - 1);
    EXPECT_TRUE(control.ended);
    EXPECT_TRUE(played.ended);
    EXPECT_LT(played.seconds, 2.0 * control.seconds) << "the control's " << control.seconds;
    EXPECT_NEAR(played.position, 1.0, 0.05);
}

// A header that claims hours does not hold the movie: it ends once its last frame has been shown,
// as the same movie with a truthful header does (a mod's intro could otherwise keep a game that
// cannot skip it waiting for hours).
TEST_F(MoviePlayerTest, AMovieEndsWithItsStreamsWhateverItsHeaderClaims) {
    const std::string saved = platform::get_env("ORVANE_BACKGROUND").value_or("");
    platform::set_env("ORVANE_BACKGROUND", "0");
    struct Case {
        const SampleMovie* movie;
        std::uint8_t audio_mode;
    };
    for (const Case c : {Case{&logo_, 0}, Case{&intro_, 1}}) {
        SCOPED_TRACE(c.movie->file);
        sample::AsfMovie asf = sample::sample_movie_asf(*c.movie);
        sample::put_file(dir_.path() / "truthful.wmv", sample::write_asf(asf));
        asf.claimed_ms = 10ull * 3600 * 1000;
        sample::put_file(dir_.path() / "claims.wmv", sample::write_asf(asf));
        const double length = static_cast<double>(asf.frames.size()) * asf.frame_ms / 1000.0;
        {
            MoviePlayer player;
            std::string error;
            ASSERT_TRUE(player.open(dir_.str("claims.wmv"), {c.audio_mode, true}, &error)) << error;
            EXPECT_GT(player.info().duration, 3600.0);  // the claim reaches the player
            EXPECT_EQ(player.info().sound_on, c.audio_mode == 1);
        }
        const auto [control, played] =
            ends_beside_control(dir_.str("truthful.wmv"), dir_.str("claims.wmv"), c.audio_mode, length,
                                static_cast<int>(asf.frames.size()) - 1);
        EXPECT_TRUE(control.ended);
        EXPECT_TRUE(played.ended);
        EXPECT_LT(played.seconds, 2.0 * control.seconds) << "the control's " << control.seconds;
        EXPECT_EQ(played.last, static_cast<int>(asf.frames.size()) - 1);
        // The clock stops at the end, as it does at a truthful header's.
        EXPECT_NEAR(played.position, length, 0.05);
        EXPECT_NEAR(played.position_later, length, 0.05);
    }
    platform::set_env("ORVANE_BACKGROUND", saved);
}

// A pure tone as the sound device played it, measured without a margin: how long it sounded (the
// periods of it that hold a loud sample, so that a silence of any length counts for nothing), every
// break in it (a period between two rising crossings of zero that is not the tone's own: a seam
// that cut samples or padded some, a silence) and every hole (zero samples in a row, as padding
// leaves them).
struct Tone {
    double seconds = 0.0;
    int breaks = 0;
    int holes = 0;
    std::vector<double> break_at;  // seconds from the tone's start, the first few
};

Tone measure_tone(const std::vector<std::int16_t>& left, double hertz) {
    Tone tone;
    const auto loud = [&](std::size_t i) { return std::abs(static_cast<int>(left[i])) > 1000; };
    std::size_t first = left.size();
    std::size_t last = 0;
    for (std::size_t i = 0; i < left.size(); ++i) {
        if (loud(i)) {
            first = std::min(first, i);
            last = i;
        }
    }
    if (first >= last) return tone;
    const auto window = static_cast<std::size_t>(44100.0 / hertz + 0.5);
    std::size_t sounded = 0;
    for (std::size_t from = first; from <= last; from += window) {
        for (std::size_t i = from; i < std::min(from + window, last + 1); ++i) {
            if (loud(i)) {
                sounded += std::min(window, last + 1 - from);
                break;
            }
        }
    }
    tone.seconds = static_cast<double>(sounded) / 44100.0;
    const double period = 44100.0 / hertz;
    double rise = -1.0;
    std::size_t zeros = 0;
    for (std::size_t i = first + 1; i <= last; ++i) {
        zeros = left[i] == 0 ? zeros + 1 : 0;
        if (zeros == 3) ++tone.holes;
        if (left[i - 1] < 0 && left[i] >= 0) {
            // Where the line between the two samples crosses zero.
            const double a = left[i - 1];
            const double b = left[i];
            const double at = static_cast<double>(i - 1) + a / (a - b);
            // The tone's last 60 ms are not held to it: the sound may be cut anywhere there, and
            // FFmpeg's WMA encoder leaves a seam of its own in its last frame.
            if (rise >= 0.0 && at < static_cast<double>(last) - 0.06 * 44100 && std::abs(at - rise - period) > 1.0) {
                ++tone.breaks;
                if (tone.break_at.size() < 5) tone.break_at.push_back((rise - static_cast<double>(first)) / 44100.0);
            }
            rise = at;
        }
    }
    return tone;
}

// What a movie played in real time showed and sounded.
struct Played {
    bool ended = false;
    double position = 0.0;          // where the clock stopped
    std::set<int> pictures;         // the frame numbers taken
    int taken = 0;                  // pictures taken, whatever they show
    int passed_over = 0;            // pictures that came too late to be shown although the polls were in time
    std::int32_t header_width = 0;  // what the player was told
    std::int32_t widest = 0;        // the largest picture taken
    std::int32_t tallest = 0;
    long grown_kib = 0;    // the most the process's memory grew while the movie played
    double seconds = 0.0;  // wall clock from the start to the end (or the limit)
    std::string error;     // the player's, at the end
    Tone tone;
    // The farthest a picture taken was from the time its number has in a movie of 25 a second, or
    // from the time its file states for it.
    double off_time = 0.0;
    int last_number = -1;  // the number the last picture taken shows
    int polls = 0;         // how often the player was asked for a picture
};

// Whether a control fell short of what an idle machine gives it: less than `sound` seconds of its
// tone, a hole or a break in it, its last picture (`last`; -1: any) not shown, or pictures taken at
// fewer than 0.8 of the polls (of at most `pictures`: more do not come) where pictures come as
// often as the polls.
int last_shown(const Played& p) { return p.pictures.empty() ? -1 : *p.pictures.rbegin(); }

bool short_of_idle(const Played& p, double sound, int last, int pictures) {
    return !p.ended || p.tone.seconds < sound - 0.05 || p.tone.holes != 0 || p.tone.breaks != 0 ||
           (last >= 0 && last_shown(p) != last) || p.taken < 0.8 * std::min(p.polls, pictures);
}

// The number a tiled picture shows: its first tile's, plus 256 times the second tile's in a
// picture at least 256 wide (sample::MuxedMovie's pictures).
int tiled_number(const Image& picture) {
    if (picture.width < 256) return frame_number(picture);
    Image second;
    second.width = picture.width - 128;
    second.height = 16;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < second.width; ++x) {
            second.pixels.push_back(picture.pixels[static_cast<std::size_t>(y * picture.width + 128 + x)]);
        }
    }
    return frame_number(picture) + 256 * frame_number(second);
}

// How a movie is played by play_through beyond its clock.
struct PlayHow {
    double first_delay = 0.0;  // what the pictures converted until the first is taken cost
    // The time the file states for each picture, in the order shown; empty: 25 a second.
    std::vector<double> stated;
    // Called at every poll with the wall clock's seconds since the start.
    std::function<void(double)> each_poll;
};

// Plays path with its sound (audio mode 1) until it ends or limit seconds pass, taking every due
// frame, with the clock running rate times as fast as the wall clock; the sound device's left
// channel is measured as a tone of hertz. The pictures converted until the first is taken each
// cost first_delay more seconds.
Played play_through(const std::string& path, double limit, double rate, double hertz, const PlayHow& how) {
    const double first_delay = how.first_delay;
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
        EXPECT_TRUE(player.info().sound_on || player.info().audio_note == "kein Tonstrom") << player.info().audio_note;
        played.header_width = player.info().width;
        const long before = resident_kib();
        if (first_delay > 0.0) movie_hooks::set_picture_convert_delay(first_delay);
        EXPECT_TRUE(player.play());
        const double start = platform::clock_seconds();
        Image shown;
        double polled = 0.0;
        int last = -1;
        while (!player.ended() && platform::clock_seconds() - start < limit) {
            if (how.each_poll) how.each_poll(platform::clock_seconds() - start);
            ++played.polls;
            const double now = player.position();
            played.grown_kib = std::max(played.grown_kib, resident_kib() - before);
            double time = 0.0;
            if (player.take_frame(shown, &time)) {
                ++played.taken;
                if (first_delay > 0.0) movie_hooks::set_picture_convert_delay(0.0);
                const int n = how.stated.empty() ? frame_number(shown) : tiled_number(shown);
                const double stated = how.stated.empty() ? 0.04 * n
                                      : static_cast<std::size_t>(n) < how.stated.size()
                                          ? how.stated[static_cast<std::size_t>(n)]
                                          : 1e9;
                played.off_time = std::max(played.off_time, std::abs(time - stated));
                played.last_number = n;
                played.widest = std::max(played.widest, shown.width);
                played.tallest = std::max(played.tallest, shown.height);
                played.pictures.insert(n);
                // At most one picture falls due between polls this close: more were held back.
                if (now - polled < 0.035 && n > last + 1) played.passed_over += n - last - 1;
                last = n;
            }
            polled = now;
            platform::sleep_ms(20);
        }
        if (first_delay > 0.0) movie_hooks::set_picture_convert_delay(0.0);
        if (player.take_frame(shown, nullptr)) {
            played.pictures.insert(how.stated.empty() ? frame_number(shown) : tiled_number(shown));
        }
        played.ended = player.ended();
        played.position = player.position();
        played.seconds = (platform::clock_seconds() - start) / rate;
        played.error = player.error();
        // The mixer has taken every sound by the end; the device plays it a little later.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    platform::set_clock_rate(1.0);
    set_null_sound_capture({});
    platform::set_env("ORVANE_BACKGROUND", saved);
    std::lock_guard guard(lock);
    played.tone = measure_tone(left, hertz);
    return played;
}
Played play_through(const std::string& path, double limit, double rate, double hertz, double first_delay = 0.0) {
    PlayHow how;
    how.first_delay = first_delay;
    return play_through(path, limit, rate, hertz, how);
}

// A triangle tone of rate / 50 Hz (441 Hz at 22050 Hz, 960 Hz at 48000 Hz) on every channel.
std::vector<std::int16_t> triangle(std::uint32_t rate, std::uint16_t channels, double seconds) {
    std::vector<std::int16_t> samples;
    const auto frames = saturate_cast<std::size_t>(seconds * rate);
    for (std::size_t i = 0; i < frames; ++i) {
        const int phase = static_cast<int>(i % 50);
        const auto level = static_cast<std::int16_t>(phase < 25 ? phase * 640 - 8000 : (50 - phase) * 640 - 8000);
        for (std::uint16_t c = 0; c < channels; ++c) samples.push_back(level);
    }
    return samples;
}

// A movie of the sample pattern and a tone, and what playing it must show and sound.
struct Streams {
    const char* what;
    bool avi;                        // else WMV: WMV2 pictures, WMA sound with times in whole ms
    std::size_t pictures;            // 25 a second
    std::int64_t pictures_from_ms;   // the first picture's time
    double sound_seconds;            // the tone's length
    std::uint32_t rate;              // the sound's
    std::uint16_t channels;          //
    std::uint64_t claimed_ms;        // the header's length; 0: the pictures'
    bool no_length;                  // the header states none
    std::int64_t gap_at_ms, gap_ms;  // the sound from gap_at_ms on is timed gap_ms later
    bool sent_in_place;              // the late sound comes early in the file
    std::uint32_t piece_ms;          // uncompressed sound in pieces of this length
    double heard;                    // the tone's length on the sound device
    double end;                      // where the clock stops
    int breaks = 0;                  // in the tone: a gap's silence, a skipped overlap
    int holes = 0;                   // a gap's silence
    // The picture size the header claims (the pictures are then MPEG-4, whose stream states their
    // real size); 0: their own.
    std::uint32_t claimed_side = 0;
    // How fast the player's clock runs against the wall clock.
    double clock_rate = 4.0;
};

// Writes the movie as name.avi or name.wmv and plays it with the clock four times as fast as the
// wall clock (or as the case says).
Played write_and_play(const Streams& c, const sample::SampleMovie& pattern, const test::TempDir& dir,
                      const char* name) {
    std::string path;
    if (c.avi) {
        sample::AviMovie avi = sample::sample_movie_avi(pattern, c.pictures);
        avi.audio_rate = c.rate;
        avi.audio_channels = c.channels;
        avi.audio = triangle(c.rate, c.channels, c.sound_seconds);
        path = dir.str(std::string(name) + ".avi");
        sample::put_file(path, sample::write_avi(avi));
    } else {
        sample::SampleMovie movie = pattern;
        movie.frames = static_cast<std::uint32_t>(c.pictures);
        sample::AsfMovie asf = sample::sample_movie_asf(movie);
        asf.claimed_ms = c.claimed_ms;
        asf.no_length = c.no_length;
        asf.video_gap_ms = c.pictures_from_ms;
        asf.audio_rate = c.rate;
        asf.audio_channels = c.channels;
        asf.audio = triangle(c.rate, c.channels, c.sound_seconds);
        asf.audio_gap_at_ms = c.gap_at_ms;
        asf.audio_gap_ms = c.gap_ms;
        asf.audio_gap_sent_in_place = c.sent_in_place;
        asf.audio_piece_ms = c.piece_ms;
        asf.mpeg4_video = c.claimed_side != 0;
        asf.claimed_width = c.claimed_side;
        asf.claimed_height = c.claimed_side;
        path = dir.str(std::string(name) + ".wmv");
        sample::put_file(path, sample::write_asf(asf));
    }
    // Only a movie that never ends meets the limit: how long a loaded machine takes to play it is
    // the machine's, and the movie's own end is where its clock stopped.
    const Played played = play_through(path, c.end + 15.0 * c.clock_rate, c.clock_rate, c.rate / 50.0);
    std::printf(
        "[ movie    ] %s: %.3f s of %.3f s heard, %d breaks, %d holes, %zu of %zu pictures up to %d x %d, clock "
        "stopped at %.3f s, memory grew %ld KiB\n",
        c.what, played.tone.seconds, c.heard, played.tone.breaks, played.tone.holes, played.pictures.size(), c.pictures,
        played.widest, played.tallest, played.position, played.grown_kib);
    return played;
}

// Plays the movie and holds what it showed and sounded to what it must: every picture, the clock
// stopped at the end, and the tone for as long as it must sound, without a break or a hole.
// FFmpeg's WMA encoder and decoder lose the tone's first frame (46 ms) between them; the AVI's PCM
// loses nothing. A busy machine may drop the last picture as late or leave a hole in the sound:
// where the case falls short, its control (the same pictures from the start with sound as long as
// they last, nothing else) is played; a control that an idle machine would have given all of that
// shows the case's shortfall to be its own, and one that fell short too has the case played again,
// up to three times; the last case is then forgiven only what its control fell short.
void play_streams(const Streams& c, const sample::SampleMovie& pattern, const test::TempDir& dir) {
    SCOPED_TRACE(c.what);
    const double rate = c.clock_rate;
    const int last = static_cast<int>(c.pictures) - 1;
    // Pictures passed over although the polls came in time: a busy machine's late decodes, up to a
    // tenth of the pictures (8 pictures' worth at four times the speed); a player that holds
    // pictures back passes over many more.
    const double held_back = std::max(8 * rate, 0.1 * static_cast<double>(c.pictures));
    const auto falls_short = [&](const Played& p) {
        return last_shown(p) != last || std::abs(p.tone.seconds - c.heard) > 0.05 || p.tone.breaks != c.breaks ||
               p.tone.holes != c.holes || p.passed_over > held_back;
    };
    Streams truthful = {"its control",
                        c.avi,
                        c.pictures,
                        0,
                        static_cast<double>(c.pictures) / 25.0,
                        c.rate,
                        c.channels,
                        0,
                        false,
                        0,
                        0,
                        false,
                        0,
                        static_cast<double>(c.pictures) / 25.0,
                        static_cast<double>(c.pictures) / 25.0};
    truthful.clock_rate = rate;
    Played played = write_and_play(c, pattern, dir, "streams");
    Played control;  // as an idle machine plays it, until one is played
    control.ended = true;
    control.tone.seconds = truthful.heard;
    control.pictures.insert(last);
    for (int attempt = 1; attempt < 3 && falls_short(played); ++attempt) {
        control = write_and_play(truthful, pattern, dir, "control");
        if (!short_of_idle(control, truthful.heard, last, static_cast<int>(c.pictures)) &&
            control.passed_over <= held_back) {
            break;
        }
        played = write_and_play(c, pattern, dir, "streams");
    }
    SCOPED_TRACE(::testing::PrintToString(played.tone.break_at));
    EXPECT_TRUE(played.ended);
    // The clock stops at the end; without a length it is where the pictures or the sound ran out.
    EXPECT_NEAR(played.position, c.end, 0.05);
    ASSERT_FALSE(played.pictures.empty());
    EXPECT_LE(last_shown(played), last);
    EXPECT_GE(last_shown(played), last_shown(control)) << "the control's last";
    EXPECT_LE(played.passed_over, held_back + control.passed_over) << "the control's " << control.passed_over;
    // Pictures at their own size, whatever the header claims, and memory for pictures of that size:
    // less than half of one picture of 8,192 x 8,192 (the sound the test captures and the
    // sanitizer's quarantine count too).
    const std::uint32_t header_width = c.claimed_side != 0 ? c.claimed_side : sample::sample_movie_width;
    EXPECT_EQ(played.header_width, static_cast<std::int32_t>(header_width));  // the claim reaches the player
    EXPECT_EQ(played.widest, static_cast<std::int32_t>(sample::sample_movie_width));
    EXPECT_EQ(played.tallest, static_cast<std::int32_t>(sample::sample_movie_height));
    EXPECT_LT(played.grown_kib, 128 * 1024);
    const double control_short = std::max(0.0, truthful.heard - control.tone.seconds);
    EXPECT_GE(played.tone.seconds, c.heard - 0.05 - control_short)
        << "the control fell " << control_short << " s short";
    EXPECT_LE(played.tone.seconds, c.heard + 0.05);
    EXPECT_GE(played.tone.breaks, c.breaks);
    EXPECT_LE(played.tone.breaks, c.breaks + control.tone.breaks);
    EXPECT_GE(played.tone.holes, c.holes);
    EXPECT_LE(played.tone.holes, c.holes + control.tone.holes);
}

// The timeline's tests play long movies: suites of their own, which run beside the others.
class MoviePlayerTimeline : public MoviePlayerTest {};
class MovieRealTimes : public MoviePlayerTest {};
class MovieSlowDecoder : public MoviePlayerTest {};
class MovieSlowReader : public MoviePlayerTest {};
class MovieHiccup : public MoviePlayerTest {};
class MovieManyPictures : public MoviePlayerTest {};

// A movie plays its file's timeline: every second of its sound and of its pictures, each stream
// at the times the file gives it, whichever starts first or lasts longer.
TEST_F(MoviePlayerTimeline, PlaysEverySecondOfBothStreamsOnTheFilesTimeline) {
    const Streams cases[] = {
        {"pictures 1 s, sound 6 s", false, 25, 0, 6.0, 22050, 1, 6000, false, 0, 0, false, 0, 6.0, 6.0},
        {"pictures 1 s, sound 6 s, AVI", true, 25, 0, 6.0, 22050, 1, 0, false, 0, 0, false, 0, 6.0, 6.0},
        {"sound 3 s before the pictures", false, 75, 3000, 6.0, 22050, 1, 6000, false, 0, 0, false, 0, 6.0, 6.0},
    };
    for (const Streams& c : cases) play_streams(c, intro_, dir_);
}

// Sound that lasts long after the pictures, or comes long after them, plays to the header's end.
TEST_F(MoviePlayerTimeline, PlaysSoundLongAfterThePictures) {
    const Streams cases[] = {
        {"pictures 5 s, sound 40 s", false, 125, 0, 40.0, 22050, 1, 40000, false, 0, 0, false, 0, 40.0, 40.0},
        {"pictures 0-5 s, music at 35-40 s, header 40 s", false, 125, 0, 5.0, 22050, 1, 40000, false, 0, 35000, false,
         0, 5.0, 40.0},
    };
    for (const Streams& c : cases) play_streams(c, intro_, dir_);
}

// WMA's frames (2,048 samples at 44.1 and 48 kHz, 46.44 and 42.67 ms) carry times in whole
// milliseconds; the sound still runs as one seamless tone.
TEST_F(MoviePlayerTimeline, WmaSoundRunsWithoutSeams) {
    const Streams cases[] = {
        {"10 s of WMA at 44100 Hz stereo", false, 250, 0, 10.0, 44100, 2, 10000, false, 0, 0, false, 0, 10.0, 10.0},
        {"10 s of WMA at 48000 Hz stereo", false, 250, 0, 10.0, 48000, 2, 10000, false, 0, 0, false, 0, 10.0, 10.0},
    };
    for (const Streams& c : cases) play_streams(c, intro_, dir_);
}

// A movie ends when its pictures and its sound have both ended, and neither waits on the other:
// sound that starts late, sound in one long piece, sound timed far after the pictures. Sound
// past the header's length, or a few seconds past the last picture when the header states none,
// is cut, so that hostile times still end in the movie's own time.
TEST_F(MoviePlayerTest, AMovieEndsWhenBothItsStreamsHaveEnded) {
    const Streams cases[] = {
        {"pictures 1 s, sound 2 s", false, 25, 0, 2.0, 22050, 1, 2000, false, 0, 0, false, 0, 2.0, 2.0},
        // Without a length the clock stops where the sound runs out: the WMA's last frame, filled
        // up with silence, ends at 2.043 s.
        {"pictures 1 s, sound 2 s, no length", false, 25, 0, 2.0, 22050, 1, 0, true, 0, 0, false, 0, 2.0, 2.043},
        {"sound 1.5 s late", false, 50, 0, 2.0, 22050, 1, 0, false, 0, 1500, false, 0, 0.5, 2.0},
        {"sound 1.5 s late, early in the file", false, 50, 0, 2.0, 22050, 1, 0, false, 0, 1500, true, 0, 0.5, 2.0},
        {"sound 1,000,000 s late, no length", false, 50, 0, 2.0, 22050, 1, 0, true, 500, 1000000000, false, 0, 0.5,
         2.0},
        {"sound 3,600 s late", false, 50, 0, 2.0, 22050, 1, 0, false, 500, 3600000, false, 0, 0.5, 2.0},
        {"one 60 s piece of sound from 0.5 s", false, 50, 0, 60.0, 22050, 1, 0, false, 0, 500, false, 60000, 1.5, 2.0},
        // A gap well beyond the rounding of a container's times is silence; an overlap as long is
        // passed over once, and the sound runs on without a seam.
        {"a 200 ms gap at 1 s", false, 50, 0, 2.0, 22050, 1, 0, true, 1000, 200, false, 40, 2.0, 2.2, 2, 1},
        {"a 100 ms overlap at 1 s", false, 50, 0, 2.0, 22050, 1, 0, true, 1000, -100, false, 200, 1.9, 2.0, 1, 0},
        // Gaps and overlaps a few times the tolerance, every sample counted: the clock runs at half
        // the wall clock's speed, so that a busy machine's dropouts do not count as seams.
        {"a 20 ms gap at 1 s", false, 50, 0, 2.0, 22050, 1, 0, true, 1000, 20, false, 40, 2.0, 2.02, 2, 1, 0, 0.5},
        {"a 20 ms overlap at 1 s", false, 50, 0, 2.0, 22050, 1, 0, true, 1000, -20, false, 40, 1.98, 2.0, 1, 0, 0, 0.5},
    };
    for (const Streams& c : cases) play_streams(c, intro_, dir_);
}

// A header that claims pictures of 8,192 x 8,192 over pictures of 128 x 96: the pictures play at
// their own size, with the memory of their size, and all the sound plays. The sound's first
// seconds, before the pictures start, are all that the library reads to learn the streams, so the
// header's claim stands. (MPEG-4 pictures at four times the movie's speed: a timeline case, which
// an emulator cannot decode in time.)
TEST_F(MoviePlayerTimeline, AHeaderClaimingHugePicturesPlaysThemAtTheirOwnSize) {
    const Streams claim = {"a header claiming 8,192 x 8,192 pictures",
                           false,
                           50,
                           6000,
                           8.0,
                           22050,
                           1,
                           8000,
                           false,
                           0,
                           0,
                           false,
                           0,
                           8.0,
                           8.0,
                           0,
                           0,
                           8192};
    play_streams(claim, intro_, dir_);
}

// WMV2 pictures take their size from the header, so a header claiming 8,192 x 8,192 would have
// the decoder make pictures of that size out of 128 x 96 ones (240 MB and no picture to show): a
// claim larger than a 4K screen that the decoder cannot do without is refused as a size the
// movie does not state.
TEST_F(MoviePlayerTest, WmvPicturesAHeaderClaimsLargerThanAScreenAreRefused) {
    sample::SampleMovie movie = intro_;
    movie.frames = 50;
    sample::AsfMovie asf = sample::sample_movie_asf(movie);
    asf.claimed_width = 8192;
    asf.claimed_height = 8192;
    const std::string path = dir_.str("claims_size.wmv");
    sample::put_file(path, sample::write_asf(asf));
    MoviePlayer player;
    std::string error;
    EXPECT_FALSE(player.open(path, {1, true}, &error));
    EXPECT_EQ(error, "Bildgröße unbekannt");
    // The same movie with a claim of a 4K screen opens.
    asf.claimed_width = 3840;
    asf.claimed_height = 2160;
    sample::put_file(path, sample::write_asf(asf));
    EXPECT_TRUE(player.open(path, {1, true}, &error)) << error;
    EXPECT_EQ(player.info().width, 3840);
}

// The sample pattern tiled over pictures of width x height, with the movie's sound.
sample::AsfMovie tiled_asf(const SampleMovie& pattern, std::uint32_t frames, std::uint32_t width,
                           std::uint32_t height) {
    SampleMovie movie = pattern;
    movie.frames = frames;
    const sample::AsfMovie small = sample::sample_movie_asf(movie);
    sample::AsfMovie asf = small;
    asf.width = width;
    asf.height = height;
    const std::uint32_t w = sample::sample_movie_width;
    const std::uint32_t h = sample::sample_movie_height;
    for (std::size_t f = 0; f < asf.frames.size(); ++f) {
        const std::vector<unsigned char>& from = small.frames[f];
        std::vector<unsigned char> frame(std::size_t{width} * height * 3 / 2);
        for (std::uint32_t y = 0; y < height; ++y) {
            for (std::uint32_t x = 0; x < width; ++x) frame[y * width + x] = from[y % h * w + x % w];
        }
        for (int plane = 0; plane < 2; ++plane) {
            unsigned char* to = frame.data() + std::size_t{width} * height * (4 + plane) / 4;
            const unsigned char* source = from.data() + std::size_t{w} * h * (4 + plane) / 4;
            for (std::uint32_t y = 0; y < height / 2; ++y) {
                for (std::uint32_t x = 0; x < width / 2; ++x)
                    to[y * (width / 2) + x] = source[y % (h / 2) * (w / 2) + x % (w / 2)];
            }
        }
        asf.frames[f] = std::move(frame);
    }
    return asf;
}

// A header that claims 4K pictures over WMV2 pictures of 320 x 240: the decoder, which takes the
// header's size, refuses the pictures or conceals them at great cost. Their stream ends with the
// reason, and the sound plays every second of its own, without a hole, as beside the truthful file
// played just before as the control. (Pictures of 4K concealed: a timeline case, which an emulator
// cannot decode in time.)
TEST_F(MoviePlayerTimeline, WmvPicturesThatDoNotDecodeAtTheClaimedSizeEndWhileTheSoundPlays) {
    sample::AsfMovie asf = tiled_asf(intro_, 100, 320, 240);
    asf.audio = triangle(22050, 1, 4.0);
    const std::string path = dir_.str("claims_4k.wmv");
    const auto play = [&](std::uint32_t claim) {
        asf.claimed_width = claim;
        asf.claimed_height = claim * 9 / 16;
        sample::put_file(path, sample::write_asf(asf));
        const Played played = play_through(path, 30.0, 1.0, 441.0);
        std::printf(
            "[ movie    ] claim %u: %zu pictures up to %d x %d, %.3f s heard, %d breaks, %d holes, ended at "
            "%.3f s, memory grew %ld KiB\n",
            claim, played.pictures.size(), played.widest, played.tallest, played.tone.seconds, played.tone.breaks,
            played.tone.holes, played.seconds, played.grown_kib);
        return played;
    };
    // The first WMA frame is lost between encoder and decoder, as in every WMV here: 3.954 s of tone.
    constexpr double heard = 3.954;
    const auto [control, played] = test::play_beside_control<Played>(
        [&] { return play(0); }, [&] { return play(3840); },
        [](const Played& p) { return short_of_idle(p, heard, 99, 100) || !p.error.empty(); },
        [](const Played& c, const Played& p) {
            return p.tone.seconds >= c.tone.seconds - 0.05 && p.tone.breaks <= c.tone.breaks &&
                   p.tone.holes <= c.tone.holes;
        });
    EXPECT_TRUE(control.ended);
    EXPECT_NEAR(control.position, 4.0, 0.05);
    EXPECT_TRUE(control.error.empty()) << control.error;
    EXPECT_TRUE(played.ended);
    EXPECT_NEAR(played.position, 4.0, 0.05);
    EXPECT_GE(played.tone.seconds, control.tone.seconds - 0.05) << "the control's " << control.tone.seconds;
    EXPECT_LE(played.tone.seconds, heard + 0.05);
    EXPECT_LE(played.tone.breaks, control.tone.breaks);
    EXPECT_LE(played.tone.holes, control.tone.holes);
    EXPECT_EQ(played.error.rfind("Bildstrom von " + path + " beendet: Bilder nicht dekodierbar (", 0), 0u)
        << played.error;
    // The decoder's own reason for refusing them.
    EXPECT_EQ(played.error.find("(Success)"), std::string::npos) << played.error;
    EXPECT_LE(played.pictures.size(), 2u);
    EXPECT_LT(played.grown_kib, 256 * 1024);
}

// Pictures that state their own size larger than the 4K bound, behind a header that claims
// 320 x 240, from the start or after 2 s: no such picture is decoded, the picture stream ends with
// the size as the reason, and the sound plays to its end with little memory, as the same movie's
// pictures within the bound, played before them as the control, do.
TEST_F(MoviePlayerTimeline, PicturesAboveTheBoundAreNotDecodedAndTheSoundPlaysOn) {
    struct Case {
        const char* what;
        std::vector<sample::MuxedMovie::Run> runs;
        std::uint32_t claimed_side;  // the header's width; its height is 3 / 4 of it
        int pictures;                // within the bound, shown before the pictures above it
        const char* size;            // the size that ends them
    };
    const Case control_case = {"the pictures as the header says", {{20}}, 0, 20, ""};
    const Case cases[] = {
        {"8,176 x 8,176 pictures behind 320 x 240", {{20, 8176, 8176, 0, 0, true}}, 320, 0, "8176x8176"},
        {"8,000 x 8,000 pictures after 2 s", {{10}, {10, 8000, 8000, 0, 0, true}}, 0, 10, "8000x8000"},
    };
    const auto play = [&](const Case& c) {
        sample::MuxedMovie movie;
        movie.container = "avi";
        movie.pattern = intro_;
        movie.frame_ms = 200;
        movie.runs = c.runs;
        movie.claimed_width = c.claimed_side;
        movie.claimed_height = c.claimed_side * 3 / 4;
        movie.audio_rate = 22050;
        movie.audio_channels = 1;
        movie.audio = triangle(22050, 1, 4.0);
        const std::string path = dir_.str("huge.avi");
        sample::put_file(path, sample::write_muxed_movie(movie));
        Played played = play_through(path, 30.0, 1.0, 441.0);
        std::printf("[ movie    ] %s: %zu pictures up to %d x %d, %.3f s heard, ended at %.3f s, memory grew %ld KiB\n",
                    c.what, played.pictures.size(), played.widest, played.tallest, played.tone.seconds, played.seconds,
                    played.grown_kib);
        return played;
    };
    // The control's pictures that the case shows as well: those before the pictures above the bound.
    const auto within = [](const Played& control, int pictures) {
        return static_cast<int>(
            std::count_if(control.pictures.begin(), control.pictures.end(), [&](int n) { return n < pictures; }));
    };
    // The case shows at least 3 / 4 of the pictures the control showed before the bound (a busy
    // machine may pass over one), and sounds as long without a hole more.
    const auto holds_for = [&](int pictures) {
        return [&, pictures](const Played& control, const Played& p) {
            return p.tone.seconds >= control.tone.seconds - 0.05 && p.tone.holes <= control.tone.holes &&
                   4 * static_cast<int>(p.pictures.size()) >= 3 * within(control, pictures);
        };
    };
    // One control serves both cases; it is played again only when starved or after a case fell short.
    std::optional<Played> kept;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto [control, played] = test::play_beside_control<Played>(
            [&] {
                if (!kept) return play(control_case);
                Played k = std::move(*kept);
                kept.reset();
                return k;
            },
            [&] { return play(c); }, [](const Played& p) { return short_of_idle(p, 4.0, 19, 20) || !p.error.empty(); },
            holds_for(c.pictures));
        kept = control;
        EXPECT_TRUE(control.ended);
        EXPECT_TRUE(control.error.empty()) << control.error;
        EXPECT_EQ(last_shown(control), 19);
        EXPECT_TRUE(played.ended);
        EXPECT_NEAR(played.position, 4.0, 0.05);
        EXPECT_GE(played.tone.seconds, control.tone.seconds - 0.05) << "the control's " << control.tone.seconds;
        EXPECT_LE(played.tone.seconds, 4.05);
        EXPECT_LE(played.tone.holes, control.tone.holes);
        // Only the pictures within the bound, and most of those the control showed of them.
        EXPECT_LE(static_cast<int>(played.pictures.size()), c.pictures);
        EXPECT_TRUE(played.pictures.empty() || *played.pictures.rbegin() < c.pictures);
        EXPECT_GE(4 * static_cast<int>(played.pictures.size()), 3 * within(control, c.pictures))
            << "of the control's " << within(control, c.pictures);
        EXPECT_LE(played.widest, static_cast<std::int32_t>(sample::sample_movie_width));
        // Reading ahead holds a few of the large pictures' packets (700 KB each); one decoded
        // picture of 8,176 x 8,176 alone would take 100 MB.
        EXPECT_LT(played.grown_kib, 96 * 1024);
        EXPECT_EQ(played.error, "Bildstrom von " + dir_.str("huge.avi") + " beendet: Bild " + c.size +
                                    " größer als 3840 x 2160 Bildpunkte");
    }
}

// Picture times that jump hours ahead, in AVI, Matroska and ASF, each movie with 10 s of sound:
// while the sound plays the pictures keep their times; a picture that the one after it proves
// false is dropped, and once the sound has ended a jump is passed over at the pictures' last
// spacing, so that the pictures after it are shown, all the sound is heard, and a movie whose times
// proved false ends 3 s after its sound. A truthful movie whose sound stops before its pictures
// plays whole. A busy machine drops late pictures and its polls miss some, so how many are shown
// from the jump on is judged against a truthful control of the same container and weight played
// just before: the same pictures 25 a second, or 13 a second apart where the case's come that far
// apart,
// at a share of the control's pictures (from the same number on) that a player dropping 40 % of
// its pictures after the jump falls short of. (The clock runs four times as fast as the wall clock.)
TEST_F(MovieRealTimes, PictureTimesThatJumpHoursAheadDoNotHoldTheMovie) {
    constexpr std::int64_t hours = 36000000;  // 10 h in ms
    constexpr double rate = 4.0;
    struct Case {
        const char* what;
        const char* container;
        std::size_t pictures;
        std::int64_t apart_ms;                 // between the pictures' own times
        std::size_t shifted_from, shifted_to;  // these pictures stamped 10 h later
        std::uint64_t claimed_frame_ms;        // the header's frame length; 0: 40 ms
        double sound_seconds;
        double end_from, end_to;  // where the clock stops
        int last;                 // the last picture shown; -1: any
        // The least pictures shown from shifted_from on, as a share of the control's from the same
        // number on (13 pictures a second apart, all of them, where the case's come that far apart).
        double least_share;
        std::size_t most_shown;
        std::uint32_t padded = 0;  // each picture's packet filled up to this many bytes
    };
    const Case cases[] = {
        {"truthful, sound 10 s", "matroska", 250, 40, 0, 0, 0, 10.0, 9.95, 10.05, 249, 0.7, 250},
        {"truthful, sound 4 s of 10 s", "matroska", 250, 40, 0, 0, 0, 4.0, 9.95, 10.05, 249, 0.7, 250},
        // The first picture, then one a second from the sound's end on: 3 or 4 of the control's 13.
        {"AVI, a picture per 10 h", "avi", 250, hours, 0, 0, hours, 10.0, 12.95, 13.05, -1, 0.23, 5},
        {"MKV, picture 125 stamped 10 h later", "matroska", 250, 40, 125, 126, 0, 10.0, 9.95, 10.05, 249, 0.7, 249},
        // Held at 5 s until the sound ends, then on at their own spacing for 3 s: 75 of the
        // control's 125 from 5 s on.
        {"MKV, pictures from 5 s on 10 h later", "matroska", 250, 40, 125, 250, 0, 10.0, 12.95, 13.05, -1, 0.42, 205},
        {"ASF, pictures from 5 s on 10 h later", "asf", 250, 40, 125, 250, 0, 10.0, 12.95, 13.05, -1, 0.42, 205},
        {"ASF, pictures 10 h apart", "asf", 100, hours, 0, 0, 0, 10.0, 12.95, 13.05, -1, 0.23, 5},
        // The sound comes first in the file, and the pictures after it weigh more than is read
        // ahead: the sound's end is learnt all the same.
        {"ASF, pictures of 30 KB 10 h apart", "asf", 300, hours, 0, 0, 0, 10.0, 12.95, 13.05, -1, 0.23, 5, 30000},
        // The 3 s after the sound's end: 75 of 250.
        {"MKV, every picture 10 h late", "matroska", 250, 40, 0, 250, 0, 10.0, 12.95, 13.05, -1, 0.21, 80},
    };
    const auto play = [&](const Case& c, bool control) {
        sample::MuxedMovie movie;
        movie.container = c.container;
        movie.pattern = intro_;
        const bool second_apart = c.apart_ms != 40;
        const std::size_t pictures = control && second_apart ? 13 : c.pictures;
        movie.runs = {
            {static_cast<std::uint32_t>(pictures), sample::sample_movie_width, sample::sample_movie_height, c.padded}};
        movie.claimed_frame_ms = !control ? c.claimed_frame_ms : second_apart && c.claimed_frame_ms != 0 ? 1000 : 0;
        for (std::size_t i = 0; i < pictures; ++i) {
            const bool shifted = !control && i >= c.shifted_from && i < c.shifted_to;
            const std::int64_t apart = control && second_apart ? 1000 : c.apart_ms;
            movie.picture_ms.push_back(static_cast<std::int64_t>(i) * apart + (shifted ? hours : 0));
        }
        movie.audio_rate = 22050;
        movie.audio_channels = 1;
        movie.audio = triangle(22050, 1, control ? 10.0 : c.sound_seconds);
        const std::string path = dir_.str(control ? "control.movie" : "jump.movie");
        sample::put_file(path, sample::write_muxed_movie(movie));
        const Played played = play_through(path, 25.0, rate, 441.0);
        std::printf(
            "[ movie    ] %s%s: clock stopped at %.3f s (%.3f s of the wall clock), %zu pictures (last %d), "
            "%.3f s heard, %d holes, memory grew %ld KiB\n",
            c.what, control ? " (control)" : "", played.position, played.seconds, played.pictures.size(),
            played.pictures.empty() ? -1 : *played.pictures.rbegin(), played.tone.seconds, played.tone.holes,
            played.grown_kib);
        return played;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool second_apart = c.apart_ms != 40;
        const auto from_jump = [&](const Played& p) {
            return static_cast<double>(std::count_if(p.pictures.begin(), p.pictures.end(), [&](int n) {
                return static_cast<std::size_t>(n) >= c.shifted_from;
            }));
        };
        const auto heard_enough = [&](const Played& control, const Played& p) {
            return p.tone.seconds >= c.sound_seconds - 0.05 - std::max(0.0, 10.0 - control.tone.seconds) &&
                   p.tone.holes <= control.tone.holes;
        };
        const auto [control, played] = test::play_beside_control<Played>(
            [&] { return play(c, true); }, [&] { return play(c, false); },
            [&](const Played& p) {
                return second_apart ? short_of_idle(p, 10.0, 12, 13) : short_of_idle(p, 10.0, 249, 250);
            },
            [&](const Played& control, const Played& p) {
                return from_jump(p) >= c.least_share * from_jump(control) && heard_enough(control, p);
            });
        EXPECT_TRUE(played.ended);
        EXPECT_GE(played.position, c.end_from);
        EXPECT_LE(played.position, c.end_to);
        EXPECT_GE(played.tone.seconds, c.sound_seconds - 0.05 - std::max(0.0, 10.0 - control.tone.seconds))
            << "the control's " << control.tone.seconds << " s of 10 s";
        EXPECT_LE(played.tone.seconds, c.sound_seconds + 0.05);
        EXPECT_LE(played.tone.holes, control.tone.holes);
        EXPECT_GE(from_jump(played), c.least_share * from_jump(control))
            << "of the control's " << from_jump(control) << " from picture " << c.shifted_from << " on";
        EXPECT_LE(static_cast<std::size_t>(played.taken), c.most_shown);
        if (c.last >= 0) {
            // The pictures come back up to the end, as the control's do (a busy machine shows a late
            // one at least every quarter second: 6 pictures), and hardly more are held back.
            ASSERT_FALSE(played.pictures.empty());
            ASSERT_FALSE(control.pictures.empty());
            EXPECT_LE(*played.pictures.rbegin(), c.last);
            EXPECT_GE(*played.pictures.rbegin(), *control.pictures.rbegin() - 6);
            EXPECT_LE(played.passed_over, control.passed_over + 8 * rate);
            // Each picture at its own time: after the jump, the times come back.
            EXPECT_LT(played.off_time, 0.05);
        }
    }
}

// Before the clock starts a second of sound is cued, whatever the pictures' packets weigh, and a
// picture whose packet states a size above the bound never reaches the decoder: pictures of 8,000
// x 8,000 from the first packet behind a 320 x 240 header end at once with the reason, and
// pictures of 700 KB a packet whose first conversion takes 0.7 s leave no hole in the sound: each
// sounds as much of its tone as the same pictures at their own weight, converted at the machine's
// own speed, played just before as its control.
TEST_F(MovieSlowDecoder, TheSoundIsCuedASecondWhateverThePicturesWeigh) {
    struct Case {
        const char* what;
        sample::MuxedMovie::Run run;
        std::uint32_t claimed_side;  // the header's width; its height is 3 / 4 of it; 0: the pictures'
        double first_delay;          // what the pictures converted until the first is shown cost
        double sound_seconds;
        bool shown;  // else no picture and the reason
    };
    const Case cases[] = {
        {"pictures at their own weight, slow to show", {100}, 0, 0.7, 4.0, true},
        {"pictures of 700 KB, slow to show",
         {100, sample::sample_movie_width, sample::sample_movie_height, 700000},
         0,
         0.7,
         4.0,
         true},
        {"8,000 x 8,000 from the first packet behind 320 x 240", {200, 8000, 8000, 0, 0, true}, 320, 0.0, 8.0, false},
    };
    const auto play = [&](const Case& c, bool control) {
        sample::MuxedMovie movie;
        movie.container = "avi";
        movie.pattern = intro_;
        movie.runs = {c.run};
        movie.claimed_width = c.claimed_side;
        movie.claimed_height = c.claimed_side * 3 / 4;
        movie.audio_rate = 22050;
        movie.audio_channels = 1;
        movie.audio = triangle(22050, 1, c.sound_seconds);
        const std::string path = dir_.str(control ? "control.avi" : "weighty.avi");
        sample::put_file(path, sample::write_muxed_movie(movie));
        const Played played = play_through(path, 30.0, 1.0, 441.0, c.first_delay);
        std::printf(
            "[ movie    ] %s: %zu pictures, %.3f s of %.1f s heard, %d holes, %d breaks, ended at %.3f s, memory grew "
            "%ld KiB\n",
            c.what, played.pictures.size(), played.tone.seconds, c.sound_seconds, played.tone.holes, played.tone.breaks,
            played.seconds, played.grown_kib);
        return played;
    };
    // What the case may fall short of its whole sound: what its control fell short.
    const auto sounds_as = [](const Played& control, const Played& p) {
        return p.tone.seconds >= control.tone.seconds - 0.05 && p.tone.holes <= control.tone.holes &&
               p.tone.breaks <= control.tone.breaks;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The control: the same sound beside as many pictures at their own weight, converted at the
        // machine's own speed.
        const std::uint32_t pictures = saturate_cast<std::uint32_t>(c.sound_seconds * 25);
        const Case truthful = {"the control", {pictures}, 0, 0.0, c.sound_seconds, true};
        const int last = static_cast<int>(pictures) - 1;
        const auto [control, played] = test::play_beside_control<Played>(
            [&] { return play(truthful, true); }, [&] { return play(c, false); },
            [&](const Played& p) { return short_of_idle(p, c.sound_seconds, last, last + 1); }, sounds_as);
        const std::string path = dir_.str("weighty.avi");
        EXPECT_TRUE(played.ended);
        EXPECT_GE(played.tone.seconds, control.tone.seconds - 0.05) << "the control's " << control.tone.seconds;
        EXPECT_LE(played.tone.seconds, c.sound_seconds + 0.05);
        EXPECT_LE(played.tone.holes, control.tone.holes);
        EXPECT_LE(played.tone.breaks, control.tone.breaks);
        if (c.shown) {
            EXPECT_FALSE(played.pictures.empty());
            // Pictures passed over while cueing leave a gap, not pictures shown before their time.
            EXPECT_LT(played.off_time, 0.05);
            EXPECT_TRUE(played.error.empty()) << played.error;
        } else {
            EXPECT_TRUE(played.pictures.empty());
            EXPECT_EQ(played.error,
                      "Bildstrom von " + path + " beendet: Bild 8000x8000 größer als 3840 x 2160 Bildpunkte");
            // The packets are read past: no picture of 8,000 x 8,000 is decoded, nor six of its
            // packets held.
            EXPECT_LT(played.grown_kib, 32 * 1024);
        }
    }
}

// Two seconds of 25 pictures a second and a tone, the header claiming `claim` ms a picture (0: none).
sample::MuxedMovie two_seconds_claiming(const sample::SampleMovie& pattern, std::uint64_t claim) {
    sample::MuxedMovie movie;
    movie.pattern = pattern;
    movie.runs = {{50}};
    movie.claimed_frame_ms = claim;
    movie.audio_rate = 22050;
    movie.audio_channels = 1;
    movie.audio = triangle(22050, 1, 2.0);
    return movie;
}

// Whether a control of two seconds fell short of what an idle machine gives it: all its pictures
// and its sound, within half a second of its end.
bool two_seconds_starved(const Played& p) { return short_of_idle(p, 2.0, 49, 50) || p.seconds > 2.5; }

// Whether the case sounded as much of its tone as the control, with no more holes or breaks in it.
bool sounds_as(const Played& control, const Played& p) {
    return p.tone.seconds >= control.tone.seconds - 0.05 && p.tone.holes <= control.tone.holes &&
           p.tone.breaks <= control.tone.breaks;
}

// Plays two_seconds_claiming(claim) with each converted picture costing convert_delay seconds more.
Played play_two_seconds(const test::TempDir& dir, const SampleMovie& pattern, std::uint64_t claim,
                        double convert_delay = 0.0) {
    const std::string path = dir.str(claim == 0 && convert_delay == 0.0 ? "control.mkv" : "claims_rate.mkv");
    sample::put_file(path, sample::write_muxed_movie(two_seconds_claiming(pattern, claim)));
    movie_hooks::set_picture_convert_delay(convert_delay);
    const Played played = play_through(path, 12.0, 1.0, 441.0);
    movie_hooks::set_picture_convert_delay(0.0);
    std::printf(
        "[ movie    ] a picture every %llu ms claimed, converting %.1f s a picture: ended %d at %.3f s (clock %.3f s), "
        "%zu pictures, %.3f s heard, %d holes\n",
        static_cast<unsigned long long>(claim), convert_delay, played.ended, played.seconds, played.position,
        played.pictures.size(), played.tone.seconds, played.tone.holes);
    return played;
}

// A header that gives each picture 10 hours, or 1,000 seconds: the movie ends when its streams
// do, every picture shown, as the same file without the claim, played just before as the control,
// does: within a second of its end.
TEST_F(MoviePlayerTest, AFrameRateClaimDoesNotHoldTheMovie) {
    for (const std::uint64_t claim : {1000000ull, 36000000ull}) {
        SCOPED_TRACE(claim);
        const auto holds = [](const Played& control, const Played& p) {
            return p.seconds < control.seconds + 1.0 && last_shown(p) >= last_shown(control) && sounds_as(control, p);
        };
        const auto [control, played] = test::play_beside_control<Played>(
            [&] { return play_two_seconds(dir_, intro_, 0); }, [&] { return play_two_seconds(dir_, intro_, claim); },
            two_seconds_starved, holds);
        EXPECT_TRUE(control.ended);
        EXPECT_NEAR(control.position, 2.0, 0.05);
        EXPECT_TRUE(played.ended);
        EXPECT_NEAR(played.position, 2.0, 0.05);
        EXPECT_LT(played.seconds, control.seconds + 1.0) << "the control's " << control.seconds;
        EXPECT_LE(last_shown(played), 49);
        EXPECT_GE(last_shown(played), last_shown(control)) << "the control's last";
        EXPECT_TRUE(sounds_as(control, played))
            << played.tone.seconds << " s heard; the control " << control.tone.seconds << " s";
    }
}

// Pictures that take 2.5 frame times each to convert: late pictures are dropped unconverted, so
// the movie ends in its own time with its last picture and all its sound, whatever frame rate the
// header claims, as the same movie converted at the machine's own speed, played just before as the
// control, does: within a second of its end (every picture converted in turn would take 5 s), with
// fewer than 0.8 of its pictures, the last of them within two conversions (5 pictures) of the
// control's last: the picture due at the end may meet a conversion begun just before it.
TEST_F(MoviePlayerTest, LatePicturesAreDroppedWhenConvertingThemIsSlow) {
    constexpr int two_conversions = 5;
    for (const std::uint64_t claim : {0ull, 1000000ull}) {
        SCOPED_TRACE(claim);
        const auto holds = [](const Played& control, const Played& p) {
            return p.seconds < control.seconds + 1.0 && last_shown(p) >= last_shown(control) - two_conversions &&
                   sounds_as(control, p);
        };
        const auto [control, played] = test::play_beside_control<Played>(
            [&] { return play_two_seconds(dir_, intro_, 0); },
            [&] { return play_two_seconds(dir_, intro_, claim, 0.1); }, two_seconds_starved, holds);
        EXPECT_TRUE(played.ended);
        EXPECT_LT(played.seconds, control.seconds + 1.0) << "the control's " << control.seconds;
        EXPECT_NEAR(played.position, 2.0, 0.05);
        EXPECT_LT(static_cast<double>(played.pictures.size()), 0.8 * static_cast<double>(control.pictures.size()));
        EXPECT_LE(last_shown(played), 49);
        EXPECT_GE(last_shown(played), last_shown(control) - two_conversions) << "the control's last";
        EXPECT_TRUE(sounds_as(control, played)) << played.tone.seconds << " s heard, " << played.tone.holes
                                                << " holes; the control " << control.tone.seconds << " s";
    }
}

// A movie as real ones are encoded: H.264 or MPEG-4 pictures of width x height with B pictures and a
// key picture every key_every (0: only the first), count pictures frame_ms apart, of which the first
// `encoded` are compressed and repeated; seconds of a 441 Hz tone (0: none).
sample::MuxedMovie real_movie(const SampleMovie& pattern, const char* codec, std::uint32_t count, std::uint32_t width,
                              std::uint32_t height, std::uint32_t frame_ms, std::uint32_t key_every, double seconds,
                              std::uint32_t encoded = 0) {
    sample::MuxedMovie movie;
    movie.pattern = pattern;
    movie.codec = codec;
    movie.frame_ms = frame_ms;
    movie.key_every = key_every;
    movie.b_frames = 2;
    movie.runs = {{count, width, height, 0, encoded}};
    if (seconds > 0.0) {
        movie.audio_rate = 22050;
        movie.audio_channels = 1;
        movie.audio = triangle(22050, 1, seconds);
    }
    return movie;
}

// The times a movie's pictures state, in seconds, in the order shown.
std::vector<double> stated_seconds(const sample::MuxedMovie& movie) {
    std::vector<double> out;
    for (std::uint32_t i = 0; i < movie.runs[0].count; ++i) {
        out.push_back(movie.picture_ms.empty() ? i * movie.frame_ms / 1000.0 : movie.picture_ms[i] / 1000.0);
    }
    return out;
}

// Pictures a millisecond apart, H.264 with B pictures and a key picture every 0.25 s: large ones,
// which come faster than the machine decodes them, are skipped, with sound or without; small ones,
// which it decodes in time, are handed over so that each poll finds one due. Once the clock reaches
// the end the rest is dropped: each movie ends within a second of the same pictures at 25 a second,
// played just before it as its control, with as much of its sound as the control and no more
// holes, and shows a share of the control's pictures that a player stuck on its first picture falls
// short of. A control that an idle machine would have ended later than half a second after its end,
// or with a hole in its sound, is played again.
TEST_F(MovieManyPictures, PicturesAMillisecondApartEndInTimeWithAllTheirSound) {
    struct Case {
        const char* what;
        std::uint32_t width, height;
        std::uint32_t key_every;  // at 1 ms apart; the control has one every 25
        double least_share;       // of the control's pictures, rounded up
        bool sound = true;
    };
    // The 4K pictures get a key picture every 50 ms, so that the file is written in a few seconds.
    const Case cases[] = {
        {"1920 x 1080", 1920, 1080, 250, 0.1},
        {"128 x 96", sample::sample_movie_width, sample::sample_movie_height, 250, 0.5},
        // Nothing but the pictures carries the reading along.
        {"3840 x 2160, no sound", 3840, 2160, 50, 0.25, false},
    };
    const auto write = [&](const Case& c, bool fast) {
        sample::MuxedMovie movie =
            fast ? real_movie(intro_, "h264", 2000, c.width, c.height, 1, c.key_every, 0.0, c.key_every)
                 : real_movie(intro_, "h264", 50, c.width, c.height, 40, 25, 0.0, 25);
        // 48 samples a millisecond: the sound's pieces last exactly as long as their times say.
        if (c.sound) {
            movie.audio_rate = 48000;
            movie.audio_channels = 1;
            movie.audio = triangle(48000, 1, 2.0);
        }
        const std::string path = dir_.str(fast ? "fast.mkv" : "control.mkv");
        sample::put_file(path, sample::write_muxed_movie(movie));
        return path;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string control_path = write(c, false);
        const std::string fast_path = write(c, true);
        const auto play = [&](const std::string& path) {
            const Played p = play_through(path, 40.0, 1.0, 960.0);
            std::printf(
                "[ movie    ] %s, %s: ended %d after %.3f s, %d pictures shown, %.3f s of 2 s heard, %d breaks, "
                "%d holes, memory grew %ld KiB\n",
                c.what, &path == &control_path ? "25 a second" : "a millisecond apart", p.ended, p.seconds, p.taken,
                p.tone.seconds, p.tone.breaks, p.tone.holes, p.grown_kib);
            return p;
        };
        const auto least = [&](const Played& control) {
            return std::ceil(c.least_share * static_cast<double>(control.taken));
        };
        const auto holds = [&](const Played& control, const Played& fast) {
            return fast.seconds < control.seconds + 1.0 && fast.taken >= least(control) && sounds_as(control, fast);
        };
        const auto starved = [&](const Played& p) {
            return !p.ended || p.seconds > 2.5 || (c.sound && (p.tone.seconds < 1.95 || p.tone.holes != 0));
        };
        const auto [control, fast] = test::play_beside_control<Played>([&] { return play(control_path); },
                                                                       [&] { return play(fast_path); }, starved, holds);
        EXPECT_TRUE(fast.ended);
        EXPECT_NEAR(fast.position, 2.0, 0.05);
        EXPECT_LT(fast.seconds, control.seconds + 1.0) << "the control's " << control.seconds;
        EXPECT_GE(fast.tone.seconds, control.tone.seconds - 0.05) << "the control's " << control.tone.seconds;
        EXPECT_LE(fast.tone.seconds, c.sound ? 2.05 : 0.0);
        EXPECT_LE(fast.tone.holes, control.tone.holes);
        EXPECT_LE(fast.tone.breaks, control.tone.breaks);
        EXPECT_GE(fast.taken, least(control)) << "of the control's " << control.taken;
        // The decoder's own pictures, the frame queue's and the one converted cost what they cost
        // beside the control, and a few pictures more: never one for each picture read.
        const long picture_kib = static_cast<long>(c.width) * c.height * 4 / 1024;
        EXPECT_LT(fast.grown_kib, std::max(control.grown_kib, 128L * 1024) + 6 * picture_kib);
    }
}

// Truthful movies whose pictures leave gaps: a picture held 2.96 s (MPEG-4 and H.264, with B
// pictures and a key picture every 25), a 1.5 s gap after which the music has ended, pictures that
// start 4 s after the sound. Every picture is shown at the time its file states, in step with the
// sound, and all the sound is heard; sound stamped 10 h after 10 s of pictures follows them at once.
// As many pictures from the gap on are shown as of the same pictures without the gap, played just
// before as the control (a busy machine drops late ones, and misses some in its polls: at least 0.7
// times as many of the same numbers, which a player dropping 40 % of its pictures after a gap falls
// short of), and the last of them as late in the movie. (The clock runs four times as fast as the
// wall clock.)
TEST_F(MovieRealTimes, PicturesKeepTheirOwnTimesWhateverTheGap) {
    struct Case {
        const char* what;
        const char* codec;
        std::uint32_t shifted_from;  // pictures from this one on are stamped shift_ms later
        std::int64_t shift_ms;
        double sound_seconds;
        std::int64_t sound_at_ms;
        double end;    // where the clock stops
        double heard;  // seconds of tone
    };
    const Case cases[] = {
        {"a picture held 2.96 s, MPEG-4", "mpeg4", 51, 2920, 13.0, 0, 13.0, 13.0},
        {"a picture held 2.96 s, H.264", "h264", 51, 2920, 13.0, 0, 13.0, 13.0},
        {"1.5 s without pictures at 4 s, 5 s of music", "mpeg4", 100, 1500, 5.0, 0, 11.5, 5.0},
        {"pictures from 4 s, 8 s of sound from 0", "mpeg4", 0, 4000, 8.0, 0, 14.0, 8.0},
        {"the sound stamped 10 h after the pictures", "mpeg4", 0, 0, 10.0, 36000000, 20.0, 10.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto play = [&](bool control) {
            sample::MuxedMovie movie = real_movie(intro_, c.codec, 250, 320, 240, 40, 25, c.sound_seconds);
            for (std::uint32_t i = 0; i < 250; ++i) {
                movie.picture_ms.push_back(std::int64_t{40} * i + (!control && i >= c.shifted_from ? c.shift_ms : 0));
            }
            movie.by_time = true;
            movie.audio_at_ms = control ? 0 : c.sound_at_ms;
            const std::string path = dir_.str(control ? "control.mkv" : "gaps.mkv");
            sample::put_file(path, sample::write_muxed_movie(movie));
            PlayHow how;
            how.stated = stated_seconds(movie);
            const Played played = play_through(path, 30.0, 4.0, 441.0, how);
            std::printf(
                "[ movie    ] %s%s: clock stopped at %.3f s, %d pictures, last %d shown %.3f s off its time at "
                "most, %.3f s heard\n",
                c.what, control ? ", its control" : "", played.position, played.taken, played.last_number,
                played.off_time, played.tone.seconds);
            return played;
        };
        // The pictures from the gap on.
        const auto after = [&](const Played& p) {
            return static_cast<double>(std::count_if(p.pictures.begin(), p.pictures.end(),
                                                     [&](int n) { return n >= static_cast<int>(c.shifted_from); }));
        };
        const auto holds = [&](const Played& control, const Played& p) {
            return after(p) >= 0.7 * after(control) && p.last_number >= control.last_number - 6 &&
                   p.tone.seconds >= c.heard - 0.05 - std::max(0.0, c.sound_seconds - control.tone.seconds) &&
                   p.tone.holes <= control.tone.holes;
        };
        const auto [control, played] = test::play_beside_control<Played>(
            [&] { return play(true); }, [&] { return play(false); },
            [&](const Played& p) { return short_of_idle(p, c.sound_seconds, 249, 250); }, holds);
        std::printf("[ movie    ] %s: %.0f pictures from number %u on (control %.0f)\n", c.what, after(played),
                    c.shifted_from, after(control));
        EXPECT_TRUE(played.ended);
        EXPECT_NEAR(played.position, c.end, 0.05);
        EXPECT_GE(played.tone.seconds, c.heard - 0.05 - std::max(0.0, c.sound_seconds - control.tone.seconds))
            << "the control's " << control.tone.seconds << " s of " << c.sound_seconds << " s";
        EXPECT_LE(played.tone.seconds, c.heard + 0.05);
        EXPECT_LE(played.tone.holes, control.tone.holes);
        // The pictures after the gap are shown up to the end, as the control's are: a busy machine
        // drops late ones, but shows one at least every quarter second (6 pictures).
        EXPECT_LE(played.last_number, 249);
        EXPECT_GE(played.last_number, control.last_number - 6);
        EXPECT_GE(after(played), 0.7 * after(control)) << "of the control's " << after(control);
        // Each picture at the time its file states.
        EXPECT_LT(played.off_time, 0.01);
    }
}

// A decoder slowed by the hook, each packet costing 1.2 s or 2.5 s of the movie's time, on 10 s of
// MPEG-4 with B pictures and a key picture every 25: its pictures are late, a few are shown, and all
// the sound plays; the movie ends within a decode of where it ends beside the same movie decoded at
// the machine's own speed. (The clock runs four times as fast as the wall clock, and the hook's
// delays are a quarter of the movie's time.)
TEST_F(MovieSlowDecoder, TheSoundPlaysWholeHoweverSlowThePictures) {
    const std::string path = dir_.str("slow.mkv");
    sample::put_file(path, sample::write_muxed_movie(real_movie(intro_, "mpeg4", 250, 320, 240, 40, 25, 10.0)));
    PlayHow how;
    how.stated.resize(250);
    for (std::size_t i = 0; i < 250; ++i) how.stated[i] = 0.04 * static_cast<double>(i);
    constexpr double rate = 4.0;
    for (const double delay : {1.2, 2.5}) {
        SCOPED_TRACE(delay);
        const auto slow = [&] {
            movie_hooks::set_picture_decode_delay(delay / rate);
            const Played played = play_through(path, 30.0, rate, 441.0, how);
            movie_hooks::set_picture_decode_delay(0.0);
            return played;
        };
        // A few pictures: one for every 100 the control shows (a poll every 20 ms of the movie's
        // time, each taking the newest picture due: nearly all 250), where a decode takes 30 to 60
        // of the control's pictures' time.
        const auto holds = [&](const Played& control, const Played& p) {
            return p.tone.seconds >= control.tone.seconds - 0.05 && p.tone.holes <= control.tone.holes &&
                   p.taken * 100 >= control.taken && p.seconds < control.seconds + (delay + 1.0) / rate;
        };
        const auto [control, played] =
            test::play_beside_control<Played>([&] { return play_through(path, 30.0, rate, 441.0, how); }, slow,
                                              [](const Played& p) { return short_of_idle(p, 10.0, 249, 250); }, holds);
        std::printf(
            "[ movie    ] decoding %.1f s a packet: ended at %.3f s (control %.3f s), %d pictures (control %d), "
            "%.3f s heard (control %.3f s), %d holes\n",
            delay, played.seconds * rate, control.seconds * rate, played.taken, control.taken, played.tone.seconds,
            control.tone.seconds, played.tone.holes);
        EXPECT_TRUE(played.ended);
        EXPECT_NEAR(played.position, 10.0, 0.05);
        EXPECT_GE(played.tone.seconds, control.tone.seconds - 0.05);
        EXPECT_LE(played.tone.seconds, 10.05);
        EXPECT_LE(played.tone.holes, control.tone.holes);
        EXPECT_GE(played.taken * 100, control.taken) << "of the control's " << control.taken;
        EXPECT_LT(played.seconds, control.seconds + (delay + 1.0) / rate);
    }
}

// With the hook at 0.6 s a packet, an H.264 movie with B pictures, whose decoder holds each key
// picture back until the next picture comes, still shows pictures: skipping to the next key
// picture first takes out what the decoder holds. The same movie without B pictures, played just
// before, is its control: at least a third as many pictures. An idle machine gives the control
// all its sound and at least 10 pictures (18 on an eight-core machine beside other builds).
TEST_F(MovieSlowDecoder, PicturesTheDecoderHoldsBackAreShown) {
    constexpr double rate = 4.0;
    const auto play = [&](std::uint32_t b_frames) {
        sample::MuxedMovie movie = real_movie(intro_, "h264", 250, 320, 240, 40, 25, 10.0);
        movie.b_frames = b_frames;
        const std::string path = dir_.str(b_frames == 0 ? "control.mkv" : "held.mkv");
        sample::put_file(path, sample::write_muxed_movie(movie));
        movie_hooks::set_picture_decode_delay(0.6 / rate);
        const Played played = play_through(path, 30.0, rate, 441.0);
        movie_hooks::set_picture_decode_delay(0.0);
        std::printf("[ movie    ] H.264 with %u B pictures, decoding 0.6 s a packet: %d pictures, %.3f s heard\n",
                    b_frames, played.taken, played.tone.seconds);
        return played;
    };
    const auto holds = [](const Played& control, const Played& p) {
        return p.taken * 3 >= control.taken && sounds_as(control, p);
    };
    const auto [control, played] = test::play_beside_control<Played>(
        [&] { return play(0); }, [&] { return play(2); },
        [](const Played& p) { return short_of_idle(p, 10.0, -1, 0) || p.taken < 10; }, holds);
    EXPECT_TRUE(control.ended);
    EXPECT_TRUE(played.ended);
    EXPECT_TRUE(sounds_as(control, played)) << played.tone.seconds << " s heard; the control " << control.tone.seconds;
    EXPECT_GE(played.taken * 3, control.taken) << "of the control's " << control.taken;
}

// A file read slowly by the hook, each megabyte costing 0.6 s of the movie's time, as from a slow
// disk: the reader reads a little a turn and converts the sound between turns, so that no turn
// outlasts the second of sound converted ahead. Beside 6 s of tone, 150 pictures of 30 KB at their
// own times (the control) and the same pictures a minute apart, each a jump past the longest still,
// all but the first of which the ASF file keeps behind its sound: 4.5 MB that the reader passes over
// to learn where the sound ends, 2.7 s of the movie's time at this pace. (The clock runs four times
// as fast as the wall clock.)
TEST_F(MovieSlowReader, TheSoundPlaysWholeHoweverSlowTheFile) {
    constexpr double rate = 4.0;
    constexpr double seconds_per_megabyte = 0.6;
    constexpr double sound_seconds = 6.0;
    struct Case {
        const char* what;
        std::int64_t apart_ms;
        double end;  // where the clock stops: pictures whose times jump run 3 s past the sound
    };
    const Case truthful = {"pictures 40 ms apart (control)", 40, 6.0};
    const Case apart = {"pictures a minute apart", 60000, 9.0};
    const auto play = [&](const Case& c) {
        sample::MuxedMovie movie;
        movie.container = "asf";
        movie.pattern = intro_;
        movie.runs = {{150, sample::sample_movie_width, sample::sample_movie_height, 30000, 50}};
        for (std::int64_t i = 0; i < 150; ++i) movie.picture_ms.push_back(i * c.apart_ms);
        movie.audio_rate = 22050;
        movie.audio_channels = 1;
        movie.audio = triangle(22050, 1, sound_seconds);
        const std::string path = dir_.str("slow-read.movie");
        sample::put_file(path, sample::write_muxed_movie(movie));
        movie_hooks::set_file_read_delay(seconds_per_megabyte / rate);
        const Played played = play_through(path, 30.0 * rate, rate, 441.0);
        movie_hooks::set_file_read_delay(0.0);
        std::printf(
            "[ movie    ] read at %.1f s a MB, %s: clock stopped at %.3f s, %.3f s heard, %d holes, %d pictures\n",
            seconds_per_megabyte, c.what, played.position, played.tone.seconds, played.tone.holes, played.taken);
        return played;
    };
    // The slow file costs the case no more of its sound than the machine cost the control; an idle
    // machine plays the control's whole, with every picture it reads in time.
    const auto holds = [](const Played& control, const Played& p) {
        return p.tone.seconds >= control.tone.seconds - 0.05 && p.tone.holes <= control.tone.holes;
    };
    const auto [control, played] = test::play_beside_control<Played>(
        [&] { return play(truthful); }, [&] { return play(apart); },
        [&](const Played& p) { return short_of_idle(p, sound_seconds, -1, 0) || std::abs(p.position - 6.0) > 0.05; },
        holds);
    EXPECT_TRUE(control.ended);
    EXPECT_TRUE(played.ended);
    // The clock stops where the control's does, 3 s later: pictures whose times jump run on past
    // the sound.
    EXPECT_NEAR(played.position, control.position + apart.end - truthful.end, 0.05)
        << "the control's clock stopped at " << control.position;
    EXPECT_GE(played.tone.seconds, control.tone.seconds - 0.05) << "the control's " << control.tone.seconds;
    EXPECT_LE(played.tone.seconds, sound_seconds + 0.05);
    EXPECT_LE(played.tone.holes, control.tone.holes);
}

// One picture decoded 0.3 s late (of the wall clock, 0.6 s of the movie's, which runs twice as
// fast) in an H.264 movie with one key picture: the picture keeps moving, shedding what it can
// until it has caught up, as beside the same movie without the hiccup, played before it as the
// control; it never waits for a key picture that does not come.
TEST_F(MovieHiccup, AQuarterSecondLateGoesOnWithoutAKeyPicture) {
    const std::string path = dir_.str("hiccup.mkv");
    const sample::MuxedMovie movie = real_movie(intro_, "h264", 150, 320, 240, 40, 0, 6.0);
    sample::put_file(path, sample::write_muxed_movie(movie));
    // Pictures with a number past the hiccup's time.
    const auto after = [](const Played& p) {
        return static_cast<int>(std::count_if(p.pictures.begin(), p.pictures.end(), [](int n) { return n >= 50; }));
    };
    const auto play = [&](bool hiccup) {
        PlayHow how;
        how.stated = stated_seconds(movie);
        bool on = false;
        bool done = !hiccup;
        how.each_poll = [&](double wall) {
            // On for less than the delay: only the packet being decoded meets it.
            if (!done && !on && wall >= 0.75) {
                movie_hooks::set_picture_decode_delay(0.3);
                on = true;
            } else if (on && wall >= 0.85) {
                movie_hooks::set_picture_decode_delay(0.0);
                on = false;
                done = true;
            }
        };
        Played played = play_through(path, 20.0, 2.0, 441.0, how);
        movie_hooks::set_picture_decode_delay(0.0);
        std::printf("[ movie    ] %s: %d pictures, %d of them after 2 s, last %d, ended at %.3f s\n",
                    hiccup ? "a hiccup of 0.3 s" : "no hiccup", played.taken, after(played), played.last_number,
                    played.seconds);
        return played;
    };
    // Of the 100 pictures from 2 s on, the hiccup costs a few: at least 3 / 4 of the control's are
    // shown, up to its last, with as much of the sound.
    const auto holds = [&](const Played& control, const Played& p) {
        return p.ended && p.last_number == control.last_number && 4 * after(p) >= 3 * after(control) &&
               p.tone.seconds >= control.tone.seconds - 0.05;
    };
    const auto [control, played] = test::play_beside_control<Played>(
        [&] { return play(false); }, [&] { return play(true); },
        [](const Played& p) { return short_of_idle(p, 6.0, 149, 0) || p.last_number != 149; }, holds);
    EXPECT_TRUE(control.ended);
    EXPECT_TRUE(played.ended);
    EXPECT_EQ(played.last_number, control.last_number);
    EXPECT_GE(played.tone.seconds, control.tone.seconds - 0.05) << "the control's " << control.tone.seconds;
    EXPECT_LE(played.tone.seconds, 6.05);
    EXPECT_GE(4 * after(played), 3 * after(control)) << "of the control's " << after(control);
}

// A healthy picture stream on a machine busy elsewhere, each picture taking 0.6 s to decode: its
// pictures are late, never undecodable. A picture now and then (one for every 40 the control
// shows: 2 of its 50) and all the sound, within a second and a decode of where the same movie
// decoded at the machine's own speed, played just before as the control, ends.
TEST_F(MoviePlayerTest, ASlowDecoderIsLateNeverUndecodable) {
    const std::string path = dir_.str("busy.mkv");
    sample::put_file(path, sample::write_muxed_movie(two_seconds_claiming(intro_, 0)));
    constexpr double delay = 0.6;
    const auto play = [&](double decode_delay) {
        movie_hooks::set_picture_decode_delay(decode_delay);
        const Played played = play_through(path, 12.0, 1.0, 441.0);
        movie_hooks::set_picture_decode_delay(0.0);
        std::printf(
            "[ movie    ] decoding %.1f s a picture: ended at %.3f s, %d pictures, %.3f s heard, error \"%s\"\n",
            decode_delay, played.seconds, played.taken, played.tone.seconds, played.error.c_str());
        return played;
    };
    const auto holds = [&](const Played& control, const Played& p) {
        return p.taken * 40 >= control.taken && sounds_as(control, p) && p.seconds < control.seconds + 1.0 + delay;
    };
    const auto [control, played] = test::play_beside_control<Played>(
        [&] { return play(0.0); }, [&] { return play(delay); }, two_seconds_starved, holds);
    EXPECT_TRUE(control.ended);
    EXPECT_TRUE(control.error.empty()) << control.error;
    EXPECT_TRUE(played.ended);
    EXPECT_TRUE(played.error.empty()) << played.error;
    EXPECT_GE(played.taken * 40, control.taken) << "of the control's " << control.taken;
    EXPECT_TRUE(sounds_as(control, played))
        << played.tone.seconds << " s heard, " << played.tone.holes << " holes; the control " << control.tone.seconds
        << " s, " << control.tone.holes << " holes";
    EXPECT_LT(played.seconds, control.seconds + 1.0 + delay) << "the control's " << control.seconds;
}

// Every reason names the file as every message shows a name from outside: a name cannot forge a
// line of the log, cut the text or show other bytes on another build.
TEST_F(MoviePlayerTest, ReasonsShowTheFileNameEscaped) {
    for (const test::OutsideName& name : test::outside_names()) {
        SCOPED_TRACE(name.shown);
        MoviePlayer player;
        std::string error;
        const std::string missing = dir_.str("missing") + "/" + name.raw + ".wmv";
        EXPECT_FALSE(player.open(missing, {0, true}, &error));
        EXPECT_EQ(error, "kein Leser für " + dir_.str("missing") + "/" + name.shown + ".wmv (Datei nicht lesbar)");
        if (!test::write_named(dir_.str(""), name.raw + ".wmv", std::string(600, '\xEE'))) continue;
        const std::string broken = dir_.str("") + "/" + name.raw + ".wmv";
        EXPECT_FALSE(player.open(broken, {0, true}, &error));
        EXPECT_EQ(error.rfind("kein Leser für " + dir_.str("") + "/" + name.shown + ".wmv (", 0), 0u) << error;
        EXPECT_TRUE(test::one_line(error));
    }
}

TEST_F(MoviePlayerTest, BackgroundRunsLeaveTheSoundUnconnectedUnlessItIsOnlyDecoded) {
    const std::string saved = platform::get_env("ORVANE_BACKGROUND").value_or("");
    platform::set_env("ORVANE_BACKGROUND", "1");
    MoviePlayer player;
    std::string error;
    ASSERT_TRUE(player.open(dir_.str("intro.wmv"), {1, true}, &error)) << error;
    EXPECT_FALSE(player.info().sound_on);
    EXPECT_TRUE(player.info().audio_note.empty());
    ASSERT_TRUE(player.open(dir_.str("intro.wmv"), {2, true}, &error)) << error;
    EXPECT_TRUE(player.info().sound_on);
    platform::set_env("ORVANE_BACKGROUND", "0");
    ASSERT_TRUE(player.open(dir_.str("intro.wmv"), {1, true}, &error)) << error;
    EXPECT_TRUE(player.info().sound_on);
    platform::set_env("ORVANE_BACKGROUND", saved);
}

TEST_F(MoviePlayerTest, MissingAndBrokenFilesFailWithAReason) {
    std::vector<unsigned char> broken(600, 0xEE);
    sample::put_file(dir_.path() / "broken.wmv", broken);
    MoviePlayer player;
    for (const char* name : {"missing.wmv", "broken.wmv"}) {
        std::string error;
        EXPECT_FALSE(player.open(dir_.str(name), {0, true}, &error));
        EXPECT_EQ(error.rfind("kein Leser für " + dir_.str(name) + " (", 0), 0u) << error;
        EXPECT_FALSE(player.is_open());
        EXPECT_FALSE(player.play());
    }
}

TEST_F(MoviePlayerTest, GrabsTheFrameWhoseIntervalHoldsTheTime) {
    MoviePlayer player;
    std::string error;
    ASSERT_TRUE(player.open(dir_.str("intro.wmv"), {2, false}, &error)) << error;
    struct Case {
        double at;
        int frame;
    };
    // 25 frames a second: frame n covers n x 0.04 - 0.02 .. + 0.02 for the grab.
    for (const Case c : {Case{0.0, 0}, Case{0.5, 12}, Case{1.0, 25}, Case{0.31, 8}, Case{0.29, 7}, Case{1.97, 49}}) {
        Image picture;
        double time = -1;
        ASSERT_TRUE(player.grab_frame_at(c.at, picture, &time, &error, 10000)) << c.at << ": " << error;
        EXPECT_EQ(frame_number(picture), c.frame) << c.at;
        EXPECT_NEAR(time, c.frame * 0.04, 0.001);
        EXPECT_TRUE(matches_pattern(picture, intro_, static_cast<std::uint32_t>(c.frame))) << c.at;
    }
    Image picture;
    EXPECT_FALSE(player.grab_frame_at(5.0, picture, nullptr, &error, 10000));
    EXPECT_EQ(error, "Filmende vor der gesuchten Stelle");
    // The player still grabs after a failed one.
    EXPECT_TRUE(player.grab_frame_at(0.2, picture, nullptr, &error, 10000)) << error;
    EXPECT_EQ(frame_number(picture), 5);

    MoviePlayer closed;
    EXPECT_FALSE(closed.grab_frame_at(0.0, picture, nullptr, &error, 100));
    EXPECT_EQ(error, "kein Film offen");
    ASSERT_TRUE(player.open(dir_.str("intro.wmv"), {0, true}, &error));
    EXPECT_FALSE(player.grab_frame_at(0.0, picture, nullptr, &error, 100));
    EXPECT_EQ(error, "grab_frame_at nur ohne Uhr (realtime = false)");
}

// Seek times from -at and -frame: NaN and times outside the movie go to its start or its end.
TEST_F(MoviePlayerTest, HostileSeekTimesStayWithinTheMovie) {
    MoviePlayer player;
    std::string error;
    ASSERT_TRUE(player.open(dir_.str("logo.wmv"), {1, true}, &error)) << error;
    struct Case {
        double at, position;
    };
    const double inf = std::numeric_limits<double>::infinity();
    for (const Case c : {Case{std::numeric_limits<double>::quiet_NaN(), 0.0}, Case{1e300, 1.0}, Case{inf, 1.0},
                         Case{-inf, 0.0}, Case{-1e300, 0.0}}) {
        SCOPED_TRACE(c.at);
        ASSERT_TRUE(player.seek(c.at));
        EXPECT_NEAR(player.position(), c.position, 0.05);
    }
    MoviePlayer grabber;
    ASSERT_TRUE(grabber.open(dir_.str("intro.wmv"), {2, false}, &error)) << error;
    Image picture;
    EXPECT_FALSE(grabber.grab_frame_at(1e300, picture, nullptr, &error, 10000));
    EXPECT_EQ(error, "Filmende vor der gesuchten Stelle");
}

TEST_F(MoviePlayerTest, PlaysInRealTimeAndHandsOutOnlyTheNewestDueFrame) {
    MoviePlayer player;
    std::string error;
    ASSERT_TRUE(player.open(dir_.str("logo.wmv"), {1, true}, &error)) << error;
    ASSERT_TRUE(player.play());
    Image picture;
    double time = -1;
    // The first picture taken, polled for until one is due; a busy machine may decode none in time.
    const auto first_taken = [&] {
        const double start = platform::clock_seconds();
        while (!player.take_frame(picture, &time)) {
            if (player.ended() || platform::clock_seconds() - start > 5.0) return false;
            platform::sleep_ms(10);
        }
        return true;
    };
    platform::sleep_ms(400);
    ASSERT_TRUE(first_taken());
    // Several frames were due after the stall; only the newest came out: one of the latter half of
    // the clock's time, which the oldest (0 s) never is.
    const double position = player.position();
    EXPECT_GT(time, position / 2) << "at " << position;
    EXPECT_LE(time, position + 0.005 + 1e-9);
    EXPECT_EQ(frame_number(picture), static_cast<int>(time / 0.04 + 0.5));
    EXPECT_TRUE(matches_pattern(picture, logo_, static_cast<std::uint32_t>(frame_number(picture))));

    const double start = platform::clock_seconds();
    while (!player.ended() && platform::clock_seconds() - start < 10.0) platform::sleep_ms(10);
    EXPECT_TRUE(player.ended());
    EXPECT_TRUE(player.error().empty());
    EXPECT_NEAR(player.position(), 1.0, 0.05);

    // A seek starts the clock and the frames again from there.
    ASSERT_TRUE(player.seek(0.6));
    EXPECT_FALSE(player.ended());
    EXPECT_NEAR(player.position(), 0.6, 0.1);
    ASSERT_TRUE(player.play());
    ASSERT_TRUE(first_taken());
    EXPECT_GE(time, 0.6 - 1e-9);
    EXPECT_GE(frame_number(picture), 15);
}

}  // namespace
}  // namespace orvane
