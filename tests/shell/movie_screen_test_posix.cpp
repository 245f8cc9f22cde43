#include <gtest/gtest.h>

#include <functional>

#include "data/platform_system.hpp"
#include "render/soft_renderer.hpp"
#include "sample_game/sample_movies.hpp"
#include "sample_game/sample_parts.hpp"
#include "shell/movie_screen.hpp"
#include "shell/window.hpp"
#include "shell_test_support.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

// The movie screen on real movies, played by the FFmpeg player.

namespace orvane {
namespace {

class MovieScreenPlayback : public ::testing::Test {
protected:
    void SetUp() override {
        for (const sample::SampleMovie& m : sample::sample_movies()) {
            if (m.file == "OEM.WMV") logo_ = m;
        }
        sample::put_file(dir_.path() / "logo.wmv", sample::write_asf(sample::sample_movie_asf(logo_)));
        sample::AsfMovie small = sample::sample_movie_asf(logo_);
        // Half the size: every second pixel of every second row, chroma likewise.
        for (auto& frame : small.frames) {
            std::vector<unsigned char> half;
            const std::uint32_t w = small.width;
            const std::uint32_t h = small.height;
            for (std::uint32_t y = 0; y < h; y += 2)
                for (std::uint32_t x = 0; x < w; x += 2) half.push_back(frame[y * w + x]);
            for (std::uint32_t plane = 0; plane < 2; ++plane) {
                const unsigned char* p = frame.data() + w * h + plane * (w * h / 4);
                for (std::uint32_t y = 0; y < h / 2; y += 2)
                    for (std::uint32_t x = 0; x < w / 2; x += 2) half.push_back(p[y * (w / 2) + x]);
            }
            frame = std::move(half);
        }
        small.width /= 2;
        small.height /= 2;
        sample::put_file(dir_.path() / "small.wmv", sample::write_asf(small));
    }

    // Runs the screen until update answers false; returns the number of frames.
    int run(MovieScreen& screen, int limit = 2000) {
        int frames = 0;
        while (frames < limit && screen.update()) {
            if (renderer_.begin_frame(0)) {
                screen.draw();
                renderer_.end_frame(nullptr);
            }
            platform::sleep_ms(5);
            ++frames;
        }
        return frames;
    }

