#include "shell/preview_host.hpp"

#include <gtest/gtest.h>

#include "data/bmp_image.hpp"
#include "data/file_io.hpp"
#include "data/log.hpp"
#include "data/platform_system.hpp"
#include "shell/window.hpp"
#include "shell_test_support.hpp"
#include "support/temp_dir.hpp"

namespace orvane {
namespace {

class PreviewHost : public ::testing::Test {
protected:
    void SetUp() override { open_log_file(dir.str("orvane.log")); }
    void TearDown() override { open_log_file(dir.str("after.log")); }

    // Runs the host with a frame function that paints a colour and a marker pixel and counts
    // the frames (those after the shot file appeared apart). wall is the run's time on the
    // engine's clock, measured around the whole call: the host starts its own clock later, so
    // the run cannot take less than the host's times, however busy the machine is. The frames'
    // dt is capped at 0.1 s and so no measure of the time that passed.
    int run(std::vector<std::string> words, const std::string& shot = {}) {
        LaunchArgs args = test::launch_with(std::move(words));
        const double start = platform::clock_seconds();
        const int result = run_preview_host(args, "Prüfansicht ä", [&](Image& frame, Window&, double dt) {
            EXPECT_GE(dt, 0.0);
            EXPECT_LE(dt, 0.1);
            ++frames;
            if (!shot.empty() && is_file(shot)) ++frames_after_shot;
            for (auto& p : frame.pixels) p = 0xFF336699u;
            frame.pixels[0] = 0xFFFF0000u;
            return true;
        });
        wall = platform::clock_seconds() - start;
        return result;
    }
    std::size_t count_in_log(const std::string& line) {
        const std::string log = test::read_text_lf(dir.path() / "orvane.log");
        std::size_t n = 0;
        for (std::size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
        return n;
    }

    test::BackgroundMode background{false};
    test::TempDir dir;
    double wall = 0.0;
    int frames = 0;
    int frames_after_shot = 0;
};

TEST_F(PreviewHost, ShotEndsTheViewAtOneSecond) {
    const std::string shot = dir.str("a.bmp");
    EXPECT_EQ(run({"-res", "320x240", "-shot", shot, "-renderer", "gdi"}, shot), 0);
    EXPECT_GE(frames, 2);
    EXPECT_EQ(frames_after_shot, 0);  // the shot's frame is the last
    EXPECT_GE(wall, 1.0);
    EXPECT_LT(wall, 30.0);  // ends by itself, long before the test's time limit
    Image picture = load_bmp_file(shot);
    ASSERT_EQ(picture.width, 320);
    ASSERT_EQ(picture.height, 240);
    EXPECT_EQ(picture.pixels[0], 0xFFFF0000u);
    EXPECT_EQ(picture.pixels[320 * 120 + 160], 0xFF336699u);
    EXPECT_EQ(count_in_log("Bild gespeichert: " + shot + "\n"), 1u);
    EXPECT_EQ(count_in_log("Renderer: GDI, Fenster 320x240\n"), 1u);
}

TEST_F(PreviewHost, WithQuitTheViewRunsOnAfterTheShot) {
    const std::string shot = dir.str("b.bmp");
    EXPECT_EQ(run({"-res", "320x240", "-shot", shot, "-shot-at", "0.5", "-quit", "3"}, shot), 0);
    EXPECT_GE(wall, 3.0);
    EXPECT_LT(wall, 30.0);
    EXPECT_GE(frames_after_shot, 1);
    EXPECT_TRUE(is_file(shot));
    EXPECT_EQ(count_in_log("Bild gespeichert: " + shot + "\n"), 1u);
}

TEST_F(PreviewHost, FrameFunctionEndsTheViewAndSeesTheWindow) {
    LaunchArgs args = test::launch_with({"-res", "400x300"});
    int calls = 0;
    std::int32_t width_after_toggle = 0;
    EXPECT_EQ(run_preview_host(args, "Prüfansicht",
                               [&](Image& frame, Window& window, double) {
                                   EXPECT_EQ(frame.width, 400);
                                   EXPECT_EQ(frame.height, 300);
                                   if (++calls == 1) window.alt_enter(false);  // full screen after frame 1
                                   if (calls == 2) width_after_toggle = window.client_width();
                                   return calls < 3;
                               }),
              0);
    EXPECT_EQ(calls, 3);
    EXPECT_NE(width_after_toggle, 400);  // borderless takes the screen
}

}  // namespace
}  // namespace orvane
