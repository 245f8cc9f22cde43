#pragma once

#include <cstdint>
#include <string>

#include "data/image.hpp"

namespace orvane {

// One row of the save-slot list, as the save manager lists it and the save and load screens show it.
struct SaveSlotEntry {
    // Own slots 0..99; the game's native saves 1000 + n.
    std::int32_t slot = 0;
    std::string name;
    std::string file_name;
    std::string date_text;
    Image thumbnail;  // 128 x 96 or empty
    // This native save is what slot 0 loads.
    bool slot0_fallback = false;
    bool native_save = false;
};

}  // namespace orvane
