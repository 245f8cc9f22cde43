#pragma once

// The NetScript interpreter: runs the functions of a script tree record by record, keeps the
// script state and reaches the game only through a ScriptHost.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "data/keyed_hash.hpp"
#include "script/owed_calls.hpp"
#include "script/quest_state.hpp"
#include "script/script_host.hpp"
#include "script/script_meter.hpp"
#include "script/script_record.hpp"
#include "script/script_tree.hpp"

namespace orvane::script {

// Steps one top-level call may take: a record is one step, and what a record makes the game do
// beyond that (entries it goes through, records it creates, its own size) is charged on top, so
// that the budget bounds the call's time and not just its records: a step takes some nanoseconds, a
// call at most some tens of milliseconds.
inline constexpr std::uint64_t default_step_budget = 1000000;
// Once the owner counts frames (begin_frame), the top-level calls of one frame share this many
// times the step budget; a call that finds nothing left does not run.
inline constexpr std::uint64_t frame_budget_factor = 2;
// The backstop behind the step budget: a top-level call ends when this much time is spent, and
// a frame's calls when they spent twice that. Checked builds run many times slower, so their
// backstop is as many times longer and the step budget stays the limit that tests meet.
#if defined(NDEBUG)
inline constexpr std::uint64_t backstop_scale = 1;
#else
inline constexpr std::uint64_t backstop_scale = 50;
#endif
inline constexpr std::uint64_t call_time_limit_ns = 100'000'000 * backstop_scale;
inline constexpr std::uint64_t frame_time_limit_ns = 200'000'000 * backstop_scale;
// StartCode and QuestCode run under the loading screen, where a full population may be made:
// their backstop is seconds.
inline constexpr std::uint64_t init_time_limit_ns = 10'000'000'000 * backstop_scale;
inline constexpr std::int32_t max_call_depth = 32;
inline constexpr std::size_t variable_name_limit = 31;
// Records that IF, ELSE and ELSEIF pass over are not executed; every this many of them cost one
// step, so that a loop around a long skipped branch cannot stall a frame.
inline constexpr std::uint64_t scan_budget_factor = 4;
// The budget of the game's init sections (StartCode and QuestCode), which run under the loading
// screen: room for creating every creature and object the game can hold, where a call in a
// frame has to stay within its frame.
inline constexpr std::uint64_t init_section_step_budget = 64ull * 1000ull * 1000ull;

// The reading position of one running block, with the block's own copy of the context.
struct BlockCursor {
    std::span<const std::uint8_t> span;
    std::size_t position = 0;
    bool skip = false;
    CallContext ctx;
};

enum class StepResult : std::uint8_t { stop = 0, next = 1, mark_done = 2, restart = 3 };

class QuestRuntime {
public:
    QuestRuntime(ScriptTree& tree, ScriptHost& host);
    ~QuestRuntime();
    QuestRuntime(const QuestRuntime&) = delete;
    QuestRuntime& operator=(const QuestRuntime&) = delete;

    // True when the function's code ran to its end; false when refused or stopped.
    bool call_function(int index, const CallContext& ctx);
    bool run_block(std::span<const std::uint8_t> code, const CallContext& ctx);
    StepResult execute(BlockCursor& cursor, const ScriptRecord& record);
    bool test_conditions(const ScriptRecord& record, const CallContext& ctx);
    bool run_host_record(const ScriptRecord& record, const CallContext& ctx);

    std::int32_t number_value(const ScriptArgument& argument) const;
    std::string compose_var_name(std::string_view name) const;
    ScriptPosition resolve_position(const ScriptArgument& argument);

    // The key of a variable name: cut to variable_name_limit characters, then lower-cased.
    static NameKey variable_key(std::string_view name);
    // The variable store, by key; a record keys each name once and looks it up as often as it
    // needs. The name-taking forms key the name for the one lookup.
    const std::pair<std::string, std::int32_t>* find_variable(const NameKey& key) const;
    bool get_variable(const NameKey& key, std::int32_t& value) const;
    void add_variable(std::string_view name, const NameKey& key, std::int32_t value);
    void set_variable(std::string_view name, const NameKey& key, std::int32_t value);
    const std::pair<std::string, std::int32_t>* find_variable(std::string_view name) const;
    bool get_variable(std::string_view name, std::int32_t& value) const;
    void add_variable(std::string_view name, std::int32_t value);
    void set_variable(std::string_view name, std::int32_t value);
    const DefinedPosition* find_position(const NameKey& key) const;
    const DefinedPosition* find_position(std::string_view name) const;
    int quest_index(std::int32_t quest) const;
    int find_hook(std::int32_t quest, std::string_view hook) const;

