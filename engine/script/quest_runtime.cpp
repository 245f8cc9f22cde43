/*
 * Runs script functions record by record against a host that carries out their effects. A
 * top-level call_function sets the limits with reset_budget, run_block decodes and executes the
 * records, and end_budget books the cost to the frame. Nested calls share the limits of the
 * outermost one. Steps, host work and the clock feed the same end condition, so a cut call stops
 * at a record boundary. Variables and positions live in lists with name indexes beside them, and
 * operands are resolved through these just before use.
 */
#include "script/quest_runtime.hpp"

#include <algorithm>
#include <chrono>
#include <limits>

#include "data/log.hpp"
#include "data/shown_name.hpp"
#include "script/ascii_text.hpp"

namespace orvane::script {

namespace {

namespace op {
inline constexpr std::uint16_t end = 0;
inline constexpr std::uint16_t create_npc = 1;
inline constexpr std::uint16_t create_obj = 8;
// The two following numbers, 11 and 12, are quest guards as well; execute reaches them as
// quest_done + 1 and + 2.
inline constexpr std::uint16_t quest_done = 10;
inline constexpr std::uint16_t quest_not_in_progress = 13;
inline constexpr std::uint16_t delete_function_block = 14;
inline constexpr std::uint16_t exit_quest = 15;
inline constexpr std::uint16_t add_exp = 17;
inline constexpr std::uint16_t add_gold = 18;
inline constexpr std::uint16_t trigger_quest = 20;
inline constexpr std::uint16_t set_up_quest = 21;
inline constexpr std::uint16_t call_function = 22;
inline constexpr std::uint16_t def_pos = 23;
inline constexpr std::uint16_t group_is_dead = 24;
inline constexpr std::uint16_t text = 26;
inline constexpr std::uint16_t dialog_entry = 40;
inline constexpr std::uint16_t block_choice = 41;
inline constexpr std::uint16_t block_end = 42;
inline constexpr std::uint16_t exit_dialog = 43;
inline constexpr std::uint16_t delete_dialog = 44;
inline constexpr std::uint16_t start_position = 45;
inline constexpr std::uint16_t teleport = 46;
inline constexpr std::uint16_t quest_book = 53;
inline constexpr std::uint16_t lose_quest = 54;
inline constexpr std::uint16_t delete_npc = 55;
inline constexpr std::uint16_t if_ = 58;
inline constexpr std::uint16_t else_ = 59;
inline constexpr std::uint16_t set_button = 60;
inline constexpr std::uint16_t def_num = 65;
inline constexpr std::uint16_t else_if = 66;
inline constexpr std::uint16_t set_var = 67;
inline constexpr std::uint16_t set_var_bit = 68;
inline constexpr std::uint16_t unset_var_bit = 69;
inline constexpr std::uint16_t npc_goto = 72;
inline constexpr std::uint16_t inc_var = 75;
inline constexpr std::uint16_t dec_var = 76;
inline constexpr std::uint16_t untrigger_quest = 77;
inline constexpr std::uint16_t popup = 95;
inline constexpr std::uint16_t play_sound = 104;
inline constexpr std::uint16_t rnd_var = 105;
inline constexpr std::uint16_t to_begin = 111;
// Records with a higher opcode are stepped over when executed, but they end the search of run_if
// for another branch.
inline constexpr std::uint16_t last = 140;
}  // namespace op

// Opcodes that the scripts carry but that nothing carries out.
bool is_passive(std::uint16_t opcode) {
    // Asked after run_host_record, so these records never reach run_game_record, and a block
    // simply goes on behind them.
    switch (opcode) {
        case 6:
        case 9:
        case 16:
        case 27:
        case 28:
        case 29:
        case 30:
        case 34:
        case 62:
        case 80:
        case 81:
        case 82:
        case 83:
        case 84:
        case 85:
        case 101:
        case 102:
            return true;
        default:
            return false;
    }
}

// Operands whose text may carry +Var(...) parts.
bool composes_text(std::uint8_t tag) {
    // Under other tags operand_text returns the text as it stands, with any '+' left in it.
    switch (tag) {
        case 0x01:
        case 0x1E:
        case 0x29:
        case 0x63:
        case 0x68:
        case 0x69:
        case 0x6A:
        case 0x9D:
            return true;
        default:
            return false;
    }
}

bool read_header_in(std::span<const std::uint8_t> span, std::size_t position, std::uint16_t& opcode,
                    std::uint16_t& length) {
    // The length counts its own header, so less than 4 is no record, and a length of 0 would keep
    // a walk on the same spot. It is compared with the bytes left, so a record cannot reach past
    // the span.
    return read_record_header(span.data(), span.size(), position, opcode, length) && length >= 4 &&
           span.size() - position >= length;
}

}  // namespace

// Block depths are clamped to 0 up to max_call_depth + 1, which takes max_call_depth + 2 records
// and busy marks.
QuestRuntime::QuestRuntime(ScriptTree& tree, ScriptHost& host)
    : tree_(tree),
      host_(host),
      records_(static_cast<std::size_t>(max_call_depth) + 2),
      records_busy_(static_cast<std::size_t>(max_call_depth) + 2, 0) {
    tree_.tables.index.build(tree_.tables.functions);
    quest_flags_.assign(tree_.tables.quests.size(), 0);
    done_.assign(tree_.tables.functions.size(), 0);
    // Quest 0 of the table is left out of both lookups, so neither an id nor a name leads to it.
    for (std::size_t i = 1; i < tree_.tables.quests.size(); ++i) {
        quest_ids_.emplace(tree_.tables.quests[i].id, i);
        quest_names_.emplace(NameKey(tree_.tables.quests[i].name), i);
    }
    // A steady clock does not jump when the system time is set, so a time change cannot cut or
    // prolong a call.
    timer_.now = [] {
        return static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
                .count());
    };
    // The host keeps a pointer into this object, which the destructor has to take back.
    host_.set_timer(&timer_);
}

