#pragma once

#include <functional>
#include <string>

#include "data/image.hpp"

namespace orvane {

struct LaunchArgs;
class Window;

// A preview view's frame: draws into the frame picture, may read the window's input, and
// answers false to end the view. dt is the time since the previous frame, at most 0.1 s.
using PreviewFrame = std::function<bool(Image& frame, Window& window, double dt)>;

// The frame loop of a preview view: opens the window at the launch size, shows each frame
// letterboxed through the renderer, handles Alt+Enter, -quit, -shot and -shot-at. Returns 0.
int run_preview_host(LaunchArgs& args, const std::string& title, const PreviewFrame& frame);

}  // namespace orvane
