// windows.h first: the other system headers build on it.
#include <windows.h>

#include <commctrl.h>
#include <commdlg.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <exception>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "data/bmp_image.hpp"
#include "data/file_io.hpp"
#include "data/settings.hpp"
#include "data/shown_name.hpp"
#include "launcher/dev_switch.hpp"
#include "launcher/game_folder_check.hpp"
#include "launcher/launcher_dialog.hpp"
#include "launcher/launcher_ini.hpp"
#include "launcher/launcher_text.hpp"
#include "launcher/mod_install.hpp"
#include "launcher/mod_list.hpp"
#include "launcher/png_encoder.hpp"
#include "launcher/settings_controls.hpp"

namespace orvane {

namespace {

constexpr int page_count = 6;
constexpr const wchar_t* tab_labels[page_count] = {L"Game", L"Graphics",  L"Controls",
                                                   L"Mods", L"Developer", L"Autopilot"};

// What the dialog's free functions share. ini and settings hold the values last loaded or saved,
// while edits to them stay in the controls until save_all reads those back. The mod list works the
// other way: mods is edited in place and the list view is redrawn from it.
struct LauncherState {
    LauncherOptions options;
    std::string launcherFolder;
    std::string modsFolder;
    std::string launcherIniPath;
    std::string settingsPath;
    LauncherIni ini;
    Settings settings;
    std::vector<ModListEntry> mods;
    std::string gameFolder;
    bool gameFolderUsable = false;
    // Set while code fills controls, so that the notifications this causes are not taken for the
    // user's edits.
    bool filling = false;
    // Edits wait to be saved; confirm_close asks about them. The window's start and a successful
    // save_all reset it.
    bool changed = false;
    bool installRefused = false;  // the -install archive was not installed
    std::int32_t headerWidth = 0;
    std::int32_t headerHeight = 0;
    std::vector<std::uint32_t> headerPixels;
    HFONT titleFont = nullptr;
    HFONT smallFont = nullptr;
    HICON bigIcon = nullptr;
    HICON smallIcon = nullptr;
    // Width and height pairs, sorted and without duplicates, as collect_display_modes leaves them.
    std::vector<std::pair<std::int32_t, std::int32_t>> displayModes;
    HWND mainDialog = nullptr;
    // In the order of tab_labels; an entry is null when its page could not be created.
    std::array<HWND, page_count> pages{};
    // The stored values behind a combo's rows, by control id. A value's position must equal its
    // row's index in the combo, since combo_choice_value finds it by that index.
    std::map<int, std::vector<std::string>> comboValues;
};

LauncherState state;
bool capturing = false;  // a window capture is running
// Keeps a WM_PRINTCLIENT that arrives while print_children runs from starting the printing again.
bool printing_children = false;

// --- text conversions -------------------------------------------------------------------

std::wstring to_wide(const std::string& text, UINT codePage) {
    // The conversion call reports a length of zero as an error, so empty text is answered here.
    if (text.empty()) return {};
    // Without a buffer the call returns the length needed. The input length is passed explicitly,
    // so no terminator is counted and out gets exactly n characters.
    const int n = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (n <= 0) return {};
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

std::wstring from_utf8(const std::string& text) { return to_wide(text, CP_UTF8); }
std::wstring from_ansi(const std::string& text) { return to_wide(text, CP_ACP); }

std::string to_narrow(const std::wstring& text) {
    if (text.empty()) return {};
    const int n =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

// A name or path from outside, in the ANSI code page, as messages show it.
std::wstring shown_ansi(const std::string& text) { return from_utf8(shown_name(to_narrow(from_ansi(text)))); }

// To the ANSI code page; false when a character had to be replaced.
bool to_narrow_checked(const std::wstring& text, std::string& out) {
    out.clear();
    if (text.empty()) return true;
    BOOL replaced = FALSE;
    // With WC_NO_BEST_FIT_CHARS Windows does not swap a character for a similar one. A path that
    // the code page cannot express therefore sets replaced instead of quietly naming another file.
    const int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), static_cast<int>(text.size()), nullptr,
                                      0, nullptr, &replaced);
    if (n <= 0) return false;
    // out is filled even when the function then returns false; the characters that did not fit are
    // replaced in it.
    out.assign(static_cast<std::size_t>(n), '\0');
    replaced = FALSE;
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), static_cast<int>(text.size()), out.data(), n,
                        nullptr, &replaced);
    return !replaced;
}

void debug_line(const std::string& text) { OutputDebugStringA(("re-orvaneprime-launcher: " + text + "\n").c_str()); }

// --- control helpers --------------------------------------------------------------------

HWND find_control(int id) {
    // Controls sit on the main dialog or on one of its pages, so an id has to be unique across all
    // of them: the first match wins, the main dialog before the pages. Before init_dialog has
    // stored the dialog the answer is null.
    if (!state.mainDialog) return nullptr;
    if (HWND h = GetDlgItem(state.mainDialog, id)) return h;
    for (HWND page : state.pages) {
        if (!page) continue;
        if (HWND h = GetDlgItem(page, id)) return h;
    }
    return nullptr;
}

// A control that does not exist reads as unchecked, because a message to a null window returns 0.
bool is_checked(int id) { return SendMessageW(find_control(id), BM_GETCHECK, 0, 0) == BST_CHECKED; }
void set_checked(int id, bool on) { SendMessageW(find_control(id), BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0); }
void set_control_text(int id, const std::wstring& text) { SetWindowTextW(find_control(id), text.c_str()); }

std::wstring control_text(int id) {
    HWND h = find_control(id);
    if (!h) return {};
    // The reported length may be larger than the real one, so the buffer is sized by it, with one
    // more character for the terminator, and then cut to what was copied.
    const int n = GetWindowTextLengthW(h);
    if (n <= 0) return {};
    std::wstring text(static_cast<std::size_t>(n) + 1, L'\0');
    const int got = GetWindowTextW(h, text.data(), n + 1);
    text.resize(static_cast<std::size_t>(std::max(got, 0)));
    return text;
}

void enable_control(int id, bool on) {
    if (HWND h = find_control(id)) EnableWindow(h, on ? TRUE : FALSE);
}

// Rebuilds a combo together with its list in comboValues and selects the row whose value equals
// value. With the values "", "1" and "2" and the value "2", the row with index 2 is selected. If
// two rows share a value, the first is taken.
void fill_choice_combo(int id, const std::vector<Choice>& choices, const std::string& value) {
    HWND combo = find_control(id);
    std::vector<std::string>& values = state.comboValues[id];
    values.clear();
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    // -1 means no match so far; it both lets the first match win and triggers the extra row below.
    int selected = -1;
    for (const Choice& c : choices) {
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(c.label));
        values.push_back(c.value);
        if (selected < 0 && value == c.value) selected = static_cast<int>(values.size()) - 1;
    }
    if (selected < 0) {
        // A value the table does not know stays visible and is saved back unchanged.
        const std::wstring label = from_utf8(value);
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(label.c_str()));
        values.push_back(value);
        selected = static_cast<int>(values.size()) - 1;
    }
    SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
}

// Gives the value behind the selected row, not its label. Without a selection the index is
// negative and the result is empty, as it is for a combo that was not filled through
// fill_choice_combo.
std::string combo_choice_value(int id) {
    const LRESULT index = SendMessageW(find_control(id), CB_GETCURSEL, 0, 0);
    const auto it = state.comboValues.find(id);
    if (index < 0 || it == state.comboValues.end() || static_cast<std::size_t>(index) >= it->second.size()) return {};
    return it->second[static_cast<std::size_t>(index)];
}

