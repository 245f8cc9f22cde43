/*
 * Implements the window on Win32. All messages enter through one static procedure, which finds the
 * Window object in the handle's user data and passes them to the shared input functions; some
 * arrive from pump, others directly inside calls such as CreateWindowExW or SetWindowPos. The
 * three display shapes each work out a style and an outer rectangle and leave the change to
 * apply_shape. Background mode and windows made with an outer rectangle are kept from taking the
 * focus on their own and from clipping the cursor.
 */
#include <windows.h>
#include <windowsx.h>

#include <algorithm>
#include <stdexcept>

#include "shell/display_options.hpp"
#include "shell/window.hpp"

namespace orvane {

struct Window::Native {
    // Set during WM_NCCREATE, before CreateWindowExW returns, because handlers may need it by
    // then.
    HWND hwnd = nullptr;
    // The first half of a character beyond the basic plane, waiting for its second half.
    wchar_t high_surrogate = 0;
};

namespace {

const wchar_t* const class_name = L"OrvaneEngineWindow";

std::wstring widen(const std::string& utf8) {
    if (utf8.empty()) return {};
    // The first call only measures. Its result is 0 on failure, which leaves an empty string.
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring w(static_cast<std::size_t>(std::max(n, 0)), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), w.data(), n);
    return w;
}

// Has to run before the first window is made; otherwise Windows may scale the window and report
// scaled sizes. The function is looked up at run time, so a system without it is simply left as it
// is.
void make_dpi_aware_once() {
    static bool done = false;
    if (done) return;
    done = true;
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    if (!user32) return;
    using Fn = BOOL(WINAPI*)();
    auto fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(user32, "SetProcessDPIAware")));
    if (fn) fn();
}

// The frame sizes that a style adds around a client area.
RECT frame_of(DWORD style) {
    // From an empty client area the left and top edges come out at or below zero, so right - left
    // is the whole width the frame adds.
    RECT r{0, 0, 0, 0};
    AdjustWindowRect(&r, style, FALSE);
    return r;
}

// The work area leaves out the taskbar and suits a framed window; the full area is for borderless
// display.
struct MonitorArea {
    RECT work;
    RECT full;
};

MonitorArea nearest_monitor(HWND hwnd) {
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    HMONITOR m = MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST);
    if (m && GetMonitorInfoW(m, &info)) return {info.rcWork, info.rcMonitor};
    // Without monitor data the primary screen serves as both areas.
    RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    return {screen, screen};
}

}  // namespace

// The window procedure's way into the window's private state.
struct WindowAccess {
    static LRESULT CALLBACK proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    static LRESULT handle(Window& w, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    static void typed_unit(Window& w, wchar_t unit);
    static void restore_iconic(Window& w);
    static void apply_shape(Window& w, DWORD style, RECT rect);
};

LRESULT CALLBACK WindowAccess::proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    // Can arrive before WM_NCCREATE, when no Window is attached yet, so it is answered without
    // one. The raised limit allows windows larger than the desktop, which Windows would otherwise
    // cut down.
    if (msg == WM_GETMINMAXINFO) {
        auto* info = reinterpret_cast<MINMAXINFO*>(lp);
        info->ptMaxTrackSize.x = 16384;
        info->ptMaxTrackSize.y = 16384;
        return 0;
    }
    if (msg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
        // This is the pointer the constructor passed as the last argument of CreateWindowExW. Its
        // native_ already exists, being made in the initialiser list.
        auto* w = static_cast<Window*>(cs->lpCreateParams);
        w->native_->hwnd = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(w));
        return DefWindowProcW(hwnd, msg, wp, lp);
    }
    auto* w = reinterpret_cast<Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // The user data is null before WM_NCCREATE and again once the destructor has cleared it; such
    // messages get the default handling.
    if (w && w->native_->hwnd == hwnd) return handle(*w, hwnd, msg, wp, lp);
    return DefWindowProcW(hwnd, msg, wp, lp);
}

void WindowAccess::typed_unit(Window& w, wchar_t unit) {
    // The window is a Unicode window: characters arrive as UTF-16 units, those beyond the
    // basic plane as two messages.
    wchar_t& high = w.native_->high_surrogate;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
        high = unit;
        return;
    }
    if (unit >= 0xDC00 && unit <= 0xDFFF) {
        if (high != 0) {
            // Each half carries ten bits. D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
            char32_t c =
                0x10000 + ((static_cast<char32_t>(high) - 0xD800) << 10) + (static_cast<char32_t>(unit) - 0xDC00);
            w.char_event(c);
        }
        // A second half uses up the stored first half, and one that comes alone is dropped.
        high = 0;
        return;
    }
    high = 0;
    w.char_event(static_cast<char32_t>(unit));
}

