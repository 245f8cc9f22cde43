#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

#include "script/quest_runtime.hpp"
#include "script/script_tree.hpp"
#include "world/game_script_host.hpp"
#include "world/population.hpp"
#include "world/sector_store.hpp"

namespace orvane::game {

// Sector calls that wait at most: every sector of the world once.
inline constexpr std::size_t sector_wait_limit = 100 * 100;

// The one log line of a load that dropped calls for sectors the world does not have.
void log_dropped_sector_calls(std::size_t count);

struct SectorScriptState {
    std::int32_t hero_sector_x = -1000;
    std::int32_t hero_sector_y = -1000;
    std::vector<std::int32_t> in_range;
    std::vector<std::int32_t> queue;
    std::vector<std::int32_t> initialised;
};

// Runs the Init and Enter functions of the sectors that come near the hero and removes the
// spawns of sectors that moved away.
class SectorScripts {
public:
    SectorScripts(script::QuestRuntime& runtime, script::ScriptTree& tree, GameScriptHost& host, Population& population,
                  SectorStore& store);
    ~SectorScripts();
    SectorScripts(const SectorScripts&) = delete;
    SectorScripts& operator=(const SectorScripts&) = delete;

    void set_hero_sector(std::int32_t x, std::int32_t y);
    int run_queued(int limit, bool load);
    // Runs the sector's Init now when the frame has room, else owes it to a later frame.
    void init_sector(std::int32_t x, std::int32_t y);
    // The keys of the sectors waiting to run, in arrival order; they wait among the quest
    // runtime's owed calls.
    std::vector<std::int32_t> queue() const;
    std::size_t queued_count() const;
    // Replaces the waiting sectors with those of a save; keys of sectors the world does not have
    // are dropped and counted in one log line (unless log_dropped is off).
    void set_queue(const std::vector<std::int32_t>& keys);
    // Whether the world has the sector of the key (the calls for any other one are never served).
    bool has_sector(std::int32_t key) const;
    // Whether the store holds the sector of the key now; a call for any other one is owed parked
    // until its sector arrives.
    bool is_loaded(std::int32_t key) const;
    SectorScriptState snapshot() const;
    void restore(const SectorScriptState& state);

    script::QuestRuntime& runtime;
    script::ScriptTree& tree;
    GameScriptHost& host;
    Population& population;
    SectorStore& store;
    std::int32_t hero_sector_x = -1000;
    std::int32_t hero_sector_y = -1000;
    std::set<std::int32_t> in_range;
    std::set<std::int32_t> initialised;
    // Off while a load applies a queue that a later part of the same save replaces as a whole, so
    // that the load logs what it dropped once.
    bool log_dropped = true;

private:
    int function_of(std::int32_t x, std::int32_t y, const char* word);
    void run_function(int index, std::int32_t phase, std::int32_t x, std::int32_t y);
    void run_init(std::int32_t key);
};

}  // namespace orvane::game
