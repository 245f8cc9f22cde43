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
    ScriptRecord record;  // for its flag operands and its dialog operand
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
    ScriptRecord record;
};

// What work beyond a record costs in steps, a step being about the time of one plain record
// (some nanoseconds): creating a creature or object (the lists grow into fresh memory), adding
// one piece of a trigger area, trying one cell for a spawn, loading a sector; an entry that a
// lookup goes through costs one step.
inline constexpr std::uint64_t creation_work = 128;
inline constexpr std::uint64_t area_piece_work = 8;
inline constexpr std::uint64_t cell_try_work = 4;
inline constexpr std::uint64_t sector_load_work = 20000;
// A +Var() part of a name is a variable lookup; a dialog entry is indexed by its name (its bytes
// are charged like a record's); text is composed, lower-cased or hashed at this many bytes a step.
inline constexpr std::uint64_t lookup_work = 4;
inline constexpr std::uint64_t dialog_entry_work = 16;
inline constexpr std::size_t text_bytes_per_step = 16;
// A text that the game's commands look up by name is lower-cased, hashed and compared several
// times over; a variable made anew is a creation (a name, an index entry, a slot).
inline constexpr std::size_t compared_bytes_per_step = 2;
inline constexpr std::uint64_t variable_work = 16;

// The backstop of a running call: its end on a steady clock, for costs no charge foresaw.
struct ScriptTimer {
    std::function<std::uint64_t()> now;  // nanoseconds; empty: no backstop
    std::uint64_t deadline = std::numeric_limits<std::uint64_t>::max();
    bool expired = false;

    // Reads the clock; true once the deadline has passed (and from then on until the next call).
    bool spent() {
        if (!expired && now && deadline != std::numeric_limits<std::uint64_t>::max() && now() >= deadline) {
            expired = true;
        }
        return expired;
    }
};
// Long loops of the host read the clock every this many entries.
inline constexpr std::size_t host_entries_per_clock_read = 256;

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

    // Work an operation did beyond the record that asked for it (entries it went through, records
    // it created), in steps: the runtime charges it to the running call, so that a call's budget
    // bounds its time and not only its records.
    void charge_work(std::uint64_t steps) {
        work_ = steps > std::numeric_limits<std::uint64_t>::max() - work_ ? std::numeric_limits<std::uint64_t>::max()
                                                                          : work_ + steps;
    }
    std::uint64_t take_work() {
        charge_work(unseen_work());
        return std::exchange(work_, 0);
    }
    // A loop of the host over many entries asks at every host_entries_per_clock_read-th entry:
    // true when the running call's time is spent, and the loop ends early.
    bool time_spent(std::size_t entry) {
        return timer_ != nullptr && entry % host_entries_per_clock_read == 0 && timer_->spent();
    }
    void set_timer(ScriptTimer* timer) { timer_ = timer; }
    const ScriptTimer* timer() const { return timer_; }

    // The bytes of what the scripts of this game made it keep.
    ScriptMemory& memory() { return memory_; }

protected:
    // Work the host notices only afterwards (sectors a lookup loaded), since it was last asked.
    virtual std::uint64_t unseen_work() { return 0; }

private:
    std::uint64_t work_ = 0;
    ScriptTimer* timer_ = nullptr;
    ScriptMemory memory_;
};

}  // namespace orvane::script
