/*
 * Implements the launcher's text conversion and file operations on the Win32 API. Paths come in as
 * UTF-8 and pass through to_wide on their way to the wide-character calls; names found on disk go
 * back through from_wide. The two attribute-based queries, node_kind and list_nodes, share one
 * classification, so they agree on what is a link. Failures are reported as false, an empty value
 * or the missing kind, not by an error code.
 */
#include <windows.h>

#include <algorithm>

#include "launcher/launcher_platform.hpp"
#include "launcher/upper_case_table.hpp"

namespace orvane::launcher {

namespace {

std::wstring to_wide(const std::string& text, UINT code_page, DWORD flags) {
    if (text.empty()) return {};
    // The first call only measures. The length is passed explicitly, so n counts no terminating
    // zero and the string gets exactly the converted text. With MB_ERR_INVALID_CHARS in flags,
    // malformed input gives 0 and so an empty result.
    int n = MultiByteToWideChar(code_page, flags, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (n <= 0) return {};
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(code_page, flags, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

std::string from_wide(const std::wstring& text, UINT code_page) {
    if (text.empty()) return {};
    // The last two arguments must stay null, because Windows rejects a default character or a
    // used-default flag for CP_UTF8.
    int n = WideCharToMultiByte(code_page, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(code_page, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

NodeKind kind_of_attributes(DWORD a) {
    // INVALID_FILE_ATTRIBUTES has all bits set, so it must be tested first; the next test would
    // otherwise call a missing path a link.
    if (a == INVALID_FILE_ATTRIBUTES) return NodeKind::missing;
    // Tested before the directory bit, since a junction carries both: as a link, remove_tree in
    // the mod install removes it instead of descending into its target.
    if (a & FILE_ATTRIBUTE_REPARSE_POINT) return NodeKind::link;
    return (a & FILE_ATTRIBUTE_DIRECTORY) ? NodeKind::directory : NodeKind::file;
}

}  // namespace

std::string ansi_to_utf8(const std::string& ansi) { return from_wide(to_wide(ansi, CP_ACP, 0), CP_UTF8); }

bool utf8_to_ansi(const std::string& utf8, std::string& ansi) {
    ansi.clear();
    if (utf8.empty()) return true;
    std::wstring wide = to_wide(utf8, CP_UTF8, MB_ERR_INVALID_CHARS);
    // The input was not empty, so an empty result means it was not valid UTF-8.
    if (wide.empty()) return false;
    BOOL used_default = FALSE;
    // Without WC_NO_BEST_FIT_CHARS a letter could quietly become a similar one, such as an A with
    // a macron turning into a plain A, and used_default would not show it.
    int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                nullptr, &used_default);
    if (n <= 0) return false;
    std::string out(static_cast<std::size_t>(n), '\0');
    used_default = FALSE;
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()), out.data(), n,
                        nullptr, &used_default);
    // ansi is filled even when the result is false because a default character was put in; callers
    // must go by the return value.
    ansi = out;
    return used_default == FALSE;
}

std::wstring utf8_to_wide(const std::string& utf8) { return to_wide(utf8, CP_UTF8, 0); }

std::string wide_to_utf8(const std::wstring& wide) { return from_wide(wide, CP_UTF8); }

std::wstring file_name_key(const std::string& utf8) {
    std::wstring key = utf8_to_wide(utf8);
    // Upper case by the file system's rules (no LCMAP_LINGUISTIC_CASING), and like the file system
    // unit by unit: given a whole name, the call would fold a surrogate pair as one character.
    for (wchar_t& w : key) {
        wchar_t upper = w;
        // The call returns the number of units written, so anything but 1 means failure, and the
        // built-in table supplies the upper case instead.
        if (LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, &w, 1, &upper, 1, nullptr, nullptr, 0) != 1)
            upper = static_cast<wchar_t>(simple_upper_case(static_cast<std::uint16_t>(w)));
        w = upper;
    }
    return key;
}

NodeKind node_kind(const std::string& utf8_path) {
    return kind_of_attributes(GetFileAttributesW(utf8_to_wide(utf8_path).c_str()));
}

bool is_file_wide(const std::wstring& path) {
    DWORD a = GetFileAttributesW(path.c_str());
    // Unlike node_kind, this does not single out links: a link to a file counts as a file.
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

std::vector<NodeEntry> list_nodes(const std::string& utf8_path) {
    std::vector<NodeEntry> out;
    std::wstring pattern = utf8_to_wide(utf8_path);
    // Guards back() below, which needs at least one character.
    if (pattern.empty()) return out;
    if (pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW(pattern.c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return out;
    do {
        std::wstring name = fd.cFileName;
        // In a do-while loop, continue goes to the condition, so FindNextFileW still moves on to
        // the next entry.
        if (name == L"." || name == L"..") continue;
        out.push_back({wide_to_utf8(name), kind_of_attributes(fd.dwFileAttributes)});
    } while (FindNextFileW(h, &fd));
    FindClose(h);
    return out;
}

bool create_folder(const std::string& utf8_path) {
    return CreateDirectoryW(utf8_to_wide(utf8_path).c_str(), nullptr) != FALSE;
}

bool write_whole_file(const std::string& utf8_path, const std::vector<std::uint8_t>& bytes) {
    HANDLE h = CreateFileW(utf8_to_wide(utf8_path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    bool ok = true;
    std::size_t done = 0;
    while (ok && done < bytes.size()) {
        // WriteFile takes a 32-bit count, so large data goes out in pieces of at most 1 GiB: 2.5
        // GiB makes three writes of 1, 1 and 0.5 GiB.
        DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
        DWORD written = 0;
        ok = WriteFile(h, bytes.data() + done, chunk, &written, nullptr) != FALSE && written == chunk;
        done += written;
    }
    if (!CloseHandle(h)) ok = false;
    return ok;
}

bool move_node(const std::string& from, const std::string& to, bool replace) {
    // Without MOVEFILE_REPLACE_EXISTING the call itself fails when the target exists. Copying is
    // not allowed by the flags either, so a file cannot be moved to another volume.
    DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    return MoveFileExW(utf8_to_wide(from).c_str(), utf8_to_wide(to).c_str(), flags) != FALSE;
}

bool remove_node_file(const std::string& utf8_path) { return DeleteFileW(utf8_to_wide(utf8_path).c_str()) != FALSE; }

bool remove_empty_folder(const std::string& utf8_path) {
    return RemoveDirectoryW(utf8_to_wide(utf8_path).c_str()) != FALSE;
}

bool free_disk_space(const std::string& utf8_path, std::uint64_t& bytes) {
    std::wstring p = utf8_to_wide(utf8_path);
    // Climbs to the nearest folder that answers, because the mod install asks before it creates
    // the mods folder.
    for (;;) {
        ULARGE_INTEGER available{};
        if (!p.empty() && GetDiskFreeSpaceExW(p.c_str(), &available, nullptr, nullptr)) {
            bytes = available.QuadPart;
            return true;
        }
        const std::size_t cut = p.find_last_of(L"\\/");
        if (cut == std::wstring::npos || cut == 0) return false;
        // Keeps the backslash of a drive root, as "C:" alone means the current folder on that
        // drive. C:\Games\mods becomes C:\Games, then C:\.
        p = p.substr(0, cut == 2 && p[1] == L':' ? 3 : cut);
        if (p.size() <= 3 && !GetDiskFreeSpaceExW(p.c_str(), &available, nullptr, nullptr)) return false;
    }
}

std::wstring store_install_path() {
    // The 32-bit launcher reads the store's 32-bit view of the key.
    const wchar_t* key_path = L"SOFTWARE\\Zinnow\\Games\\OrvanePrime";
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key_path, 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
    wchar_t buffer[260] = {};
    DWORD type = 0;
    DWORD bytes = 518;  // two bytes short of the buffer: the text always keeps its terminating zero
    // A value that does not fit gives an error code, not a cut-off path, and so ends in an empty
    // result.
    LONG rc = RegQueryValueExW(key, L"path", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &bytes);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS || type != REG_SZ) return {};
    return buffer;
}

}  // namespace orvane::launcher
