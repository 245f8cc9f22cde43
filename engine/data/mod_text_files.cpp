/*
 * Turns text already in memory into key and text pairs, table rows and integers; the three readers
 * share no state. parse_key_text can split its input into lines first, while parse_csv walks the
 * whole text with one position, because a quoted cell may run across line breaks. parse_int
 * settles prefix and sign itself and leaves the digits to parse_digits, which is given the largest
 * value allowed.
 */
#include "data/mod_text_files.hpp"

#include <cstdint>
#include <limits>

#include "data/file_io.hpp"
#include "data/mod_set.hpp"

namespace orvane {

// Pairs come back in file order and a repeated key stays in the list twice. A bad line is reported
// and skipped, and reading goes on with the next one.
std::vector<std::pair<std::string, std::string>> parse_key_text(const std::string& text,
                                                                std::vector<std::string>* errors) {
    std::vector<std::pair<std::string, std::string>> pairs;
    // A UTF-8 byte order mark is cut off, or it would become part of the first key or hide a
    // leading '#'.
    bool bom = text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
               static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF;
    std::vector<std::string> lines = split_text_lines(bom ? text.substr(3) : text);
    for (std::size_t n = 0; n < lines.size(); ++n) {
        std::string t = trim(lines[n]);
        if (t.empty() || t[0] == '#' || t[0] == ';') continue;
        std::size_t eq = t.find('=');
        // The line is already trimmed, so an '=' at position 0 means an empty key. An empty text
        // is accepted: "a=" gives the key a with "".
        if (eq == std::string::npos || eq == 0) {
            if (errors) errors->push_back("Zeile " + std::to_string(n + 1) + ": kein \"schlüssel=text\"");
            continue;
        }
        std::string key = trim(t.substr(0, eq));
        // Trimming comes before unescaping, so a \t or \n written at either end of the text
        // survives.
        std::string raw = trim(t.substr(eq + 1));
        std::string value;
        value.reserve(raw.size());
        for (std::size_t i = 0; i < raw.size(); ++i) {
            char c = raw[i];
            // An unknown escape such as \x keeps its backslash, and so does a single one at the
            // end. Taking both characters of a pair at once makes \\n a backslash and an n, not a
            // line break.
            if (c == '\\' && i + 1 < raw.size()) {
                char next = raw[i + 1];
                if (next == 'n' || next == 't' || next == '\\') {
                    value += next == 'n' ? '\n' : next == 't' ? '\t' : '\\';
                    ++i;
                    continue;
                }
            }
            value += c;
        }
        pairs.emplace_back(std::move(key), std::move(value));
    }
    return pairs;
}

std::vector<std::vector<std::string>> parse_csv(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    const std::size_t size = text.size();
    std::size_t p = 0;
    char separator = 0;
    while (p < size) {
        std::size_t lf = text.find('\n', p);
        std::size_t line_end = lf == std::string::npos ? size : lf;
        // Only a look ahead to skip blank and comment lines: p stays at the line's start, and the
        // cell loop below reads the same characters again.
        std::string line = trim(text.substr(p, line_end - p));
        if (line.empty() || line[0] == '#') {
            if (lf == std::string::npos) break;
            p = lf + 1;
            continue;
        }
        // The first data line fixes the separator for all rows. "a;b;c,d" has two semicolons and
        // one comma, so ';' is chosen; a tie gives ','.
        if (separator == 0) {
            std::size_t commas = 0;
            std::size_t semicolons = 0;
            for (char c : line) {
                commas += c == ',';
                semicolons += c == ';';
            }
            separator = commas < semicolons ? ';' : ',';
        }

        std::vector<std::string> row;
        std::string field;
        bool quoted = false;
        while (p < size) {
            char c = text[p];
            if (quoted) {
                if (c == '"') {
                    // Two quotes inside a quoted part stand for one, so "a""b" in quotes yields
                    // a"b. A single quote ends the quoted part, but the cell goes on until a
                    // separator or line break.
                    if (p + 1 < size && text[p + 1] == '"') {
                        field += '"';
                        p += 2;
                        continue;
                    }
                    quoted = false;
                } else {
                    field += c;
                }
                ++p;
                continue;
            }
            ++p;
            if (c == '"') {
                quoted = true;
            } else if (c == separator) {
                row.push_back(trim(field));
                field.clear();
            } else if (c == '\n') {
                // p is already behind the line break, so the outer loop resumes on the next line.
                break;
            } else if (c != '\r') {
                field += c;
            }
        }
        // The last cell has no separator after it and is added here: "a,b," gives three cells, the
        // last one empty. An unclosed quote runs to the end of the text and still produces its
        // row.
        row.push_back(trim(field));
        rows.push_back(std::move(row));
    }
    return rows;
}

namespace {

// Gives -1 for a character that is no digit in this base: 'a' is 10, which base 16 takes and base
// 10 refuses.
int digit_value(char c, int base) {
    int d = -1;
    if (c >= '0' && c <= '9') d = c - '0';
    if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    return d < base ? d : -1;
}

// Digits only, no sign: false when empty, a byte is no digit or the value passes limit.
bool parse_digits(const std::string& s, std::size_t from, int base, std::uint64_t limit, std::uint64_t& out) {
    if (from >= s.size()) return false;
    std::uint64_t v = 0;
    for (std::size_t i = from; i < s.size(); ++i) {
        int d = digit_value(s[i], base);
        if (d < 0) return false;
        auto ud = static_cast<std::uint64_t>(d);
        // Tested before multiplying, so v cannot wrap. With base 10 and limit 127, after 12 the
        // digit 7 passes, as (127 - 7) / 10 is 12, while 8 fails, as (127 - 8) / 10 is 11.
        if (v > (limit - ud) / static_cast<std::uint64_t>(base)) return false;
        v = v * static_cast<std::uint64_t>(base) + ud;
    }
    out = v;
    return true;
}

}  // namespace

bool parse_int(const std::string& text, std::int64_t& value) {
    std::string t = trim(text);
    if (t.empty()) return false;
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        // Hexadecimal digits only behind the prefix: no sign, no second prefix.
        std::uint64_t v = 0;
        if (!parse_digits(t, 2, 16, std::numeric_limits<std::uint64_t>::max(), v)) return false;
        // Hexadecimal input may use all 64 bits, so 0xFFFFFFFFFFFFFFFF is accepted and becomes -1.
        value = static_cast<std::int64_t>(v);
        return true;
    }
    bool negative = t[0] == '-';
    std::size_t from = t[0] == '-' || t[0] == '+' ? 1 : 0;
    const std::uint64_t max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    std::uint64_t v = 0;
    // The negative side reaches one further, to 9223372036854775808, so that the smallest int64
    // can be read.
    if (!parse_digits(t, from, 10, negative ? max + 1 : max, v)) return false;
    // Negating in unsigned arithmetic is defined for that smallest value too, where negating it as
    // a signed number would overflow.
    value = negative ? static_cast<std::int64_t>(0 - v) : static_cast<std::int64_t>(v);
    return true;
}

}  // namespace orvane
