#pragma once
// What the world view and the software world view read alike from the sector records: the
// object and entry flags, the overlap of the ground tiles and the halving of tile coordinates.
#include <cstdint>

namespace orvane {

inline constexpr std::uint32_t object_flag_floor_cut = 0x8;
inline constexpr std::uint32_t object_flag_building = 0x10;
inline constexpr std::uint32_t entry_flag_ground = 0x4;
inline constexpr std::uint32_t entry_flag_last = 0x800000;
inline constexpr double tile_overlap = 48.1875;
inline constexpr double tile_overlap_y = 24.1875;

// v / 2 rounded down and rounded up.
inline std::int32_t floor_half(std::int32_t v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); }
inline std::int32_t ceil_half(std::int32_t v) { return -floor_half(-v); }

}  // namespace orvane
