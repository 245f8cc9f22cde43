// The quest-state opcodes of the interpreter, its init sections and its snapshot.

#include "script/quest_state.hpp"

#include <limits>
#include <utility>

#include "data/log.hpp"
#include "script/ascii_text.hpp"
#include "script/quest_runtime.hpp"

namespace orvane::script {

namespace {

// Keeps the low five bits of the number, since a shift by 32 or more is undefined. Numbers
// therefore wrap: 33 gives bit 1 (value 2) and -1 gives bit 31.
std::uint32_t bit_of(std::int32_t number) { return 1u << (static_cast<std::uint32_t>(number) & 31u); }

}  // namespace

// Runs the two init blocks one after the other, each after its own reset_budget and skipped when
// that returns false. Their context has no function and no quest, so records that fall back on ctx
// find none here.
void QuestRuntime::run_init_sections() {
    const CallContext ctx{-1, -1, 0, 1};
    // Under the loading screen and before any frame: their own budget, whatever the frame holds.
    const bool frames_counted = std::exchange(frames_counted_, false);
    const std::uint64_t budget = step_budget_;
    step_budget_ = init_step_budget_;
    running_init_sections_ = true;
    const RunningMeter metered(host_.meter());
    if (reset_budget()) {
        end_budget("StartCode.bin", run_block(tree_.start_code, ctx));
    }
    if (reset_budget()) {
        end_budget("QuestCode.bin", run_block(tree_.quest_code, ctx));
    }
    running_init_sections_ = false;
    // Both limits go back to the saved budget, so the init budget does not carry over into later
    // calls.
    step_budget_ = budget;
    call_limit_ = budget;
    frames_counted_ = frames_counted;
}

// Points into quest_flags_, or is null for a quest without a record. Hooks run script code that
// may change the runtime, so callers fetch the pointer again after call_function instead of
// keeping it.
std::uint32_t* QuestRuntime::flags_of(std::int32_t quest) {
    const int index = quest_index(quest);
    if (index < 0 || static_cast<std::size_t>(index) >= quest_flags_.size()) return nullptr;
    return &quest_flags_[static_cast<std::size_t>(index)];
}

std::int32_t QuestRuntime::guard_quest(const ScriptRecord& record, const CallContext& ctx) const {
    const ScriptArgument* id = record.find_argument(0x0B);
    return id != nullptr ? number_value(*id) : ctx.quest;
}

// An unknown quest counts as flags 0, so opcode 11 and the default case hold for it, and 10 and 12
// do not. Finished outranks entered: flags 5 (set up, entered) mean in progress, flags 7 mean
// finished and no longer in progress.
bool QuestRuntime::quest_guard(std::uint16_t opcode, const ScriptRecord& record, const CallContext& ctx) {
    const std::uint32_t* found = flags_of(guard_quest(record, ctx));
    const std::uint32_t flags = found != nullptr ? *found : 0;
    const bool finished = (flags & quest_finished) != 0;
    const bool in_progress = (flags & quest_entered) != 0 && !finished;
    switch (opcode) {
        case 10:
            return finished;
        case 11:
            return !finished;
        case 12:
            return in_progress;
        default:
            return !in_progress;
    }
}

// Ignores 0, negative numbers and anything past done_, so a caller may pass ctx.function even
// where it is -1.
void QuestRuntime::mark_done(int index) {
    if (index > 0 && static_cast<std::size_t>(index) < done_.size()) done_[static_cast<std::size_t>(index)] = 1;
}

// A 0x0B operand stands for the running function, whatever its number. A name that is not found
// still sets named, so such a record marks nothing; only a record with neither kind of operand
// returns mark_done to the caller.
StepResult QuestRuntime::delete_function_block(const ScriptRecord& record, const CallContext& ctx) {
    bool named = false;
    for (const ScriptArgument& a : record.arguments) {
        // Cut by the clock: the blocks marked so far stay marked, and the call ends here.
        if (out_of_time()) return StepResult::stop;
        if (a.tag == 0x01) {
            named = true;
            const int index = tree_.tables.index.find(compose_var_name(a.text));
            if (index > 0) mark_done(index);
        } else if (a.tag == 0x0B) {
            named = true;
            mark_done(ctx.function);
        }
    }
    return named ? StepResult::stop : StepResult::mark_done;
}

// Runs the set-up hook and then the trigger hook, once per quest. The trigger hook's result is not
// used here: entering the quest is left to trigger_quest.
void QuestRuntime::set_up_quest(const ScriptRecord& record, const CallContext& ctx) {
    const ScriptArgument* id_arg = record.find_argument(0x0B);
    if (id_arg == nullptr) return;
    const std::int32_t id = number_value(*id_arg);
    std::uint32_t* flags = flags_of(id);
    // The set-up bit is written before the hooks run, so a hook that sets up the same quest again
    // returns here instead of recursing.
    if (flags == nullptr || (*flags & quest_set_up) != 0) return;
    *flags |= quest_set_up | quest_setting_up;
    const int set_up_hook = find_hook(id, "QIS_OnSetUp");
    if (set_up_hook > 0) call_function(set_up_hook, ctx);
    const int trigger_hook = find_hook(id, "QIS_Trigger");
    if (trigger_hook > 0) call_function(trigger_hook, ctx);
    // The hooks may have set other bits meanwhile, so only the temporary bit is cleared and no
    // earlier copy of the flags is written back.
    flags = flags_of(id);
    if (flags != nullptr) *flags &= ~quest_setting_up;
}

// Enters a quest that is set up. QIS_Trigger acts as the gate: a false result leaves the quest as
// it was, and a quest without that hook passes.
void QuestRuntime::trigger_quest(const ScriptRecord& record, const CallContext& ctx) {
    const ScriptArgument* id_arg = record.find_argument(0x0B);
    if (id_arg == nullptr) return;
    const std::int32_t id = number_value(*id_arg);
    const std::uint32_t* flags = flags_of(id);
    if (flags == nullptr || (*flags & quest_set_up) == 0) return;
    const int trigger_hook = find_hook(id, "QIS_Trigger");
    if (trigger_hook > 0 && !call_function(trigger_hook, ctx)) return;
    // Entered is tested after the gate and not before, because the hook itself may have entered
    // the quest; without this test QIS_OnEnter would run twice.
    std::uint32_t* now = flags_of(id);
    if (now == nullptr || (*now & quest_entered) != 0) return;
    host_.set_quest_state(id, quest_state_entered);
    // Set before QIS_OnEnter, so that quest_guard already reports the quest as in progress inside
    // that hook.
    if (std::uint32_t* entered = flags_of(id)) *entered |= quest_entered;
    const int enter_hook = find_hook(id, "QIS_OnEnter");
    if (enter_hook > 0) call_function(enter_hook, ctx);
}

// Ends a quest that is entered and not yet finished; any other is left alone, so neither hook nor
// host hears of it. Losing sets the same finished bit as winning, and only the state sent to the
// host tells them apart.
void QuestRuntime::finish_quest(std::size_t record_index, const CallContext& ctx, bool lose) {
    if (record_index >= quest_flags_.size()) return;
    const std::uint32_t flags = quest_flags_[record_index];
    if ((flags & quest_entered) == 0 || (flags & quest_finished) != 0) return;
    const std::int32_t id = tree_.tables.quests[record_index].id;
    const int hook = find_hook(id, lose ? "QIS_OnLose" : "QIS_OnExit");
    if (hook > 0) call_function(hook, ctx);
    // Set after the hook, so guards inside QIS_OnExit or QIS_OnLose still see the quest in
    // progress. The bound is tested again because the hook ran script code.
    if (record_index < quest_flags_.size()) quest_flags_[record_index] |= quest_finished;
    host_.set_quest_state(id, lose ? quest_state_lost : quest_state_finished);
}

// Finishes each quest the operands name, by number or by name. The quest of the running function
// is the fallback when no operand gave a known one.
void QuestRuntime::finish_quests(const ScriptRecord& record, const CallContext& ctx, bool lose) {
    bool counted = false;
    const auto& quests = tree_.tables.quests;
    for (const ScriptArgument& a : record.arguments) {
        // Cut by the clock: the quests finished so far stay finished, and none is guessed.
        if (out_of_time()) return;
        if (a.tag == 0x0B) {
            const int index = quest_index(number_value(a));
            if (index >= 1) {
                // Set even if finish_quest then does nothing, so naming a quest that is already
                // finished does not end the running function's quest instead.
                counted = true;
                finish_quest(static_cast<std::size_t>(index), ctx, lose);
            }
        } else if (a.tag == 0x01) {
            // The first quest record of the name decides, found by its index.
            const auto it = quest_names_.find(NameKey(a.text));
            if (it != quest_names_.end() && it->second < quests.size() && quests[it->second].id >= 0) {
                counted = true;
                finish_quest(it->second, ctx, lose);
            }
        }
    }
    if (!counted && ctx.quest >= 0) {
        const int index = quest_index(ctx.quest);
        if (index >= 1) finish_quest(static_cast<std::size_t>(index), ctx, lose);
    }
}

// Clears entered alone: set-up stays, so trigger_quest can enter the quest again, and a finished
// bit stays too. The host is told even when the quest was not entered.
void QuestRuntime::untrigger_quest(const ScriptRecord& record, const CallContext& ctx) {
    const std::int32_t id = guard_quest(record, ctx);
    std::uint32_t* flags = flags_of(id);
    if (flags == nullptr) return;
    *flags &= ~quest_entered;
    host_.set_quest_state(id, quest_state_withdrawn);
}

// The first name is the target, and each later name is a variable to read from. The last value
// read wins: a name followed by 5 and 7 stores 7, and a name alone stores 0.
void QuestRuntime::set_var(const ScriptRecord& record) {
    const ScriptArgument* name = nullptr;
    std::int32_t value = 0;
    for (const ScriptArgument& a : record.arguments) {
        if (out_of_time()) return;  // nothing set before every operand was read
        if (a.tag == 0x01) {
            if (name == nullptr) {
                name = &a;
            } else {
                get_variable(a.text, value);
            }
        } else if (a.tag == 0x0B) {
            value = number_value(a);
        }
    }
    if (name == nullptr || name->text.empty()) return;
    const std::string composed = compose_var_name(name->text);
    set_variable(composed, variable_key(composed), value);
}

// Reads its operands as set_var does, then adds or subtracts. A variable that does not exist yet
// is created holding the amount itself, in either direction.
void QuestRuntime::step_var(const ScriptRecord& record, bool increase) {
    const ScriptArgument* name = nullptr;
    std::int32_t amount = 0;
    for (const ScriptArgument& a : record.arguments) {
        if (out_of_time()) return;
        if (a.tag == 0x01) {
            if (name == nullptr) {
                name = &a;
            } else {
                get_variable(a.text, amount);
            }
        } else if (a.tag == 0x0B) {
            amount = number_value(a);
        }
    }
    if (name == nullptr || name->text.empty()) return;
    const std::string composed = compose_var_name(name->text);
    const NameKey key = variable_key(composed);
    std::int32_t old = 0;
    if (!get_variable(key, old)) {
        add_variable(composed, key, amount);
        return;
    }
    // Unsigned arithmetic wraps where signed overflow would be undefined, so the results can be
    // tested afterwards.
    const auto old_bits = static_cast<std::uint32_t>(old);
    const auto amount_bits = static_cast<std::uint32_t>(amount);
    if (increase) {
        const auto sum = static_cast<std::int32_t>(old_bits + amount_bits);
        // A wrapped sum is smaller than the old value and is dropped: 2147483647 plus 1 becomes
        // -2147483648, and the variable keeps 2147483647. A negative amount is dropped by the same
        // test.
        if (sum >= old) set_variable(composed, key, sum);
    } else {
        const auto difference = static_cast<std::int32_t>(old_bits - amount_bits);
        // Subtraction stops at zero: 3 minus 5 stores 0.
        set_variable(composed, key, difference < 0 ? 0 : difference);
    }
}

// Gathers the bits of all operands and stores them at once. With an old value of 1, the numbers 1
// and 3 give 2 | 8 = 10 and store 11. HeroQBit is not a script variable here, so its records go to
// the host whole.
void QuestRuntime::set_var_bit(const ScriptRecord& record, const CallContext& ctx) {
    const ScriptArgument* name = record.find_argument(0x01);
    if (name == nullptr) return;
    const std::string composed = compose_var_name(name->text);
    if (equals_no_case(composed, "HeroQBit")) {
        host_.run_game_record(record, ctx);
        return;
    }
    std::uint32_t bits = 0;
    bool decided = false;
    for (const ScriptArgument& a : record.arguments) {
        if (out_of_time()) return;  // no bit set before every operand was read
        if (a.tag == 0x0B) {
            // Only the first name after the target counts. It either sends the whole record to the
            // host, dropping the bits gathered so far, or names a variable holding a bit number.
            bits |= bit_of(number_value(a));
        } else if (a.tag == 0x01 && &a != name && !decided) {
            decided = true;
            if (starts_with_no_case(a.text, "res") || equals_no_case(a.text, "HERO")) {
                host_.run_game_record(record, ctx);
                return;
            }
            std::int32_t value = 0;
            // A missing variable adds no bit; using its 0 would set bit 0.
            if (get_variable(a.text, value)) bits |= bit_of(value);
        }
    }
    const NameKey key = variable_key(composed);
    std::int32_t old = 0;
    get_variable(key, old);
    set_variable(composed, key, static_cast<std::int32_t>(static_cast<std::uint32_t>(old) | bits));
}

// Clears one bit, that of the last number: 11 with number 3 becomes 11 & ~8 = 3. A missing
// variable is not created, unlike in set_var_bit.
void QuestRuntime::unset_var_bit(const ScriptRecord& record, const CallContext& ctx) {
    const ScriptArgument* name = record.find_argument(0x01);
    const ScriptArgument* number = record.find_last_argument(0x0B);
    if (name == nullptr || number == nullptr) return;
    const std::string composed = compose_var_name(name->text);
    if (equals_no_case(composed, "HeroQBit")) {
        host_.run_game_record(record, ctx);
        return;
    }
    const NameKey key = variable_key(composed);
    std::int32_t old = 0;
    if (!get_variable(key, old)) return;
    set_variable(composed, key,
                 static_cast<std::int32_t>(static_cast<std::uint32_t>(old) & ~bit_of(number_value(*number))));
}

// The first number is the low end and the last later one the high end, both inclusive. The bounds
// are 64 bits wide so that high - low + 1 cannot overflow.
void QuestRuntime::random_var(const ScriptRecord& record) {
    const ScriptArgument* name = record.find_argument(0x01);
    if (name == nullptr) return;
    std::int64_t low = 0;
    std::int64_t high = 0;
    bool have_low = false;
    for (const ScriptArgument& a : record.arguments) {
        if (out_of_time()) return;
        if (a.tag != 0x0B) continue;
        if (have_low) {
            high = number_value(a);
        } else {
            low = number_value(a);
            have_low = true;
        }
    }
    const std::int64_t range = high - low + 1;
    const std::int64_t random = host_.next_random();
    // With 3 and 7 the range is 5, and a random 12 gives 3 + 12 % 5 = 5. Reversed bounds give low,
    // which also keeps the modulo away from zero; the random number is drawn either way.
    const std::int64_t value = range > 0 ? low + random % range : low;
    const std::string composed = compose_var_name(name->text);
    set_variable(composed, variable_key(composed), static_cast<std::int32_t>(static_cast<std::uint32_t>(value)));
}

// The first name is the position's own, the last later name its alternative, and numbers after the
// fourth are ignored. Memory is taken before anything is stored, so a refusal leaves an earlier
// definition intact.
void QuestRuntime::define_position(const ScriptRecord& record) {
    const ScriptArgument* name = nullptr;
    DefinedPosition position;
    for (const ScriptArgument& a : record.arguments) {
        if (out_of_time()) return;  // nothing stored before every operand was read
        if (a.tag == 0x01) {
            if (name == nullptr) {
                name = &a;
            } else {
                position.alt_name = a.text;
            }
        } else if (a.tag == 0x0B && position.count < 4) {
            position.values[static_cast<std::size_t>(position.count++)] = number_value(a);
        }
    }
    if (name == nullptr) return;
    position.name = name->text;
    // The names are copied and kept with their keys.
    host_.meter().copied(position.name.size() + position.alt_name.size());
    NameKey key(position.name);
    NameKey alt_key(position.alt_name);
    const auto it = position_index_.find(key);
    ScriptMemory& memory = host_.memory();
    const std::uint64_t bytes = script::kept_bytes(2 * (position.name.size() + position.alt_name.size()));
    if (it != position_index_.end()) {
        const DefinedPosition& old = positions_[it->second];
        const std::uint64_t old_bytes = script::kept_bytes(2 * (old.name.size() + old.alt_name.size()));
        // A redefinition pays only the difference. Going from 4 name bytes to 10 changes the count
        // from 2 * 4 + 32 = 40 to 52, so 12 more are taken.
        if (bytes > old_bytes && !memory.take(bytes - old_bytes, "DefPos", position.name)) return;
        if (bytes < old_bytes) memory.give_back(old_bytes - bytes);
    } else if (!memory.take(bytes, "DefPos", position.name)) {
        return;
    }
    store_position(std::move(position), std::move(key), std::move(alt_key));
}

// Keeps positions_, position_alt_keys_ and position_index_ in step: one slot number serves all
// three. A known name overwrites its slot, so its place in the order, and with it the index, stays
// valid.
void QuestRuntime::store_position(DefinedPosition position, NameKey key, NameKey alt_key) {
    const auto [it, added] = position_index_.emplace(std::move(key), positions_.size());
    if (added) {
        positions_.push_back(std::move(position));
        position_alt_keys_.push_back(std::move(alt_key));
    } else {
        positions_[it->second] = std::move(position);
        position_alt_keys_[it->second] = std::move(alt_key);
    }
}

void QuestRuntime::add_dialog_entry(const ScriptRecord& record) {
    // The very first entry is stored twice, in slots 0 and 1, so both the count limit and the
    // memory must allow for two.
    const std::size_t copies = dialog_entries_.empty() ? 2 : 1;
    if (dialog_entries_.size() + copies > dialog_entry_count_limit) {
        host_.memory().refuse("Dialogeintrag", {}, "zu viele Dialogeinträge");
        return;
    }
    if (!host_.memory().take(copies * script::kept_bytes(record.body.size), "Dialogeintrag")) return;
    const std::vector<std::uint8_t> body(record.body.data, record.body.data + record.body.size);
    for (std::size_t i = 0; i < copies; ++i) {
        host_.charge_work(dialog_entry_work + body.size() / record_bytes_per_step);
        // Called before push_back, while size() is still the slot this entry will get.
        index_dialog_entry(body, dialog_entries_.size());
        dialog_entries_.push_back(body);
    }
}

// The answer must follow the same formulas as the take calls in define_position and
// add_dialog_entry, or a recount would shift the used total. A variable named with 5 bytes counts
// 2 * 5 + 32 = 42.
std::uint64_t QuestRuntime::kept_bytes() const {
    std::uint64_t bytes = 0;
    // A variable keeps its name twice: as stored and as the key of the index.
    for (const auto& [name, value] : variables_) bytes += script::kept_bytes(2 * name.size());
    // A position keeps both its names twice: as written and as their keys.
    for (const DefinedPosition& p : positions_) bytes += script::kept_bytes(2 * (p.name.size() + p.alt_name.size()));
    for (const auto& entry : dialog_entries_) bytes += script::kept_bytes(entry.size());
    return bytes;
}

// An entry too short to be read is indexed under an empty name. emplace does not replace an
// existing key, so the first entry of a name is the one found.
void QuestRuntime::index_dialog_entry(const std::vector<std::uint8_t>& entry, std::size_t index) {
    std::string name;
    if (entry.size() >= dialog_entry_size) name = read_dialog_entry(ByteView(entry.data(), entry.size())).name;
    dialog_index_.emplace(NameKey(name), index);
}

int QuestRuntime::find_dialog_entry(const NameKey& key) const {
    const auto it = dialog_index_.find(key);
    return it == dialog_index_.end() ? -1 : static_cast<int>(it->second);
}

// Builds a key, and so folds and hashes the name, at each call; a caller that looks up repeatedly
// should keep a NameKey.
int QuestRuntime::find_dialog_entry(std::string_view name) const { return find_dialog_entry(NameKey(name)); }

// The values are copied in the field order of QuestRuntimeState. Indexes and alternative keys are
// left out because restore_state rebuilds them.
QuestRuntimeState QuestRuntime::save_state() const {
    return QuestRuntimeState{variables_, quest_flags_, done_, positions_, dialog_entries_};
}

bool QuestRuntime::restore_state(QuestRuntimeState state) {
    // Flags and done bytes are matched to quests and functions by position alone, so a state of
    // other sizes is rejected, before anything has been changed.
    if (state.quest_flags.size() != quest_flags_.size() || state.done.size() != done_.size()) return false;
    variables_.clear();
    variable_index_.clear();
    for (const auto& [name, value] : state.variables) {
        insert_variable(name.size() > variable_name_limit ? std::string_view(name).substr(0, variable_name_limit)
                                                          : std::string_view(name),
                        variable_key(name), value);
    }
    quest_flags_ = std::move(state.quest_flags);
    done_ = std::move(state.done);
    positions_.clear();
    position_alt_keys_.clear();
    position_index_.clear();
    // Goes through store_position so that the keys and the index are rebuilt with the list; a name
    // that occurs twice ends up in one slot, with the later values.
    for (DefinedPosition& position : state.positions) {
        NameKey key(position.name);
        NameKey alt_key(position.alt_name);
        store_position(std::move(position), std::move(key), std::move(alt_key));
    }
    dialog_entries_ = std::move(state.dialog_entries);
    dialog_index_.clear();
    // Ascending order matters: the lowest slot of a name wins, as it did when the entries were
    // added.
    for (std::size_t i = 0; i < dialog_entries_.size(); ++i) index_dialog_entry(dialog_entries_[i], i);
    reset_budget();
    // The largest value puts the deadline out of reach, so one left from before the restore cannot
    // cut later work.
    timer_.deadline = std::numeric_limits<std::uint64_t>::max();
    return true;
}

}  // namespace orvane::script
