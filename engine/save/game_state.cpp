#include "save/game_state.hpp"

#include <exception>
#include <optional>
#include <utility>

#include "interact/interaction_state.hpp"
#include "save/save_game.hpp"
#include "savefile/save_payload.hpp"
#include "world/game_session.hpp"
#include "world/sector_scripts.hpp"

namespace orvane {

std::vector<std::uint8_t> save_game_state(const game::GameSession& game, const interact::Interaction& interaction) {
    std::vector<std::uint8_t> body = write_interaction_state(interaction);
    // Read back like the core sections: a save must load again.
    interact::read_interaction_section(ByteView(body.data(), body.size()));
    return write_save_payload(game, {SaveSection{interact::interaction_section_tag, std::move(body)}});
}

bool load_game_state(game::GameSession& game, interact::Interaction& interaction, const std::uint8_t* bytes,
                     std::size_t size, std::string* error) {
    try {
        std::optional<interact::InteractionState> state;
        // A header that cannot be read fails in the core load below.
        const SaveHeader header = peek_save_header(bytes, size);
        const ByteView body =
            header.ok ? find_save_section(bytes, size, interact::interaction_section_tag) : ByteView{};
        if (!body.empty()) state = interact::read_interaction_section(body, header.version);
        const auto check = [&](const LoadedGameParts& parts) {
            if (state) interact::check_ground_items(*state, parts.population);
        };
        // A body that owes calls brings the whole queue, the sector calls of "SECT" included: those
        // are dropped and logged once, when the body is applied.
        struct Quiet {
            game::SectorScripts* sectors;
            ~Quiet() {
                if (sectors != nullptr) sectors->log_dropped = true;
            }
        } quiet{state && state->owed_calls_saved ? game.sector_scripts.get() : nullptr};
        if (quiet.sectors != nullptr) quiet.sectors->log_dropped = false;
        if (!load_save_payload(game, bytes, size, error, nullptr, check)) return false;
        if (state) interact::apply_interaction_state(interaction, std::move(*state));
        // What the loaded game keeps replaces what the old one had counted.
        if (game.script_host != nullptr) game.script_host->memory().recount();
        return true;
    } catch (const std::exception& e) {
        if (error != nullptr) *error = e.what();
        return false;
    }
}

}  // namespace orvane
