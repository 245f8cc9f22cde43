/*
 * Passes the program's argument words to the engine, then runs it with the preview views.
 */
#include <string>
#include <vector>

#include "shell/app.hpp"
#include "tools/preview_registry.hpp"

int main(int argc, char** argv) {
    std::vector<std::string> words(argv, argv + argc);
    orvane::set_command_line(std::move(words));
    return orvane::engine_main(orvane::preview_views());
}
