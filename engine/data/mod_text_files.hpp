#pragma once

// Readers for the hand-written text files of mods: key=text lines, CSV tables and numbers.
// They work on text already in memory and never touch files.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace orvane {

// key=text per line; '#' and ';' start comments. \n, \t and \\ in a text are unescaped.
// Each bad line adds "Zeile N: ..." to errors when given.
std::vector<std::pair<std::string, std::string>> parse_key_text(const std::string& text,
                                                                std::vector<std::string>* errors = nullptr);

// Rows of trimmed cells. The separator is ';' when the first data line has more semicolons
// than commas, else ','. Quoted cells may hold separators, doubled quotes and line breaks.
std::vector<std::vector<std::string>> parse_csv(const std::string& text);

// A trimmed decimal or 0x-prefixed hexadecimal number that fills the whole text. A value
// out of range is a failure; on failure value is left untouched.
bool parse_int(const std::string& text, std::int64_t& value);

}  // namespace orvane
