#pragma once

#include <cstdint>
#include <string>

namespace orvane {

// A music order of the quest scripts, queued by their host and handed over in order.
struct MusicRequest {
    std::string name;  // track or cue name, "SOUND_FX_" already removed
    std::uint32_t cue_number = 0;
    bool jingle = false;
    std::int32_t control = -1;  // -1: none; else a sound-control order, 0 off, other values on
};

}  // namespace orvane
