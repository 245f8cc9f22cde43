#pragma once

#include <vector>

#include "shell/preview_view.hpp"

namespace orvane {

// The registry in listing order. Rows are only appended.
std::vector<PreviewView>& preview_views();

}  // namespace orvane
