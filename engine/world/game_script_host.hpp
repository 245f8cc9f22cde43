#pragma once

#include <cstdint>
#include <string>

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

// The script host of a running game: what the quest scripts create goes into the population,
// a hero teleport waits for the session. Dialogs, quest-book and notice slots land with the
// interaction layer; until then they do nothing here.
class GameScriptHost : public script::ScriptHost {
public:
    GameScriptHost(Population& population, CreatureTypes& types, CellGrid& grid);

    void create_creature(const script::CreatureRequest& request, const script::CallContext& ctx) override;
    void create_object(const script::ObjectRequest& request, const script::CallContext& ctx) override;
    void delete_by_name(const std::string& name, const script::CallContext& ctx) override;
    void teleport(const std::string& name, const script::ScriptPosition& position,
                  const script::CallContext& ctx) override;
    void send_to_cell(const std::string&, const script::ScriptPosition&, const script::CallContext&) override {}
    void add_experience(std::int32_t amount, const script::CallContext& ctx) override;
    void add_gold(std::int32_t amount, const script::CallContext& ctx) override;
    void play_sound(const std::string&, const script::CallContext&) override {}
    void set_start_position(std::int32_t x, std::int32_t y, std::int32_t level) override;
    void quest_book(std::int32_t, std::int32_t, const std::string&) override {}
    void set_quest_state(std::int32_t, std::int32_t) override {}
    void show_text(const std::string&, const script::CallContext&) override {}
    void add_button(const std::string&, const std::string&, const script::CallContext&) override {}
    void open_dialog(const std::string&, const script::CallContext&) override {}
    void remove_dialog(const script::CallContext&) override {}
    bool group_is_dead(std::int32_t group) override;
    bool has_quest_bit(std::int32_t, const script::CallContext&) override { return false; }
    bool test_condition(const script::ScriptArgument&, const script::CallContext&) override { return false; }
    bool test_flag() override { return false; }
    bool resolve_position(const std::string&, script::ScriptPosition&) override { return false; }
    std::int32_t next_random() override;
    void run_game_record(const script::ScriptRecord&, const script::CallContext&) override {}

    void set_script_phase(std::int32_t phase, std::int32_t sector_x, std::int32_t sector_y);
    bool take_pending_teleport(PendingTeleport& out);

    Population& population;
    CreatureTypes& types;
    CellGrid& grid;
    std::uint32_t seed = 1;
    std::int32_t phase = 0;
    std::int32_t sector_x = -1;
    std::int32_t sector_y = -1;
    HeroPosition hero_position;
    bool start_set = false;
    std::int32_t start_x = 0;
    std::int32_t start_y = 0;
    std::int32_t start_level = 0;
    bool teleport_pending = false;
    PendingTeleport pending;
    std::int64_t gold_total = 0;
    std::int64_t experience_total = 0;
};

}  // namespace orvane::game
