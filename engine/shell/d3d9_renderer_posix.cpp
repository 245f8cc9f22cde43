#include "shell/d3d9_renderer.hpp"

namespace orvane {

// Linux has no Direct3D 9: every start takes the software fall-back.
std::unique_ptr<Renderer> create_d3d9_renderer(Window&, const ScreenMode&, std::string* error) {
    if (error) *error = "nicht eingebaut";
    return nullptr;
}

}  // namespace orvane