QuestRuntime::~QuestRuntime() {
    // Another timer may have been set in the meantime, and that one must stay.
    if (host_.timer() == &timer_) host_.set_timer(nullptr);
}

std::uint64_t QuestRuntime::frame_budget() const {
    // Dividing first avoids the overflow: a product too large for 64 bits becomes the maximum
    // instead of wrapping to a small budget.
    return step_budget_ > std::numeric_limits<std::uint64_t>::max() / frame_budget_factor
               ? std::numeric_limits<std::uint64_t>::max()
               : step_budget_ * frame_budget_factor;
}

void QuestRuntime::begin_frame() {
    // Until the first frame is begun, calls have their own limits only and nothing is added up
    // between them.
    frames_counted_ = true;
    frame_steps_ = 0;
    frame_time_ns_ = 0;
    frame_refusal_logged_ = false;
}

// Prepares the limits of one top-level call. False means the frame has nothing left and the call
// must not start; the deadline then stays at its maximum, so no old limit remains in force.
bool QuestRuntime::reset_budget() {
    host_.memory().begin_call();
    step_count_ = 0;
    scan_count_ = 0;
    host_.take_work();  // work done outside scripts is nobody's call
    call_limit_ = step_budget_;
    next_clock_read_ = steps_per_clock_read;
    timer_.expired = false;
    timer_.deadline = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t time_left = running_init_sections_ ? init_time_limit_ns : call_time_limit_ns;
    if (frames_counted_) {
        if (!frame_has_room()) return false;
        // The call gets the smaller of its own allowance and the rest of the frame. With a step
        // budget of 1000 and 300 steps left in the frame, the limit is 300. end_budget caps the
        // frame's sum, which keeps this subtraction from wrapping.
        call_limit_ = std::min(call_limit_, frame_budget() - frame_steps_);
        time_left = std::min(time_left, frame_time_limit_ns - frame_time_ns_);
    }
    // Without a clock the deadline stays at its maximum and only steps limit the call.
    if (timer_.now) {
        call_start_ns_ = timer_.now();
        timer_.deadline = call_start_ns_ + time_left;
    }
    return true;
}

void QuestRuntime::end_budget(const std::string& what, bool ran_to_end) {
    // The last record may push the count past the limit, and the excess is not booked: with a
    // limit of 300 and a count of 340 the frame pays 300.
    if (frames_counted_) frame_steps_ = std::min(frame_budget(), frame_steps_ + std::min(step_count_, call_limit_));
    if (frames_counted_ && timer_.now) {
        const std::uint64_t now = timer_.now();
        // A clock reading at or before the start counts as no time, since the unsigned difference
        // would otherwise be huge.
        frame_time_ns_ =
            std::min(frame_time_limit_ns, frame_time_ns_ + (now > call_start_ns_ ? now - call_start_ns_ : 0));
    }
    // Work after the call (a dialog's own lookups) is not cut by its clock.
    timer_.deadline = std::numeric_limits<std::uint64_t>::max();
    // Asked before the expired mark is cleared, while the state of the call is still in place.
    const bool cut = spent();
    timer_.expired = false;
    // A block also returns false when a guard or an end record stopped it, so only a call that was
    // really cut is logged.
    if (!ran_to_end && cut) {
        log_line("NetScript: %s nach %llu Schritten abgebrochen", shown_name(what).c_str(),
                 static_cast<unsigned long long>(step_count_));
    }
}

void QuestRuntime::charge(std::uint64_t steps) {
    // The sum stops at the maximum. If it wrapped, an enormous charge would look like a nearly
    // fresh budget.
    step_count_ = steps > std::numeric_limits<std::uint64_t>::max() - step_count_
                      ? std::numeric_limits<std::uint64_t>::max()
                      : step_count_ + steps;
}

void QuestRuntime::charge_record(const ScriptRecord& record, std::size_t length) {
    // Comes on top of the one step run_block counts for the record. The division rounds down, so a
    // short record pays for its operands only.
    charge(record.arguments.size() + length / record_bytes_per_step);
}