    test::BackgroundMode background_{true};
    test::TempDir dir_;
    sample::SampleMovie logo_;
    Window window_{"Filme", 320, 240, false};
    SoftRenderer renderer_{nullptr, ScreenMode{DisplayMode::window, 400, 240, false}};
};

TEST_F(MovieScreenPlayback, PlaysToTheEndFittedWithBlackBorders) {
    test::LogCapture log(dir_);
    MovieScreen screen(renderer_, window_);
    std::string error;
    ASSERT_TRUE(screen.start(dir_.str("logo.wmv"), &error, 1, 0.0)) << error;
    // In background mode the sound stays unconnected, so no reason is given.
    EXPECT_NE(log.text().find("Film: " + dir_.str("logo.wmv") + ", 128x96, 25.00 Bilder/s, 1.00 s, Ton aus\n"),
              std::string::npos)
        << log.text();
    // Half a second in, the picture shows; on a loaded machine the first frame may come later.
    const double start = platform::clock_seconds();
    while (platform::clock_seconds() - start < 0.5 ||
           (screen.texture() == 0 && platform::clock_seconds() - start < 30)) {
        ASSERT_TRUE(screen.update());
        platform::sleep_ms(5);
    }
    ASSERT_NE(screen.texture(), 0u);
    Image shot;
    ASSERT_TRUE(renderer_.begin_frame(0));
    screen.draw();
    renderer_.end_frame(&shot);
    // 128 x 96 fitted into 400 x 240: 320 x 240 from x = 40, 2.5 pixels a movie pixel.
    EXPECT_EQ(shot.pixels[120 * 400 + 20], 0xFF000000u);
    EXPECT_EQ(shot.pixels[120 * 400 + 380], 0xFF000000u);
    const auto screen_x = [](std::uint32_t movie_x) { return 40 + static_cast<std::int32_t>(movie_x * 5 + 2) / 2; };
    // Which frame shows is read from its code rows (eight bits, 16 movie pixels each), so the
    // white bar that crosses the frame is not mistaken for a wrong colour on a slow machine.
    std::uint32_t frame = 0;
    for (std::uint32_t bit = 0; bit < 8; ++bit) {
        const std::uint32_t code = shot.pixels[20 * 400 + screen_x(bit * 16 + 8)];
        if ((code & 0xFF) > 128) frame |= 1u << (7 - bit);
    }
    for (const std::uint32_t movie_x : {4u, 68u, 116u}) {
        SCOPED_TRACE("movie x " + std::to_string(movie_x) + ", frame " + std::to_string(frame));
        const std::uint32_t want = sample::sample_movie_pixel(logo_, frame, movie_x, 92);
        const std::uint32_t got = shot.pixels[230 * 400 + screen_x(movie_x)];
        for (const int shift : {16, 8, 0}) {
            EXPECT_NEAR(static_cast<int>(got >> shift & 0xFF), static_cast<int>(want >> shift & 0xFF), 16);
        }
    }

    run(screen);
    EXPECT_FALSE(screen.playing());
    EXPECT_FALSE(screen.skipped());
    EXPECT_GE(platform::clock_seconds() - start, 0.9);
}

TEST_F(MovieScreenPlayback, AButtonHeldFromBeforeDoesNotSkipButANewPressDoes) {
    test::LogCapture log(dir_);
    MovieScreen screen(renderer_, window_);
    window_.button_event(true, true);
    ASSERT_TRUE(screen.start(dir_.str("logo.wmv"), nullptr, 0, 0.0));
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(screen.update());
        platform::sleep_ms(10);
    }
    window_.button_event(true, false);
    ASSERT_TRUE(screen.update());
    window_.key_event(keys::space, true);
    EXPECT_FALSE(screen.update());
    EXPECT_TRUE(screen.skipped());
    EXPECT_FALSE(screen.player().is_open());
    EXPECT_NE(log.text().find("Film übersprungen bei "), std::string::npos);
    window_.key_event(keys::space, false);
}

TEST_F(MovieScreenPlayback, EscapeSpaceAndBothButtonsSkip) {
    MovieScreen screen(renderer_, window_);
    const std::function<void(bool)> inputs[] = {
        [&](bool down) { window_.key_event(keys::escape, down); },
        [&](bool down) { window_.key_event(keys::space, down); },
        [&](bool down) { window_.button_event(true, down); },
        [&](bool down) { window_.button_event(false, down); },
    };
    for (const auto& input : inputs) {
        ASSERT_TRUE(screen.start(dir_.str("logo.wmv"), nullptr, 0, 0.0));
        ASSERT_TRUE(screen.update());
        input(true);
        EXPECT_FALSE(screen.update());
        EXPECT_TRUE(screen.skipped());
        input(false);
    }
    EXPECT_FALSE(window_.quit_requested());
}

TEST_F(MovieScreenPlayback, EnterSkipsOnlyWhenAskedAndNothingSkipsWhenNotSkippable) {
    MovieScreen screen(renderer_, window_);
    ASSERT_TRUE(screen.start(dir_.str("logo.wmv"), nullptr, 0, 0.0));
    ASSERT_TRUE(screen.update());  // nothing held: released
    window_.key_event(keys::enter, true);
    EXPECT_TRUE(screen.update());
    screen.set_enter_skips(true);
    EXPECT_FALSE(screen.update());
    EXPECT_TRUE(screen.skipped());
    window_.key_event(keys::enter, false);

    screen.set_skippable(false);
    ASSERT_TRUE(screen.start(dir_.str("logo.wmv"), nullptr, 0, 0.0));
    EXPECT_FALSE(screen.skipped());
    window_.key_event(keys::escape, true);
    window_.button_event(false, true);
    run(screen);
    EXPECT_FALSE(screen.skipped());
    EXPECT_FALSE(window_.quit_requested());
}

TEST_F(MovieScreenPlayback, AnotherFrameSizeGetsANewTexture) {
    MovieScreen screen(renderer_, window_);
    std::int32_t w = 0, h = 0;
    ASSERT_TRUE(screen.start(dir_.str("logo.wmv"), nullptr, 0, 0.9));
    run(screen);
    ASSERT_TRUE(renderer_.texture_size(screen.texture(), &w, &h));
    EXPECT_EQ(w, 128);
    ASSERT_TRUE(screen.start(dir_.str("small.wmv"), nullptr, 0, 0.7));
    run(screen);
    ASSERT_NE(screen.texture(), 0u);
    ASSERT_TRUE(renderer_.texture_size(screen.texture(), &w, &h));
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 48);
}

