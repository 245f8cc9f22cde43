/*
 * Carries out the setup's work on Windows: files, embedded resources, shortcuts, registry, log and
 * the delayed deletion. Win32SetupSystem implements the SetupSystem interface that the install
 * steps call and reaches them through make_setup_system. The free functions supply the folders and
 * paths behind current_locations, which asks the shell anew on each call. write_shortcut needs COM
 * initialised on the calling thread.
 */
#include <windows.h>

#include <shlobj.h>
#include <shobjidl.h>

#include <vector>

#include "setup/setup_platform.hpp"

namespace orvane::setup {

namespace {

// The first call only measures and the second writes. The length is passed explicitly, so no
// terminator is counted. Empty text returns early because the conversion treats a length of 0 as
// an error.
std::string to_utf8(const std::wstring& text) {
    if (text.empty()) return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

class Win32SetupSystem final : public SetupSystem {
public:
    bool file_exists(const std::wstring& path) override {
        DWORD a = GetFileAttributesW(path.c_str());
        return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
    }
    bool folder_exists(const std::wstring& path) override {
        DWORD a = GetFileAttributesW(path.c_str());
        return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
    }
    bool create_folders(const std::wstring& path) override {
        int r = SHCreateDirectoryExW(nullptr, path.c_str(), nullptr);
        // An existing folder makes the call return an error code, so folder_exists decides. A file
        // of the same name has no directory attribute and still counts as failure.
        return r == ERROR_SUCCESS || folder_exists(path);
    }
    bool write_resource_file(int id, const std::wstring& path) override {
        HRSRC info = FindResourceW(nullptr, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(10));  // RT_RCDATA
        if (!info) return false;
        HGLOBAL handle = LoadResource(nullptr, info);
        const void* data = handle ? LockResource(handle) : nullptr;
        DWORD size = SizeofResource(nullptr, info);
        // The resource is checked before the file is opened, so a missing one does not truncate a
        // file already at that path.
        if (!data || size == 0) return false;
        HANDLE file =
            CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return false;
        DWORD written = 0;
        // Success needs the full size written and, below, a clean close, since a late write error
        // may show up only there.
        bool ok = WriteFile(file, data, size, &written, nullptr) && written == size;
        if (!CloseHandle(file)) ok = false;
        return ok;
    }
    bool copy_file(const std::wstring& from, const std::wstring& to) override {
        // FALSE lets the copy replace an existing file, as an install over an older one needs.
        return CopyFileW(from.c_str(), to.c_str(), FALSE) != FALSE;
    }
    bool write_shortcut(const Shortcut& link) override {
        IShellLinkW* shell_link = nullptr;
        if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                    reinterpret_cast<void**>(&shell_link)))) {
            return false;
        }
        // The results of the setters are not looked at; only the save decides what this method
        // returns.
        shell_link->SetPath(link.target.c_str());
        shell_link->SetArguments(link.arguments.c_str());
        shell_link->SetWorkingDirectory(link.workingFolder.c_str());
        shell_link->SetIconLocation(link.icon.c_str(), 0);
        shell_link->SetDescription(link.description.c_str());
        bool saved = false;
        IPersistFile* file = nullptr;
        if (SUCCEEDED(shell_link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
            saved = SUCCEEDED(file->Save(link.link.c_str(), TRUE));
            file->Release();
        }
        // Both interfaces hold a reference of their own, so each gets its own Release.
        shell_link->Release();
        return saved;
    }
    bool delete_file(const std::wstring& path) override { return DeleteFileW(path.c_str()) != FALSE; }
    bool remove_folder(const std::wstring& path) override { return RemoveDirectoryW(path.c_str()) != FALSE; }
    void write_uninstall_entry(const std::wstring& key, const std::vector<RegistryValue>& values) override {
        HKEY handle = nullptr;
        // The key lies under the current user, so no administrator rights are needed. An existing
        // key is opened and its values are replaced by name.
        if (RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr,
                            &handle, nullptr) != ERROR_SUCCESS) {
            return;  // the install works without its entry in the list of programs
        }
        for (const RegistryValue& value : values) {
            if (value.isDword) {
                DWORD number = value.number;
                RegSetValueExW(handle, value.name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                               sizeof number);
            } else {
                // The size is in bytes and includes the terminator: "re-orvaneprime" has 14
                // characters, so (14 + 1) * 2 = 30.
                RegSetValueExW(handle, value.name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.text.c_str()),
                               static_cast<DWORD>((value.text.size() + 1) * sizeof(wchar_t)));
            }
        }
        RegCloseKey(handle);
    }
    void delete_uninstall_entry(const std::wstring& key) override { RegDeleteKeyW(HKEY_CURRENT_USER, key.c_str()); }
    void log(const std::wstring& text) override { setup_log(text); }
};

}  // namespace

