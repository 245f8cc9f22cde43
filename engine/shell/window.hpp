#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "render/renderer.hpp"

namespace orvane {

// Virtual-key codes of the keys the engine reads; the key table is indexed by them on every
// platform.
namespace keys {
inline constexpr std::uint8_t backspace = 0x08;
inline constexpr std::uint8_t tab = 0x09;
inline constexpr std::uint8_t enter = 0x0D;
inline constexpr std::uint8_t shift = 0x10;
inline constexpr std::uint8_t control = 0x11;
inline constexpr std::uint8_t alt = 0x12;
inline constexpr std::uint8_t escape = 0x1B;
inline constexpr std::uint8_t space = 0x20;
inline constexpr std::uint8_t page_up = 0x21;
inline constexpr std::uint8_t page_down = 0x22;
inline constexpr std::uint8_t left = 0x25;
inline constexpr std::uint8_t up = 0x26;
inline constexpr std::uint8_t right = 0x27;
inline constexpr std::uint8_t down = 0x28;
inline constexpr std::uint8_t del = 0x2E;
inline constexpr std::uint8_t numpad_add = 0x6B;
inline constexpr std::uint8_t numpad_subtract = 0x6D;
inline constexpr std::uint8_t f1 = 0x70;
inline constexpr std::uint8_t f2 = 0x71;
inline constexpr std::uint8_t f3 = 0x72;
inline constexpr std::uint8_t f4 = 0x73;
inline constexpr std::uint8_t f8 = 0x77;
inline constexpr std::uint8_t f9 = 0x78;
inline constexpr std::uint8_t plus = 0xBB;   // the main keyboard's "+" key
inline constexpr std::uint8_t minus = 0xBD;  // the main keyboard's "-" key
// Letters and digits are their upper-case ASCII codes ('A', 'C', 'I', '0').
}  // namespace keys

// An outer window rectangle in screen coordinates.
struct WindowRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
};

// The program window of the engine and of every preview view. It gathers the raw input of a
// frame (keys, mouse, typed text, wheel, the Alt+Enter request, size changes), keeps the cursor
// inside while the game wants it, and offers the three shapes the display modes need.
//
// On Windows this is a Win32 window whose messages feed the input functions below. Elsewhere
// it is headless: nothing is shown, and input arrives only through those same functions, called
// by scripts and tests.
class Window : public RenderWindow {
public:
    // Throws "Fenster ließ sich nicht anlegen" when the window cannot be made. With an outer
    // rectangle the window takes exactly that rectangle and never activates itself.
    Window(const std::string& title, std::int32_t client_width, std::int32_t client_height, bool show,
           const WindowRect* outer = nullptr);
    ~Window() override;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Handles every queued message; false once quitting was asked for.
    bool pump();

    bool is_minimized() const override;
    std::int32_t client_width() const override { return client_width_; }
    std::int32_t client_height() const override { return client_height_; }
    void show_windowed(std::int32_t width, std::int32_t height) override;
    void show_borderless() override;
    void show_popup(std::int32_t width, std::int32_t height) override;
    void present_gdi(const std::uint32_t* pixels, std::int32_t width, std::int32_t height) override;

    // The title bar's text, UTF-8.
    void set_title(const std::string& title);
    // HWND on Windows, null when headless.
    void* native_handle() const;

    // The owner's wish to keep the cursor inside; it takes effect after the next click.
    void set_cursor_grab(bool wanted);
    bool cursor_clipped() const { return clip_active_; }
    // What the owner asked for, whether or not the system let it take effect (the foreground).
    bool cursor_grab_wanted() const { return grab_wanted_; }

    // The system pointer over the client area. The engine draws its own pointer in the menus and
    // the game and hides the system one while the window has the focus; without the focus the
    // arrow shows again, and comes back hidden with the focus.
    void set_system_cursor_hidden(bool hidden);
    bool system_cursor_shown() const { return !(cursor_hidden_ && has_focus_); }

    bool take_toggle_request();
    bool take_resized();
    std::int32_t take_wheel();
    std::string take_text();

    // Read by the main loop and the in-game frame.
    bool quit_requested() const { return quit_requested_; }
    bool key_down(std::uint8_t vk) const { return key_down_[vk] != 0; }
    std::int32_t mouse_x() const { return mouse_x_; }
    std::int32_t mouse_y() const { return mouse_y_; }
    bool mouse_moved() const { return mouse_moved_; }
    bool left_button() const { return left_button_; }
    bool right_button() const { return right_button_; }
    // Escape sets quit requested while this is on (the default); the game turns it off.
    void set_escape_quits(bool on) { escape_quits_ = on; }
    bool escape_quits() const { return escape_quits_; }
    bool no_activate() const { return no_activate_; }

    // Input. The window's own messages arrive here; headless, scripts and tests call them.
    void key_event(std::uint32_t vk, bool down);
    // Alt+Enter; a held key's repeats do not ask again.
    void alt_enter(bool repeat);
    // One typed character (a Unicode code point); control characters are ignored.
    void char_event(char32_t code_point);
    void mouse_move(std::int32_t x, std::int32_t y);
    void button_event(bool left, bool down);
    void wheel_event(std::int32_t delta);
    void focus_lost();
    void focus_gained();
    void close_event() { quit_requested_ = true; }
    // A new client size; a zero side (minimising) is ignored.
    void size_event(std::int32_t width, std::int32_t height);

private:
    struct Native;

    void disarm_grab();
    // Shows or hides the system pointer as system_cursor_shown says.
    void apply_cursor();
    void apply_clip();
    void store_client_size(std::int32_t width, std::int32_t height);

    std::unique_ptr<Native> native_;
    std::int32_t client_width_ = 0;
    std::int32_t client_height_ = 0;
    bool quit_requested_ = false;
    std::array<std::uint8_t, 256> key_down_{};
    std::int32_t mouse_x_ = 0;
    std::int32_t mouse_y_ = 0;
    bool left_button_ = false;
    bool right_button_ = false;
    bool mouse_moved_ = false;
    bool escape_quits_ = true;
    bool no_activate_ = false;
    bool toggle_requested_ = false;
    bool resized_ = false;
    std::string typed_text_;
    bool grab_wanted_ = false;
    bool grab_armed_ = false;
    bool clip_active_ = false;
    std::int32_t wheel_ = 0;
    bool cursor_hidden_ = false;
    bool has_focus_ = true;

    friend struct WindowAccess;
};

}  // namespace orvane
