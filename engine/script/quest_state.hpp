#pragma once

// The saved state of the quest scripts: variables, quest flags, done bytes, named positions and
// dialog entries.

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace orvane::script {

// Quest flag bits.
inline constexpr std::uint32_t quest_set_up = 1;
inline constexpr std::uint32_t quest_finished = 2;
inline constexpr std::uint32_t quest_entered = 4;
inline constexpr std::uint32_t quest_setting_up = 8;  // only while the set-up hooks run

// States reported to the host.
inline constexpr std::int32_t quest_state_entered = 0;
inline constexpr std::int32_t quest_state_finished = 1;
inline constexpr std::int32_t quest_state_lost = 2;
inline constexpr std::int32_t quest_state_withdrawn = 3;

// A named position of a DefPos record.
struct DefinedPosition {
    std::string name;  // as written
    std::array<std::int32_t, 4> values{};
    std::int32_t count = 0;  // how many of values were given
    std::string alt_name;

    bool operator==(const DefinedPosition&) const = default;
};

struct QuestRuntimeState {
    std::vector<std::pair<std::string, std::int32_t>> variables;  // in creation order
    std::vector<std::uint32_t> quest_flags;                       // one per quest record
    std::vector<std::uint8_t> done;                               // one per function
    std::vector<DefinedPosition> positions;
    std::vector<std::vector<std::uint8_t>> dialog_entries;

    bool operator==(const QuestRuntimeState&) const = default;
};

}  // namespace orvane::script
