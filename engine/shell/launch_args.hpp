#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvane {

// The few values the entry point and the preview host need before any other part exists.
// Every other part reads its own switches through has_switch and switch_value.
struct LaunchArgs {
    std::string data_dir;
    std::string mods_dir;
    std::string preview_name = "textures";
    std::int32_t width = 1280;
    std::int32_t height = 720;
    double quit_after = 0.0;
    std::string shot_path;
    double shot_at = 1.0;

    // Parses the process's command-line words (set_command_line).
    static LaunchArgs parse();
};

// The command-line words, program name first. Set once by the entry point.
void set_command_line(std::vector<std::string> words);
const std::vector<std::string>& command_line();

// Exact, case-sensitive queries of the words from index 1 on.
bool has_switch(const char* name);
// The word after the first occurrence of name that has one; null when there is none.
const char* switch_value(const char* name);
bool string_equals(const std::string& a, const char* b);

}  // namespace orvane