void show_tab(int index) {
    if (index < 0 || index >= page_count) return;
    // TCM_SETCURSEL sends no TCN_SELCHANGE, so the pages have to be switched here as well.
    // SW_SHOWNA shows a page without activating it.
    SendMessageW(GetDlgItem(state.mainDialog, 1004), TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
    for (int i = 0; i < page_count; ++i)
        ShowWindow(state.pages[static_cast<std::size_t>(i)], i == index ? SW_SHOWNA : SW_HIDE);
}

// Brings the page with the given control to the front, so that an error message about a field
// appears with that field in view. For a control on the main dialog itself the current tab stays.
void show_control_tab(int id) {
    for (int i = 0; i < page_count; ++i) {
        if (GetDlgItem(state.pages[static_cast<std::size_t>(i)], id)) {
            show_tab(i);
            return;
        }
    }
}

// True in background mode and in a dump run. Message boxes are skipped then, since nobody may be
// there to answer them and the run would hang.
bool is_quiet() { return launcher_background_mode() || !state.options.dump.empty(); }

// A script that runs the launcher quietly sees no debugger output; the standard error output it
// gave the program (a console, a file or a pipe) gets the message too.
void write_standard_error(const std::wstring& text) {
    HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    // A program without a console may have no standard error at all; the message is then dropped.
    if (error == nullptr || error == INVALID_HANDLE_VALUE) return;
    const std::wstring line = text + L"\n";
    DWORD mode = 0;
    DWORD written = 0;
    // GetConsoleMode succeeds for a console, which takes the UTF-16 text directly. For a file or a
    // pipe it fails, and the text goes out as UTF-8 bytes.
    if (GetConsoleMode(error, &mode)) {
        WriteConsoleW(error, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
        return;
    }
    const std::string bytes = to_narrow(line);
    WriteFile(error, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

void show_error(HWND owner, const std::wstring& text) {
    // Debugger output is written in both modes; what follows decides between standard error and a
    // message box.
    OutputDebugStringW((text + L"\n").c_str());
    if (is_quiet()) {
        write_standard_error(text);
    } else {
        MessageBoxW(owner, text.c_str(), from_utf8(launcher_caption).c_str(), MB_ICONERROR);
    }
}

void browse_folder_for_field(HWND owner, int id, const wchar_t* title) {
    BROWSEINFOW info{};
    info.hwndOwner = owner;
    info.lpszTitle = title;
    // The new dialog style needs COM initialised on this thread, which launcher_main does before
    // it creates the dialog.
    info.ulFlags = BIF_NEWDIALOGSTYLE | BIF_RETURNONLYFSDIRS;
    PIDLIST_ABSOLUTE list = SHBrowseForFolderW(&info);
    if (!list) return;
    wchar_t path[MAX_PATH] = {};
    // Setting the text makes an edit control send EN_CHANGE, so a chosen folder takes the same
    // delayed path through on_command and on_timer as a typed one.
    if (SHGetPathFromIDListW(list, path)) set_control_text(id, path);
    // The shell allocated the list for the caller, and it must go back through the COM allocator.
    CoTaskMemFree(list);
}

// --- folders ----------------------------------------------------------------------------

std::wstring registry_game_folder() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\re-orvaneprime", 0,
                      KEY_READ, &key) != ERROR_SUCCESS) {
        return {};
    }
    wchar_t buffer[260] = {};
    DWORD type = 0;
    DWORD size = 518;  // leaves the last character zero
    std::wstring value;
    // 518 bytes are 259 characters, so buffer ends in a zero even if the stored text has no
    // terminator. A longer value makes the query fail and counts as not recorded, as does a value
    // of another type.
    if (RegQueryValueExW(key, L"OrvaneDir", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) == ERROR_SUCCESS &&
        type == REG_SZ) {
        value = buffer;
    }
    RegCloseKey(key);
    return value;
}

// The first source that has an answer wins: the option, launcher.ini, the uninstall key, the
// store's record, the launcher's own folder, its neighbour folder. The first four are returned
// unchecked, so that a wrong setting shows up in the field with its error. The last two are
// guesses and count only if the required files are there.
std::wstring resolve_game_folder() {
    if (!state.options.data.empty()) return from_ansi(state.options.data);
    if (!state.ini.gameDir.empty()) return from_ansi(state.ini.gameDir);
    if (std::wstring r = registry_game_folder(); !r.empty()) return r;
    if (std::wstring s = store_install_path(); !s.empty()) return s;
    const std::wstring own = from_ansi(state.launcherFolder);
    if (check_game_folder(own).status != 0) return own;
    char full[260] = {};
    const std::string sibling = join_path(state.launcherFolder, "..\\game");
    const DWORD n = GetFullPathNameA(sibling.c_str(), sizeof full, full, nullptr);
    // On a buffer that is too small the call returns the size it needs, so a result of 260 or more
    // means that full holds no path. For a launcher in C:\Orvane\launcher the folder tried is
    // C:\Orvane\game.
    if (n > 0 && n < sizeof full) {
        const std::wstring w = from_ansi(full);
        if (check_game_folder(w).status != 0) return w;
    }
    return {};
}

std::string find_engine_exe() {
    // When both programs are present the first name is taken.
    for (const char* name : {"re-orvaneprime.exe", "orvane.exe"}) {
        const std::string path = join_path(state.launcherFolder, name);
        if (is_file(path)) return path;
    }
    return {};
}

void load_header_picture(const std::string& gameFolder) {
    // Cleared before the early returns: a width of 0 is how paint_header_into knows that there is
    // no picture, so a folder without a readable one does not keep the picture of the folder
    // before.
    state.headerWidth = 0;
    state.headerHeight = 0;
    state.headerPixels.clear();
    if (gameFolder.empty()) return;
    const std::string path = join_path(gameFolder, "PAK\\loading0.bmp");
    if (!is_file(path)) return;
    Image picture;
    try {
        picture = header_picture(load_bmp_file(path));
    } catch (const std::exception&) {
        return;
    }
    state.headerWidth = picture.width;
    state.headerHeight = picture.height;
    state.headerPixels = std::move(picture.pixels);
}

void paint_header_into(HDC dc) {
    HWND owner = state.mainDialog;
    // The band's height is given in dialog units and follows the dialog's font, while its width
    // comes from the client area. check_game_folder_ui invalidates the same 440 by 44 rectangle,
    // so change both together.
    RECT band{0, 0, 440, 44};
    MapDialogRect(owner, &band);
    RECT client{};
    GetClientRect(owner, &client);
    band.right = client.right;
    const int h = band.bottom - band.top;
    // The fonts are made at the first paint, when a device context with the resolution is at hand,
    // and are kept for later paints until release_fonts.
    if (!state.titleFont) {
        const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
        state.titleFont =
            CreateFontW(-MulDiv(18, dpi, 72), 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                        OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH, L"Segoe UI");
        state.smallFont =
            CreateFontW(-MulDiv(9, dpi, 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                        OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH, L"Segoe UI");
    }
    FillRect(dc, &band, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    // For a band of 88 pixels the bar starts at 88 - 4 - 1 = 83 and is 5 pixels high. The extra 1
    // keeps a line visible when h / 22 rounds down to 0.
    const int bar_top = h - h / 22 - 1;
    RECT bar{band.left, bar_top, band.right, h};
    HBRUSH accent = CreateSolidBrush(RGB(176, 136, 56));
    FillRect(dc, &bar, accent);
    DeleteObject(accent);

    int x = h / 4;
    if (state.headerWidth > 0 && state.headerHeight > 0) {
        // Scales the picture to the space above the bar and keeps its proportions. With h = 88 the
        // height is 83 - 11 = 72, so a 400 by 100 picture becomes 288 pixels wide; it starts at x
        // = 22 and the text follows at 22 + 288 + 22 = 332.
        const int drawn_h = bar_top - h / 8;
        const int drawn_w = state.headerWidth * drawn_h / state.headerHeight;
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = state.headerWidth;
        // A negative height tells GDI that the rows run from top to bottom.
        info.bmiHeader.biHeight = -state.headerHeight;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        SetStretchBltMode(dc, HALFTONE);
        // After the HALFTONE mode is set, GDI requires the brush origin to be set again, or the
        // brush pattern can be misaligned.
        SetBrushOrgEx(dc, 0, 0, nullptr);
        StretchDIBits(dc, x, (bar_top - drawn_h) / 2, drawn_w, drawn_h, 0, 0, state.headerWidth, state.headerHeight,
                      state.headerPixels.data(), &info, DIB_RGB_COLORS, SRCCOPY);
        x += drawn_w + h / 4;
    }
    SetBkMode(dc, TRANSPARENT);
    HGDIOBJ old = SelectObject(dc, state.titleFont);
    SetTextColor(dc, RGB(232, 192, 96));
    const std::wstring title = L"Orvane Prime";
    TextOutW(dc, x, h / 8, title.c_str(), static_cast<int>(title.size()));
    SelectObject(dc, state.smallFont);
    SetTextColor(dc, RGB(170, 170, 170));
    const std::wstring version = L"re-orvaneprime engine " + from_utf8(launcher_engine_version) +
                                 L"  \u00B7  launcher " + from_utf8(launcher_version) + L"  \u00B7  settings and mods";
    TextOutW(dc, x, 3 * h / 5, version.c_str(), static_cast<int>(version.size()));
    // The fonts outlive this device context. They must not stay selected in it, because a selected
    // font cannot be deleted properly by release_fonts.
    SelectObject(dc, old);
}

void paint_header(HWND owner) {
    PAINTSTRUCT ps;
    // BeginPaint also marks the area as painted; without the BeginPaint and EndPaint pair Windows
    // would keep sending WM_PAINT.
    HDC dc = BeginPaint(owner, &ps);
    paint_header_into(dc);
    EndPaint(owner, &ps);
}

// --- settings pages ---------------------------------------------------------------------

void fill_settings_pages() {
    // Writes state.settings into the controls, with the table row's kind choosing how.
    // validate_settings_pages is the way back, so a new kind needs a branch in both unless plain
    // text suits it.
    for (const SettingsControl& row : settings_controls()) {
        const std::string s = setting_text(state.settings, row.key);
        switch (row.kind) {
            case control_kind::flag:
                set_checked(row.id, s == "1");
                break;
            case control_kind::choice:
                fill_choice_combo(row.id, row.choices, s);
                break;
            case control_kind::resolution: {
                HWND combo = find_control(row.id);
                SendMessageW(combo, CB_RESETCONTENT, 0, 0);
                for (const auto& mode : state.displayModes) {
                    const std::wstring text = resolution_text(mode.first, mode.second);
                    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
                }
                // The configured size is set as text after the rows are in, and it needs no
                // matching row. A size that the display does not list is therefore no special
                // case.
                set_control_text(row.id, resolution_text(state.settings.width, state.settings.height));
                break;
            }
            default:
                set_control_text(row.id, from_utf8(s));
                break;
        }
    }
}

// Reads the controls into out and leaves the assignment to state.settings to save_all, so that a
// refused value does not replace the loaded settings.
bool validate_settings_pages(HWND owner, Settings& out) {
    // One text per row, in table order. The values carry no ids, so each branch has to push
    // exactly one, or the later ones would be checked against the wrong rows.
    std::vector<std::string> values;
    for (const SettingsControl& row : settings_controls()) {
        switch (row.kind) {
            case control_kind::flag:
                values.push_back(is_checked(row.id) ? "1" : "0");
                break;
            case control_kind::choice:
                values.push_back(combo_choice_value(row.id));
                break;
            case control_kind::resolution:
                values.push_back(to_narrow(control_text(row.id)));
                break;
            default:
                values.push_back(to_narrow(trim_blanks_and_quotes(control_text(row.id))));
                break;
        }
    }
    const SettingsCheck check = check_settings_values(state.settings, values, out);
    if (check.ok) return true;
    // The tab changes before the message appears, so the field in question is already visible
    // behind it.
    show_control_tab(check.failedId);
    show_error(owner, from_utf8(check.message));
    return false;
}

// --- developer pages --------------------------------------------------------------------

const DevSwitch* class_row() { return &dev_switches().front(); }

// The -class list with the game's own names of the classes it has no fixed label for.
void fill_class_combo(const std::string& value) {
    const DevSwitch& row = *class_row();
    // Owns the texts that the changed labels in choices point to, so it must live until
    // fill_choice_combo has handed them to the combo.
    std::vector<std::wstring> labels;
    std::vector<Choice> choices = row.choices;
    // Without this, growing the vector would move the strings. A short string keeps its characters
    // inside the object, so the label pointers already taken would then dangle.
    labels.reserve(choices.size());
    for (Choice& c : choices) {
        const std::string v = c.value;
        if (v == "2" || v == "3" || v == "4" || v == "5" || v == "8" || v == "9") {
            // An unusable folder is passed as empty text, so no names are looked up in a folder
            // that failed the check.
            labels.push_back(from_utf8(hero_class_label(static_cast<std::uint32_t>(std::stoul(v)),
                                                        state.gameFolderUsable ? state.gameFolder : "")));
            c.label = labels.back().c_str();
        }
    }
    fill_choice_combo(row.id, choices, value);
}

void fill_developer_fields() {
    for (const DevSwitch& row : dev_switches()) {
        const auto it = state.ini.switches.find(row.switchText);
        const std::string v = it == state.ini.switches.end() ? std::string() : it->second;
        if (row.kind == control_kind::flag) {
            set_checked(row.id, v == "1");
        } else if (row.kind == control_kind::choice) {
            bool known = false;
            // A value from launcher.ini that the table does not have is replaced by the empty one
            // here. The settings pages differ: there fill_choice_combo gets the unknown value and
            // adds a row for it.
            for (const Choice& c : row.choices) known = known || v == c.value;
            // Compares addresses, which works as long as dev_switches() hands out the same list on
            // every call.
            if (&row == class_row()) {
                fill_class_combo(known ? v : "");
            } else {
                fill_choice_combo(row.id, row.choices, known ? v : "");
            }
        } else {
            set_control_text(row.id, from_ansi(v));
        }
    }
    set_control_text(1224, from_ansi(state.ini.args));
}

void apply_original_mode() {
    // Greys out the switches that original mode leaves out. Their values stay in the controls and
    // are still read by validate_switch_fields, so they return when the mode is turned off.
    const bool original = is_checked(1101);
    for (const DevSwitch& row : dev_switches())
        if (row.leftOutInOriginalMode) enable_control(row.id, !original);
}

// Writes into the ini it is given, and may have changed part of it when it returns false. save_all
// therefore passes a copy and throws it away on failure.
bool validate_switch_fields(HWND owner, LauncherIni& ini) {
    std::vector<std::string> values;
    // Runs parallel to values and marks texts that lost characters in the conversion, so that
    // check_switch_values can refuse the right field.
    std::vector<bool> unconvertible;
    for (const DevSwitch& row : dev_switches()) {
        std::string raw;
        bool bad = false;
        if (row.kind == control_kind::flag) {
            // An unchecked flag is stored as empty text, not as "0" as on the settings pages.
            // fill_developer_fields reads anything but "1" as off.
            raw = is_checked(row.id) ? "1" : "";
        } else if (row.kind == control_kind::choice) {
            raw = combo_choice_value(row.id);
        } else {
            bad = !to_narrow_checked(control_text(row.id), raw);
        }
        values.push_back(raw);
        unconvertible.push_back(bad);
    }
    const SwitchCheck check = check_switch_values(values, unconvertible, ini.switches);
    if (!check.ok) {
        show_control_tab(check.failedId);
        show_error(owner, from_ansi(check.message));
        return false;
    }
    if (!to_narrow_checked(control_text(1224), ini.args)) {
        show_control_tab(1224);
        show_error(owner, L"\"More switches\" contains characters that cannot be passed to the engine.");
        return false;
    }
    return true;
}

std::string engine_arguments() {
    // Works from state and not from the controls: switches, original mode and extra arguments are
    // those of the last save or load. Edits still in the controls appear here after save_all.
    const std::string s =
        join_switches(build_switch_string(state.ini.switches, state.settings.original_mode), state.ini.args);
    return compose_engine_arguments(state.gameFolder, state.modsFolder, s);
}

void choose_file_for_field(HWND owner, int id, bool save) {
    wchar_t path[260] = {};
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFile = path;
    ofn.nMaxFile = 260;
    if (save) {
        // Label and pattern alternate, with a zero after each. The literal's own terminator adds
        // the second zero that ends the list.
        ofn.lpstrFilter = L"Bitmap (*.bmp)\0*.bmp\0All files\0*.*\0";
        ofn.lpstrDefExt = L"bmp";
        // OFN_NOCHANGEDIR restores the process's current folder after the user has browsed
        // elsewhere, so relative paths keep their meaning.
        ofn.Flags = OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
        if (!GetSaveFileNameW(&ofn)) return;
    } else {
        ofn.lpstrFilter = L"Text files (*.txt)\0*.txt\0All files\0*.*\0";
        ofn.lpstrDefExt = L"txt";
        ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY;
        // False means cancelled as well as failed; the field keeps its old text in both cases.
        if (!GetOpenFileNameW(&ofn)) return;
    }
    set_control_text(id, path);
}

// --- mods page --------------------------------------------------------------------------

HWND mod_list_view() { return find_control(1010); }

int selected_mod_index() {
    // The search starts before the first row because of the -1, and the result is -1 when no row
    // is selected.
    return static_cast<int>(SendMessageW(mod_list_view(), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

void update_move_buttons() {
    const int sel = selected_mod_index();
    // With three mods, row 0 can move down, row 1 both ways and row 2 up. Without a selection sel
    // is -1 and both buttons are off.
    enable_control(1011, sel > 0);
    enable_control(1012, sel >= 0 && sel + 1 < static_cast<int>(state.mods.size()));
}

void update_mod_details() {
    set_control_text(1016, from_utf8(mod_details_text(state.mods, selected_mod_index(), state.modsFolder)));
}

void update_conflict_box() {
    // The result depends on the game folder, the mods folder and the order and marks of the mods,
    // so this has to run again after a change to one of them.
    const ConflictBox box = conflict_box(state.gameFolder, state.modsFolder, state.mods);
    set_control_text(1017, from_utf8(box.text));
    set_control_text(1018, from_utf8(box.label));
}

void set_item_text(HWND list, int item, int sub, const std::string& text) {
    // The list view's structure takes a pointer to writable text, hence the local copy.
    std::wstring w = from_utf8(text);
    LVITEMW it{};
    it.iSubItem = sub;
    it.pszText = w.data();
    SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&it));
}

// Rebuilds the list view from state.mods, inserting in order so that row i shows state.mods[i].
// mod_list_notify and the move buttons use the row number as the index and depend on this. select
// is the row to select afterwards.
void fill_mod_list(int select) {
    // Inserting rows and setting check marks sends LVN_ITEMCHANGED; with filling set,
    // mod_list_notify ignores these and does not report unsaved edits.
    state.filling = true;
    HWND list = mod_list_view();
    // Redrawing is off while the rows change, which avoids flicker. It has to be turned on again
    // below, followed by a repaint of the whole list.
    SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
    for (std::size_t i = 0; i < state.mods.size(); ++i) {
        const ModListEntry& e = state.mods[i];
        std::wstring name = from_utf8(list_cell_text(e.name));
        LVITEMW it{};
        it.mask = LVIF_TEXT;
        it.iItem = static_cast<int>(i);
        it.pszText = name.data();
        const int index = static_cast<int>(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&it)));
        set_item_text(list, index, 1, list_cell_text(e.version));
        set_item_text(list, index, 2, list_cell_text(e.author));
        set_item_text(list, index, 3, list_cell_text(mod_status_text(e)));
        LVITEMW st{};
        st.stateMask = LVIS_STATEIMAGEMASK;
        // With LVS_EX_CHECKBOXES the state image 1 is the empty box and 2 the ticked one.
        st.state = INDEXTOSTATEIMAGEMASK(e.active ? 2 : 1);
        SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&st));
    }
    // A row past the end becomes the last one: with 3 mods, 7 turns into 2. An empty list gives
    // -1, and nothing is selected.
    select = std::min(select, static_cast<int>(state.mods.size()) - 1);
    if (select >= 0) {
        LVITEMW st{};
        st.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        st.state = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(select), reinterpret_cast<LPARAM>(&st));
        SendMessageW(list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(select), FALSE);
    }
    SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list, nullptr, TRUE);
    state.filling = false;
    // The notifications that would have refreshed these were ignored during the filling, so they
    // are brought up to date here.
    update_move_buttons();
    update_mod_details();
    update_conflict_box();
}

