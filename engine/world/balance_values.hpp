#pragma once

// The rules read bin/Balance.bin by byte offset at each use; a value outside the file throws
// std::out_of_range from the view.

#include <cstddef>
#include <cstdint>

#include "data/byte_view.hpp"
#include "data/game_data.hpp"

namespace orvane::game {

inline ByteView balance_view(const GameData& data) { return ByteView(data.balance.values); }
inline float balance_float(ByteView balance, std::size_t offset) { return balance.read<float>(offset); }
inline std::int32_t balance_int(ByteView balance, std::size_t offset) { return balance.read<std::int32_t>(offset); }

}  // namespace orvane::game
