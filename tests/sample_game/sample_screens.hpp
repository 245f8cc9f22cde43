#pragma once

#include <string>
#include <utility>
#include <vector>

namespace orvane::sample {

// The texts of the options, save and credits screens and of the game menu, by key.
std::vector<std::pair<std::string, std::string>> screen_texts();
// credits2.txt: titles, sub lines and empty rows by text key, with comments.
std::string sample_credits();

}  // namespace orvane::sample