bool QuestRuntime::call_function(int index, const CallContext& ctx) {
    const auto& functions = tree_.tables.functions;
    // Index 0 is no callable function. A done mark of 1 blocks a function for later calls, whether
    // they come from the game or from a script.
    if (index <= 0 || static_cast<std::size_t>(index) >= functions.size() ||
        static_cast<std::size_t>(index) >= done_.size() || ctx.depth >= max_call_depth ||
        done_[static_cast<std::size_t>(index)] == 1) {
        return false;
    }
    const ScriptFunction& function = functions[static_cast<std::size_t>(index)];
    const std::string& name = function.name;
    // The prefix is compared without regard to case, but "Pools" and "(DQ_Quest)" must match
    // exactly. Such functions are refused here before any budget is touched.
    if (starts_with_no_case(name, "InitRg") &&
        (name.find("Pools") != std::string::npos || name.find("(DQ_Quest)") != std::string::npos)) {
        return false;
    }
    if (starts_with_no_case(name, "DQTrgRegion") || starts_with_no_case(name, "DQStartRegion")) return false;
    // A function tied to a quest runs only while that quest is set up, and an unknown quest id
    // refuses it too. A negative quest means no tie.
    if (function.quest >= 0) {
        const int q = quest_index(function.quest);
        if (q < 0 || (quest_flags_[static_cast<std::size_t>(q)] & quest_set_up) == 0) return false;
    }
    // The callee brings its own function and quest, while the owner is handed down from the
    // caller.
    const CallContext inner{index, function.quest, ctx.owner, ctx.depth + 1};
    // Nested blocks go on with the running budget. Resetting it here would give a script that
    // calls itself a new allowance at each level.
    if (ctx.depth != 0) return run_block(tree_.function_code(index), inner);
    if (!reset_budget()) {
        // Only the first refusal of a frame is logged; begin_frame arms the message again.
        if (!std::exchange(frame_refusal_logged_, true)) {
            log_line("NetScript: %s nicht gestartet, die Skripte dieses Bildes haben ihr Budget verbraucht",
                     shown_name(name).c_str());
        }
        return false;
    }
    // The name is copied: the called code may change the function table.
    const std::string what = name;
    const RunningMeter metered(host_.meter());
    const bool result = run_block(tree_.function_code(index), inner);
    end_budget(what, result);
    return result;
}

bool QuestRuntime::run_block(std::span<const std::uint8_t> code, const CallContext& ctx) {
    BlockCursor cursor{code, 0, false, ctx};
    // Each depth decodes into its own record, kept from call to call: a record of many operands
    // reuses the memory of the last one instead of taking fresh pages. A block that finds its
    // depth's record in use (a call the game started from inside a script) takes its own.
    const std::size_t depth = static_cast<std::size_t>(std::clamp(ctx.depth, 0, max_call_depth + 1));
    ScriptRecord own;
    const bool kept = !records_busy_[depth];
    ScriptRecord& record = kept ? records_[depth] : own;
    // Gives the record back on every way out of the loop, the early returns included.
    struct Release {
        std::vector<std::uint8_t>& busy;
        std::size_t depth;
        bool kept;
        ~Release() {
            if (kept) busy[depth] = 0;
        }
    } release{records_busy_, depth, kept};
    if (kept) records_busy_[depth] = 1;
    for (;;) {
        // Tested before the budget, so a block whose last record used up the rest still counts as
        // run to its end. True is returned here and nowhere else.
        if (cursor.position >= code.size()) return true;
        if (spent()) return false;
        ++step_count_;
        std::uint16_t opcode = 0;
        std::uint16_t length = 0;
        if (!read_header_in(code, cursor.position, opcode, length)) return false;
        decode_script_record(code.data(), code.size(), cursor.position, record);
        charge_record(record, length);
        // Moved on before the record is executed, so the branch records look ahead from the record
        // behind them.
        cursor.position += length;
        // Between a refused choice and its block_end the records are decoded and paid for but not
        // executed.
        if (cursor.skip) {
            if (record.opcode == op::block_end) cursor.skip = false;
            continue;
        }
        const StepResult result = execute(cursor, record);
        // Work the host did for this record is turned into steps, so a few expensive records use
        // up the budget as many cheap ones would.
        charge(host_.take_work());
        // The clock is read only after a certain number of steps, as reading it for each record
        // would cost too much. The answer is not used here; the test at the top of the loop acts
        // on it.
        if (step_count_ >= next_clock_read_) {
            next_clock_read_ = step_count_ + steps_per_clock_read;
            timer_.spent();
        }
        switch (result) {
            case StepResult::stop:
                return false;
            case StepResult::mark_done:
                // The mark blocks later calls, but the block that set it runs on.
                mark_done(cursor.ctx.function);
                break;
            case StepResult::restart:
                // A script may loop this way without end; the steps charged for each record are
                // what finally stop it.
                cursor.position = 0;
                cursor.skip = false;
                break;
            case StepResult::next:
                break;
        }
    }
}

