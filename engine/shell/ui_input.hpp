#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "drive/frame_input.hpp"

namespace orvane {

class Window;

// One frame's input, handed to every state frame, the menus and the GUI.
struct UiInput {
    float mouse_x = -1.0f;  // frame pixels; -1, -1 while unknown
    float mouse_y = -1.0f;
    bool left_held = false;
    bool left_pressed = false;   // down now, up in the previous frame
    bool left_released = false;  // up now, down in the previous frame
    bool right_held = false;
    bool right_pressed = false;  // down now, up in the previous frame
    bool up = false;             // arrow keys, Return and Escape: press edges
    bool down = false;
    bool left = false;
    bool right = false;
    bool enter = false;
    bool escape = false;
    bool page_up = false;  // press edges
    bool page_down = false;
    std::int32_t wheel = 0;  // the mouse wheel's turn since the last frame, 120 a notch away from the user
    bool backspace = false;  // with key repeat
    bool del = false;        // with key repeat
    std::string typed_text;  // UTF-8
    double dt = 0.0;         // seconds; 0 in records built for drawing only
};

// Builds each frame's UiInput from the window and the scripted input, keeping what the edges
// and the key repeat need from one frame to the next.
class UiInputTracker {
public:
    // Backspace and Delete repeat after this long held, then at this interval.
    static constexpr std::uint32_t repeat_delay_ms = 400;
    static constexpr std::uint32_t repeat_interval_ms = 50;

    // scripted is the pass's input from the autopilot or the flow script. The window's typed text
    // is taken every frame, and kept only when its input counts. frame_width and frame_height are
    // the renderer's size, to which the client position scales.
    UiInput next(Window& window, bool window_input, const FrameInput& scripted, std::int32_t frame_width,
                 std::int32_t frame_height, double dt, std::uint32_t tick_ms);

private:
    bool repeat(bool held, bool& was_held, std::uint32_t& due, std::uint32_t tick_ms);

    bool previous_left_ = false;
    bool previous_right_ = false;
    std::array<bool, 8> previous_keys_{};  // up, down, left, right, enter, escape, page up, page down
    bool backspace_held_ = false;
    bool delete_held_ = false;
    std::uint32_t backspace_due_ = 0;
    std::uint32_t delete_due_ = 0;
};

}  // namespace orvane