std::wstring shell_folder_path(int csidl) {
    wchar_t buffer[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, csidl | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, buffer))) return {};
    return buffer;
}

std::wstring module_path() {
    wchar_t buffer[MAX_PATH] = {};
    // When the name does not fit, the return value equals the buffer size, which is why n >=
    // MAX_PATH counts as failure.
    DWORD n = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
    // A name cut at the buffer's end would name another file.
    if (n == 0 || n >= MAX_PATH) return {};
    return buffer;
}

std::wstring install_folder() { return current_locations().installFolder; }

// The lookup creates missing shell folders, so even a call that only wants a path can create one.
// A failed lookup leaves its part of the result empty.
SetupLocations current_locations() {
    return setup_locations(shell_folder_path(CSIDL_LOCAL_APPDATA), shell_folder_path(CSIDL_PROGRAMS),
                           shell_folder_path(CSIDL_DESKTOPDIRECTORY), module_path());
}

void setup_log(const std::wstring& text) {
    wchar_t folder[MAX_PATH + 1] = {};
    DWORD n = GetTempPathW(MAX_PATH + 1, folder);
    // A larger n is the size the buffer would have needed, and the buffer then holds no usable
    // path.
    if (n == 0 || n > MAX_PATH) return;
    std::wstring path = std::wstring(folder) + L"re-orvaneprime-setup.log";
    SYSTEMTIME t;
    GetLocalTime(&t);
    wchar_t stamp[32];
    // The stamp takes 20 characters and a terminator, well within 32.
    swprintf(stamp, 32, L"%04u-%02u-%02u %02u:%02u:%02u ", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
    std::string line = to_utf8(stamp + text + L"\r\n");
    // With append access only, each write lands at the end of the file. Other processes may read
    // the log meanwhile but not write it; if one has it open for writing, the open fails and the
    // line is lost.
    HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    CloseHandle(file);
}

std::wstring uninstall_game_folder() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, uninstall_key_path, 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
    wchar_t buffer[260] = {};
    // 518 bytes are 259 characters, one less than the buffer holds, so the last element stays zero
    // and ends the text even if the stored value has no terminator. A longer value makes the query
    // fail and gives an empty result.
    DWORD size = 518;
    DWORD type = 0;
    LONG r = RegQueryValueExW(key, L"OrvaneDir", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    if (r != ERROR_SUCCESS || type != REG_SZ) return {};
    return buffer;
}

std::unique_ptr<SetupSystem> make_setup_system() { return std::make_unique<Win32SetupSystem>(); }

// Starts the deletion and does not wait for it; the caller should end soon after, because the
// command's own pause is short.
void SelfDelete::run() const {
    if (setupPath.empty()) return;
    std::wstring command = self_delete_command(setupPath, installFolder);
    if (command.empty()) {
        setup_log(L"Selbstlöschung übersprungen: " + shown_in_log(setupPath));
        return;
    }
    wchar_t system[MAX_PATH] = {};
    UINT n = GetSystemDirectoryW(system, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return;
    // The shell is named by its full path so that no cmd.exe in the current folder or on PATH runs.
    std::wstring shell = std::wstring(system) + L"\\cmd.exe";
    // CreateProcessW may write into its command line, so it gets a mutable, terminated copy
    // instead of the string.
    std::vector<wchar_t> line(command.begin(), command.end());
    line.push_back(L'\0');
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    // The child starts in the system folder. If it inherited the install folder as its current
    // one, it would itself keep rd from removing it.
    if (CreateProcessW(shell.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, system, &startup,
                       &process)) {
        // Closing the handles does not end the child, which goes on after the setup has left.
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
}

}  // namespace orvane::setup
