#pragma once

#include <cstdint>

namespace orvane::game {

// One skill of the hero or a creature: its id and level.
struct SkillLevel {
    std::int32_t id = 0;
    std::int32_t level = 0;

    bool operator==(const SkillLevel&) const = default;
};

}  // namespace orvane::game
