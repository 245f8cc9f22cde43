/*
 * Shows the setup's window and turns its clicks into an install or an uninstall. setup_dialog_proc
 * receives the messages; opening the dialog, editing the folder and a finished install lead to
 * refresh_setup_dialog, which checks the folder again and enables the buttons by the result. The
 * install and uninstall helpers build a fresh setup system for each run and hand back an error
 * text for a message box. set_self_delete must come before an uninstall that is to leave a
 * deletion record.
 */
#include "setup/setup_dialog.hpp"

#include <windows.h>

#include <shellapi.h>
#include <shlobj.h>

#include <string>

#include "launcher/game_folder_check.hpp"
#include "setup/setup_platform.hpp"

namespace orvane::setup {

namespace {

// The uninstall fills this when it runs from the installed copy; the entry's wrapper starts
// the deletion after every window has closed.
SelfDelete* g_self_delete = nullptr;

// These ids must match the controls of dialog template 100, because each call below finds its
// control by number.
constexpr int id_folder = 1001;
constexpr int id_browse = 1002;
constexpr int id_status = 1003;
constexpr int id_target = 1004;
constexpr int id_desktop = 1005;
constexpr int id_uninstall = 1006;
const wchar_t* const caption = L"re-orvaneprime Setup";

// Reads at most 260 characters plus the terminator and cuts longer text. The trimming lets a
// folder pasted with quotes around it pass as a plain path.
std::wstring dialog_item_text(HWND dialog, int id) {
    wchar_t buffer[261] = {};
    GetDlgItemTextW(dialog, id, buffer, 261);
    return trim_blanks_and_quotes(buffer);
}

bool install(const std::wstring& folder, bool desktop, std::wstring& error) {
    auto system = make_setup_system();
    return run_install(*system, current_locations(), folder, desktop, error);
}

bool uninstall(std::wstring& error) {
    auto system = make_setup_system();
    return run_uninstall(*system, current_locations(), g_self_delete, error);
}

// Status 1 and 2 both enable the install button, since on_install_clicked asks about an unknown
// version itself; only status 0 disables it. Uninstall depends on the engine's path existing in
// the install folder, not on the game folder typed here.
void refresh_setup_dialog(HWND dialog) {
    std::wstring folder = dialog_item_text(dialog, id_folder);
    orvane::GameFolderCheck check = orvane::check_game_folder(folder);
    SetDlgItemTextW(dialog, id_status, check_status_text(check, folder).c_str());
    EnableWindow(GetDlgItem(dialog, IDOK), check.status != 0);
    std::wstring engine = current_locations().engine();
    EnableWindow(GetDlgItem(dialog, id_uninstall), GetFileAttributesW(engine.c_str()) != INVALID_FILE_ATTRIBUTES);
}

// Reads and checks the folder again instead of relying on the button's state, because the files
// may have changed since the last refresh.
void on_install_clicked(HWND dialog) {
    std::wstring folder = dialog_item_text(dialog, id_folder);
    orvane::GameFolderCheck check = orvane::check_game_folder(folder);
    // Logged before any decision, so a refused or declined folder leaves its digests in the log
    // too.
    setup_log(L"Prüfung " + shown_in_log(folder) + L": Orvane.exe " +
              std::wstring(check.exeDigest.begin(), check.exeDigest.end()) + L", global.res " +
              std::wstring(check.resDigest.begin(), check.resDigest.end()));
    if (check.status == 0) return;
    // No is the default button, so pressing Enter by reflex does not install over an unknown
    // version.
    if (check.status == 2 &&
        MessageBoxW(dialog,
                    L"This version of Orvane Prime is unknown to re-orvaneprime. It may not start or may show wrong "
                    L"texts.\n\nInstall anyway?",
                    caption, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES) {
        return;
    }
    std::wstring error;
    if (!install(folder, IsDlgButtonChecked(dialog, id_desktop) == BST_CHECKED, error)) {
        setup_log(L"Fehler: " + error);
        MessageBoxW(dialog, error.c_str(), caption, MB_OK | MB_ICONERROR);
        return;
    }
    // The engine now exists, so this refresh is what enables the uninstall button.
    refresh_setup_dialog(dialog);
    std::wstring done = std::wstring(L"re-orvaneprime ") + setup_version +
                        L" is installed. Start it from the Start menu (re-orvaneprime) or the desktop shortcut. Both "
                        L"open the launcher, where you choose mods and display settings.\n\nOpen the launcher now?";
    // Only Yes closes the dialog; after No it stays open, ready for another install or an
    // uninstall.
    if (MessageBoxW(dialog, done.c_str(), caption, MB_YESNO | MB_ICONINFORMATION) == IDYES) {
        orvane::setup::SetupLocations at = current_locations();
        ShellExecuteW(dialog, nullptr, at.launcher().c_str(), nullptr, at.installFolder.c_str(), SW_SHOWNORMAL);
        EndDialog(dialog, 0);
    }
}

void browse_for_game(HWND dialog) {
    BROWSEINFOW info = {};
    info.hwndOwner = dialog;
    info.lpszTitle = L"Choose the folder where Orvane Prime is installed";
    info.ulFlags = BIF_NEWDIALOGSTYLE | BIF_RETURNONLYFSDIRS;
    LPITEMIDLIST item = SHBrowseForFolderW(&info);
    // A null item means that the user cancelled, and the folder typed before stays.
    if (!item) return;
    wchar_t path[MAX_PATH] = {};
    // Fails for an item without a file system path, which leaves the edit field as it was. The
    // status is not refreshed here but by the EN_CHANGE case of the dialog procedure.
    if (SHGetPathFromIDListW(item, path)) SetDlgItemTextW(dialog, id_folder, path);
    // The shell allocated the item list and the caller owns it, so it is freed whether or not a
    // path came out.
    CoTaskMemFree(item);
}

INT_PTR CALLBACK setup_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG: {
            std::wstring title = std::wstring(L"re-orvaneprime ") + setup_version + L" Setup";
            SetWindowTextW(dialog, title.c_str());
            HICON icon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
            if (icon) SendMessageW(dialog, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
            // The game folder recorded by an earlier install wins; the store's path is looked up
            // only when there is none.
            std::wstring folder = uninstall_game_folder();
            if (folder.empty()) folder = orvane::store_install_path();
            SetDlgItemTextW(dialog, id_folder, folder.c_str());
            std::wstring target = L"re-orvaneprime will be installed for you only, to " + install_folder();
            SetDlgItemTextW(dialog, id_target, target.c_str());
            CheckDlgButton(dialog, id_desktop, BST_CHECKED);
            refresh_setup_dialog(dialog);
            return TRUE;
        }
        case WM_COMMAND:
            switch (LOWORD(wparam)) {
                case IDOK:
                    on_install_clicked(dialog);
                    return TRUE;
                // Windows also sends IDCANCEL for the Escape key and the window's close button.
                case IDCANCEL:
                    EndDialog(dialog, 0);
                    return TRUE;
                case id_folder:
                    // An edit control also reports focus changes and the like; without this test
                    // each of them would repeat the folder check.
                    if (HIWORD(wparam) == EN_CHANGE) refresh_setup_dialog(dialog);
                    return TRUE;
                case id_browse:
                    browse_for_game(dialog);
                    return TRUE;
                case id_uninstall:
                    confirm_uninstall(dialog);
                    return TRUE;
                default:
                    return FALSE;
            }
        default:
            return FALSE;
    }
}

}  // namespace

// Keeps only the pointer, so the record must outlive every uninstall started from here.
void set_self_delete(SelfDelete* record) { g_self_delete = record; }

// With a null window the message boxes have no owner and there is no dialog to end. A failed
// uninstall leaves an open dialog in place, so the user can try again.
void confirm_uninstall(void* window) {
    HWND dialog = static_cast<HWND>(window);
    std::wstring question = L"Remove re-orvaneprime from this computer?\n\nYour save games in the folder save inside " +
                            install_folder() +
                            L" are kept, together with the settings there. Orvane Prime itself is not touched.";
    if (MessageBoxW(dialog, question.c_str(), caption, MB_YESNO | MB_ICONQUESTION) != IDYES) return;
    std::wstring error;
    if (uninstall(error)) {
        MessageBoxW(dialog, L"re-orvaneprime has been removed.", caption, MB_OK | MB_ICONINFORMATION);
        if (dialog) EndDialog(dialog, 0);
    } else {
        MessageBoxW(dialog, error.c_str(), caption, MB_OK | MB_ICONERROR);
    }
}

void run_setup_dialog(void* instance) {
    DialogBoxParamW(static_cast<HINSTANCE>(instance), MAKEINTRESOURCEW(100), nullptr, setup_dialog_proc, 0);
}

// Creates the dialog modeless and returns at once, after WM_INITDIALOG has run. The caller owns
// the window and has to destroy it.
void* open_setup_dialog() {
    return CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(100), nullptr, setup_dialog_proc, 0);
}

}  // namespace orvane::setup