    // Runs StartCode and QuestCode, each with the init budget and not counted against a frame.
    void run_init_sections();
    std::uint64_t init_step_budget() const { return init_step_budget_; }
    void set_init_step_budget(std::uint64_t budget) { init_step_budget_ = budget; }
    // True while the init sections run: a limit on their time belongs to the loading screen.
    bool running_init_sections() const { return running_init_sections_; }
    QuestRuntimeState save_state() const;
    bool restore_state(QuestRuntimeState state);

    const ScriptTree& tree() const { return tree_; }
    const std::vector<std::pair<std::string, std::int32_t>>& variables() const { return variables_; }
    const std::vector<std::uint32_t>& quest_flags() const { return quest_flags_; }
    const std::vector<std::uint8_t>& done() const { return done_; }
    const std::vector<DefinedPosition>& positions() const { return positions_; }
    const std::vector<std::vector<std::uint8_t>>& dialog_entries() const { return dialog_entries_; }
    // The first dialog entry of the name, in any case; -1 when none.
    int find_dialog_entry(const NameKey& key) const;
    int find_dialog_entry(std::string_view name) const;
    std::uint64_t step_budget() const { return step_budget_; }
    void set_step_budget(std::uint64_t budget) {
        step_budget_ = budget;
        call_limit_ = budget;
    }
    std::uint64_t step_count() const { return step_count_; }
    // A new frame begins: from now on the top-level calls until the next one share
    // frame_budget_factor x the step budget.
    void begin_frame();
    std::uint64_t frame_steps() const { return frame_steps_; }
    // The steady clock of the backstop, in nanoseconds; an empty one turns the backstop off.
    void set_clock(std::function<std::uint64_t()> now) { timer_.now = std::move(now); }
    // Whether a top-level call may start in this frame: false once the frame's steps or its time
    // are spent, and a call then is refused without running.
    bool frame_has_room() const {
        return !frames_counted_ || (frame_steps_ < frame_budget() && frame_time_ns_ < frame_time_limit_ns);
    }
    // The calls the game owes the scripts, waiting for a frame with room.
    OwedCalls& owed_calls() { return owed_calls_; }
    const OwedCalls& owed_calls() const { return owed_calls_; }
    // Serves the owed calls of the kinds (owed_mask bits) while this frame has room.
    void serve_owed(std::uint32_t kinds, const std::function<Served(const OwedCall&)>& run) {
        owed_calls_.serve(
            kinds, [this] { return frame_has_room(); }, run);
    }
    // The bytes of what the runtime keeps for the scripts: variables, named positions, dialog
    // entries.
    std::uint64_t kept_bytes() const;

private:
    // Operand helpers: the n-th argument with a tag, its text and its number. A search that the
    // call's clock cuts finds nothing.
    static const ScriptArgument* nth_argument(const ScriptRecord& record, std::uint8_t tag, int n);
    std::string operand_text(const ScriptRecord& record, std::uint8_t tag, int n) const;
    std::int32_t operand_number(const ScriptRecord& record, std::uint8_t tag, int n, std::int32_t fallback) const;
    ScriptPosition operand_position(const ScriptRecord& record);
    // The requests of CreateNPC and CreateObj; false when the call's time ran out before every
    // operand was read, and nothing is to be created.
    bool creature_request(const ScriptRecord& record, CreatureRequest& request);
    bool object_request(const ScriptRecord& record, ObjectRequest& request);