// Steps over one record without decoding its operands, for the branch searches. position changes
// only on success, so a caller can keep its old place when this fails.
bool QuestRuntime::pass_record(const BlockCursor& cursor, std::size_t& position, std::uint16_t& opcode) {
    if (spent()) return false;  // ends the whole top-level call like a spent budget
    // Passing is cheaper than executing: with a factor of 4, eight passed records cost 2 steps.
    if (++scan_count_ % scan_budget_factor == 0) ++step_count_;
    if (step_count_ >= next_clock_read_) {
        next_clock_read_ = step_count_ + steps_per_clock_read;
        timer_.spent();
    }
    std::uint16_t length = 0;
    if (!read_header_in(cursor.span, position, opcode, length)) return false;
    position += length;
    return true;
}

StepResult QuestRuntime::execute(BlockCursor& cursor, const ScriptRecord& record) {
    const CallContext& ctx = cursor.ctx;
    const std::uint16_t opcode = record.opcode;
    switch (opcode) {
        case op::end:
        case op::exit_dialog:
            return StepResult::stop;
        case op::delete_dialog:
            host_.remove_dialog(ctx);
            return StepResult::stop;
        case op::if_:
            return run_if(cursor, record);
        // Reached after a branch that was taken, so the one record behind the else is jumped over.
        // In IF, A, ELSE, B, C a true condition runs A and C, a false one B and C. If no record
        // follows, the cursor stays.
        case op::else_: {
            std::size_t position = cursor.position;
            std::uint16_t passed = 0;
            if (pass_record(cursor, position, passed)) cursor.position = position;
            return StepResult::next;
        }
        case op::else_if:
            // Also reached only from a branch already taken, so its own condition is not tested.
            return run_else_if(cursor);
        case op::block_choice:
            return run_block_choice(cursor, record);
        case op::block_end:
            return StepResult::next;
        case op::to_begin:
            return StepResult::restart;
        case op::call_function:
            call_by_name(record, ctx);
            return StepResult::next;
        case op::group_is_dead:
            // Works as a guard: unless the group is dead the rest of the block does not run.
            return host_.group_is_dead(operand_number(record, 0x0B, 0, 0)) ? StepResult::next : StepResult::stop;
        case op::quest_done:
        case op::quest_done + 1:
        case op::quest_done + 2:
        case op::quest_not_in_progress:
            return quest_guard(opcode, record, ctx) ? StepResult::next : StepResult::stop;
        case op::delete_function_block:
            return delete_function_block(record, ctx);
        case op::exit_quest:
            finish_quests(record, ctx, false);
            return StepResult::next;
        case op::lose_quest:
            finish_quests(record, ctx, true);
            return StepResult::next;
        case op::trigger_quest:
            trigger_quest(record, ctx);
            return StepResult::next;
        case op::set_up_quest:
            set_up_quest(record, ctx);
            return StepResult::next;
        case op::untrigger_quest:
            untrigger_quest(record, ctx);
            return StepResult::next;
        case op::def_pos:
            define_position(record);
            return StepResult::next;
        case op::dialog_entry:
            add_dialog_entry(record);
            return StepResult::next;
        case op::def_num:
        case op::set_var:
            set_var(record);
            return StepResult::next;
        case op::set_var_bit:
            set_var_bit(record, ctx);
            return StepResult::next;
        case op::unset_var_bit:
            unset_var_bit(record, ctx);
            return StepResult::next;
        case op::inc_var:
            step_var(record, true);
            return StepResult::next;
        case op::dec_var:
            step_var(record, false);
            return StepResult::next;
        case op::rnd_var:
            random_var(record);
            return StepResult::next;
        default:
            break;
    }
    // The order matters: run_host_record carries out the record when it knows the opcode, and the
    // later tests only keep passive and unknown opcodes from the game.
    if (run_host_record(record, ctx) || is_passive(opcode) || opcode > op::last) return StepResult::next;
    host_.run_game_record(record, ctx);
    return StepResult::next;
}

// A true condition simply lets the block run on. A false one moves the cursor behind the next
// else, or behind the first else-if whose conditions hold. When neither comes before the end, the
// whole block stops, so an if without an else acts as a guard for everything after it.
StepResult QuestRuntime::run_if(BlockCursor& cursor, const ScriptRecord& record) {
    if (test_conditions(record, cursor.ctx)) return StepResult::next;
    std::size_t position = cursor.position;
    // A record of its own, so that decoding an else-if leaves the record being executed intact.
    ScriptRecord& branch = branch_;
    for (;;) {
        const std::size_t start = position;
        std::uint16_t opcode = 0;
        if (!pass_record(cursor, position, opcode)) return StepResult::stop;
        if (opcode == op::end || opcode > op::last) return StepResult::stop;
        // Opcodes are compared without counting inner ifs, so the first else met is the one taken.
        if (opcode == op::else_) {
            cursor.position = position;
            return StepResult::next;
        }
        if (opcode == op::else_if) {
            // Decoding uses start, because pass_record has already moved position behind the
            // record.
            decode_script_record(cursor.span.data(), cursor.span.size(), start, branch);
            charge_record(branch, position - start);
            if (test_conditions(branch, cursor.ctx)) {
                cursor.position = position;
                return StepResult::next;
            }
        }
    }
}

