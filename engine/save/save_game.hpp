#pragma once

// The save payload of a running game: the game's own core sections ("CHAR", "POPU", "COMB",
// "SCRP", "HOST"), writing a whole payload from a GameSession and loading one back into a freshly
// started session of the same hero choice.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "save/save_payload.hpp"
#include "script/quest_state.hpp"
#include "world/hero.hpp"
#include "world/population.hpp"

namespace orvane {

namespace game {
class GameSession;
}

// The 151-byte combat profile of a fight state (without its skill list).
struct SavedCombatProfile {
    std::uint32_t level = 0;
    bool flag = false;
    std::uint32_t value1 = 0;
    std::uint32_t value2 = 0;
    std::array<std::uint32_t, 6> attributes{};
    std::array<float, 20> factors{};
    std::array<std::uint32_t, 3> values{};
    std::array<std::uint8_t, 20> bytes{};
    bool flag2 = false;
    bool flag3 = false;
    bool operator==(const SavedCombatProfile&) const = default;
};

// One creature's fight state, in the member order of the fight AI's record.
struct SavedFightState {
    std::uint32_t creatureId = 0;
    std::uint32_t value1 = 0;
    SavedCombatProfile profile;
    std::uint32_t value2 = 0;
    std::uint8_t phase = 0;  // 0..5
    std::array<double, 4> clocks{};
    std::array<bool, 2> flags{};
    double clock2 = 0.0;
    std::uint32_t value3 = 0;
    double clock3 = 0.0;
    std::array<bool, 3> flags2{};
    std::array<double, 3> clocks2{};
    std::array<std::uint32_t, 3> values{};
    bool operator==(const SavedFightState&) const = default;
};

// The hero's part of the creature fight AI.
struct SavedHeroFight {
    std::array<std::uint32_t, 4> values{};
    std::uint8_t phase = 0;  // 0 idle .. 4 dead
    double engageTimer = 0.0;
    std::uint32_t target = 0;
    bool hold = false;
    std::uint32_t value1 = 0;
    std::array<double, 4> attackTimings{};
    std::uint32_t hitsDone = 0;
    std::array<double, 2> pair1{};
    std::uint32_t value2 = 0;
    std::array<double, 2> pair2{};
    std::uint32_t value3 = 0;
    std::array<bool, 2> flags{};
    double clock = 0.0;
    std::uint32_t value4 = 0;
    bool operator==(const SavedHeroFight&) const = default;
};

// "COMB": the creature fight AI as saved.
struct SavedCreatureAi {
    SavedHeroFight hero;
    std::vector<SavedFightState> fights;  // ascending creature id
    std::array<std::uint64_t, 12> counters{};
    std::uint32_t seed = 1;
    std::array<double, 3> clocks{};
    std::array<std::uint32_t, 3> startCell{};
    bool operator==(const SavedCreatureAi&) const = default;
};

struct SavedQuestLogEntry {
    std::uint32_t questId = 0;
    std::vector<std::pair<std::uint32_t, std::string>> lines;  // kind, text key
    bool operator==(const SavedQuestLogEntry&) const = default;
};

struct SavedSpawnValues {
    std::uint32_t sectorKey = 0;
    std::array<std::uint32_t, 3> values{};
    bool flag = false;
    bool operator==(const SavedSpawnValues&) const = default;
};

struct SavedScriptGroup {
    std::vector<std::uint32_t> types;
    std::array<std::uint32_t, 3> values{};
    std::array<std::uint32_t, 3> secondValues{};
    std::string name;
    std::vector<std::string> names;
    bool operator==(const SavedScriptGroup&) const = default;
};

// "HOST": the script host's state without its music request.
struct SavedHostState {
    std::uint32_t seed = 1;
    std::uint8_t phase = 4;
    std::int32_t sectorX = -1;
    std::int32_t sectorY = -1;
    bool startSet = false;
    std::int32_t startX = 0;
    std::int32_t startY = 0;
    std::int32_t startLevel = 0;
    std::uint64_t gold = 0;
    std::uint64_t experience = 0;
    std::vector<SavedQuestLogEntry> questLog;
    std::vector<std::pair<std::uint32_t, std::uint8_t>> questStates;
    std::vector<SavedSpawnValues> spawnValues;
    std::vector<SavedScriptGroup> groups;
    bool operator==(const SavedHostState&) const = default;
};

// What a payload holds of the running game besides the plain sections of LoadedSave.
struct LoadedGameParts {
    game::HeroSnapshot hero;
    game::PopulationState population;
    SavedCreatureAi creatureAi;
    script::QuestRuntimeState quests;
    SavedHostState host;
};

// Item records, shared with the interaction section.
void write_save_item(std::vector<std::uint8_t>& body, const game::InventoryItem& item);
game::InventoryItem read_save_item(SaveReader& r);

// Section writers of the game's own sections.
void write_char_section(std::vector<std::uint8_t>& body, const game::Hero& hero);
void write_population_section(std::vector<std::uint8_t>& body, const game::Population& population);
void write_combat_section(std::vector<std::uint8_t>& body, const SavedCreatureAi& ai);
void write_quest_section(std::vector<std::uint8_t>& body, const script::QuestRuntimeState& state);
void write_host_section(std::vector<std::uint8_t>& body, const SavedHostState& host);

// The readers; "CHAR" reads over the session hero's character record.
class GameSectionReader : public SessionSectionReader {
public:
    GameSectionReader(const game::Hero& hero, LoadedGameParts& out) : hero_(hero), out_(out) {}
    void read_section(std::uint32_t tag, SaveReader& reader) override;

private:
    const game::Hero& hero_;
    LoadedGameParts& out_;
};

// What the game holds today of the fight AI and the script host, as saved.
SavedCreatureAi collect_creature_ai(const game::GameSession& session);
SavedHostState collect_host_state(const game::GameSession& session);

// The whole payload of a running session (phase 6); throws.
std::vector<std::uint8_t> write_save_payload(const game::GameSession& session,
                                             const std::vector<SaveSection>& extensions);
// Checks, reads and applies; nothing is applied unless every section read and checked.
bool load_save_payload(game::GameSession& session, const std::uint8_t* bytes, std::size_t size, std::string* error,
                       std::vector<SaveSection>* extensions);
// Applies a completely read payload to the session.
void apply_save_payload(game::GameSession& session, LoadedSave& save, LoadedGameParts& parts);

}  // namespace orvane