    // Passes over one record at the position; false when it cannot be read or runs out of the span.
    bool pass_record(const BlockCursor& cursor, std::size_t& position, std::uint16_t& opcode);
    StepResult run_if(BlockCursor& cursor, const ScriptRecord& record);
    StepResult run_else_if(BlockCursor& cursor);
    StepResult run_block_choice(BlockCursor& cursor, const ScriptRecord& record);
    void call_by_name(const ScriptRecord& record, const CallContext& ctx);
    // Starts the budget of a top-level call; false when the frame has nothing left for it.
    bool reset_budget();
    // Ends it: the frame is charged, and a call that the budget cut short is logged.
    void end_budget(const std::string& what, bool ran_to_end);
    void charge(std::uint64_t steps);
    // The running call's steps or time are spent.
    bool spent() const { return step_count_ >= call_limit_ || timer_.expired; }
    void charge_record(const ScriptRecord& record, std::size_t length);
    std::uint64_t frame_budget() const;

    // Quest state opcodes.
    std::uint32_t* flags_of(std::int32_t quest);
    std::int32_t guard_quest(const ScriptRecord& record, const CallContext& ctx) const;
    bool quest_guard(std::uint16_t opcode, const ScriptRecord& record, const CallContext& ctx);
    StepResult delete_function_block(const ScriptRecord& record, const CallContext& ctx);
    void set_up_quest(const ScriptRecord& record, const CallContext& ctx);
    void trigger_quest(const ScriptRecord& record, const CallContext& ctx);
    void finish_quests(const ScriptRecord& record, const CallContext& ctx, bool lose);
    void finish_quest(std::size_t record_index, const CallContext& ctx, bool lose);
    void untrigger_quest(const ScriptRecord& record, const CallContext& ctx);
    void set_var(const ScriptRecord& record);
    void step_var(const ScriptRecord& record, bool increase);
    void set_var_bit(const ScriptRecord& record, const CallContext& ctx);
    void unset_var_bit(const ScriptRecord& record, const CallContext& ctx);
    void random_var(const ScriptRecord& record);
    void define_position(const ScriptRecord& record);
    void add_dialog_entry(const ScriptRecord& record);
    void index_dialog_entry(const std::vector<std::uint8_t>& entry, std::size_t index);
    void insert_variable(std::string_view cut, NameKey key, std::int32_t value);
    // Stores a named position under its key; a name already present gets the new values.
    void store_position(DefinedPosition position, NameKey key, NameKey alt_key);
    void mark_done(int index);

    ScriptTree& tree_;
    ScriptHost& host_;
    // Every stored name keeps the key it got when it was stored.
    std::vector<std::pair<std::string, std::int32_t>> variables_;
    std::unordered_map<NameKey, std::size_t, NameKeyHash> variable_index_;
    std::unordered_map<NameKey, std::size_t, NameKeyHash> position_index_;
    std::vector<std::uint32_t> quest_flags_;
    std::unordered_map<std::int32_t, std::size_t, KeyedIntHash> quest_ids_;
    std::unordered_map<NameKey, std::size_t, NameKeyHash> quest_names_;  // name -> first record
    std::vector<std::uint8_t> done_;
    std::vector<DefinedPosition> positions_;
    std::vector<NameKey> position_alt_keys_;  // the key of each position's second name
    std::vector<std::vector<std::uint8_t>> dialog_entries_;
    std::unordered_map<NameKey, std::size_t, NameKeyHash> dialog_index_;  // name -> first entry
    std::uint64_t step_budget_ = default_step_budget;
    std::uint64_t init_step_budget_ = init_section_step_budget;
    bool running_init_sections_ = false;
    std::uint64_t step_count_ = 0;
    std::uint64_t scan_count_ = 0;
    std::uint64_t call_limit_ = default_step_budget;  // the budget of the running top-level call
    bool frames_counted_ = false;
    std::uint64_t frame_steps_ = 0;
    bool frame_refusal_logged_ = false;
    // Decoded records by call depth (never resized, so a block's record stays where it is), whether
    // a block uses its depth's record now, and the ELSEIF record a scan decodes.
    std::vector<ScriptRecord> records_;
    std::vector<std::uint8_t> records_busy_;
    ScriptRecord branch_;
    ScriptTimer timer_;
    std::uint64_t call_start_ns_ = 0;
    std::uint64_t frame_time_ns_ = 0;
    std::uint64_t next_clock_read_ = 0;
    OwedCalls owed_calls_;
};

}  // namespace orvane::script
