#include <algorithm>
#include <atomic>
#include <csignal>

#include "shell/display_options.hpp"
#include "shell/window.hpp"

// The headless window: nothing is shown. It keeps the state a real window would have, so the
// main loop, the renderers and the tests see the same sizes, shapes and input.

namespace orvane {
namespace {

// The screen a headless window pretends to be on.
constexpr std::int32_t screen_width = 1920;
constexpr std::int32_t screen_height = 1080;
// The frame of an overlapped window at 96 dpi: left and right, title bar and bottom.
constexpr std::int32_t frame_width = 16;
constexpr std::int32_t frame_height = 39;

// There is no close box to click: SIGTERM and SIGINT close the window the way the close box
// closes a real one, so the program ends as it does when the player closes it.
std::atomic<bool> g_close_signal{false};

void on_close_signal(int) { g_close_signal.store(true); }

}  // namespace

struct Window::Native {
    std::string title;
    bool visible = false;
};

Window::Window(const std::string& title, std::int32_t width, std::int32_t height, bool show, const WindowRect* outer)
    : native_(std::make_unique<Native>()) {
    native_->title = title;
    native_->visible = show;
    client_width_ = width;
    client_height_ = height;
    if (outer) {
        no_activate_ = true;
        client_width_ = std::max(1, outer->right - outer->left - frame_width);
        client_height_ = std::max(1, outer->bottom - outer->top - frame_height);
    }
    resized_ = false;
    std::signal(SIGTERM, on_close_signal);
    std::signal(SIGINT, on_close_signal);
}

Window::~Window() = default;

bool Window::pump() {
    if (g_close_signal.exchange(false)) close_event();
    return !quit_requested_;
}

bool Window::is_minimized() const { return false; }

void Window::show_windowed(std::int32_t width, std::int32_t height) {
    if (no_activate_) return;
    store_client_size(width, height);
}

void Window::show_borderless() {
    if (no_activate_) return;
    store_client_size(screen_width, screen_height);
}

void Window::show_popup(std::int32_t width, std::int32_t height) {
    if (no_activate_) return;
    store_client_size(width, height);
}

// Frames reach disk through screenshots only.
void Window::present_gdi(const std::uint32_t*, std::int32_t, std::int32_t) {}

void Window::set_title(const std::string& title) { native_->title = title; }

void* Window::native_handle() const { return nullptr; }

void Window::button_event(bool left, bool down) {
    if (left) {
        left_button_ = down;
    } else {
        right_button_ = down;
    }
    if (!down || (left && no_activate_)) return;
    if (grab_wanted_) grab_armed_ = true;
    apply_clip();
}

// Headless, there is no system pointer to show or hide; only the state is kept.
void Window::apply_cursor() {}

// Headless, the window always has the focus and is never iconic.
void Window::apply_clip() { clip_active_ = !no_activate_ && grab_wanted_ && grab_armed_ && !is_background_mode(); }

}  // namespace orvane
