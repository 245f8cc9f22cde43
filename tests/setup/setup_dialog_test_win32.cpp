// The setup's dialog under wine, shown as the user sees it.
#include "setup/setup_dialog.hpp"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/file_io.hpp"
#include "data/image_file.hpp"
#include "launcher/launcher_dialog.hpp"
#include "support/temp_dir.hpp"

namespace {

std::wstring wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

std::wstring window_text(HWND window) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

void pump(DWORD ms) {
    const DWORD end = GetTickCount() + ms;
    while (static_cast<int>(end - GetTickCount()) > 0) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        Sleep(10);
    }
}

struct TextControl {
    HWND window;
    RECT rect;   // client area in the dialog's client coordinates
    int needed;  // the height the text takes at the control's width, in pixels
    int line;    // the height of one line
};

// A static text as the control lays it out: its font, its width, word wrap.
TextControl measure(HWND dialog, HWND control) {
    TextControl t{control, {}, 0, 0};
    GetClientRect(control, &t.rect);
    const std::wstring text = window_text(control);
    HDC dc = GetDC(control);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    t.line = metrics.tmHeight;
    RECT calc{0, 0, t.rect.right, 0};
    DrawTextW(dc, text.c_str(), -1, &calc, DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_LEFT);
    t.needed = calc.bottom;
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    MapWindowPoints(control, dialog, reinterpret_cast<POINT*>(&t.rect), 2);
    return t;
}

// Every text of the dialog fits its control, the unknown release's digests included: the
// control is as tall as the text, and the picture shows ink on the text's last line inside it.
TEST(SetupDialog, EveryTextFitsItsControl) {
    orvane::test::TempDir dir;
    for (const char* file : {"Orvane.exe", "PAK/texture.pak", "World/sectors.wldx", "scripts/us/global.res"}) {
        orvane::test::write_text(dir.path() / "game" / file, "not the known release");
    }
    HWND dialog = static_cast<HWND>(orvane::setup::open_setup_dialog());
    ASSERT_NE(dialog, nullptr);
    SetDlgItemTextW(dialog, 1001, wide(dir.str("game")).c_str());
    const std::wstring status = window_text(GetDlgItem(dialog, 1003));
    ASSERT_NE(status.find(L"please report these values:\r\nOrvane.exe "), std::wstring::npos) << status.c_str();
    ASSERT_EQ(status.size() - status.rfind(L"global.res ") - 11, 64u) << status.c_str();
    ShowWindow(dialog, SW_SHOWNOACTIVATE);
    pump(300);
    ASSERT_TRUE(orvane::capture_window_png(dialog, dir.str("setup.png")));
    orvane::test::keep_picture(dir.path() / "setup.png");
    const std::vector<std::uint8_t> bytes = orvane::read_file(dir.str("setup.png"));
    const orvane::Image image = orvane::decode_png(bytes.data(), bytes.size());

    std::vector<TextControl> texts;
    for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        wchar_t name[16] = {};
        GetClassNameW(c, name, 16);
        if (lstrcmpiW(name, L"Static") == 0 && !window_text(c).empty()) texts.push_back(measure(dialog, c));
    }
    ASSERT_EQ(texts.size(), 4u);  // introduction, folder label, status, target line
    for (const TextControl& t : texts) {
        SCOPED_TRACE(window_text(t.window).c_str());
        const int height = t.rect.bottom - t.rect.top;
        EXPECT_LE(t.needed, height) << "a text of " << t.needed / t.line << " lines in " << height << " pixels";
        const int first = t.rect.top + t.needed - t.line;
        const int end = std::min<int>(t.rect.top + t.needed, t.rect.bottom);
        int ink = 0;
        for (int y = first; y < end; ++y) {
            for (int x = t.rect.left; x < t.rect.right; ++x) {
                const std::uint32_t p = image.pixels[static_cast<std::size_t>(y) * image.width + x];
                ink += ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 3 * 100;
            }
        }
        EXPECT_GT(ink, 20) << "dark pixels on the last line";
    }
    DestroyWindow(dialog);
}

}  // namespace
