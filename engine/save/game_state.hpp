#pragma once

// A running game with its interaction layer, as the save slots store and restore it: the core
// payload with the interaction layer's "INTR" section as its one extension.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orvane {

namespace game {
class GameSession;
}
namespace interact {
class Interaction;
}

std::vector<std::uint8_t> save_game_state(const game::GameSession& game, const interact::Interaction& interaction);

// Reads "INTR" when the payload has it, loads the core payload, then applies the interaction state.
// Nothing of "INTR" is applied unless the core payload loaded; false with the reason in *error.
bool load_game_state(game::GameSession& game, interact::Interaction& interaction, const std::uint8_t* bytes,
                     std::size_t size, std::string* error);

}  // namespace orvane
