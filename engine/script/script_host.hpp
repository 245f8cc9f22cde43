#pragma once

// The interface through which the quest interpreter acts on the game, and the records it hands over.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "script/script_memory.hpp"
#include "script/script_meter.hpp"
#include "script/script_record.hpp"

namespace orvane::script {

// The four values handed along every script call.
struct CallContext {
    std::int32_t function = -1;  // running function; -1 for init code and calls the game starts
    std::int32_t quest = -1;     // quest of the running function; -1 none
    std::int32_t owner = 0;      // creature whose dialog runs; 0 none
    std::int32_t depth = 0;      // 0 for a call the game starts, 1 for the init sections
};

struct ScriptPosition {
    bool valid = false;
    std::string text;  // a DefPos name, or "CPOS:" and a creature name
    bool from_defpos = false;
    bool world_point = false;  // x and y are world units, not a cell
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t level = 0;
    std::int32_t radius = 0;
};

struct CreatureRequest {
    std::string name;
    std::int32_t type = -1;
    std::vector<std::int32_t> equipment;
    ScriptPosition position;
    std::int32_t direction = -1;
    std::int32_t group = 0;
    // The record itself, for its flag operands and its dialog operand; valid during the host call.
    const ScriptRecord* record = nullptr;
};

struct ObjectRequest {
    std::string name;
    std::int32_t type = -1;
    ScriptPosition cell_position;
    ScriptPosition world_position;
    std::int32_t direction = -1;
    std::string trigger;
    std::string contents;
    bool give_to_hero = false;
    const ScriptRecord* record = nullptr;
};

class ScriptHost {
public:
    virtual ~ScriptHost() = default;

    virtual void create_creature(const CreatureRequest& request, const CallContext& ctx) = 0;
    virtual void create_object(const ObjectRequest& request, const CallContext& ctx) = 0;
    virtual void delete_by_name(const std::string& name, const CallContext& ctx) = 0;
    virtual void teleport(const std::string& name, const ScriptPosition& position, const CallContext& ctx) = 0;
    virtual void send_to_cell(const std::string& name, const ScriptPosition& position, const CallContext& ctx) = 0;
    virtual void add_experience(std::int32_t amount, const CallContext& ctx) = 0;
    virtual void add_gold(std::int32_t amount, const CallContext& ctx) = 0;
    virtual void play_sound(const std::string& name, const CallContext& ctx) = 0;
    virtual void set_start_position(std::int32_t x, std::int32_t y, std::int32_t level) = 0;
    virtual void quest_book(std::int32_t quest, std::int32_t kind, const std::string& text) = 0;
    virtual void set_quest_state(std::int32_t quest, std::int32_t state) = 0;
    virtual void show_text(const std::string& text, const CallContext& ctx) = 0;
    // Hosts without a dialog window show the text as it comes and ignore the append flag.
    virtual void dialog_text(const std::string& text, bool append, const CallContext& ctx) {
        (void)append;
        show_text(text, ctx);
    }
    virtual void add_button(const std::string& caption, const std::string& function, const CallContext& ctx) = 0;
    virtual void open_dialog(const std::string& name, const CallContext& ctx) = 0;
    virtual void remove_dialog(const CallContext& ctx) = 0;
    virtual bool group_is_dead(std::int32_t group) = 0;
    virtual bool has_quest_bit(std::int32_t selector, const CallContext& ctx) = 0;
    virtual bool test_condition(const ScriptArgument& condition, const CallContext& ctx) = 0;
    virtual bool test_flag() = 0;
    virtual bool resolve_position(const std::string& text, ScriptPosition& position) = 0;
    virtual std::int32_t next_random() = 0;  // 0..32767
    virtual void run_game_record(const ScriptRecord& record, const CallContext& ctx) = 0;

    // Work an operation did beyond the record that asked for it, in steps: the runtime charges it
    // to the running call, so that a call's budget bounds its time and not only its records.
    void charge_work(std::uint64_t steps) { meter_.charge(steps); }
    std::uint64_t take_work() { return meter_.take(); }
    // A loop of the host over many entries asks at each entry: true when the running call's time
    // is spent (the clock is read every steps_per_clock_read entries), and the loop ends early.
    bool time_spent() { return meter_.out_of_time(); }
    void set_timer(ScriptTimer* timer) { meter_.set_timer(timer); }
    const ScriptTimer* timer() const { return meter_.timer(); }
    // The meter of this game's script work; the runtime makes it the running one for each call.
    ScriptMeter& meter() { return meter_; }

    // The bytes of what the scripts of this game made it keep.
    ScriptMemory& memory() { return memory_; }

private:
    ScriptMeter meter_;
    ScriptMemory memory_;
};

}  // namespace orvane::script