void move_selected_mod(int delta) {
    const int sel = selected_mod_index();
    if (sel < 0) return;
    const std::uint32_t moved = move_mod(state.mods, static_cast<std::uint32_t>(sel), delta);
    // An unchanged index means that the mod did not move, for instance at the end of the list;
    // then there is nothing to save or redraw.
    if (moved != static_cast<std::uint32_t>(sel)) {
        state.changed = true;
        fill_mod_list(static_cast<int>(moved));
    }
}

bool ensure_mods_folder() {
    if (is_directory(state.modsFolder)) return true;
    CreateDirectoryA(state.modsFolder.c_str(), nullptr);
    // A second look at the disk decides, not the result of the creation, so a folder that appeared
    // in the meantime counts as success. One level is created at most: a missing parent folder
    // leads to false.
    return is_directory(state.modsFolder);
}

// Installs an archive, adds the mod to the list and selects it. quietReplace is the answer used in
// a quiet run if the mod's folder already exists; otherwise the user is asked.
bool install_mod_ui(HWND owner, const std::string& zipPath, bool quietReplace) {
    ensure_mods_folder();
    // The first attempt must not replace files. If it stops because the folder exists, the second
    // one below repeats it with permission.
    ModInstallResult result = install_mod_from_zip(zipPath, state.modsFolder, false);
    if (!result.ok && result.folderExists) {
        bool yes = quietReplace;
        if (!is_quiet()) {
            const std::wstring question = L"The mod folder \"" + shown_ansi(result.folder) +
                                          L"\" already exists.\n\nReplace its files with the ones from the archive?";
            yes = MessageBoxW(owner, question.c_str(), from_utf8(launcher_caption).c_str(),
                              MB_ICONQUESTION | MB_YESNO) == IDYES;
        }
        // The user's refusal is not an error, so no message follows.
        if (!yes) return false;
        result = install_mod_from_zip(zipPath, state.modsFolder, true);
    }
    if (!result.ok) {
        show_error(owner, L"Could not install the mod.\n\n" + from_utf8(result.message));
        return false;
    }
    const std::int32_t index = activate_installed_mod(state.mods, state.modsFolder, result.folder);
    // The files are already in place, but the new load order reaches the disk with the next
    // save_load_order.
    state.changed = true;
    fill_mod_list(index);
    return true;
}

