#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "data/weapon_table.hpp"
#include "world/skill_level.hpp"

namespace orvane::game {

// The hero's character values; the combat rules turn them into a combat profile.
struct HeroStats {
    static constexpr std::size_t slot_count = 19;

    std::uint32_t hero_class = 0;  // 1..9
    std::int32_t level = 1;
    std::uint32_t experience = 0;
    std::uint32_t gold = 0;  // the inventory's gold as of the last recompute
    std::int32_t effective_level = 1;
    std::array<std::int32_t, 6> base{};
    std::array<std::int32_t, 6> points{};
    std::array<std::int32_t, 6> bonus{};
    std::vector<SkillLevel> skills;
    std::array<std::uint32_t, slot_count> slot_types{};
    std::vector<ItemAttributeBlock> item_blocks;  // of the equipped items, in slot order
};

}  // namespace orvane::game
