#pragma once

#include <cstdint>
#include <string>

#include "script/script_host.hpp"

namespace orvane {
class GameData;
class GameFiles;
struct CifRecord;
class CreatureTable;
}  // namespace orvane

namespace orvane::game {

// A hero class's speeds, model and quest-script folder.
struct HeroTemplate {
    bool valid = false;
    std::uint32_t hero_class = 0;
    std::int32_t raw_walk_speed = 0;
    std::int32_t raw_run_speed = 0;
    double speed_factor = 1.25;
    double size_percent = 132.0;
    double run_speed = 296.0;
    double walk_speed = 115.0;
    double scale = 1.65;
    std::string model_name = "LUMINAR";
    std::string script_folder = "bin/TYPE_NPC_LUMINAR";
};

struct StartPosition {
    bool set = false;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t level = 0;
    double seconds = 0.0;
};

// The host of a start script run without a game: it only remembers the start position.
class StartHost : public script::ScriptHost {
public:
    void create_creature(const script::CreatureRequest&, const script::CallContext&) override {}
    void create_object(const script::ObjectRequest&, const script::CallContext&) override {}
    void delete_by_name(const std::string&, const script::CallContext&) override {}
    void teleport(const std::string&, const script::ScriptPosition&, const script::CallContext&) override {}
    void send_to_cell(const std::string&, const script::ScriptPosition&, const script::CallContext&) override {}
    void add_experience(std::int32_t, const script::CallContext&) override {}
    void add_gold(std::int32_t, const script::CallContext&) override {}
    void play_sound(const std::string&, const script::CallContext&) override {}
    void set_start_position(std::int32_t x, std::int32_t y, std::int32_t level) override;
    void quest_book(std::int32_t, std::int32_t, const std::string&) override {}
    void set_quest_state(std::int32_t, std::int32_t) override {}
    void show_text(const std::string&, const script::CallContext&) override {}
    void add_button(const std::string&, const std::string&, const script::CallContext&) override {}
    void open_dialog(const std::string&, const script::CallContext&) override {}
    void remove_dialog(const script::CallContext&) override {}
    bool group_is_dead(std::int32_t) override { return false; }
    bool has_quest_bit(std::int32_t, const script::CallContext&) override { return false; }
    bool test_condition(const script::ScriptArgument&, const script::CallContext&) override { return false; }
    bool test_flag() override { return false; }
    bool resolve_position(const std::string&, script::ScriptPosition&) override { return false; }
    std::int32_t next_random() override;
    void run_game_record(const script::ScriptRecord&, const script::CallContext&) override {}

    bool start_set = false;
    std::int32_t start_x = 0;
    std::int32_t start_y = 0;
    std::int32_t start_level = 0;
    std::uint32_t seed = 1;
};

// The class's Creature.pak row; class 7 takes row 6 where the table has no row 7 (logged once).
const CifRecord* class_creature_row(const CreatureTable& creatures, std::uint32_t hero_class);

// The fixed class keys only (classes 1 and 6); empty for every other number.
std::string hero_class_key(std::uint32_t hero_class);
// The class key with the game's data: classes 1 and 6 by their fixed words, the others from
// their item-table row's name; a key counts only where the world being started has that script
// folder.
std::string hero_class_key(const GameData& data, const GameFiles& files, std::uint32_t hero_class, bool addon_world);
std::string script_folder_for(std::uint32_t hero_class, bool addon_world);
std::string script_folder_for(const GameData& data, const GameFiles& files, std::uint32_t hero_class, bool addon_world);
HeroTemplate hero_template_for(const GameData& data, const GameFiles& files, std::uint32_t hero_class,
                               bool addon_world);
HeroTemplate load_hero_template(const GameFiles& files, int number);
std::uint64_t monotonic_nanos();
StartPosition run_start_script(const std::string& folder);
// Speeds and scale from the raw Creature.pak speeds, in the game's single-precision steps.
void apply_template_speeds(HeroTemplate& t);

}  // namespace orvane::game