void reload_mod_list() {
    std::string narrow;
    // Text that the code page cannot hold leaves the present folder and list as they are.
    if (!to_narrow_checked(trim_blanks_and_quotes(control_text(1019)), narrow)) return;
    const std::string folder = resolve_mods_folder(narrow, state.launcherFolder);
    // This return also protects unsaved work: save_all calls this function every time, and loading
    // the same folder again would discard the new order and marks it is about to write.
    if (folder == state.modsFolder) return;
    state.modsFolder = folder;
    state.mods = load_mod_list(state.modsFolder);
    fill_mod_list(0);
}

void install_from_button(HWND owner) {
    wchar_t path[260] = {};
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = L"ZIP archives (*.zip)\0*.zip\0All files\0*.*\0";
    ofn.lpstrTitle = L"Install a mod from a .zip file";
    ofn.lpstrFile = path;
    ofn.nMaxFile = 260;
    ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    if (!GetOpenFileNameW(&ofn)) return;
    std::string narrow;
    // The installer takes a narrow path, so a name that would lose characters is refused before it
    // can point to another file.
    if (!to_narrow_checked(path, narrow)) {
        show_error(owner,
                   L"The path of this file contains characters that cannot be read here. Please move it to another "
                   L"folder.");
        return;
    }
    install_mod_ui(owner, narrow, false);
}

