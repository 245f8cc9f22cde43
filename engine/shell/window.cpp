/*
 * Keeps the window state that does not depend on the platform. Event functions write it, the main
 * loop reads it, and each take function hands its value over once and resets it. Confining the
 * cursor needs both the owner's wish and a click that arms it; apply_clip turns the two into the
 * actual state.
 */
#include "shell/window.hpp"

#include <utility>

#include "data/text_table.hpp"

namespace orvane {
namespace {

// Typed text stops growing here until it is taken.
constexpr std::size_t typed_text_limit = 256;

}  // namespace

bool Window::take_toggle_request() { return std::exchange(toggle_requested_, false); }

bool Window::take_resized() { return std::exchange(resized_, false); }

std::int32_t Window::take_wheel() { return std::exchange(wheel_, 0); }

std::string Window::take_text() { return std::exchange(typed_text_, {}); }

void Window::set_cursor_grab(bool wanted) {
    grab_wanted_ = wanted;
    // Dropping the wish also drops the arming, so a later wish waits for a new click.
    if (!wanted) grab_armed_ = false;
    apply_clip();
}

void Window::disarm_grab() {
    grab_armed_ = false;
    apply_clip();
}

void Window::key_event(std::uint32_t vk, bool down) {
    key_down_[vk & 0xFF] = down ? 1 : 0;
    if (down && (vk & 0xFF) == keys::escape && escape_quits_) quit_requested_ = true;
}

void Window::alt_enter(bool repeat) {
    if (!repeat) toggle_requested_ = true;
}

void Window::char_event(char32_t c) {
    // Control characters, DEL, lone surrogates and values beyond Unicode are no text.
    if (c < 32 || c == 127 || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return;
    // The limit counts bytes before the append, so a four-byte character at 255 still goes in
    // whole and ends at 259.
    if (typed_text_.size() < typed_text_limit) append_utf8(typed_text_, c);
}

void Window::mouse_move(std::int32_t x, std::int32_t y) {
    mouse_x_ = x;
    mouse_y_ = y;
    mouse_moved_ = true;
}

void Window::wheel_event(std::int32_t delta) { wheel_ += delta; }

void Window::set_system_cursor_hidden(bool hidden) {
    cursor_hidden_ = hidden;
    apply_cursor();
}

void Window::focus_gained() {
    has_focus_ = true;
    apply_cursor();
}

void Window::focus_lost() {
    has_focus_ = false;
    apply_cursor();
    disarm_grab();
    // The releases may go to another window, and without this reset keys and buttons would seem
    // held on return.
    key_down_.fill(0);
    left_button_ = false;
    right_button_ = false;
}

void Window::size_event(std::int32_t width, std::int32_t height) {
    if (width == 0 || height == 0) return;
    if (width != client_width_ || height != client_height_) resized_ = true;
    client_width_ = width;
    client_height_ = height;
    if (clip_active_) apply_clip();
}

void Window::store_client_size(std::int32_t width, std::int32_t height) {
    if (width <= 0 || height <= 0) return;
    // If a size event has already stored this size, nothing is left to report.
    if (width == client_width_ && height == client_height_) return;
    client_width_ = width;
    client_height_ = height;
    resized_ = true;
}

}  // namespace orvane
