#pragma once

#include <memory>
#include <string>

#include "render/renderer.hpp"

namespace orvane {

class Window;

// The Direct3D 9 back end; null with the reason in *error when it cannot start.
std::unique_ptr<Renderer> create_d3d9_renderer(Window& window, const ScreenMode& mode, std::string* error);

}  // namespace orvane