void open_mods_folder(HWND owner) {
    // Only a folder is opened: a mods path naming a program must never be run.
    if (!ensure_mods_folder()) {
        show_error(owner, L"The mods folder is not a folder: " + shown_ansi(state.modsFolder));
        return;
    }
    ShellExecuteW(owner, L"open", from_ansi(state.modsFolder).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void refresh_mods() {
    // The selection is kept by row number, not by mod, so another mod may be selected if the
    // folder's contents changed. state.mods is replaced, and order or marks that were not saved go
    // with it.
    const int sel = selected_mod_index();
    state.mods = load_mod_list(state.modsFolder);
    fill_mod_list(sel < 0 ? 0 : sel);
}

// Handles the list's drawing and its check marks and selection. The return value matters for
// drawing, where it tells the list view which further calls are wanted; the dialog procedures pass
// it on through DWLP_MSGRESULT.
LRESULT mod_list_notify(NMHDR* header) {
    if (header->code == NM_CUSTOMDRAW) {
        auto* draw = reinterpret_cast<NMLVCUSTOMDRAW*>(header);
        // Custom drawing comes in stages. This answer to the first one asks for a call per row,
        // without which the colours below would not be set.
        if (draw->nmcd.dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
        if (draw->nmcd.dwDrawStage == CDDS_ITEMPREPAINT && draw->nmcd.dwItemSpec < state.mods.size()) {
            const ModListEntry& e = state.mods[draw->nmcd.dwItemSpec];
            // Red takes precedence over grey: a missing mod, or one that needs a newer engine, is
            // shown red whether it is active or not.
            if (!e.exists || e.needs_newer_engine()) {
                draw->clrText = RGB(190, 30, 30);
            } else if (!e.active) {
                draw->clrText = RGB(120, 120, 120);
            }
        }
        return CDRF_DODEFAULT;
    }
    if (header->code == LVN_ITEMCHANGED && !state.filling) {
        auto* change = reinterpret_cast<NMLISTVIEW*>(header);
        if (change->iItem < 0 || static_cast<std::size_t>(change->iItem) >= state.mods.size() ||
            !(change->uChanged & LVIF_STATE)) {
            return 0;
        }
        // The exclusive or leaves the bits that differ, so a check mark and a selection can be
        // told apart even in one notification.
        const UINT diff = change->uNewState ^ change->uOldState;
        if (diff & LVIS_STATEIMAGEMASK) {
            ModListEntry& e = state.mods[static_cast<std::size_t>(change->iItem)];
            // Bits 12 to 15 hold the number of the state image: 0x2000 >> 12 is 2, the ticked box,
            // and 0x1000 >> 12 is 1, the empty one.
            const bool active = ((change->uNewState & LVIS_STATEIMAGEMASK) >> 12) != 1;
            if (active != e.active) {
                e.active = active;
                state.changed = true;
                // The row's text colour depends on the mark, so the whole row is drawn again and
                // not just its box.
                SendMessageW(mod_list_view(), LVM_REDRAWITEMS, static_cast<WPARAM>(change->iItem),
                             static_cast<LPARAM>(change->iItem));
                update_conflict_box();
            }
        }
        if (diff & LVIS_SELECTED) {
            update_move_buttons();
            update_mod_details();
        }
    }
    return 0;
}

// --- game folder, save and close --------------------------------------------------------

void check_game_folder_ui() {
    // Judges the text of the game folder field, shows the verdict and takes the folder over into
    // state. It runs once at the start and later through timer 1, after the typing has paused.
    const std::wstring text = trim_blanks_and_quotes(control_text(1001));
    std::string narrow;
    const bool ok = to_narrow_checked(text, narrow);
    // A relative folder means the same place to the launcher and to the engine it starts.
    if (ok) narrow = absolute_folder(state.launcherFolder, narrow);
    // A name with characters outside the code page is checked as typed, but it stays unusable
    // whatever the result, since the engine receives its folder as narrow text.
    const GameFolderCheck check = check_game_folder(ok ? from_ansi(narrow) : text);
    std::wstring status;
    if (text.empty()) {
        status = L"Choose the folder where Orvane Prime is installed.";
    } else if (!ok) {
        status = L"This folder name contains characters the engine cannot open. Please use another folder.";
    } else if (check.status == 0) {
        status = L"No Orvane Prime installation in this folder (" + check.missingFile + L" is missing).";
    } else if (check.status == 1) {
        status = L"Orvane Prime found (" + check.label + L").";
    } else {
        status = L"Orvane Prime found, but this version is unknown (tested with Zinnow 2.28). It may not work.";
    }
    set_control_text(1003, status);
    state.gameFolderUsable = ok && check.status != 0;
    // Starting needs both a usable folder and an engine program beside the launcher.
    enable_control(1, state.gameFolderUsable && !find_engine_exe().empty());
    // The picture and the class names come from the game folder, so they are loaded again when it
    // differs from the last one, not at every check.
    if (narrow != state.gameFolder) {
        state.gameFolder = narrow;
        load_header_picture(state.gameFolderUsable ? narrow : "");
        RECT band{0, 0, 440, 44};
        MapDialogRect(state.mainDialog, &band);
        InvalidateRect(state.mainDialog, &band, FALSE);
        // The former value is put back instead of false, so that a call made while the controls
        // are being filled does not end that state early.
        const bool filling = state.filling;
        state.filling = true;
        // Passing the combo's current value keeps the user's choice, saved or not, while the
        // labels change.
        fill_class_combo(combo_choice_value(class_row()->id));
        state.filling = filling;
    }
}

// Checks the fields and writes three files: the settings, the load order and launcher.ini. A
// failed write ends it with the earlier files already written and state.changed still set, so the
// user can save again.
bool save_all(HWND owner) {
    // Takes over a mods folder typed less than 400 ms ago, for which timer 4 has not fired yet.
    // Without this the load order would be written to the former folder.
    reload_mod_list();
    Settings settings;
    LauncherIni copy = state.ini;
    // Both checks work on copies and come before the first write, so a refused field leaves the
    // files and state.settings and state.ini unchanged.
    if (!validate_settings_pages(owner, settings) || !validate_switch_fields(owner, copy)) return false;
    if (!save_settings(state.settingsPath, settings)) {
        show_error(owner, L"Could not write " + shown_ansi(state.settingsPath) + L".");
        return false;
    }
    state.settings = settings;
    std::string error;
    if (!save_load_order(state.modsFolder, state.mods, &error)) {
        show_error(owner, from_utf8(error));
        return false;
    }
    const std::wstring game_text = trim_blanks_and_quotes(control_text(1001));
    const std::wstring mods_text = trim_blanks_and_quotes(control_text(1019));
    std::string game_narrow;
    std::string mods_narrow;
    to_narrow_checked(game_text, game_narrow);
    to_narrow_checked(mods_text, mods_narrow);
    // A folder that resolve_game_folder finds anyway is not written to launcher.ini, so one that
    // came from the option or the registry does not become a fixed setting. The comparison needs
    // the old state.ini, which is why copy is assigned further down.
    if (game_text != resolve_game_folder()) copy.gameDir = game_narrow;
    // A mods folder given as an option holds for this run. It is stored once the user has changed
    // the field to something else.
    if (state.options.mods.empty() || mods_text != from_ansi(state.options.mods)) copy.modsDir = mods_narrow;
    copy.closeOnPlay = is_checked(1005);
    state.ini = copy;
    if (!save_launcher_ini(state.launcherIniPath, state.ini)) {
        show_error(owner, L"Could not write " + shown_ansi(state.launcherIniPath) + L".");
        return false;
    }
    state.changed = false;
    return true;
}

void confirm_close(HWND owner) {
    if (state.changed) {
        // A quiet run drops its unsaved changes, since nobody can answer the question.
        const int answer = is_quiet()
                               ? IDNO
                               : MessageBoxW(owner, L"Save the changed mods and settings?",
                                             from_utf8(launcher_caption).c_str(), MB_ICONQUESTION | MB_YESNOCANCEL);
        if (answer == IDCANCEL) return;
        // The window stays open when saving fails, so that the user can correct the field and the
        // edits are not lost.
        if (answer == IDYES && !save_all(owner)) return;
    }
    DestroyWindow(owner);
}

void start_engine(HWND owner) {
    if (!state.gameFolderUsable) return;
    const std::string exe = find_engine_exe();
    if (exe.empty()) {
        show_error(owner, L"re-orvaneprime.exe was not found next to the launcher. Please reinstall re-orvaneprime.");
        return;
    }
    // Must come before engine_arguments, which reads the saved state. If a field is refused, the
    // engine is not started with old values.
    if (!save_all(owner)) return;
    const std::string line = "\"" + exe + "\" " + engine_arguments();
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    // Lets the engine's window appear without taking the focus from what the user is doing.
    if (is_quiet()) {
        startup.dwFlags = STARTF_USESHOWWINDOW;
        startup.wShowWindow = SW_SHOWNOACTIVATE;
    }
    debug_line(line);
    // The call takes a pointer to writable characters, so it gets a copy with a terminator of its
    // own.
    std::vector<char> writable(line.begin(), line.end());
    writable.push_back('\0');
    PROCESS_INFORMATION process{};
    // The program is named separately, so the quotes in the command line do not decide which file
    // is run. The line repeats the name because the first word is the program's own by convention.
    // The launcher's folder becomes the engine's current folder.
    if (!CreateProcessA(exe.c_str(), writable.data(), nullptr, nullptr, FALSE, 0, nullptr, state.launcherFolder.c_str(),
                        &startup, &process)) {
        const DWORD code = GetLastError();
        show_error(owner, L"Could not start " + shown_ansi(exe) + L" (error " + std::to_wstring(code) + L").");
        return;
    }
    // Closing the handles does not end the engine; the launcher does not wait for it and would
    // otherwise hold them until it exits.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    if (state.ini.closeOnPlay) DestroyWindow(owner);
}

// --- dialog procedures ------------------------------------------------------------------

INT_PTR CALLBACK page_dialog_proc(HWND page, UINT message, WPARAM wparam, LPARAM lparam) {
    // The pages have no logic of their own and pass their controls' messages to the main dialog. A
    // dialog procedure's return value just says that the message was handled; the answer itself,
    // such as the list's drawing stage, must be stored in DWLP_MSGRESULT to reach the control.
    if ((message == WM_COMMAND || message == WM_NOTIFY) && state.mainDialog) {
        const LRESULT answer = SendMessageW(state.mainDialog, message, wparam, lparam);
        SetWindowLongPtrW(page, DWLP_MSGRESULT, answer);
        return TRUE;
    }
    return FALSE;
}

// Tells whether a change to this control simply marks the state as changed. The two fixed ids
// belong to no table but are treated alike; the folder fields 1001 and 1019 are handled in
// on_command because they also start a timer.
bool is_table_control(int id) {
    if (id == 1005 || id == 1224) return true;
    for (const SettingsControl& row : settings_controls())
        if (row.id == id) return true;
    for (const DevSwitch& row : dev_switches())
        if (row.id == id) return true;
    return false;
}

void collect_display_modes() {
    state.displayModes.clear();
    DEVMODEW mode{};
    // The structure's size has to be filled in before the call, which uses it to tell versions of
    // the structure apart.
    mode.dmSize = sizeof mode;
    for (DWORD n = 0; EnumDisplaySettingsW(nullptr, n, &mode); ++n) {
        const auto w = static_cast<std::int32_t>(mode.dmPelsWidth);
        const auto h = static_cast<std::int32_t>(mode.dmPelsHeight);
        if (w < 640 || h < 480 || mode.dmBitsPerPel < 16) continue;
        // Windows lists the same size again for other refresh rates and colour depths, so a size
        // already collected is skipped.
        if (std::find(state.displayModes.begin(), state.displayModes.end(), std::make_pair(w, h)) ==
            state.displayModes.end()) {
            state.displayModes.emplace_back(w, h);
        }
    }
    // Pairs sort by width and then by height: 1280 x 720 comes before 1280 x 1024, and both come
    // before 1920 x 1080.
    std::sort(state.displayModes.begin(), state.displayModes.end());
}

BOOL init_dialog(HWND dialog) {
    // Has to come first: find_control and the forwarding in page_dialog_proc use it, and both are
    // needed before CreateDialogParamW has returned the handle.
    state.mainDialog = dialog;
    const std::wstring title = from_utf8(launcher_caption) + L" " + from_utf8(launcher_version);
    SetWindowTextW(dialog, title.c_str());
    HINSTANCE instance = GetModuleHandleW(nullptr);
    state.bigIcon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                                  GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0));
    state.smallIcon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                                    GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
    if (state.bigIcon) SendMessageW(dialog, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(state.bigIcon));
    if (state.smallIcon) SendMessageW(dialog, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(state.smallIcon));

    HWND tabs = GetDlgItem(dialog, 1004);
    for (int i = 0; i < page_count; ++i) {
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = const_cast<wchar_t*>(tab_labels[i]);
        SendMessageW(tabs, TCM_INSERTITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
    }
    RECT area{};
    GetWindowRect(tabs, &area);
    // The tab control's rectangle goes from screen to dialog coordinates and is then reduced to
    // the area below the tabs, where the pages are placed.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&area), 2);
    SendMessageW(tabs, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));

    using ThemeTexture = HRESULT(WINAPI*)(HWND, DWORD);
    ThemeTexture theme_texture = nullptr;
    // The function is looked up at run time, so on a system without it the pages just keep their
    // plain background.
    if (HMODULE uxtheme = LoadLibraryW(L"uxtheme.dll")) {
        theme_texture = reinterpret_cast<ThemeTexture>(
            reinterpret_cast<void*>(GetProcAddress(uxtheme, "EnableThemeDialogTexture")));
    }
    // SetWindowPos places a window behind the one it is given. Taking the window in front of the
    // tab control puts the pages between the two, so the tab control does not cover them.
    HWND before_tabs = GetWindow(tabs, GW_HWNDPREV);
    for (int i = 0; i < page_count; ++i) {
        // The page templates have consecutive ids: page 0 is 101 and page 5 is 106, in the order
        // of tab_labels.
        HWND page = CreateDialogParamW(instance, MAKEINTRESOURCEW(101 + i), dialog, page_dialog_proc, 0);
        state.pages[static_cast<std::size_t>(i)] = page;
        if (!page) continue;
        if (theme_texture) theme_texture(page, 6 /* ETDT_ENABLETAB */);
        SetWindowPos(page, before_tabs ? before_tabs : HWND_TOP, area.left, area.top, area.right - area.left,
                     area.bottom - area.top, SWP_NOACTIVATE);
    }

    HWND list = mod_list_view();
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_DOUBLEBUFFER | LVS_EX_FULLROWSELECT | LVS_EX_CHECKBOXES);
    const std::pair<const wchar_t*, int> columns[] = {
        {L"Name", 118}, {L"Version", 34}, {L"Author", 66}, {L"Status", 108}};
    for (int i = 0; i < 4; ++i) {
        RECT r{0, 0, columns[i].second, 1};
        // The column widths are dialog units and are converted with the font of the page that
        // holds the list, so they grow with the text.
        MapDialogRect(state.pages[3], &r);
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH;
        column.pszText = const_cast<wchar_t*>(columns[i].first);
        column.cx = r.right;
        SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&column));
    }

    collect_display_modes();

    // From here on the controls get their first values. Without the flag, setting the two folder
    // texts would start their timers and mark the state as changed.
    state.filling = true;
    fill_settings_pages();
    fill_developer_fields();
    set_checked(1005, state.ini.closeOnPlay);
    set_control_text(1001, resolve_game_folder());
    set_control_text(1019, from_ansi(!state.options.mods.empty() ? state.options.mods : state.ini.modsDir));
    state.filling = false;

    apply_original_mode();
    // The folder is checked directly below, and the mod list is loaded after it, so a delayed
    // check still waiting would repeat the work.
    KillTimer(dialog, 1);
    KillTimer(dialog, 4);
    check_game_folder_ui();

    state.mods = load_mod_list(state.modsFolder);
    state.installRefused = false;
    if (!state.options.install.empty()) {
        // Needs the list loaded just above, since the new mod is added to it. A quiet run replaces
        // an existing mod folder without asking; otherwise the user decides.
        state.installRefused = !install_mod_ui(dialog, state.options.install, true);
        if (!state.installRefused) {
            std::string error;
            // An archive installed by option gets its load order saved at once and does not wait
            // for the user to press Save. A failure here counts as refused, so that a quiet run
            // ends with an error.
            if (!save_load_order(state.modsFolder, state.mods, &error)) {
                show_error(dialog, from_utf8(error));
                state.installRefused = true;
            }
        }
    }
    fill_mod_list(state.options.select);

    int first = 0;
    // An explicit tab wins. Otherwise an install or a selected row opens page 3, the mods, where
    // its effect can be seen.
    if (state.options.tab >= 0) {
        first = state.options.tab;
    } else if (!state.options.install.empty() || state.options.select > 0) {
        first = 3;
    }
    show_tab(first);
    // An install above has set the flag, but its load order is already saved; the window opens
    // with nothing to ask about.
    state.changed = false;
    // The delay lets the message loop show and paint the window before it is captured. With both
    // options the engine start comes first, after 500 ms, and the picture after 800 ms.
    if (!state.options.shot.empty()) SetTimer(dialog, 2, 800, nullptr);
    if (state.options.play) SetTimer(dialog, 3, 500, nullptr);
    // FALSE keeps the dialog manager from setting the keyboard focus, so a quiet run does not take
    // it from another window.
    return is_quiet() ? FALSE : TRUE;
}

