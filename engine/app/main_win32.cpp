#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "shell/app.hpp"
#include "tools/preview_registry.hpp"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    // The C run-time's narrow argument words, in the system code page.
    std::vector<std::string> words(__argv, __argv + __argc);
    orvane::set_command_line(std::move(words));
    return orvane::engine_main(orvane::preview_views());
}
