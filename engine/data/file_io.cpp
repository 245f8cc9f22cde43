/*
 * Provides checked file access and small path and text helpers on top of the platform layer.
 * FileReader keeps one handle open for reads at chosen offsets, while the free functions open,
 * transfer and close a whole file per call. Failures to open, read or write are thrown as runtime
 * errors that carry the displayable file name. The range check of the reader relies on the size
 * taken once when the file was opened.
 */
#include "data/file_io.hpp"

#include <cstdio>
#include <memory>
#include <stdexcept>

#include "data/shown_name.hpp"

namespace orvane {

FileReader::FileReader(std::string file_path) : path(std::move(file_path)) {
    handle_ = platform::open_file_read(path);
    if (handle_ == platform::no_file) throw std::runtime_error("Datei nicht lesbar: " + shown_name(path));
    if (!platform::file_size(handle_, size)) {
        // The destructor does not run when a constructor throws, so the handle has to be closed
        // here.
        platform::close_file(handle_);
        handle_ = platform::no_file;
        throw std::runtime_error("Dateigröße unbekannt: " + shown_name(path));
    }
}

FileReader::~FileReader() { platform::close_file(handle_); }

void FileReader::read_into(std::uint64_t offset, void* dest, std::uint32_t count) const {
    // Written as a difference so that a huge offset plus count cannot wrap: with size 100 and
    // offset 90, a count of 11 fails.
    if (offset > size || size - offset < count)
        throw std::runtime_error("Lesen hinter dem Dateiende: " + shown_name(path));
    if (count == 0) return;
    std::uint32_t got = 0;
    if (!platform::read_file_at(handle_, offset, dest, count, got) || got != count) {
        throw std::runtime_error("Datei nicht vollständig gelesen: " + shown_name(path));
    }
}

std::vector<std::uint8_t> FileReader::read(std::uint64_t offset, std::uint32_t count) const {
    // Checked here as well as in read_into, so that a wrong count fails before memory is reserved
    // for it.
    if (offset > size || size - offset < count)
        throw std::runtime_error("Lesen hinter dem Dateiende: " + shown_name(path));
    std::vector<std::uint8_t> out(count);
    read_into(offset, out.data(), count);
    return out;
}

std::vector<std::uint8_t> FileReader::read_up_to(std::uint64_t offset, std::uint32_t count) const {
    // An offset at or behind the end yields an empty result instead of an error. Otherwise the
    // count is cut to what is left: size 100, offset 90 and count 20 give 10 bytes.
    if (offset >= size) return {};
    std::uint64_t left = size - offset;
    if (left < count) count = static_cast<std::uint32_t>(left);
    return read(offset, count);
}

namespace {
// Closes the stream on every early exit, including exceptions; unique_ptr does not call it for a
// null stream.
struct StreamCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using Stream = std::unique_ptr<std::FILE, StreamCloser>;
}  // namespace

std::vector<std::uint8_t> read_file(const std::string& path) {
    Stream f(platform::open_stream(path, "rb"));
    if (!f) throw std::runtime_error("Datei nicht lesbar: " + shown_name(path));
    if (std::fseek(f.get(), 0, SEEK_END) != 0) throw std::runtime_error("Dateigröße unbekannt: " + shown_name(path));
    long end = std::ftell(f.get());
    // Whole-file reads are for small files; the size must fit a signed 32-bit number.
    if (end < 0 || end > 0x7FFFFFFFL) throw std::runtime_error("Dateigröße unbekannt: " + shown_name(path));
    std::fseek(f.get(), 0, SEEK_SET);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(end));
    if (out.empty()) return out;
    if (std::fread(out.data(), 1, out.size(), f.get()) != out.size()) {
        throw std::runtime_error("Datei unvollständig gelesen: " + shown_name(path));
    }
    return out;
}

void write_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    Stream f(platform::open_stream(path, "wb"));
    if (!f) throw std::runtime_error("Datei nicht schreibbar: " + shown_name(path));
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f.get()) != bytes.size()) {
        throw std::runtime_error("Datei unvollständig geschrieben: " + shown_name(path));
    }
    // Buffered bytes may reach the disk only on closing, so a full disk can show up here first.
    // release hands the stream over, so it is not closed a second time.
    if (std::fclose(f.release()) != 0) throw std::runtime_error("Datei unvollständig geschrieben: " + shown_name(path));
}

std::string read_text_file(const std::string& path) {
    std::vector<std::uint8_t> b = read_file(path);
    // Skips a UTF-8 byte order mark, which would otherwise become part of the first word.
    std::size_t start = b.size() >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF ? 3 : 0;
    return std::string(b.begin() + static_cast<std::ptrdiff_t>(start), b.end());
}

bool is_file(const std::string& path) { return platform::path_kind(path) == platform::PathKind::file; }

bool is_directory(const std::string& path) { return platform::path_kind(path) == platform::PathKind::directory; }

// Adds a backslash only where the folder does not already end in a separator: "bin" and "a" give
// "bin\a". An empty folder returns the name unchanged.
std::string join_path(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    char last = folder.back();
    if (last == '\\' || last == '/') return folder + name;
    return folder + "\\" + name;
}

std::string module_directory() {
    std::string p = platform::module_path();
    // Accepts both separators and drops the last one with the file name; a path without any
    // separator gives the current folder.
    std::size_t cut = p.find_last_of("\\/");
    if (p.empty() || cut == std::string::npos) return ".";
    return p.substr(0, cut);
}

// Changes ASCII letters only and ignores the locale, so the bytes of multi-byte UTF-8 characters
// stay intact.
std::string to_lower(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    }
    return s;
}

std::string to_upper(std::string s) {
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - ('a' - 'A'));
    }
    return s;
}

std::string trim(const std::string& s) {
    const char* ws = " \t\r\n";
    std::size_t b = s.find_first_not_of(ws);
    // Text of nothing but blanks gives an empty string. Past this point a non-blank character
    // exists, so the search from the end must succeed.
    if (b == std::string::npos) return {};
    std::size_t e = s.find_last_not_of(ws);
    return s.substr(b, e - b + 1);
}

}  // namespace orvane