INT_PTR on_command(HWND dialog, int id, int notification) {
    // Controls from the tables share this path and need no case below: a change marks the state,
    // and the value is read when saving. While the controls are being filled, the notifications do
    // not come through here.
    if ((notification == 0 || notification == 0x300 || notification == 1 || notification == 5) && !state.filling &&
        is_table_control(id)) {
        state.changed = true;
        // The greyed switches follow the box at once, before anything is saved.
        if (id == 1101) apply_original_mode();
        return TRUE;
    }
    switch (id) {
        case 1:
            start_engine(dialog);
            break;
        case 2:
            confirm_close(dialog);
            break;
        case 1001:
        case 1019:
            if (notification == EN_CHANGE && !state.filling) {
                state.changed = true;
                // Setting a timer that is already running starts its wait again. Typing a path
                // therefore causes one check, 400 ms after the last change, instead of a disk
                // access per key.
                SetTimer(dialog, id == 1001 ? 1 : 4, 400, nullptr);
            }
            break;
        case 1002:
            browse_folder_for_field(dialog, 1001, L"Choose the folder where Orvane Prime is installed");
            break;
        case 1006:
            save_all(dialog);
            break;
        case 1011:
            move_selected_mod(-1);
            break;
        case 1012:
            move_selected_mod(1);
            break;
        case 1013:
            install_from_button(dialog);
            break;
        case 1014:
            open_mods_folder(dialog);
            break;
        case 1015:
            refresh_mods();
            break;
        case 1020:
            browse_folder_for_field(dialog, 1019, L"Choose the mods folder");
            break;
        case 1230:
            choose_file_for_field(dialog, 1215, false);
            break;
        case 1231:
            choose_file_for_field(dialog, 1218, true);
            break;
        default:
            return FALSE;
    }
    return TRUE;
}

