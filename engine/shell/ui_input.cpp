/*
 * Merges the window's state and the scripted input into one record per frame. A press or release
 * is found by comparing with what the previous call of next stored, so next belongs exactly once
 * in each frame; a second call would swallow edges and find the window's text and wheel already
 * taken. An active script replaces the mouse position, while its buttons, keys and text are added
 * to the window's.
 */
#include "shell/ui_input.hpp"

#include <algorithm>

#include "shell/window.hpp"

namespace orvane {

// Fires at once on the press, then after the delay, then at the interval. Pressed at tick 1000, it
// fires at 1000, at 1400 and at 1450 if a frame falls on those ticks.
bool UiInputTracker::repeat(bool held, bool& was_held, std::uint32_t& due, std::uint32_t tick_ms) {
    if (!held) {
        was_held = false;
        return false;
    }
    if (!was_held) {
        was_held = true;
        due = tick_ms + repeat_delay_ms;
        return true;
    }
    // Signed difference: the tick count wraps.
    if (static_cast<std::int32_t>(tick_ms - due) >= 0) {
        // Counted from now, not from the old due time, so a slow frame yields one repeat instead
        // of a burst.
        due = tick_ms + repeat_interval_ms;
        return true;
    }
    return false;
}

UiInput UiInputTracker::next(Window& window, bool window_input, const FrameInput& scripted, std::int32_t frame_width,
                             std::int32_t frame_height, double dt, std::uint32_t tick_ms) {
    UiInput in;
    if (scripted.active) {
        in.mouse_x = scripted.mouse_x;
        in.mouse_y = scripted.mouse_y;
    } else if (window_input && window.mouse_moved()) {
        // Scales client to frame pixels: x 320 in a client 1280 wide becomes 160 in a frame 640
        // wide. The lower bound of 1 prevents a division by zero.
        in.mouse_x = static_cast<float>(window.mouse_x()) * static_cast<float>(frame_width) /
                     static_cast<float>(std::max(1, window.client_width()));
        in.mouse_y = static_cast<float>(window.mouse_y()) * static_cast<float>(frame_height) /
                     static_cast<float>(std::max(1, window.client_height()));
    }

    in.left_held = scripted.button || (window_input && window.left_button());
    in.left_pressed = in.left_held && !previous_left_;
    in.left_released = !in.left_held && previous_left_;
    previous_left_ = in.left_held;
    in.right_held = scripted.right_button || (window_input && window.right_button());
    in.right_pressed = in.right_held && !previous_right_;
    previous_right_ = in.right_held;

    const std::uint8_t edge_keys[8] = {keys::up,    keys::down,   keys::left,    keys::right,
                                       keys::enter, keys::escape, keys::page_up, keys::page_down};
    const bool scripted_keys[8] = {scripted.up,    scripted.down,   scripted.left, scripted.right,
                                   scripted.enter, scripted.escape, false,         false};
    bool* flags[8] = {&in.up, &in.down, &in.left, &in.right, &in.enter, &in.escape, &in.page_up, &in.page_down};
    for (int i = 0; i < 8; ++i) {
        const bool now = window.key_down(edge_keys[i]);
        const bool edge = now && !previous_keys_[i];
        // Stored even while window input is off, so a key already held when it comes back is not
        // taken for a new press.
        previous_keys_[i] = now;
        *flags[i] = scripted_keys[i] || (window_input && edge);
    }

    const bool back = window_input && window.key_down(keys::backspace);
    const bool del = window_input && window.key_down(keys::del);
    const bool back_repeat = repeat(back, backspace_held_, backspace_due_, tick_ms);
    const bool del_repeat = repeat(del, delete_held_, delete_due_, tick_ms);
    in.backspace = scripted.backspace || back_repeat;
    in.del = scripted.del || del_repeat;

    // Taken before the check so that text and wheel turns from a time without window input do not
    // arrive later in one lump.
    std::string text = window.take_text();
    const std::int32_t wheel = window.take_wheel();
    if (window_input) {
        in.typed_text = std::move(text);
        in.wheel = wheel;
    }
    in.typed_text += scripted.typed_text;
    in.dt = dt;
    return in;
}

}  // namespace orvane
