#pragma once

namespace orvane {

// Background mode: ORVANE_BACKGROUND set, non-empty and not "0". The engine then never
// takes focus and shows no message boxes.
bool is_background_mode();

}  // namespace orvane
