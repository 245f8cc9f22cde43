/*
 * Checks how the headless window changes size and when it reports the cursor as clipped. A clip
 * needs two steps in order: the grab must be wanted, then a button pressed. Background mode is
 * switched off before each window is built, so the environment of the test run cannot affect the
 * result.
 */
#include <gtest/gtest.h>

#include "shell/window.hpp"
#include "shell_test_support.hpp"

// The headless window's shapes and cursor grab.

namespace orvane {
namespace {

TEST(HeadlessWindow, Shapes) {
    test::BackgroundMode background(false);
    Window window("Formen", 800, 600, true);
    EXPECT_EQ(window.native_handle(), nullptr);
    EXPECT_FALSE(window.is_minimized());
    window.show_borderless();
    EXPECT_EQ(window.client_width(), 1920);
    EXPECT_EQ(window.client_height(), 1080);
    EXPECT_TRUE(window.take_resized());
    window.show_windowed(800, 600);
    EXPECT_EQ(window.client_width(), 800);
    window.show_popup(1024, 768);
    EXPECT_EQ(window.client_height(), 768);

    // The showcase window: its outer rectangle less the frame, and it keeps its shape.
    const WindowRect outer{40, 40, 1080, 847};
    Window showcase("Schaufenster", 1024, 768, true, &outer);
    EXPECT_TRUE(showcase.no_activate());
    EXPECT_EQ(showcase.client_width(), 1024);
    EXPECT_EQ(showcase.client_height(), 768);
    // The same call took the first window to 1920 by 1080; one built with an outer rectangle
    // ignores it.
    showcase.show_borderless();
    EXPECT_EQ(showcase.client_width(), 1024);
}

TEST(HeadlessWindow, CursorClipFollowsTheGrab) {
    test::BackgroundMode background(false);
    Window window("Griff", 800, 600, true);
    window.button_event(true, true);
    EXPECT_FALSE(window.cursor_clipped());  // not wanted
    window.set_cursor_grab(true);
    EXPECT_FALSE(window.cursor_clipped());  // wanted, but only after a click
    // Either button arms the clip; here it is the right one, with the left still down from before.
    window.button_event(false, true);
    EXPECT_TRUE(window.cursor_clipped());
    window.focus_lost();
    EXPECT_FALSE(window.cursor_clipped());
    // The wish outlives the focus loss, so a click alone brings the clip back.
    window.button_event(true, true);
    EXPECT_TRUE(window.cursor_clipped());
    window.set_cursor_grab(false);
    window.set_cursor_grab(true);
    EXPECT_FALSE(window.cursor_clipped());  // turning the wish off disarms

    {
        // The window already exists and the grab is wanted, so background mode has to count after
        // construction too.
        test::BackgroundMode on(true);
        window.button_event(true, true);
        EXPECT_FALSE(window.cursor_clipped());
    }
    const WindowRect outer{0, 0, 400, 300};
    Window showcase("Schaufenster", 1, 1, true, &outer);
    showcase.set_cursor_grab(true);
    // Both buttons armed the clip above, yet neither does for a window with an outer rectangle.
    showcase.button_event(true, true);
    showcase.button_event(false, true);
    EXPECT_FALSE(showcase.cursor_clipped());
}

}  // namespace
}  // namespace orvane
