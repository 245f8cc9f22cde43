#pragma once

#include <cstdint>
#include <memory>

#include "data/game_data.hpp"
#include "data/game_files.hpp"
#include "data/original_hero.hpp"
#include "script/quest_runtime.hpp"
#include "script/script_tree.hpp"
#include "world/cell_grid.hpp"
#include "world/creature_ai.hpp"
#include "world/creature_types.hpp"
#include "world/game_script_host.hpp"
#include "world/game_start.hpp"
#include "world/hero.hpp"
#include "world/hero_motion.hpp"
#include "world/hero_template.hpp"
#include "world/npc_mover.hpp"
#include "world/population.hpp"
#include "world/sector_scripts.hpp"
#include "world/sector_store.hpp"

namespace orvane::interact {
class Interaction;
}

namespace orvane::game {

struct GameSessionOptions {
    GameStart start;
    std::uint32_t seed = 1;
    bool run_scripts = true;
    bool original_mode = false;
    bool scripts_load_sectors = false;
    std::uint64_t quest_step_budget = script::default_step_budget;
    // The budget of StartCode and QuestCode, which run under the loading screen.
    std::uint64_t init_step_budget = script::init_section_step_budget;
};

// The default start cell until the game's init sections name another.
constexpr std::int32_t default_start_cell_x = 3236;
constexpr std::int32_t default_start_cell_y = 2511;
constexpr std::int32_t default_start_level = 1;

// One running game: its parts, built in start phases and torn down in reverse member order.
// Main thread only.
class GameSession {
public:
    GameSession(const GameFiles& files, GameSessionOptions options);
    ~GameSession();
    GameSession(const GameSession&) = delete;
    GameSession& operator=(const GameSession&) = delete;

    bool advance_start();
    float start_progress() const;
    void update(double dt);
    void settle_world();
    // The interaction layer and its script receiver (the same object); null for none.
    void set_interaction(interact::Interaction* interaction, ScriptHooks* hooks);

    const GameFiles& files;
    GameSessionOptions options;
    std::int32_t phase = 0;
    double load_seconds = 0.0;
    std::unique_ptr<GameData> game_data;
    SectorStore sector_store;
    CellGrid cell_grid;
    HeroTemplate hero_template;
    std::unique_ptr<script::ScriptTree> script_tree;
    std::unique_ptr<CreatureTypes> creature_types;
    Population population;
    std::unique_ptr<GameScriptHost> script_host;
    std::unique_ptr<script::QuestRuntime> quest_runtime;
    std::unique_ptr<SectorScripts> sector_scripts;
    std::unique_ptr<HeroMotion> hero_motion;
    // The hero's character: values, inventory and equipment; built in start phase 1.
    std::unique_ptr<Hero> hero;
    // The hero file read in start phase 1 (null for a new hero), for the hero's values.
    std::unique_ptr<HeroFileData> hero_file_data;
    std::int32_t start_cell_x = default_start_cell_x;
    std::int32_t start_cell_y = default_start_cell_y;
    std::int32_t start_level = default_start_level;
    std::uint32_t start_script_creatures = 0;
    std::uint32_t start_script_objects = 0;
    std::int32_t queued_sector_scripts = 0;
    double game_seconds = 0.0;
    // Where the day stood when play began, in seconds of play; a continued native save sets it.
    double day_seconds = 0.0;
    interact::Interaction* interaction = nullptr;
    ScriptHooks* script_hooks = nullptr;
    // Built in start phase 2 and 3; the fight layer goes first at teardown.
    std::unique_ptr<NpcMover> npc_mover;
    std::unique_ptr<CreatureAi> creature_ai;

private:
    void run_phase();
    void load_template_scripts_and_hero();
    void build_world_parts();
    void place_hero_and_queue_sectors();
    // Builds the hero's character values in start phase 1 from the game data, the start request
    // and the hero file (null for a new hero).
    void build_hero(const HeroFileData* hero_file);
};

}  // namespace orvane::game
