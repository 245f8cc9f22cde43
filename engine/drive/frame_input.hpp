#pragma once

#include <string>
#include <vector>

#include "drive/script_step.hpp"

namespace orvane {

// One pass's input from the autopilot or the flow script. It lives below the shell, so that both
// the producers here and the shell's main loop can use it.
struct FrameInput {
    bool active = false;    // the mouse position replaces the real mouse
    float mouse_x = -1.0f;  // frame pixels; -1, -1 = none
    float mouse_y = -1.0f;
    // The thirteen flags, in this order.
    bool button = false;  // left button held
    bool shift = false;   // held
    bool escape = false;  // key presses from here on
    bool enter = false;
    bool space = false;
    bool up = false;
    bool down = false;
    bool left = false;
    bool right = false;
    bool i = false;
    bool c = false;
    bool backspace = false;
    bool del = false;
    bool right_button = false;  // held; beside the thirteen, for scripted right clicks
    std::string typed_text;
    std::vector<flow::ScriptStep> steps;   // game steps due this frame
    std::vector<std::string> screenshots;  // file names to write after this frame
    bool quit = false;
    std::vector<std::string> log_lines;
    bool force_draw = false;
};

}  // namespace orvane
