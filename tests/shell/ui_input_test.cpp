#include "shell/ui_input.hpp"

#include <gtest/gtest.h>

#include "shell/window.hpp"
#include "shell_test_support.hpp"

namespace orvane {
namespace {

class UiInputFrames : public ::testing::Test {
protected:
    UiInput frame(bool window_input = true, const FrameInput& scripted = {}) {
        return tracker.next(window, window_input, scripted, 1280, 720, 1.0 / 60, tick);
    }

    test::BackgroundMode background{false};
    Window window{"Eingabe", 640, 360, false};
    UiInputTracker tracker;
    std::uint32_t tick = 0xFFFFFF00u;  // close to the wrap of the tick count
};

TEST_F(UiInputFrames, MouseIsScaledToTheFrameOnceKnown) {
    UiInput in = frame();
    EXPECT_EQ(in.mouse_x, -1.0f);
    EXPECT_EQ(in.mouse_y, -1.0f);
    window.mouse_move(320, 90);
    in = frame();
    EXPECT_EQ(in.mouse_x, 640.0f);
    EXPECT_EQ(in.mouse_y, 180.0f);
    EXPECT_EQ(frame(false).mouse_x, -1.0f);

    FrameInput s;
    s.active = true;
    s.mouse_x = 7;
    s.mouse_y = 8;
    in = frame(true, s);
    EXPECT_EQ(in.mouse_x, 7.0f);
    EXPECT_EQ(in.mouse_y, 8.0f);
    EXPECT_DOUBLE_EQ(in.dt, 1.0 / 60);
}

TEST_F(UiInputFrames, ButtonAndKeyEdges) {
    window.button_event(true, true);
    window.key_event(keys::enter, true);
    window.key_event(keys::up, true);
    UiInput in = frame();
    EXPECT_TRUE(in.left_held && in.left_pressed && !in.left_released);
    EXPECT_TRUE(in.enter && in.up && !in.down && !in.escape);

    in = frame();  // still held: no new edges
    EXPECT_TRUE(in.left_held && !in.left_pressed);
    EXPECT_FALSE(in.enter || in.up);

    window.button_event(true, false);
    window.key_event(keys::enter, false);
    in = frame();
    EXPECT_TRUE(!in.left_held && in.left_released);
    window.key_event(keys::enter, true);
    EXPECT_TRUE(frame().enter);

    // Without window input the keys still move on, so letting it back in makes no edge.
    window.key_event(keys::escape, true);
    window.key_event(keys::left, true);
    EXPECT_FALSE(frame(false).escape);
    EXPECT_FALSE(frame().escape);

    FrameInput s;
    s.button = true;
    s.right = true;
    s.escape = true;
    in = frame(false, s);
    EXPECT_TRUE(in.left_pressed && in.right && in.escape && !in.left);
}

TEST_F(UiInputFrames, RightButtonEdgeFromTheWindowOrTheScript) {
    FrameInput right;
    right.right_button = true;
    struct Step {
        bool window_down;
        bool window_input;
        bool scripted;
        bool held;
        bool pressed;
    };
    const Step steps[] = {
        {true, true, false, true, true},     // pressed in the window
        {true, true, false, true, false},    // still held: no new edge
        {true, false, false, false, false},  // held, but the window's input does not count
        {true, true, false, true, true},     // counts again: a new press
        {false, true, false, false, false},  // let go
        {false, false, true, true, true},    // a scripted press without window input
        {true, true, true, true, false},     // both hold: still the same press
    };
    int i = 0;
    for (const Step& st : steps) {
        window.button_event(false, st.window_down);
        const UiInput in = frame(st.window_input, st.scripted ? right : FrameInput{});
        EXPECT_EQ(in.right_held, st.held) << i;
        EXPECT_EQ(in.right_pressed, st.pressed) << i;
        EXPECT_FALSE(in.left_held || in.left_pressed) << i;
        ++i;
    }
}

TEST_F(UiInputFrames, BackspaceAndDeleteRepeat) {
    window.key_event(keys::backspace, true);
    std::string seen;
    for (std::uint32_t ms = 0; ms <= 560; ms += 10) {
        tick = 0xFFFFFF00u + ms;
        if (frame().backspace) seen += std::to_string(ms) + " ";
    }
    EXPECT_EQ(seen, "0 400 450 500 550 ");
    window.key_event(keys::backspace, false);
    EXPECT_FALSE(frame().backspace);
    window.key_event(keys::backspace, true);
    EXPECT_TRUE(frame().backspace);  // a new press counts at once

    window.key_event(keys::del, true);
    EXPECT_FALSE(frame(false).del);
    EXPECT_TRUE(frame().del);
    FrameInput s;
    s.del = true;
    EXPECT_TRUE(frame(false, s).del);
}

TEST_F(UiInputFrames, TypedTextIsTakenEveryFrame) {
    window.char_event(U'ö');
    FrameInput s;
    s.typed_text = "!";
    EXPECT_EQ(frame(true, s).typed_text, "\xC3\xB6!");
    window.char_event(U'x');
    EXPECT_EQ(frame(false, s).typed_text, "!");
    EXPECT_EQ(frame().typed_text, "");  // dropped, not kept for later
}

// Page Up and Down give edges as the arrow keys do; the wheel's turn is taken every frame and kept
// only when the window's input counts.
TEST_F(UiInputFrames, PageKeysAndWheel) {
    window.key_event(keys::page_down, true);
    window.wheel_event(-120);
    window.wheel_event(-120);
    UiInput in = frame();
    EXPECT_TRUE(in.page_down && !in.page_up);
    EXPECT_EQ(in.wheel, -240);
    in = frame();
    EXPECT_FALSE(in.page_down);
    EXPECT_EQ(in.wheel, 0);
    window.key_event(keys::page_up, true);
    window.wheel_event(120);
    in = frame(false);
    EXPECT_FALSE(in.page_up);
    EXPECT_EQ(in.wheel, 0);
    EXPECT_EQ(frame().wheel, 0);  // dropped, not kept for later
}

}  // namespace
}  // namespace orvane
