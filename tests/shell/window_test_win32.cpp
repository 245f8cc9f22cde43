/*
 * Drives a real window with system messages and checks the state, styles and pixels that follow.
 * Posted messages wait in the thread's queue until pump() runs, so those tests pump before they
 * look; sent ones run the window procedure at once and can be checked on the next line. The
 * fixture's tests work on a hidden window, while the others build their own because they need a
 * shown one, another background mode or a given outer rectangle. The background mode is set before
 * the window is made.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "render/soft_renderer.hpp"
#include "shell/ui_input.hpp"
#include "shell/window.hpp"
#include "shell_test_support.hpp"

// The real Win32 window: messages as the system sends them, shapes and GDI presentation.
// Needs a display (Xvfb under wine). Most tests use a hidden window: without a window manager
// wine takes two seconds to destroy a shown one.

namespace orvane {
namespace {

class Win32Window : public ::testing::Test {
protected:
    HWND hwnd() const { return static_cast<HWND>(window.native_handle()); }
    // A failed ASSERT leaves only this helper, not the test that called it.
    void post(UINT msg, WPARAM wp, LPARAM lp) { ASSERT_TRUE(PostMessageW(hwnd(), msg, wp, lp)); }
    UiInput frame() {
        EXPECT_TRUE(window.pump());
        // The frame is 640 by 480 over a client area of 320 by 240, so mouse positions in the
        // input come out doubled.
        return tracker.next(window, true, {}, 640, 480, 0.0, GetTickCount());
    }

    // Members are built in this order and destroyed in reverse, so the mode is in force for the
    // window's whole life.
    test::BackgroundMode background{false};
    Window window{"Fenster ä", 320, 240, false};
    UiInputTracker tracker;
};

TEST_F(Win32Window, CreatedAtItsClientSize) {
    ASSERT_NE(hwnd(), nullptr);
    RECT r;
    GetClientRect(hwnd(), &r);
    EXPECT_EQ(r.right, 320);
    EXPECT_EQ(r.bottom, 240);
    EXPECT_EQ(window.client_width(), 320);
    wchar_t title[64] = {};
    GetWindowTextW(hwnd(), title, 64);
    // The expected text uses escapes, so it stays the same however the compiler reads the ä in the
    // source.
    EXPECT_STREQ(title, L"Fenster \u00E4");
    window.set_title("Bilder/s: Prüfung €");
    GetWindowTextW(hwnd(), title, 64);
    EXPECT_STREQ(title, L"Bilder/s: Pr\u00FCfung \u20AC");
}

TEST_F(Win32Window, PostedInputArrivesInTheFrameInput) {
    post(WM_MOUSEMOVE, 0, MAKELPARAM(160, 60));
    post(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(160, 60));
    post(WM_KEYDOWN, VK_LEFT, 1);
    post(WM_CHAR, 0xE4, 1);    // ä
    post(WM_CHAR, 0xD83D, 1);  // 😀 as two UTF-16 units
    post(WM_CHAR, 0xDE00, 1);
    post(WM_CHAR, 0x08, 1);  // Backspace is a key, not text
    // The distance is the signed high word: -120 travels as 0xFF88 and has to be read back with
    // its sign. A wheel message carries screen coordinates, and the checks below expect the mouse
    // still where the move put it.
    post(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), 0);
    UiInput in = frame();
    // Client (160, 60) times 2 in both directions gives (320, 120).
    EXPECT_EQ(in.mouse_x, 320.0f);
    EXPECT_EQ(in.mouse_y, 120.0f);
    EXPECT_TRUE(in.left_pressed);
    EXPECT_TRUE(in.left);
    EXPECT_FALSE(in.right);
    // ä becomes C3 A4. The two units join to 0x10000 + 0x3D * 0x400 + 0x200 = U+1F600, which is F0
    // 9F 98 80; converted one by one they would not be valid UTF-8.
    EXPECT_EQ(in.typed_text, "\xC3\xA4\xF0\x9F\x98\x80");
    // The frame takes the wheel's turn, so that it is counted once.
    EXPECT_EQ(in.wheel, -120);
    EXPECT_EQ(window.take_wheel(), 0);

    post(WM_MOUSEMOVE, 0, MAKELPARAM(static_cast<WORD>(-4), 10));  // captured: left of the window
    post(WM_LBUTTONUP, 0, MAKELPARAM(0, 0));
    post(WM_KEYUP, VK_LEFT, 0xC0000001);
    in = frame();
    // The window keeps client coordinates, unscaled. -4 was sent as the word 0xFFFC, which read
    // without its sign would be 65532; the (0, 0) of the button message does not replace it.
    EXPECT_EQ(window.mouse_x(), -4);
    EXPECT_TRUE(in.left_released);
    EXPECT_FALSE(window.key_down(VK_LEFT));
}

TEST_F(Win32Window, AltEnterOncePerPressWithoutABeep) {
    // In a key message's LPARAM bit 29 says that Alt is held and bit 30 that the key was down
    // already, which marks a repeat.
    const LPARAM alt = 1 << 29;
    const LPARAM repeat = 1 << 30;
    post(WM_SYSKEYDOWN, VK_RETURN, 1 | alt);
    post(WM_SYSKEYDOWN, VK_RETURN, 1 | alt | repeat);
    post(WM_SYSKEYDOWN, VK_RETURN, 1 | alt | repeat);
    EXPECT_TRUE(window.pump());
    EXPECT_TRUE(window.take_toggle_request());
    // Taking the request clears it, and the two repeats have not added another.
    EXPECT_FALSE(window.take_toggle_request());
    EXPECT_FALSE(window.key_down(VK_RETURN));
    // Sent, not posted, because only SendMessageW hands back the window procedure's result.
    // DefWindowProc beeps at an Alt character that no menu knows; here the message must count as
    // handled and leave no text.
    EXPECT_EQ(SendMessageW(hwnd(), WM_SYSCHAR, 13, alt), 0);
    EXPECT_EQ(window.take_text(), "");
}

TEST_F(Win32Window, FocusLossReleasesKeysAndButtons) {
    post(WM_KEYDOWN, 'A', 1);
    post(WM_KEYDOWN, VK_SHIFT, 1);
    post(WM_RBUTTONDOWN, MK_RBUTTON, 0);
    EXPECT_TRUE(frame().right_pressed);
    EXPECT_TRUE(window.key_down('A'));
    EXPECT_TRUE(window.right_button());
    // The key-up and button-up may go to another window once the focus is gone, so without this
    // release they would stay held.
    SendMessageW(hwnd(), WM_KILLFOCUS, 0, 0);
    EXPECT_FALSE(window.key_down('A'));
    EXPECT_FALSE(window.key_down(VK_SHIFT));
    EXPECT_FALSE(window.right_button());
    EXPECT_FALSE(window.cursor_clipped());
}

TEST(Win32ShownWindow, CursorClipAfterAClickInTheForeground) {
    test::BackgroundMode background(false);
    Window window("Griff", 320, 240, true);
    auto hwnd = [&] { return static_cast<HWND>(window.native_handle()); };
    SetForegroundWindow(hwnd());
    window.set_cursor_grab(true);
    // The grab alone does not confine the cursor; it takes a click in the window as well.
    EXPECT_FALSE(window.cursor_clipped());
    SendMessageW(hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, 0);
    SendMessageW(hwnd(), WM_LBUTTONUP, 0, 0);
    // Windows may refuse SetForegroundWindow, and the clip is only expected in the foreground.
    if (GetForegroundWindow() != hwnd()) GTEST_SKIP() << "the window did not get the foreground";
    EXPECT_TRUE(window.cursor_clipped());
    SendMessageW(hwnd(), WM_KILLFOCUS, 0, 0);
    EXPECT_FALSE(window.cursor_clipped());
}

TEST_F(Win32Window, SizeCloseAndQuitMessages) {
    // A minimised window reports a size of 0 by 0, which must neither replace the client size nor
    // count as a resize.
    SendMessageW(hwnd(), WM_SIZE, SIZE_MINIMIZED, 0);
    EXPECT_EQ(window.client_width(), 320);
    EXPECT_FALSE(window.take_resized());
    SendMessageW(hwnd(), WM_SIZE, SIZE_RESTORED, MAKELPARAM(300, 200));
    EXPECT_EQ(window.client_height(), 200);
    EXPECT_TRUE(window.take_resized());

    post(WM_KEYDOWN, VK_ESCAPE, 1);
    EXPECT_FALSE(window.pump());

    // WM_CLOSE gets a fresh window, since Escape has already ended the fixture's.
    Window other("Zweites", 200, 150, false);
    PostMessageW(static_cast<HWND>(other.native_handle()), WM_CLOSE, 0, 0);
    EXPECT_FALSE(other.pump());
}

TEST_F(Win32Window, BorderlessAndBackToTheWindow) {
    window.show_borderless();
    EXPECT_EQ(window.client_width(), GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(window.client_height(), GetSystemMetrics(SM_CYSCREEN));
    EXPECT_TRUE(window.take_resized());
    EXPECT_NE(GetWindowLongW(hwnd(), GWL_STYLE) & WS_POPUP, 0);

    window.show_windowed(640, 480);
    EXPECT_EQ(window.client_width(), 640);
    EXPECT_EQ(window.client_height(), 480);
    const LONG style = GetWindowLongW(hwnd(), GWL_STYLE);
    EXPECT_EQ(style & WS_POPUP, 0);
    // The style is made of several bits, so the whole mask is compared; a test for non-zero would
    // pass with one of them left.
    EXPECT_EQ(style & WS_OVERLAPPEDWINDOW, static_cast<LONG>(WS_OVERLAPPEDWINDOW));
    RECT client;
    GetClientRect(hwnd(), &client);
    EXPECT_EQ(client.right, 640);

    window.show_popup(400, 300);
    EXPECT_EQ(window.client_width(), 400);
}

TEST(Win32ShownWindow, SoftwareFramePresentedThroughGdi) {
    test::BackgroundMode background(false);
    Window window("GDI", 320, 240, true);
    auto hwnd = [&] { return static_cast<HWND>(window.native_handle()); };
    EXPECT_FALSE(window.is_minimized());
    // Declared after the window it draws to, so it is destroyed first.
    auto renderer = create_soft_renderer(&window, ScreenMode{DisplayMode::window, 320, 240, false});
    ASSERT_STREQ(renderer->name(), "GDI");
    ASSERT_TRUE(renderer->begin_frame(0x0000FF));
    renderer->fill_rect(FloatRect{0, 0, 160, 240}, 0xFFFF0000u, BlendMode::opaque);
    Image capture;
    renderer->end_frame(&capture);
    ASSERT_EQ(capture.width, 320);
    EXPECT_EQ(capture.pixels[0], 0xFFFF0000u);
    // The last pixel of the top row lies right of the filled half (x from 160 on) and shows the
    // clear colour, with full alpha added.
    EXPECT_EQ(capture.pixels[319], 0xFF0000FFu);

    HDC dc = GetDC(hwnd());
    ASSERT_NE(dc, nullptr);
    // Read from the window itself, so this checks the presentation and not the captured image. A
    // COLORREF holds red in its lowest byte, the reverse of the renderer's colours, hence RGB()
    // below.
    const COLORREF left = GetPixel(dc, 10, 120);
    const COLORREF right = GetPixel(dc, 300, 120);
    ReleaseDC(hwnd(), dc);
    EXPECT_EQ(left, RGB(255, 0, 0));
    EXPECT_EQ(right, RGB(0, 0, 255));
}

TEST(Win32WindowBackground, StaysMinimisedWithoutFocus) {
    test::BackgroundMode on(true);
    Window window("Hintergrund", 320, 240, true);
    HWND hwnd = static_cast<HWND>(window.native_handle());
    EXPECT_TRUE(IsIconic(hwnd));
    EXPECT_FALSE(window.is_minimized());  // renderers still draw
    window.show_windowed(500, 400);
    // The new size is reported to the renderers although the window stays an icon.
    EXPECT_TRUE(IsIconic(hwnd));
    EXPECT_EQ(window.client_width(), 500);
    EXPECT_EQ(window.client_height(), 400);
    window.set_cursor_grab(true);
    // The same grab and click that clip the cursor in the foreground test must leave it free here.
    SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, 0);
    EXPECT_FALSE(window.cursor_clipped());
}

TEST(Win32WindowShowcase, OuterRectangleAndNoActivation) {
    test::BackgroundMode background(false);
    const WindowRect outer{40, 40, 1080, 847};
    Window window("Schaufenster", 1024, 768, false, &outer);
    HWND hwnd = static_cast<HWND>(window.native_handle());
    RECT frame{0, 0, 0, 0};
    AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
    // The rectangle is given by its edges: 1080 - 40 = 1040 wide and 847 - 40 = 807 high, frame
    // included. It wins over the 1024 by 768 passed beside it; a frame of 16 by 39 would give just
    // that client size.
    EXPECT_EQ(window.client_width(), 1040 - (frame.right - frame.left));
    EXPECT_EQ(window.client_height(), 807 - (frame.bottom - frame.top));
    EXPECT_NE(GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_NOACTIVATE, 0);
    const std::int32_t width = window.client_width();
    window.show_borderless();
    // A window with a given outer rectangle keeps its size when asked to go borderless.
    EXPECT_EQ(window.client_width(), width);
}

}  // namespace
}  // namespace orvane