// A case that returns ends the message here; one that breaks still reaches DefWindowProcW for the
// system's own handling.
LRESULT WindowAccess::handle(Window& w, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_CLOSE:
            // Only records the wish. The default handling would destroy the window at once, while
            // the handle is still in use; the destructor does that.
            w.close_event();
            return 0;
        case WM_ERASEBKGND:
            // Claims the background is erased, so no black fill flashes between frames.
            return 1;
        case WM_MOVE:
            // The clip rectangle is in screen coordinates and has to follow the window.
            if (w.clip_active_) w.apply_clip();
            break;
        case WM_SIZE:
            w.size_event(LOWORD(lp), HIWORD(lp));
            return 0;
        case WM_ACTIVATE:
            if (LOWORD(wp) == WA_INACTIVE) w.disarm_grab();
            break;
        case WM_ENTERSIZEMOVE:
            // Dragging the title bar or a border needs a free cursor; the clip comes back only
            // after another click in the client area.
            w.disarm_grab();
            break;
        case WM_KILLFOCUS:
            w.focus_lost();
            break;
        case WM_SETFOCUS:
            w.focus_gained();
            break;
        case WM_SETCURSOR:
            // Over the client area the engine's own pointer stands in for the system one.
            if (LOWORD(lp) == HTCLIENT && !w.system_cursor_shown()) {
                SetCursor(nullptr);
                // TRUE ends the handling here; the default would set the cursor again.
                return TRUE;
            }
            break;
        case WM_SYSKEYDOWN:
            // Bit 29 says Alt is held, and bit 30 that the key was already down, which marks a
            // repeat. The return keeps this Enter out of the key table.
            if (wp == VK_RETURN && (lp & (1 << 29)) != 0) {
                w.alt_enter((lp & (1 << 30)) != 0);
                return 0;
            }
            w.key_event(static_cast<std::uint32_t>(wp), true);
            // The default handling must still see system keys, since it turns Alt+F4 into
            // WM_CLOSE.
            break;
        case WM_KEYDOWN:
            w.key_event(static_cast<std::uint32_t>(wp), true);
            break;
        case WM_KEYUP:
        case WM_SYSKEYUP:
            w.key_event(static_cast<std::uint32_t>(wp), false);
            break;
        case WM_CHAR:
            typed_unit(w, static_cast<wchar_t>(wp));
            return 0;
        case WM_SYSCHAR:
            if (wp == 13) return 0;  // Alt+Enter would beep
            break;
        case WM_MOUSEMOVE:
            // These macros keep the sign: with the mouse captured, a position left of or above the
            // client area is negative.
            w.mouse_move(GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
            return 0;
        case WM_LBUTTONDOWN:
            w.button_event(true, true);
            return 0;
        case WM_LBUTTONUP:
            w.button_event(true, false);
            return 0;
        case WM_RBUTTONDOWN:
            w.button_event(false, true);
            return 0;
        case WM_RBUTTONUP:
            w.button_event(false, false);
            return 0;
        case WM_MOUSEWHEEL:
            w.wheel_event(GET_WHEEL_DELTA_WPARAM(wp));
            return 0;
        default:
            break;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

void WindowAccess::restore_iconic(Window& w) {
    if (IsIconic(w.native_->hwnd) && !is_background_mode()) ShowWindow(w.native_->hwnd, SW_RESTORE);
}

void WindowAccess::apply_shape(Window& w, DWORD style, RECT rect) {
    HWND hwnd = w.native_->hwnd;
    // Kept without the visible bit for the frame calculation. Writing GWL_STYLE replaces all the
    // bits, so visibility has to be carried over.
    DWORD bare = style;
    if (IsWindowVisible(hwnd)) style |= WS_VISIBLE;
    SetWindowLongPtrW(hwnd, GWL_STYLE, static_cast<LONG_PTR>(style));
    if (is_background_mode() && IsIconic(hwnd)) {
        // A background window stays minimised; only the place it would return to changes.
        WINDOWPLACEMENT place{};
        place.length = sizeof(place);
        // Read first so that the fields not changed below keep their values.
        GetWindowPlacement(hwnd, &place);
        place.rcNormalPosition = rect;
        place.showCmd = SW_SHOWMINNOACTIVE;
        SetWindowPlacement(hwnd, &place);
        RECT f = frame_of(bare);
        // A minimised window has no useful client rectangle, so the future size is the outer one
        // less the frame.
        w.store_client_size((rect.right - rect.left) - (f.right - f.left),
                            (rect.bottom - rect.top) - (f.bottom - f.top));
        return;
    }
    // SWP_FRAMECHANGED makes Windows apply the frame of the new style; without it the old frame
    // could remain.
    SetWindowPos(hwnd, HWND_NOTOPMOST, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                 SWP_FRAMECHANGED | SWP_NOACTIVATE);
    RECT client;
    if (GetClientRect(hwnd, &client)) w.store_client_size(client.right, client.bottom);
}

Window::Window(const std::string& title, std::int32_t width, std::int32_t height, bool show, const WindowRect* outer)
    : native_(std::make_unique<Native>()) {
    make_dpi_aware_once();
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = WindowAccess::proc;
    wc.hInstance = instance;
    wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = class_name;
    RegisterClassExW(&wc);  // fails harmlessly when the class exists

    client_width_ = width;
    client_height_ = height;
    no_activate_ = outer != nullptr;
    // Windows wants outer sizes, callers give client sizes. With a frame of 16 by 39, a client of
    // 1280 by 720 needs 1296 by 759. An outer rectangle works the other way round and overrides
    // width and height.
    const RECT frame = frame_of(WS_OVERLAPPEDWINDOW);
    int x = CW_USEDEFAULT, y = CW_USEDEFAULT;
    const int frame_w = static_cast<int>(frame.right - frame.left);
    const int frame_h = static_cast<int>(frame.bottom - frame.top);
    int outer_w = width + frame_w;
    int outer_h = height + frame_h;
    if (outer) {
        x = outer->left;
        y = outer->top;
        outer_w = outer->right - outer->left;
        outer_h = outer->bottom - outer->top;
        client_width_ = std::max(1, outer_w - frame_w);
        client_height_ = std::max(1, outer_h - frame_h);
    }
    // Messages already reach this object during the call, so the sizes and no_activate_ are set
    // beforehand.
    HWND hwnd = CreateWindowExW(outer ? WS_EX_NOACTIVATE : 0, class_name, widen(title).c_str(), WS_OVERLAPPEDWINDOW, x,
                                y, outer_w, outer_h, nullptr, nullptr, instance, this);
    if (!hwnd) throw std::runtime_error("Fenster ließ sich nicht anlegen");
    native_->hwnd = hwnd;

    if (show) {
        // Background mode comes first and wins even over an outer rectangle.
        if (is_background_mode()) {
            ShowWindow(hwnd, SW_SHOWMINNOACTIVE);
        } else if (outer) {
            // SW_SHOW would activate the window, which one with a given rectangle must not do.
            SetWindowPos(hwnd, nullptr, outer->left, outer->top, outer_w, outer_h, SWP_SHOWWINDOW | SWP_NOACTIVATE);
        } else {
            ShowWindow(hwnd, SW_SHOW);
            UpdateWindow(hwnd);
        }
    }
    RECT client;
    // The real size replaces the calculated one, except when it is empty, as for a window shown
    // minimised.
    if (GetClientRect(hwnd, &client) && client.right > 0 && client.bottom > 0) {
        client_width_ = client.right;
        client_height_ = client.bottom;
    }
    // Size messages during creation may have set this, but the initial size is no change.
    resized_ = false;
}

Window::~Window() {
    // The clip belongs to the whole desktop, so it must be released before the window goes.
    if (clip_active_) ClipCursor(nullptr);
    HWND hwnd = native_->hwnd;
    // Messages sent while the window goes away no longer reach this object.
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    DestroyWindow(hwnd);
}

bool Window::pump() {
    MSG msg;
    // The null handle takes messages for all windows of this thread, not just this one.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            quit_requested_ = true;
            continue;
        }
        // Produces the WM_CHAR messages from key presses; without it no typed text would arrive.
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return !quit_requested_;
}

// A minimised background window reports false, so callers treat it like an open one.
bool Window::is_minimized() const { return IsIconic(native_->hwnd) && !is_background_mode(); }

void Window::show_windowed(std::int32_t width, std::int32_t height) {
    if (no_activate_) return;
    WindowAccess::restore_iconic(*this);
    RECT r{0, 0, width, height};
    AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
    const LONG w = r.right - r.left;
    const LONG h = r.bottom - r.top;
    const RECT work = nearest_monitor(native_->hwnd).work;
    const LONG work_w = work.right - work.left;
    const LONG work_h = work.bottom - work.top;
    // Centres the window: 1296 wide in a work area of 1920 starts 312 from its left edge. One that
    // does not fit starts at the edge, which keeps its top left corner in view.
    const LONG x = w < work_w ? work.left + (work_w - w) / 2 : work.left;
    const LONG y = h < work_h ? work.top + (work_h - h) / 2 : work.top;
    WindowAccess::apply_shape(*this, WS_OVERLAPPEDWINDOW, RECT{x, y, x + w, y + h});
}

void Window::show_borderless() {
    if (no_activate_) return;
    WindowAccess::restore_iconic(*this);
    WindowAccess::apply_shape(*this, WS_POPUP, nearest_monitor(native_->hwnd).full);
}

void Window::show_popup(std::int32_t width, std::int32_t height) {
    if (no_activate_) return;
    WindowAccess::restore_iconic(*this);
    // A popup style has no frame, so the outer size is also the client size.
    WindowAccess::apply_shape(*this, WS_POPUP, RECT{0, 0, width, height});
}

void Window::present_gdi(const std::uint32_t* pixels, std::int32_t width, std::int32_t height) {
    if (!pixels || width <= 0 || height <= 0) return;
    HDC dc = GetDC(native_->hwnd);
    if (!dc) return;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // rows top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    // Drops surplus rows and columns when shrinking; the default mode would combine their colours.
    SetStretchBltMode(dc, COLORONCOLOR);
    StretchDIBits(dc, 0, 0, client_width_, client_height_, 0, 0, width, height, pixels, &info, DIB_RGB_COLORS, SRCCOPY);
    ReleaseDC(native_->hwnd, dc);
}

void Window::set_title(const std::string& title) { SetWindowTextW(native_->hwnd, widen(title).c_str()); }

void* Window::native_handle() const { return native_->hwnd; }

void Window::button_event(bool left, bool down) {
    HWND hwnd = native_->hwnd;
    if (left) {
        left_button_ = down;
        if (!down) {
            ReleaseCapture();
            return;
        }
        if (no_activate_) {
            if (!is_background_mode()) SetForegroundWindow(hwnd);
            return;
        }
        // Capture keeps mouse messages coming during a drag outside the client area, so the
        // release is seen there too.
        SetCapture(hwnd);
    } else {
        right_button_ = down;
        if (!down) return;
    }
    // A press of either button arms the clip, but only if the owner already wants it.
    if (grab_wanted_) grab_armed_ = true;
    apply_clip();
}

void Window::apply_cursor() {
    HCURSOR arrow = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    HCURSOR shown = system_cursor_shown() ? arrow : nullptr;
    // The default WM_SETCURSOR handling takes the cursor from the window class, so that one has to
    // change as well.
    if (native_->hwnd != nullptr) SetClassLongPtrW(native_->hwnd, GCLP_HCURSOR, reinterpret_cast<LONG_PTR>(shown));
    // The pointer is shared: change its shape only while it belongs to this window.
    if (has_focus_) SetCursor(shown);
}

// Checks every condition afresh, so it can be called after any change of state. The clip is lifted
// only if this window had set it, leaving one set by another program alone.
void Window::apply_clip() {
    HWND hwnd = native_->hwnd;
    if (!no_activate_ && grab_wanted_ && grab_armed_ && GetForegroundWindow() == hwnd && !IsIconic(hwnd) &&
        !is_background_mode()) {
        RECT r;
        GetClientRect(hwnd, &r);
        POINT a{r.left, r.top};
        POINT b{r.right, r.bottom};
        // ClipCursor expects screen coordinates, while the client rectangle starts at 0, 0.
        ClientToScreen(hwnd, &a);
        ClientToScreen(hwnd, &b);
        RECT screen{a.x, a.y, b.x, b.y};
        clip_active_ = ClipCursor(&screen) != FALSE;
    } else if (clip_active_) {
        ClipCursor(nullptr);
        clip_active_ = false;
    }
}

}  // namespace orvane