void on_timer(HWND dialog, UINT_PTR timer) {
    // Windows timers repeat until they are stopped. Stopping it first makes it fire once, even if
    // the work below opens a message box whose own loop delivers timer messages.
    KillTimer(dialog, timer);
    switch (timer) {
        case 1:
            check_game_folder_ui();
            // The conflicts depend on the game folder, which the check may just have replaced.
            update_conflict_box();
            break;
        case 4:
            reload_mod_list();
            break;
        case 2: {
            const bool ok = capture_window_png(dialog, state.options.shot);
            OutputDebugStringA(ok ? "re-orvaneprime-launcher: Bild gespeichert\n"
                                  : "re-orvaneprime-launcher: Bild fehlgeschlagen\n");
            if (state.options.quit) DestroyWindow(dialog);
            break;
        }
        case 3:
            start_engine(dialog);
            break;
        default:
            break;
    }
}

bool is_group_box(HWND window) {
    wchar_t name[16] = {};
    GetClassNameW(window, name, 16);
    // A group box has the window class of a button and differs by its style. The button types are
    // numbers in the low bits and not separate flags, so they are masked and compared as a whole.
    return lstrcmpiW(name, L"Button") == 0 && (GetWindowLongW(window, GWL_STYLE) & BS_TYPEMASK) == BS_GROUPBOX;
}

// Each control draws into a bitmap of its own (controls expect their own origin in the DC),
// which is then copied to its place. Group boxes go first, since they enclose other controls;
// the rest from the bottom of the Z order up.
void print_children(HWND parent, HDC dc, POINT origin) {
    std::vector<HWND> children;
    for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) children.push_back(c);
    // GetWindow walks from the top of the Z order down; turned round, a control in front is drawn
    // after the ones it covers.
    std::reverse(children.begin(), children.end());
    // The stable form keeps the Z order within the group boxes and within the rest.
    std::stable_partition(children.begin(), children.end(), is_group_box);
    for (HWND child : children) {
        if (!IsWindowVisible(child)) continue;
        RECT r{};
        GetWindowRect(child, &r);
        POINT client{0, 0};
        ClientToScreen(child, &client);
        // Saved before r is converted to the parent's coordinates, because the border width below
        // is the difference of two screen positions.
        const POINT window_origin{r.left, r.top};
        MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
        const POINT at{origin.x + r.left, origin.y + r.top};
        const int w = r.right - r.left;
        const int h = r.bottom - r.top;
        if (w <= 0 || h <= 0) continue;
        HDC memory = CreateCompatibleDC(dc);
        HBITMAP bitmap = CreateCompatibleBitmap(dc, w, h);
        if (memory && bitmap) {
            HGDIOBJ old = SelectObject(memory, bitmap);
            // Starts from what is already drawn at this place. A group box is not asked to erase
            // its background, so its inside would otherwise come out as whatever the new bitmap
            // contained.
            BitBlt(memory, 0, 0, w, h, dc, at.x, at.y, SRCCOPY);
            const bool group = is_group_box(child);
            SendMessageW(child, WM_PRINT, reinterpret_cast<WPARAM>(memory),
                         PRF_NONCLIENT | PRF_CLIENT | (group ? 0 : PRF_ERASEBKGND));
            BitBlt(dc, at.x, at.y, w, h, memory, 0, 0, SRCCOPY);
            SelectObject(memory, old);
        }
        if (bitmap) DeleteObject(bitmap);
        if (memory) DeleteDC(memory);
        // Grandchildren are placed relative to the child's client area, so its border is added: a
        // child drawn at 20, 50 with a border of 2 pixels passes on 22, 52.
        print_children(child, dc, POINT{at.x + client.x - window_origin.x, at.y + client.y - window_origin.y});
    }
}

INT_PTR CALLBACK launcher_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_INITDIALOG:
            return init_dialog(dialog);
        case WM_COMMAND:
            return on_command(dialog, LOWORD(wparam), HIWORD(wparam));
        case WM_NOTIFY: {
            auto* header = reinterpret_cast<NMHDR*>(lparam);
            if (header->idFrom == 1004 && header->code == TCN_SELCHANGE) {
                // The tab control has already changed its selection when this arrives; the pages
                // are switched to match.
                show_tab(static_cast<int>(SendMessageW(header->hwndFrom, TCM_GETCURSEL, 0, 0)));
                return TRUE;
            }
            if (header->idFrom == 1010) {
                // The list's answer has to be stored here, since the TRUE returned next only says
                // that the message was handled.
                SetWindowLongPtrW(dialog, DWLP_MSGRESULT, mod_list_notify(header));
                return TRUE;
            }
            return FALSE;
        }
        case WM_TIMER:
            on_timer(dialog, wparam);
            return TRUE;
        case WM_PAINT:
            paint_header(dialog);
            return TRUE;
        case WM_PRINTCLIENT:
            // The window capture asks the dialog to draw itself into a bitmap; the controls are
            // asked one by one, since not every system passes the request on to them.
            // Controls also ask for their parent's background this way (themed tabs): only the
            // capture's own request prints the controls, and only once.
            paint_header_into(reinterpret_cast<HDC>(wparam));
            if (capturing && !printing_children) {
                printing_children = true;
                print_children(dialog, reinterpret_cast<HDC>(wparam), POINT{0, 0});
                printing_children = false;
            }
            return TRUE;
        case WM_CLOSE:
            confirm_close(dialog);
            return TRUE;
        case WM_DESTROY:
            // Ends the message loop in launcher_main. When a test closes the dialog,
            // close_launcher_dialog takes the message out of the queue again.
            PostQuitMessage(0);
            return TRUE;
        default:
            return FALSE;
    }
}

