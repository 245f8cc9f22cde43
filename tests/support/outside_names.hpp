#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "data/file_io.hpp"
#include "data/platform_files.hpp"

namespace orvane::test {

// Names as they may come from outside (a file name, an archive entry, a mod folder) with the form
// every message and log line shows them in: the bytes that could cut a text, forge a line or show
// differently on another build escaped, the rest unchanged.
struct OutsideName {
    std::string raw;
    std::string shown;
};

inline std::vector<OutsideName> outside_names() {
    return {
        {std::string("nul\0cut", 7), "nul\\x00cut"},
        {"crlf\r\nForged line", "crlf\\x0D\\x0AForged line"},
        {"lf\nForged line", "lf\\x0AForged line"},
        {"del\x7F", "del\\x7F"},
        {"bad\xFF\xC3utf8", "bad\\xFF\\xC3utf8"},
        {"c1\xC2\x85next", "c1\\xC2\\x85next"},
        {"\xC3\x9C"
         "ber",
         "\xC3\x9C"
         "ber"},
    };
}

// Writes a file below the folder root by narrow names, as the code under test names files (in the ANSI code
// page on Windows, where the narrow names of std::filesystem are another encoding), and makes the
// folders on the way; relative's parts are joined with '/'. False when the system cannot name one
// of them: none takes a NUL, Windows no control character either.
inline bool write_named(const std::string& root, const std::string& relative, const std::string& text = "x") {
    if (relative.find('\0') != std::string::npos) return false;
    std::string at = root;
    std::size_t start = 0;
    for (std::size_t slash; (slash = relative.find('/', start)) != std::string::npos; start = slash + 1) {
        at = join_path(at, relative.substr(start, slash - start));
        if (!is_directory(at) && !platform::create_directory(at)) return false;
    }
    try {
        write_file(join_path(at, relative.substr(start)), std::vector<std::uint8_t>(text.begin(), text.end()));
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

// A message or log text that is one line and holds no NUL.
inline bool one_line(const std::string& text) {
    return text.find_first_of(std::string("\0\r\n", 3)) == std::string::npos;
}

}  // namespace orvane::test
