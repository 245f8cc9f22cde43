#include "shell/preview_host.hpp"

#include <gtest/gtest.h>

#include "data/bmp_image.hpp"
#include "data/file_io.hpp"
#include "data/log.hpp"
#include "shell/window.hpp"
#include "shell_test_support.hpp"
#include "support/temp_dir.hpp"

namespace orvane {
namespace {

class PreviewHost : public ::testing::Test {
protected:
    void SetUp() override { open_log_file(dir.str("orvane.log")); }
    void TearDown() override { open_log_file(dir.str("after.log")); }

    // Runs the host with a frame function that paints a colour and a marker pixel and notes
    // the time of each frame.
    int run(std::vector<std::string> words) {
        LaunchArgs args = test::launch_with(std::move(words));
        return run_preview_host(args, "Prüfansicht ä", [this](Image& frame, Window&, double dt) {
            EXPECT_GE(dt, 0.0);
            EXPECT_LE(dt, 0.1);
            elapsed += dt;
            ++frames;
            for (auto& p : frame.pixels) p = 0xFF336699u;
            frame.pixels[0] = 0xFFFF0000u;
            return true;
        });
    }
    std::size_t count_in_log(const std::string& line) {
        const std::string log = test::read_text_lf(dir.path() / "orvane.log");
        std::size_t n = 0;
        for (std::size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
        return n;
    }

    test::BackgroundMode background{false};
    test::TempDir dir;
    double elapsed = 0.0;
    int frames = 0;
};

TEST_F(PreviewHost, ShotEndsTheViewAtOneSecond) {
    const std::string shot = dir.str("a.bmp");
    EXPECT_EQ(run({"-res", "320x240", "-shot", shot, "-renderer", "gdi"}), 0);
    EXPECT_GT(frames, 5);
    EXPECT_GE(elapsed, 0.9);  // dt sums the time up to the last frame before the shot
    EXPECT_LT(elapsed, 1.5);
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
    EXPECT_EQ(run({"-res", "320x240", "-shot", shot, "-shot-at", "0.5", "-quit", "3"}), 0);
    EXPECT_GE(elapsed, 2.8);
    EXPECT_LE(elapsed, 3.2);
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
