#pragma once

// Name comparisons of the scripts: only A-Z and a-z are folded, every other byte is compared as it is.

#include <string>
#include <string_view>

namespace orvane::script {

bool equals_no_case(std::string_view a, std::string_view b);
// False when the text is shorter than the prefix.
bool starts_with_no_case(std::string_view text, std::string_view prefix);
std::string to_lower_ascii(std::string_view text);

}  // namespace orvane::script
