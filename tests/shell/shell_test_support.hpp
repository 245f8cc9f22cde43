#pragma once

#include <string>
#include <utility>
#include <vector>

#include "data/platform_system.hpp"
#include "shell/launch_args.hpp"

namespace orvane::test {

// Sets background mode on or off for one test and restores the earlier value.
class BackgroundMode {
public:
    explicit BackgroundMode(bool on) : saved_(platform::get_env("ORVANE_BACKGROUND").value_or("")) {
        platform::set_env("ORVANE_BACKGROUND", on ? "1" : "0");
    }
    ~BackgroundMode() { platform::set_env("ORVANE_BACKGROUND", saved_); }
    BackgroundMode(const BackgroundMode&) = delete;
    BackgroundMode& operator=(const BackgroundMode&) = delete;

private:
    std::string saved_;
};

// Makes words the process's command line (after a program name) and parses it.
inline LaunchArgs launch_with(std::vector<std::string> words) {
    words.insert(words.begin(), "re-orvaneprime.exe");
    set_command_line(std::move(words));
    return LaunchArgs::parse();
}

}  // namespace orvane::test