// Jumps over the remaining branches after one was taken. In IF, A, ELSE_IF, B, ELSE, C, D a true
// first condition runs A and then D. Without an else further on the block stops.
StepResult QuestRuntime::run_else_if(BlockCursor& cursor) {
    std::size_t position = cursor.position;
    std::uint16_t opcode = 0;
    do {
        if (!pass_record(cursor, position, opcode)) return StepResult::stop;
    } while (opcode != op::else_);
    cursor.position = position;
    // When nothing can be passed behind the else, the cursor stays right after it.
    if (pass_record(cursor, position, opcode)) cursor.position = position;
    return StepResult::next;
}

StepResult QuestRuntime::run_block_choice(BlockCursor& cursor, const ScriptRecord& record) {
    // Skipping is the default; only a selector from 1 to 5 whose quest bit the host confirms opens
    // the block. A body too short for a selector counts as 0 and is skipped.
    cursor.skip = true;
    const std::int32_t selector = record.body.size >= 2 ? record.body.read<std::uint16_t>(0) : 0;
    if (selector >= 1 && selector <= 5 && host_.has_quest_bit(selector, cursor.ctx)) cursor.skip = false;
    return StepResult::next;
}

void QuestRuntime::call_by_name(const ScriptRecord& record, const CallContext& ctx) {
    const ScriptArgument* name = record.find_argument(0x01);
    if (name == nullptr) return;
    const int index = tree_.tables.index.find(compose_var_name(name->text));
    // The result is dropped, so a guard that stops the called function does not stop the caller. A
    // name without a function is passed over.
    if (index >= 0) call_function(index, ctx);
}

bool QuestRuntime::test_conditions(const ScriptRecord& record, const CallContext& ctx) {
    // The operands are joined by "and": the first that fails decides, and a record without
    // operands holds.
    for (const ScriptArgument& a : record.arguments) {
        // A condition the clock cut is not known to hold; the call ends at its next record.
        if (out_of_time()) return false;
        bool holds = false;
        std::int32_t value = 0;
        // Only the low five bits of the number count, so 33 tests bit 1. The mask keeps the shift
        // below 32, beyond which its result would be undefined.
        const auto bit = [&] { return 1u << (static_cast<std::uint32_t>(number_value(a)) & 31u); };
        switch (a.tag) {
            case 0x48:
                // Names with this prefix are no variables and are put to the host instead.
                if (starts_with_no_case(a.text, "LOC_RG")) {
                    holds = host_.test_condition(a, ctx);
                } else {
                    holds = get_variable(a.text, value) && value == number_value(a);
                }
                break;
            case 0x49:
                holds = get_variable(a.text, value) && (static_cast<std::uint32_t>(value) & bit()) != 0;
                break;
            case 0x4A:
                // An unknown variable fails this test as well, although none of its bits is set;
                // the comparisons below treat it the same way.
                holds = get_variable(a.text, value) && (static_cast<std::uint32_t>(value) & bit()) == 0;
                break;
            case 0x6D:
                holds = get_variable(a.text, value) && value > number_value(a);
                break;
            case 0x6E:
                holds = get_variable(a.text, value) && value < number_value(a);
                break;
            case 0x91:
                holds = host_.test_flag();
                break;
            case 0xA0:
                holds = !host_.test_flag();
                break;
            default:
                holds = host_.test_condition(a, ctx);
                break;
        }
        if (!holds) return false;
    }
    return true;
}

const ScriptArgument* QuestRuntime::nth_argument(const ScriptRecord& record, std::uint8_t tag, int n) {
    for (const ScriptArgument& a : record.arguments) {
        if (out_of_time()) return nullptr;
        // n falls only when the tag matches, so n = 1 yields the second operand of that tag. Null
        // means either that there is none or that time ran out, and callers tell these apart by
        // the timer.
        if (a.tag == tag && n-- == 0) return &a;
    }
    return nullptr;
}

std::string QuestRuntime::operand_text(const ScriptRecord& record, std::uint8_t tag, int n) const {
    const ScriptArgument* a = nth_argument(record, tag, n);
    if (a == nullptr) return {};
    return composes_text(tag) ? compose_var_name(a->text) : a->text;
}

std::int32_t QuestRuntime::operand_number(const ScriptRecord& record, std::uint8_t tag, int n,
                                          std::int32_t fallback) const {
    const ScriptArgument* a = nth_argument(record, tag, n);
    // The fallback stands for a missing operand only. An operand naming an unknown variable gives
    // 0.
    return a != nullptr ? number_value(*a) : fallback;
}

