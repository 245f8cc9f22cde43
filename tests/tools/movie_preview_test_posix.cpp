#include <gtest/gtest.h>

#include "data/bmp_image.hpp"
#include "data/game_files.hpp"
#include "data/platform_system.hpp"
#include "sample_game/sample_movies.hpp"
#include "shell/launch_args.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"
#include "tools/movie_preview.hpp"

// The movie view on the sample movies, played by the FFmpeg player.

namespace orvane {
namespace {

class MoviePreviewRun : public ::testing::Test {
protected:
    void SetUp() override {
        sample::write_sample_movies(dir.path() / "game");
        platform::set_env("ORVANE_BACKGROUND", "1");
    }
    void TearDown() override {
        set_command_line(previous_words);
        platform::set_env("ORVANE_BACKGROUND", previous_background);
    }
    int run(std::vector<std::string> words) {
        words.insert(words.begin(), {"orvane", "-preview", "movie"});
        set_command_line(words);
        LaunchArgs args = LaunchArgs::parse();
        GameFiles files(dir.str("game"), "");
        return run_movie_preview(args, files);
    }
    sample::SampleMovie movie(const std::string& file) {
        for (const auto& m : sample::sample_movies()) {
            if (m.file == file) return m;
        }
        return {};
    }

    test::TempDir dir;
    std::vector<std::string> previous_words = command_line();
    std::string previous_background = platform::get_env("ORVANE_BACKGROUND").value_or("");
};

int frame_number(const Image& picture, double scale) {
    int n = 0;
    for (int bit = 0; bit < 8; ++bit) {
        const auto row = static_cast<std::size_t>(8 * scale);
        const auto column = static_cast<std::size_t>((bit * 16 + 8) * scale);
        const std::uint32_t p = picture.pixels[row * static_cast<std::size_t>(picture.width) + column];
        n = n << 1 | ((p >> 8 & 0xFF) > 128 ? 1 : 0);
    }
    return n;
}

bool near_colour(std::uint32_t got, std::uint32_t want) {
    for (int shift : {0, 8, 16}) {
        if (std::abs(static_cast<int>(got >> shift & 0xFF) - static_cast<int>(want >> shift & 0xFF)) > 16) return false;
    }
    return true;
}

TEST_F(MoviePreviewRun, GrabsOneFrameIntoABitmap) {
    test::LogCapture log(dir);
    const std::string out = dir.str("frame.bmp");
    ASSERT_EQ(run({"-movie", "INTRO", "-frame", "0.5", "-out", out}), 0) << log.text();
    const Image picture = load_bmp_file(out);
    ASSERT_EQ(picture.width, 128);
    ASSERT_EQ(picture.height, 96);
    EXPECT_EQ(frame_number(picture, 1), 12);
    EXPECT_TRUE(near_colour(picture.pixels[50 * 128 + 2], movie("INTRO.WMV").colour));
    EXPECT_NE(log.text().find("movie: Bild bei 0.480 s (gesucht 0.500 s, 128x96) gespeichert: " + out + "\n"),
              std::string::npos)
        << log.text();

    // A time below 0 counts as 0.
    ASSERT_EQ(run({"-movie", "1", "-frame", "-3", "-out", out}), 0);
    EXPECT_EQ(frame_number(load_bmp_file(out), 1), 0);
}

TEST_F(MoviePreviewRun, FailedGrabsEndWithOne) {
    test::LogCapture log(dir);
    EXPECT_EQ(run({"-movie", "INTRO", "-frame", "9", "-out", dir.str("late.bmp")}), 1);
    EXPECT_NE(log.text().find("movie: kein Bild bei 9.000 s: Filmende vor der gesuchten Stelle\n"), std::string::npos);
    EXPECT_EQ(run({"-movie", "act2", "-frame", "0", "-out", dir.str("broken.bmp")}), 1);
    EXPECT_NE(log.text().find("act2.wmv nicht abspielbar: kein Leser für "), std::string::npos) << log.text();
    // A picture that cannot be written is logged, not thrown.
    const std::string nowhere = dir.str("no/such/folder/frame.bmp");
    EXPECT_EQ(run({"-movie", "INTRO", "-frame", "0", "-out", nowhere}), 1);
    EXPECT_NE(log.text().find("movie: Datei nicht schreibbar: " + nowhere + "\n"), std::string::npos) << log.text();
}

TEST_F(MoviePreviewRun, PlaysAndTakesItsScreenshotWithoutOut) {
    test::LogCapture log(dir);
    const std::string shot = dir.str("shot.bmp");
    // -frame without -out plays; the shot ends the playback.
    const double start = platform::clock_seconds();
    ASSERT_EQ(run({"-movie", "INTRO", "-frame", "2.5", "-res", "320x240", "-shot", shot, "-shot-at", "0.8"}), 0);
    EXPECT_LT(platform::clock_seconds() - start, 2.5);
    const Image picture = load_bmp_file(shot);
    ASSERT_EQ(picture.width, 320);
    ASSERT_EQ(picture.height, 240);
    // 128 x 96 fills 320 x 240 scaled by 2.5. After the half second of black the shot shows the
    // first picture the movie shows at 0.3 s of its own time or later: frame 8 (0.32 s), never
    // frame 7 (0.28 s) as a timeline counted from the start of the sound's encoder delay (46 ms
    // before the first picture) would have it. A view that a loaded machine held up may have
    // passed over a few pictures, but not the shot's time.
    const int frame = frame_number(picture, 2.5);
    EXPECT_GE(frame, 8);
    EXPECT_LE(frame, 20);
    EXPECT_TRUE(near_colour(picture.pixels[200 * 320 + 4], movie("INTRO.WMV").colour) ||
                near_colour(picture.pixels[200 * 320 + 316], movie("INTRO.WMV").colour));
    EXPECT_NE(log.text().find("Bild gespeichert: " + shot + " (320x240, Film bei "), std::string::npos) << log.text();
    EXPECT_EQ(log.text().find("movie: Bild bei"), std::string::npos);
}

}  // namespace
}  // namespace orvane
