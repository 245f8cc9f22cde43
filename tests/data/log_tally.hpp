#pragma once

#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace orvane::test {

// What a log says was logged: the lines it wrote, the lines its count lines stand for (a message's
// own and the whole log's). The last lines left out, written again when the log closes, are kept
// apart.
struct LogTally {
    long written = 0;
    long per_message = 0;
    long whole_log = 0;
    long whole_log_lines = 0;  // the whole log's count lines
    long line_count = 0;       // with the count lines
    long written_bytes = 0;    // as the log counts them: a line end is two bytes
    std::vector<std::string> lines;
    std::vector<std::string> kept;
    long logged() const { return written + per_message + whole_log; }
};

inline LogTally tally_log(const std::string& text) {
    static const std::regex message_count(".* … \\(([0-9]+) gleiche Meldungen ausgelassen\\)");
    static const std::regex whole_count("Log: zu viele Meldungen, ([0-9]+) Zeilen ausgelassen");
    static const std::regex kept_heading("Log: die letzten ([0-9]+) ausgelassenen Zeilen:");
    LogTally t;
    std::istringstream in(text);
    std::string line;
    long kept = 0;
    while (std::getline(in, line)) {
        std::smatch m;
        if (kept > 0) {
            t.kept.push_back(line);
            --kept;
            continue;
        }
        if (std::regex_match(line, m, kept_heading)) {
            kept = std::stol(m[1]);
            continue;
        }
        ++t.line_count;
        t.written_bytes += static_cast<long>(line.size()) + 2;
        if (std::regex_match(line, m, message_count)) {
            t.per_message += std::stol(m[1]);
        } else if (std::regex_match(line, m, whole_count)) {
            t.whole_log += std::stol(m[1]);
            ++t.whole_log_lines;
        } else {
            ++t.written;
            t.lines.push_back(line);
        }
    }
    return t;
}

// Names of letters only (numbers would make them one message).
inline std::string log_letters(int n, int width) {
    std::string name(static_cast<std::size_t>(width), 'a');
    for (int i = width - 1; i >= 0; --i, n /= 26) name[static_cast<std::size_t>(i)] = static_cast<char>('a' + n % 26);
    return name;
}

}  // namespace orvane::test