TEST_F(MovieScreenPlayback, AListSeeksOnlyItsFirstMovieAndPassesOverWhatCannotPlay) {
    test::LogCapture log(dir_);
    std::vector<double> first_positions;
    MovieListOptions options;
    options.audio_mode = 0;
    options.start_seconds = 0.6;
    int movies = 0;
    const MoviePlayer* last = nullptr;
    // The list's time of the picture on screen for each movie: its first and its last.
    std::vector<std::pair<double, double>> shown_spans;
    options.per_frame = [&](MovieScreen& screen, double shown) {
        if (&screen.player() != last || first_positions.empty() ||
            screen.player().position() < first_positions.back()) {
            first_positions.push_back(screen.player().position());
            shown_spans.emplace_back(-1.0, -1.0);
            ++movies;
        }
        last = &screen.player();
        if (shown >= 0.0) {
            if (shown_spans.back().first < 0.0) shown_spans.back().first = shown;
            EXPECT_GE(shown, shown_spans.back().second);
            shown_spans.back().second = shown;
        }
        return true;
    };
    const std::vector<std::string> paths{dir_.str("logo.wmv"), dir_.str("missing.wmv"), dir_.str("logo.wmv")};
    const double start = platform::clock_seconds();
    EXPECT_TRUE(play_movie_list(renderer_, window_, paths, options));
    const double took = platform::clock_seconds() - start;
    ASSERT_EQ(movies, 2);
    EXPECT_GE(first_positions[0], 0.59);
    EXPECT_LT(first_positions[1], 0.3);
    // The first movie's pictures count from its start seconds, the second's after the 0.4 s shown
    // of the first: the time follows the pictures, whatever the machine's clock did.
    ASSERT_EQ(shown_spans.size(), 2u);
    EXPECT_GE(shown_spans[0].first, 0.0);
    EXPECT_LT(shown_spans[0].second, 0.4);
    EXPECT_GE(shown_spans[1].first, 0.4);
    EXPECT_LT(shown_spans[1].second, 1.4);
    // 0.4 s of the first, all of the third, one second of black.
    EXPECT_GE(took, 2.3);
    EXPECT_NE(log.text().find("Film übersprungen: " + dir_.str("missing.wmv") + ": "), std::string::npos);

    // Nothing plays: the final second all the same.
    const double none = platform::clock_seconds();
    EXPECT_TRUE(play_movie_list(renderer_, window_, {dir_.str("missing.wmv")}, MovieListOptions{}));
    EXPECT_GE(platform::clock_seconds() - none, 0.99);

    // The callback ends the list.
    MovieListOptions stop;
    stop.per_frame = [](MovieScreen&, double) { return false; };
    const double quick = platform::clock_seconds();
    EXPECT_TRUE(play_movie_list(renderer_, window_, paths, stop));
    EXPECT_LT(platform::clock_seconds() - quick, 0.9);

    // A closed window ends it with false.
    window_.close_event();
    EXPECT_FALSE(play_movie_list(renderer_, window_, paths, MovieListOptions{}));
}

}  // namespace
}  // namespace orvane