void prepare_state(const LauncherOptions& options, const std::string& launcherFolder) {
    state.headerPixels.clear();
    // Starts from nothing, so a second dialog in the same process does not inherit edits or window
    // handles. The fonts must have been released before, since their handles are overwritten here.
    state = LauncherState{};
    state.options = options;
    state.launcherFolder = launcherFolder;
    state.launcherIniPath = join_path(launcherFolder, "launcher.ini");
    state.settingsPath = join_path(launcherFolder, "orvane.ini");
    load_launcher_ini(state.launcherIniPath, state.ini);
    load_settings(state.settingsPath, state.settings);
    // The option has priority over launcher.ini, the same order in which init_dialog fills the
    // field.
    state.modsFolder = resolve_mods_folder(!options.mods.empty() ? options.mods : state.ini.modsDir, launcherFolder);
}

HWND create_main_dialog() {
    // The dialog is modeless, so the caller has to run the message loop. WM_INITDIALOG is handled
    // before the call returns, so state, including installRefused, is ready for the caller to
    // read.
    return CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(100), nullptr, launcher_dialog_proc, 0);
}

void release_fonts() {
    if (state.titleFont) DeleteObject(state.titleFont);
    if (state.smallFont) DeleteObject(state.smallFont);
    // Reset so that a second call does nothing and a later paint creates new fonts.
    state.titleFont = nullptr;
    state.smallFont = nullptr;
}

void init_common_controls() {
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof controls;
    // The dialog templates can be created only after the classes of their controls are registered,
    // so this runs before create_main_dialog.
    controls.dwICC = ICC_LISTVIEW_CLASSES | ICC_TAB_CLASSES | ICC_STANDARD_CLASSES;
    InitCommonControlsEx(&controls);
}

// The window's pixels as it drew them on the screen, after every control has painted itself
// again. Asking the controls to print themselves into a bitmap loses what a control draws
// outside its paint message (under wine every edit control's frame and background), so
// printing serves only a window that is not on the screen.
bool copy_drawn_window(HWND hwnd, HDC memory, int width, int height) {
    if (!IsWindowVisible(hwnd) || IsIconic(hwnd)) return false;
    // RDW_UPDATENOW makes the windows paint before the call returns; otherwise the copy below
    // could still find old or missing parts.
    RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    HDC window_dc = GetDC(hwnd);
    if (!window_dc) return false;
    const bool copied = BitBlt(memory, 0, 0, width, height, window_dc, 0, 0, SRCCOPY) != FALSE;
    ReleaseDC(hwnd, window_dc);
    return copied;
}

}  // namespace

bool capture_window_png(void* window, const std::string& path) {
    HWND hwnd = static_cast<HWND>(window);
    RECT client{};
    GetClientRect(hwnd, &client);
    const int width = client.right - client.left;
    const int height = client.bottom - client.top;
    if (width <= 0 || height <= 0) return false;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // Negative for rows from top to bottom, so the pixels can be copied into the image in one
    // piece.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!dib || !memory) {
        if (dib) DeleteObject(dib);
        if (memory) DeleteDC(memory);
        ReleaseDC(nullptr, screen);
        return false;
    }
    HGDIOBJ old = SelectObject(memory, dib);
    bool printed = copy_drawn_window(hwnd, memory, width, height);
    if (!printed) {
        // Set just around this call, so that launcher_dialog_proc prints the controls for the
        // capture but not when a control asks for its parent's background.
        capturing = true;
        printed = PrintWindow(hwnd, memory, PW_CLIENTONLY) != FALSE;
        capturing = false;
    }
    // GDI may hold drawing calls back in a batch. They have to be finished before the bitmap's
    // memory is read directly.
    GdiFlush();
    Image image;
    image.width = width;
    image.height = height;
    const auto* source = static_cast<const std::uint32_t*>(bits);
    // The memory behind bits belongs to the bitmap, so the pixels are copied before it is deleted.
    image.pixels.assign(source, source + static_cast<std::size_t>(width) * height);
    // GDI does not keep a useful alpha value in the top byte. It is set to opaque, so 0x00B08838
    // becomes 0xFFB08838 and the picture is not transparent.
    for (std::uint32_t& p : image.pixels) p |= 0xFF000000u;
    // A bitmap must not be selected in a device context when it is deleted. The clean-up runs
    // before the result is looked at, so a failed print releases everything too.
    SelectObject(memory, old);
    DeleteObject(dib);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    if (!printed) return false;
    try {
        write_file(path, encode_png(image));
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

int launcher_main(const std::vector<std::string>& words) {
    CoInitialize(nullptr);
    init_common_controls();
    prepare_state(parse_launcher_options(words), module_directory());
    HWND dialog = create_main_dialog();
    // Returns 1 if the dialog cannot be created, as for a refused quiet install or a failed dump;
    // 0 otherwise.
    if (!dialog) {
        CoUninitialize();
        return 1;
    }
    // Nobody sees a quiet run's dialog: an archive it could not install ends it at once, with
    // nothing saved, so that the script that asked for the install learns of it.
    if (is_quiet() && state.installRefused) {
        DestroyWindow(dialog);
        release_fonts();
        CoUninitialize();
        return 1;
    }
    if (!state.options.dump.empty()) {
        // A dump run saves as the button would, because the arguments come from the saved state.
        // It writes them to the file and ends without showing the window or entering the message
        // loop.
        bool ok = save_all(dialog);
        if (ok) {
            const std::string s = engine_arguments();
            try {
                write_file(state.options.dump, std::vector<std::uint8_t>(s.begin(), s.end()));
            } catch (const std::exception&) {
                ok = false;
            }
        }
        DestroyWindow(dialog);
        release_fonts();
        CoUninitialize();
        return ok ? 0 : 1;
    }
    if (launcher_background_mode()) {
        ShowWindow(dialog, SW_SHOWNOACTIVATE);
        // Placed behind the other windows without being activated, so background mode does not
        // disturb the desktop.
        SetWindowPos(dialog, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    } else {
        ShowWindow(dialog, SW_SHOW);
    }
    UpdateWindow(dialog);
    MSG msg;
    // The result is 0 for the quit message and -1 for an error; comparing with 0 ends the loop in
    // both cases.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        // Handles the dialog's keys, such as Tab between the controls and Enter for the default
        // button. What it has handled must not be dispatched a second time.
        if (!IsDialogMessageW(state.mainDialog, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    release_fonts();
    CoUninitialize();
    return 0;
}

void* open_launcher_dialog(const LauncherOptions& options, const std::string& launcherFolder) {
    init_common_controls();
    prepare_state(options, launcherFolder);
    // Null when the dialog could not be created. close_launcher_dialog has to run before the next
    // opening, since prepare_state overwrites the handles.
    return create_main_dialog();
}

void close_launcher_dialog() {
    // A dialog that its own buttons have already closed is no longer a window and is not destroyed
    // again.
    if (state.mainDialog && IsWindow(state.mainDialog)) DestroyWindow(state.mainDialog);
    release_fonts();
    state.mainDialog = nullptr;
    state.pages = {};
    // The quit message the dialog posted on its way out is not for the test's thread.
    MSG msg;
    while (PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
}

void* launcher_control(int id) { return find_control(id); }

bool launcher_save() { return save_all(state.mainDialog); }

std::string launcher_engine_arguments() { return engine_arguments(); }

void pump_launcher_messages(unsigned ms) {
    const DWORD end = GetTickCount() + ms;
    MSG msg;
    // The signed difference stays right when the tick counter wraps: with end at 0x10 and the
    // counter at 0xFFFFFFF0, 32 ms remain.
    while (static_cast<LONG>(end - GetTickCount()) > 0) {
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // The quit message ends the wait early and is consumed here.
            if (msg.message == WM_QUIT) return;
            if (!state.mainDialog || !IsDialogMessageW(state.mainDialog, &msg)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
        }
        // Gives up the processor between the looks at the queue, so the wait can run over ms by
        // about this pause.
        Sleep(10);
    }
}

}  // namespace orvane
