#pragma once

#include <string>
#include <vector>

namespace orvane::test {

// Names as they may come from outside (a file name, an archive entry, a mod folder) with the form
// every message and log line shows them in: the bytes that could cut a text, forge a line or show
// differently on another build escaped, the rest unchanged.
struct OutsideName {
    std::string raw;
    std::string shown;
    bool has_nul() const { return raw.find('\0') != std::string::npos; }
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

// A message or log text that is one line and holds no NUL.
inline bool one_line(const std::string& text) {
    return text.find_first_of(std::string("\0\r\n", 3)) == std::string::npos;
}

}  // namespace orvane::test