ScriptPosition QuestRuntime::operand_position(const ScriptRecord& record) {
    // A cell operand goes before a world point wherever the two stand in the record. With neither,
    // the default position is returned.
    const ScriptArgument* a = record.find_argument(0x04);
    if (a == nullptr) a = record.find_argument(0x20);
    return a != nullptr ? resolve_position(*a) : ScriptPosition{};
}

// The requests take the last position operand that decides (a cell, else a world point) and
// resolve only that one: a record of many position operands naming a position whose second name is
// long resolves it once, not once an operand.
bool QuestRuntime::creature_request(const ScriptRecord& record, CreatureRequest& request) {
    bool have_type = false;
    const ScriptArgument* cell = nullptr;
    const ScriptArgument* world = nullptr;
    for (const ScriptArgument& a : record.arguments) {
        if (out_of_time()) return false;
        switch (a.tag) {
            case 0x01:
                // The first name that is not empty after composing wins; later ones are not
                // composed at all.
                if (request.name.empty()) request.name = compose_var_name(a.text);
                break;
            case 0x02:
                // The first operand of this tag is the type and the others are equipment: 7, 30,
                // 31 gives type 7 with 30 and 31 as its equipment.
                if (have_type) {
                    request.equipment.push_back(a.ints[0]);
                } else {
                    request.type = a.ints[0];
                    have_type = true;
                }
                break;
            case 0x04:
                cell = &a;
                break;
            case 0x20:
                if (cell == nullptr) world = &a;
                break;
            case 0x03:
                request.direction = a.ints[0];
                break;
            case 0x11:
                request.group = number_value(a);
                break;
            default:
                break;
        }
    }
    if (cell != nullptr || world != nullptr) request.position = resolve_position(cell != nullptr ? *cell : *world);
    // Points to the record being executed, which run_block fills anew for the next one, so the
    // pointer holds only during the host's call.
    request.record = &record;
    // Resolving the position can use up the time too, so the timer is asked once more at the end.
    return !timer_.expired;
}

bool QuestRuntime::object_request(const ScriptRecord& record, ObjectRequest& request) {
    bool hero_tag = false;
    bool keep_tag = false;
    const ScriptArgument* cell = nullptr;
    const ScriptArgument* world = nullptr;
    const ScriptArgument* trigger = nullptr;
    for (const ScriptArgument& a : record.arguments) {
        if (out_of_time()) return false;
        switch (a.tag) {
            case 0x01:
                if (request.name.empty()) request.name = compose_var_name(a.text);
                break;
            case 0x02:
                // The first type that is not negative counts; negative ones before it are passed
                // over.
                if (request.type < 0 && a.ints[0] >= 0) request.type = a.ints[0];
                break;
            case 0x04:
                cell = &a;
                break;
            case 0x20:
                world = &a;
                break;
            case 0x03:
                request.direction = a.ints[0];
                break;
            case 0x29:
                trigger = &a;
                break;
            case 0x41:
                request.contents = a.text;
                break;
            case 0x61:
            case 0x62:
                hero_tag = true;
                break;
            case 0x8E:
                keep_tag = true;
                break;
            default:
                break;
        }
    }
    // Unlike for creatures, cell and world point are both handed on, each taken from the last
    // operand of its kind.
    if (cell != nullptr) request.cell_position = resolve_position(*cell);
    if (world != nullptr) request.world_position = resolve_position(*world);
    if (trigger != nullptr) request.trigger = compose_var_name(trigger->text);
    // Decided after the loop, so the keep tag wins no matter where it stands among the operands.
    request.give_to_hero = hero_tag && !keep_tag;
    request.record = &record;
    return !timer_.expired;
}

