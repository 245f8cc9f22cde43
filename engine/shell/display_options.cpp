#include "shell/display_options.hpp"

#include "data/platform_system.hpp"

namespace orvane {

bool is_background_mode() {
    auto v = platform::get_env("ORVANE_BACKGROUND");
    return v && !v->empty() && *v != "0";
}

}  // namespace orvane
