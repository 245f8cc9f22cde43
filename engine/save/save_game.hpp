#pragma once

// The save payload of a running game: the game's own core sections ("CHAR", "POPU", "COMB",
// "SCRP", "HOST"), writing a whole payload from a GameSession and loading one back into a freshly
// started session of the same hero choice.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "savefile/save_payload.hpp"
#include "script/quest_state.hpp"
#include "world/creature_ai.hpp"
#include "world/game_script_host.hpp"
#include "world/hero.hpp"
#include "world/population.hpp"

namespace orvane {

namespace game {
class GameSession;
}

// What a payload holds of the running game besides the plain sections of LoadedSave.
struct LoadedGameParts {
    game::HeroSnapshot hero;
    game::PopulationState population;
    game::CreatureAiSnapshot creatureAi;
    script::QuestRuntimeState quests;
    game::HostState host;
};

// Item records, shared with the interaction section.
void write_save_item(std::vector<std::uint8_t>& body, const game::InventoryItem& item);
game::InventoryItem read_save_item(SaveReader& r);

// Section writers of the game's own sections.
void write_char_section(std::vector<std::uint8_t>& body, const game::Hero& hero);
void write_population_section(std::vector<std::uint8_t>& body, const game::Population& population);
void write_combat_section(std::vector<std::uint8_t>& body, const game::CreatureAiSnapshot& ai);
void write_quest_section(std::vector<std::uint8_t>& body, const script::QuestRuntimeState& state);
// The host's music request travels in "MUSI"; only quest states 0..3 are written.
void write_host_section(std::vector<std::uint8_t>& body, const game::HostState& host);

// The readers; "CHAR" reads over the session hero's character record. Without keep every section
// is read and checked alike, but the population's records are not kept (a check that the payload
// loads, not a load).
class GameSectionReader : public SessionSectionReader {
public:
    GameSectionReader(const game::Hero& hero, LoadedGameParts& out, bool keep = true)
        : hero_(hero), out_(out), keep_(keep) {}
    void read_section(std::uint32_t tag, SaveReader& reader) override;

private:
    const game::Hero& hero_;
    LoadedGameParts& out_;
    bool keep_;
};

// The fight AI and the script host of a running session, as saved; a session without them gives
// the state they start with.
game::CreatureAiSnapshot collect_creature_ai(const game::GameSession& session);
game::HostState collect_host_state(const game::GameSession& session);

// The whole payload of a running session (phase 6); throws. The payload is read back before it is
// returned, so that a game the readers would refuse fails here with the reader's message instead
// of becoming a save that never loads.
std::vector<std::uint8_t> write_save_payload(const game::GameSession& session,
                                             const std::vector<SaveSection>& extensions);
// A check of what was read, run before anything is applied; it throws to refuse the payload.
using LoadedPartsCheck = std::function<void(const LoadedGameParts&)>;
// Checks, reads and applies; nothing is applied unless every section read and checked.
bool load_save_payload(game::GameSession& session, const std::uint8_t* bytes, std::size_t size, std::string* error,
                       std::vector<SaveSection>* extensions, const LoadedPartsCheck& check = {});
// Applies a completely read payload to the session.
void apply_save_payload(game::GameSession& session, LoadedSave& save, LoadedGameParts& parts);

}  // namespace orvane