bool QuestRuntime::run_host_record(const ScriptRecord& record, const CallContext& ctx) {
    // The operands are read first; when the call's clock cut their reading, the record does
    // nothing and the call ends at the next one.
    const auto text = [&](std::uint8_t tag, int n) { return operand_text(record, tag, n); };
    const auto number = [&](std::uint8_t tag, int n, std::int32_t fallback) {
        return operand_number(record, tag, n, fallback);
    };
    // True says that the opcode belongs to this list, even when the timer kept its effect from
    // happening. False would make execute offer the record to the game as well.
    switch (record.opcode) {
        case op::create_npc: {
            CreatureRequest request;
            if (creature_request(record, request)) host_.create_creature(request, ctx);
            return true;
        }
        case op::create_obj: {
            ObjectRequest request;
            if (object_request(record, request)) host_.create_object(request, ctx);
            return true;
        }
        case op::add_exp: {
            const std::int32_t amount = number(0x0B, 0, 0);
            if (!timer_.expired) host_.add_experience(amount, ctx);
            return true;
        }
        case op::add_gold: {
            const std::int32_t amount = number(0x0B, 0, 0);
            if (!timer_.expired) host_.add_gold(amount, ctx);
            return true;
        }
        case op::text: {
            const std::string shown = text(0x1E, 0);
            const bool append = record.find_argument(0x7C) != nullptr;
            if (!timer_.expired) host_.dialog_text(shown, append, ctx);
            return true;
        }
        case op::start_position: {
            const std::int32_t x = number(0x0B, 0, 0);
            const std::int32_t y = number(0x0B, 1, 0);
            const std::int32_t level = number(0x0B, 2, 0);
            if (!timer_.expired) host_.set_start_position(x, y, level);
            return true;
        }
        case op::teleport: {
            const std::string name = text(0x01, 0);
            const ScriptPosition position = operand_position(record);
            if (!timer_.expired) host_.teleport(name, position, ctx);
            return true;
        }
        case op::quest_book: {
            // A missing quest number is passed on as -1, so it differs from quest 0.
            const std::int32_t quest = number(0x0B, 0, -1);
            const std::int32_t kind = number(0x0B, 1, 0);
            const std::string entry = text(0x01, 0);
            if (!timer_.expired) host_.quest_book(quest, kind, entry);
            return true;
        }
        case op::delete_npc: {
            const std::string name = text(0x01, 0);
            if (!timer_.expired) host_.delete_by_name(name, ctx);
            return true;
        }
        case op::set_button: {
            // Caption and function share one tag and are told apart by order alone.
            const std::string caption = text(0x01, 0);
            const std::string function = text(0x01, 1);
            if (!timer_.expired) host_.add_button(caption, function, ctx);
            return true;
        }
        case op::npc_goto: {
            const std::string name = text(0x01, 0);
            const ScriptPosition position = operand_position(record);
            if (!timer_.expired) host_.send_to_cell(name, position, ctx);
            return true;
        }
        case op::popup: {
            const std::string name = text(0x01, 0);
            if (!timer_.expired) host_.open_dialog(name, ctx);
            return true;
        }
        case op::play_sound: {
            const std::string name = text(0x01, 0);
            if (!timer_.expired) host_.play_sound(name, ctx);
            return true;
        }
        default:
            return false;
    }
}

// A named operand gives its variable, or 0 when there is none. Kind 13 with a second name prefers
// that variable and falls back on its own number: with 5 written and the variable at 12 the result
// is 12, without the variable it is 5.
std::int32_t QuestRuntime::number_value(const ScriptArgument& argument) const {
    std::int32_t value = 0;
    if (argument.named) {
        get_variable(argument.text, value);
        return value;
    }
    if (argument.kind == 13 && argument.has_second) {
        return get_variable(compose_var_name(argument.second), value) ? value : argument.ints[0];
    }
    return argument.count == 0 ? 0 : argument.ints[0];
}

// Replaces each +Var(name) by the variable's value: with n = 3, "Tor+Var(n)x" becomes "Tor3x". An
// unknown variable gives 0, and a '+' that starts no such part is kept.
std::string QuestRuntime::compose_var_name(std::string_view name) const {
    host_.meter().copied(name.size());
    std::size_t plus = name.find('+');
    if (plus == std::string_view::npos) return std::string(name);
    std::string out;
    out.reserve(name.size());
    std::size_t i = 0;
    // Copied in runs between the '+' signs; once no ')' is left, no later +Var( can close, so a
    // long text is read once and not again for each of its '+'.
    bool closable = true;
    while (plus != std::string_view::npos) {
        out.append(name.substr(i, plus - i));
        i = plus;
        if (closable && starts_with_no_case(name.substr(i + 1), "Var(")) {
            // Five characters for "+Var(", so inner is the first one of the variable's name.
            const std::size_t inner = i + 5;
            const std::size_t close = name.find(')', inner);
            if (close != std::string_view::npos) {
                std::int32_t value = 0;
                // Each lookup is charged to the call, so a text full of such parts uses up steps
                // although it is a single operand.
                host_.charge_work(lookup_work);
                get_variable(name.substr(inner, close - inner), value);
                out += std::to_string(value);
                i = close + 1;
                plus = name.find('+', i);
                continue;
            }
            closable = false;
        }
        out += '+';
        // i moves behind the '+' just written, so the next run does not copy it twice.
        plus = name.find('+', ++i);
    }
    out.append(name.substr(i));
    return out;
}

