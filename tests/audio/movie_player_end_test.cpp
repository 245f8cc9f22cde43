#include <gtest/gtest.h>

#include <string>

#include "audio/movie_player.hpp"
#include "data/platform_system.hpp"
#include "data/saturate_cast.hpp"
#include "sample_game/avi_writer.hpp"
#include "sample_game/sample_movies.hpp"
#include "sample_game/sample_parts.hpp"
#include "support/temp_dir.hpp"

// Where a movie ends, for both platforms' players, on files either can read.

namespace orvane {
namespace {

// The frame number the sample pattern shows in its top row.
int pattern_frame(const Image& picture) {
    int n = 0;
    for (int bit = 0; bit < 8; ++bit) {
        const std::uint32_t p = picture.pixels[static_cast<std::size_t>(8 * picture.width + bit * 16 + 8)];
        n = n << 1 | ((p >> 8 & 0xFF) > 128 ? 1 : 0);
    }
    return n;
}

// A movie ends when its pictures and its sound have both ended, whichever is longer; every
// picture is shown and the clock stops at the end.
TEST(MoviePlayerEnd, EndsWhenThePicturesAndTheSoundHaveBothEnded) {
    test::TempDir dir;
    sample::SampleMovie intro;
    for (const sample::SampleMovie& m : sample::sample_movies()) {
        if (m.file == "INTRO.WMV") intro = m;
    }
    const std::string saved = platform::get_env("ORVANE_BACKGROUND").value_or("");
    platform::set_env("ORVANE_BACKGROUND", "0");
    struct Case {
        std::uint32_t pictures;
        double sound_seconds;  // 0: no sound stream
        double end;
    };
    for (const Case c : {Case{25, 2.0, 2.0}, Case{50, 1.0, 2.0}, Case{25, 0.0, 1.0}}) {
        SCOPED_TRACE(::testing::Message() << c.pictures << " pictures, " << c.sound_seconds << " s of sound");
        sample::AviMovie avi = sample::sample_movie_avi(intro, c.pictures);
        if (c.sound_seconds > 0.0) {
            avi.audio_rate = 22050;
            avi.audio_channels = 1;
            for (std::uint32_t i = 0; i < saturate_cast<std::uint32_t>(c.sound_seconds * 22050); ++i) {
                const int phase = static_cast<int>(i % 50);
                avi.audio.push_back(
                    static_cast<std::int16_t>(phase < 25 ? phase * 640 - 8000 : (50 - phase) * 640 - 8000));
            }
        }
        sample::put_file(dir.path() / "ends.avi", sample::write_avi(avi));

        MoviePlayer player;
        std::string error;
        const bool opened = player.open(dir.str("ends.avi"), {1, true}, &error);
#ifdef _WIN32
        // Wine reads containers only through GStreamer's plugins; where they are missing, the
        // system has no reader for the file.
        if (!opened && (error.rfind("kein Videostrom", 0) == 0 || error.rfind("kein Leser", 0) == 0)) {
            platform::set_env("ORVANE_BACKGROUND", saved);
            GTEST_SKIP() << "this system reads no such movie: " << error;
        }
#endif
        ASSERT_TRUE(opened) << error;
#ifdef _WIN32
        if (c.sound_seconds > 0.0 && player.info().audio_note == "kein Tongerät") {
            platform::set_env("ORVANE_BACKGROUND", saved);
            GTEST_SKIP() << "this system has no sound device";
        }
#endif
        ASSERT_EQ(player.info().sound_on, c.sound_seconds > 0.0) << player.info().audio_note;
        EXPECT_NEAR(player.info().duration, c.end, 0.05);
        ASSERT_TRUE(player.play());
        const double start = platform::clock_seconds();
        Image shown;
        int last = -1;
        while (!player.ended() && platform::clock_seconds() - start < c.end + 20.0) {
            if (player.take_frame(shown, nullptr)) last = pattern_frame(shown);
            platform::sleep_ms(10);
        }
        if (player.take_frame(shown, nullptr)) last = pattern_frame(shown);
        EXPECT_TRUE(player.ended());
        EXPECT_TRUE(player.error().empty()) << player.error();
        // Not before the longer stream's end; the outer limit only keeps a broken run short.
        EXPECT_GE(platform::clock_seconds() - start, c.end - 0.1);
        EXPECT_NEAR(player.position(), c.end, 0.1);
        EXPECT_EQ(last, static_cast<int>(c.pictures) - 1);
    }
    platform::set_env("ORVANE_BACKGROUND", saved);
}

}  // namespace
}  // namespace orvane
