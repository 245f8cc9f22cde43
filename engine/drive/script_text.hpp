#pragma once

#include <string>
#include <vector>

// Small text helpers shared by the readers of the test scripts and route files.
namespace orvane::flow {

// Without leading and trailing whitespace (isspace).
std::string trim_space(const std::string& s);
// The pieces between the separators, empty pieces included.
std::vector<std::string> split_at(const std::string& s, char separator);
// The words between whitespace (isspace).
std::vector<std::string> split_words(const std::string& s);
// Reads the whole text as a decimal number (strtod); false when something is left over, nothing
// was read, or the number is not finite, so that later conversions stay defined.
bool parse_number(const std::string& s, double& value);

}  // namespace orvane::flow