ScriptPosition QuestRuntime::resolve_position(const ScriptArgument& argument) {
    ScriptPosition position;
    if (argument.tag == 0x20) {
        // A world point needs exactly three numbers. The fields are filled in any case, so readers
        // must look at valid first.
        position.valid = argument.count == 3;
        position.x = argument.ints[0];
        position.y = argument.ints[1];
        position.level = argument.ints[2];
        position.world_point = true;
        return position;
    }
    if (argument.named) {
        position.text = argument.text;
        if (starts_with_no_case(position.text, "CPOS:")) {
            // The host gets its own copy of the name, as it fills position, which holds the text
            // too.
            const std::string text = position.text;
            position.valid = host_.resolve_position(text, position);
            return position;
        }
        const DefinedPosition* entry = find_position(NameKey(position.text));
        // A position with fewer than two numbers may refer to another one. One such step is
        // followed: if the second has no numbers either, the result stays invalid.
        if (entry != nullptr && entry->count < 2 && !entry->alt_name.empty()) {
            // The second name was keyed when the position was stored.
            entry = find_position(position_alt_keys_[static_cast<std::size_t>(entry - positions_.data())]);
        }
        if (entry != nullptr && entry->count >= 2) {
            position.valid = true;
            position.from_defpos = true;
            // The numbers are x, y, radius and level: 10, 20, 3, 2 gives radius 3 on level 2. With
            // fewer than four, or a level below 1, the level is 0.
            position.x = entry->values[0];
            position.y = entry->values[1];
            position.radius = entry->count >= 3 ? entry->values[2] : 0;
            position.level = entry->count == 4 && entry->values[3] >= 1 ? entry->values[3] : 0;
        }
        return position;
    }
    position.valid = argument.count == 3;
    position.x = argument.ints[0];
    position.y = argument.ints[1];
    position.level = argument.ints[2];
    return position;
}

NameKey QuestRuntime::variable_key(std::string_view name) {
    // Names are cut before they are keyed, so two that differ only behind the limit are the same
    // variable. Lookups and additions must both use this key.
    return NameKey(name.size() > variable_name_limit ? name.substr(0, variable_name_limit) : name);
}

const std::pair<std::string, std::int32_t>* QuestRuntime::find_variable(const NameKey& key) const {
    const auto it = variable_index_.find(key);
    // The index holds positions in the list, not pointers, so it stays right when the list grows.
    return it == variable_index_.end() ? nullptr : &variables_[it->second];
}

const std::pair<std::string, std::int32_t>* QuestRuntime::find_variable(std::string_view name) const {
    return find_variable(variable_key(name));
}

bool QuestRuntime::get_variable(const NameKey& key, std::int32_t& value) const {
    const auto* variable = find_variable(key);
    // value is left alone for an unknown name; callers that want 0 in that case set it beforehand.
    if (variable == nullptr) return false;
    value = variable->second;
    return true;
}

bool QuestRuntime::get_variable(std::string_view name, std::int32_t& value) const {
    return get_variable(variable_key(name), value);
}

void QuestRuntime::add_variable(std::string_view name, const NameKey& key, std::int32_t value) {
    const std::string_view cut = name.size() > variable_name_limit ? name.substr(0, variable_name_limit) : name;
    // An existing variable keeps its value and costs nothing, so this gives a starting value
    // without overwriting.
    if (find_variable(key) != nullptr) return;
    if (variables_.size() >= variable_count_limit) {
        host_.memory().refuse("Variable", cut, "zu viele Variablen");
        return;
    }
    // Memory is asked for before anything is stored, so a refusal leaves the list and the index as
    // they were.
    if (!host_.memory().take(script::kept_bytes(2 * cut.size()), "Variable", cut)) return;
    insert_variable(cut, key, value);
}

void QuestRuntime::add_variable(std::string_view name, std::int32_t value) {
    add_variable(name, variable_key(name), value);
}

void QuestRuntime::insert_variable(std::string_view cut, NameKey key, std::int32_t value) {
    // A name already present keeps its variable, so the index never points at a lost entry.
    if (!variable_index_.emplace(std::move(key), variables_.size()).second) return;
    host_.charge_work(variable_work);
    variables_.emplace_back(std::string(cut), value);
}

void QuestRuntime::set_variable(std::string_view name, const NameKey& key, std::int32_t value) {
    const auto it = variable_index_.find(key);
    if (it != variable_index_.end()) {
        // Overwriting needs no room, so existing variables can still be changed when the limits
        // are reached. A new one may be refused and then stays unknown.
        variables_[it->second].second = value;
    } else {
        add_variable(name, key, value);
    }
}

void QuestRuntime::set_variable(std::string_view name, std::int32_t value) {
    set_variable(name, variable_key(name), value);
}

const DefinedPosition* QuestRuntime::find_position(const NameKey& key) const {
    // Position names are keyed in full, without the cut made for variables.
    const auto it = position_index_.find(key);
    return it == position_index_.end() ? nullptr : &positions_[it->second];
}

const DefinedPosition* QuestRuntime::find_position(std::string_view name) const { return find_position(NameKey(name)); }

int QuestRuntime::quest_index(std::int32_t quest) const {
    const auto it = quest_ids_.find(quest);
    // -1 stands for an unknown id and must be tested before the result is used as an index into
    // quest_flags_.
    return it == quest_ids_.end() ? -1 : static_cast<int>(it->second);
}

int QuestRuntime::find_hook(std::int32_t quest, std::string_view hook) const {
    // The name looked up is the quest's number followed directly by the hook: quest 12 with hook
    // "Abc" finds the function "12Abc".
    return tree_.tables.index.find(std::to_string(quest) + std::string(hook));
}

}  // namespace orvane::script
