#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "audio/music_request.hpp"
#include "data/log.hpp"
#include "script/script_hooks.hpp"
#include "script/script_host.hpp"
#include "world/cell_grid.hpp"
#include "world/creature_types.hpp"
#include "world/population.hpp"

namespace orvane::game {

struct PendingTeleport {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t level = 0;
};

// The position record of the hero's walker that the host reads.
struct HeroPosition {
    double* x = nullptr;
    double* y = nullptr;
    std::int32_t* level = nullptr;
};

// Spawn values of one sector, set by SpawnValues and read by FillSector.
struct SpawnValues {
    std::int32_t density = 0;
    std::int32_t level_low = 0;
    std::int32_t level_high = 0;
    bool set = false;
    bool operator==(const SpawnValues&) const = default;
};

struct SpawnGroup {
    std::vector<std::int32_t> types;
    std::array<std::int32_t, 3> low{-1, 0, -1};
    std::array<std::int32_t, 3> high{0, 0, 0};
    std::string label;
    std::vector<std::string> items;
    bool operator==(const SpawnGroup&) const = default;
};

using QuestTexts = std::map<std::int32_t, std::vector<std::pair<std::int32_t, std::string>>>;

// The snapshot of the host for save games.
struct HostState {
    std::uint32_t seed = 1;
    std::int32_t phase = 4;
    std::int32_t sector_x = -1;
    std::int32_t sector_y = -1;
    bool start_set = false;
    std::int32_t start_x = 0;
    std::int32_t start_y = 0;
    std::int32_t start_level = 0;
    std::int64_t gold_total = 0;
    std::int64_t experience_total = 0;
    QuestTexts quest_texts;
    std::map<std::int32_t, std::int32_t> quest_states;
    std::map<std::int32_t, SpawnValues> spawn_values;
    std::vector<SpawnGroup> spawn_groups;
    MusicRequest current_music;
};

// A FillSector never places more creatures than a sector has cells.
inline constexpr std::int64_t fill_sector_limit = 4096;
// The gold and experience totals stay within this magnitude, so that the difference of two
// totals always fits; saves beyond it are refused.
inline constexpr std::int64_t script_total_limit = std::int64_t{1} << 62;
// What the host keeps of a script's requests at most: quest ids with texts or states, texts of
// one quest, spawn groups, items of one creature's equipment, and entries of each queue that the
// Session empties once a frame.
inline constexpr std::size_t host_quest_limit = 4096;
inline constexpr std::size_t host_quest_text_limit = 256;
inline constexpr std::size_t spawn_group_limit = 1024;
inline constexpr std::size_t equipment_limit = 64;
inline constexpr std::size_t host_queue_limit = 256;
// Cells and levels a script may put a creature or object on: what a save can hold.
inline constexpr std::int32_t cells_in_world = 6400;
inline constexpr std::int32_t levels_in_world = 16;

// The bytes that script memory counts for what the game keeps of a creature, an object, a spawn
// group and the whole population.
std::uint64_t kept_bytes(const CreatureRecord& creature);
std::uint64_t kept_bytes(const WorldObject& object);
std::uint64_t kept_bytes(const SpawnGroup& group);
std::uint64_t kept_bytes(const Population& population);

// The script host of a running game: what the quest scripts create goes into the population,
// dialog and quest events go to the receiver, and what only the Session can carry out (a hero
// teleport, notices, music, sounds) waits in queues it takes once a frame.
class GameScriptHost : public script::ScriptHost {
public:
    GameScriptHost(Population& population, CreatureTypes& creature_types, CellGrid& cell_grid);

    void create_creature(const script::CreatureRequest& request, const script::CallContext& ctx) override;
    void create_object(const script::ObjectRequest& request, const script::CallContext& ctx) override;
    void delete_by_name(const std::string& name, const script::CallContext& ctx) override;
    void teleport(const std::string& name, const script::ScriptPosition& position,
                  const script::CallContext& ctx) override;
    void send_to_cell(const std::string& name, const script::ScriptPosition& position,
                      const script::CallContext& ctx) override;
    void add_experience(std::int32_t amount, const script::CallContext& ctx) override;
    void add_gold(std::int32_t amount, const script::CallContext& ctx) override;
    void play_sound(const std::string& name, const script::CallContext& ctx) override;
    void set_start_position(std::int32_t x, std::int32_t y, std::int32_t level) override;
    void quest_book(std::int32_t quest, std::int32_t kind, const std::string& text) override;
    void set_quest_state(std::int32_t quest, std::int32_t state) override;
    void show_text(const std::string& text, const script::CallContext& ctx) override;
    void dialog_text(const std::string& text, bool append, const script::CallContext& ctx) override;
    void add_button(const std::string& caption, const std::string& function, const script::CallContext& ctx) override;
    void open_dialog(const std::string& name, const script::CallContext& ctx) override;
    void remove_dialog(const script::CallContext& ctx) override;
    bool group_is_dead(std::int32_t group) override;
    bool has_quest_bit(std::int32_t selector, const script::CallContext& ctx) override;
    bool test_condition(const script::ScriptArgument& condition, const script::CallContext& ctx) override;
    bool test_flag() override { return false; }
    bool resolve_position(const std::string& text, script::ScriptPosition& position) override;
    std::int32_t next_random() override;
    void run_game_record(const script::ScriptRecord& record, const script::CallContext& ctx) override;

    void fill_sector(const script::ScriptRecord& record);
    void set_creature_state(const script::ScriptRecord& record);
    void make_group(const script::ScriptRecord& record);

    void set_script_phase(std::int32_t phase, std::int32_t sector_x, std::int32_t sector_y);
    bool take_pending_teleport(PendingTeleport& out);
    std::vector<std::int32_t> take_notices();
    std::vector<MusicRequest> take_music_requests();
    std::vector<std::string> take_sounds();
    HostState snapshot() const;
    void restore(HostState state);
    // The bytes of the quest texts and spawn groups that the scripts made the host keep.
    std::uint64_t kept_bytes() const;

    Population& population;
    CreatureTypes& creature_types;
    CellGrid& cell_grid;
    HeroPosition hero_position;
    ScriptHooks* hooks = nullptr;
    std::int32_t phase = 0;
    std::int32_t sector_x = -1;
    std::int32_t sector_y = -1;
    std::uint32_t seed = 1;
    bool start_set = false;
    std::int32_t start_x = 0;
    std::int32_t start_y = 0;
    std::int32_t start_level = 0;
    bool teleport_pending = false;
    PendingTeleport pending;
    std::vector<MusicRequest> music_requests;
    MusicRequest current_music;
    std::vector<std::int32_t> notices;
    std::vector<std::string> sounds;
    QuestTexts quest_texts;
    std::map<std::int32_t, std::int32_t> quest_states;
    std::map<std::int32_t, SpawnValues> spawn_values;
    std::vector<SpawnGroup> spawn_groups;
    std::int64_t gold_total = 0;
    std::int64_t experience_total = 0;

private:
    // Logs a refusal of the kind the first time only: a looping script would flood the log.
    void refuse(std::uint32_t kind, const char* format, ...) ORVANE_PRINTF_FORMAT(3, 4);
    std::uint32_t refusals_logged = 0;
};

}  // namespace orvane::game
