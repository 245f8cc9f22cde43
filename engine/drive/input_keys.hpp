#pragma once

#include <string>

#include "drive/frame_input.hpp"

namespace orvane {

// The eleven key names of flow scripts and route files: esc, enter, space, up, down, left, right,
// i, c, backspace, delete.
bool is_key_name(const std::string& name);
// Sets the key's flag of the input; false (and nothing set) for any other name.
bool press_named_key(FrameInput& input, const std::string& name);

}  // namespace orvane
