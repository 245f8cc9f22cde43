/*
 * Feeds a Window through its event entry points and checks what its getters report afterwards.
 * Held keys and buttons stay down until a release or a loss of focus, while typed text, wheel
 * turn, resize and toggle requests are handed out once and cleared by the take call. The fixture
 * builds a fresh window for each test, so the order of events matters only within one.
 */
#include "shell/window.hpp"

#include <gtest/gtest.h>

#include "shell_test_support.hpp"

// The window's input as every platform sees it; the Win32 messages that lead here are tested
// in window_test_win32.cpp.

namespace orvane {
namespace {

class WindowInput : public ::testing::Test {
protected:
    // Must stay declared before the window: background mode is then off while the window is built,
    // and the old value returns only after it is destroyed.
    test::BackgroundMode background{false};
    Window window{"Eingabe", 320, 240, false};
};

TEST_F(WindowInput, KeysButtonsAndFocusLoss) {
    window.key_event('A', true);
    window.key_event(keys::shift, true);
    window.key_event(0x1'41, true);  // only the low byte names the key
    EXPECT_TRUE(window.key_down('A'));
    window.key_event('A', false);
    EXPECT_FALSE(window.key_down('A'));
    window.button_event(false, true);
    EXPECT_TRUE(window.right_button());
    window.button_event(true, true);
    EXPECT_TRUE(window.left_button());

    // No release events are sent for shift or the buttons, so the focus loss alone has to clear
    // them.
    window.focus_lost();
    EXPECT_FALSE(window.key_down(keys::shift));
    EXPECT_FALSE(window.left_button());
    EXPECT_FALSE(window.right_button());
    EXPECT_FALSE(window.quit_requested());
}

TEST_F(WindowInput, EscapeQuitsUnlessTheGameTakesIt) {
    window.set_escape_quits(false);
    window.key_event(keys::escape, true);
    EXPECT_FALSE(window.quit_requested());
    EXPECT_TRUE(window.pump());
    window.set_escape_quits(true);
    // Escape was never released, so a repeated key-down must be enough to quit.
    window.key_event(keys::escape, true);
    EXPECT_TRUE(window.quit_requested());
    EXPECT_FALSE(window.pump());
}

TEST_F(WindowInput, AltEnterAsksOncePerPress) {
    window.alt_enter(false);
    window.alt_enter(true);
    window.alt_enter(true);
    EXPECT_TRUE(window.take_toggle_request());
    EXPECT_FALSE(window.take_toggle_request());
}

TEST_F(WindowInput, TypedTextIsUtf8AndBounded) {
    // Control characters, the lone surrogate and the value past 0x10FFFF are dropped; the other
    // four take 1, 2, 3 and 4 bytes.
    for (char32_t c : {U'a', U'\b', U'\r', U'\x7F', U'\x1B', U'ä', U'€', U'😀', char32_t{0xD800}, char32_t{0x110000}})
        window.char_event(c);
    EXPECT_EQ(window.take_text(), "a\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80");
    EXPECT_EQ(window.take_text(), "");

    // The limit is checked before appending: at 255 bytes the three-byte sign still goes in, at
    // 258 the y is refused.
    for (int i = 0; i < 255; ++i) window.char_event(U'x');
    window.char_event(U'€');  // starts below the limit: kept whole
    window.char_event(U'y');
    std::string text = window.take_text();
    EXPECT_EQ(text.size(), 258u);
    EXPECT_EQ(text.substr(255), "\xE2\x82\xAC");
}

TEST_F(WindowInput, MouseWheelAndSizes) {
    EXPECT_FALSE(window.mouse_moved());
    window.mouse_move(-5, 300);
    EXPECT_TRUE(window.mouse_moved());
    EXPECT_EQ(window.mouse_x(), -5);
    EXPECT_EQ(window.mouse_y(), 300);
    window.wheel_event(120);
    window.wheel_event(-240);
    EXPECT_EQ(window.take_wheel(), -120);
    EXPECT_EQ(window.take_wheel(), 0);

    EXPECT_FALSE(window.take_resized());
    // A zero in either dimension leaves the old size and raises no resize.
    window.size_event(0, 0);  // minimised
    window.size_event(500, 0);
    EXPECT_EQ(window.client_width(), 320);
    EXPECT_FALSE(window.take_resized());
    window.size_event(500, 400);
    EXPECT_EQ(window.client_width(), 500);
    EXPECT_EQ(window.client_height(), 400);
    EXPECT_TRUE(window.take_resized());
    window.size_event(500, 400);
    EXPECT_FALSE(window.take_resized());
}

}  // namespace
}  // namespace orvane
