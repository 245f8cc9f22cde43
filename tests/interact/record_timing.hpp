#pragma once

// One record, or one record in a loop, run as the body of a script function of a started game and
// timed on the thread's processor time: what the worst-record tables measure.

#include <functional>
#include <span>
#include <string>

#include "interact/trigger_set.hpp"
#include "sample_game/worst_records.hpp"
#include "script/quest_runtime.hpp"
#include "script/script_record.hpp"
#include "support/timing.hpp"
#include "world/game_session.hpp"

namespace orvane::interact {

using test::thread_ms;
using test::thread_ms_of;

// The function of the name, whose code the slot replaces with what a row asks.
struct RecordSlot {
    RecordSlot(game::GameSession& s, const std::string& function)
        : session(s), index(s.script_tree->tables.find_function(function)) {}

    void install(const sample::RecordBytes& code) {
        script::ScriptTree& tree = *session.script_tree;
        script::ScriptFunction& f = tree.tables.functions[static_cast<std::size_t>(index)];
        tree.funk_code.resize(funk_code_size == 0 ? (funk_code_size = tree.funk_code.size()) : funk_code_size);
        f.offset = static_cast<std::int32_t>(tree.funk_code.size());
        f.length = static_cast<std::int32_t>(code.size());
        tree.funk_code.insert(tree.funk_code.end(), code.begin(), code.end());
    }

    // One record, decoded and executed as the running function's block would: into the record
    // that the block keeps from call to call.
    double one_record(const sample::RecordBytes& code) {
        install(code);
        script::QuestRuntime& rt = *session.quest_runtime;
        const std::span<const std::uint8_t> span = session.script_tree->function_code(index);
        rt.begin_frame();
        return thread_ms_of([&] {
            script::decode_script_record(span.data(), span.size(), 0, decoded);
            script::BlockCursor cursor{span, decoded.length, false, script::CallContext{-1, -1, 0, 1}};
            rt.execute(cursor, decoded);
        });
    }

    // The record in a loop: one top-level call.
    double looping_call(const sample::RecordBytes& code) {
        sample::RecordBytes looped = code;
        const sample::RecordBytes to_begin = sample::record(111, {});
        looped.insert(looped.end(), to_begin.begin(), to_begin.end());
        install(looped);
        script::QuestRuntime& rt = *session.quest_runtime;
        rt.begin_frame();
        return thread_ms_of([&] { rt.call_function(index, script::CallContext{-1, -1, 0, 0}); });
    }

    game::GameSession& session;
    int index = 0;
    std::size_t funk_code_size = 0;
    script::ScriptRecord decoded;
};

// Brings back what a row changed that later rows rely on: the population, when its lists changed
// or a thing the rows name is gone (`named` says whether they all stand), the trigger set, and
// no dialog or talk left waiting.
inline void settle_after_row(game::GameSession& session, TriggerSet& triggers, const game::PopulationState& full,
                             const TriggerSet& full_triggers, const std::function<bool()>& named) {
    const game::Population& p = session.population;
    if (p.creatures.size() != full.creatures.size() || p.objects.size() != full.objects.size() ||
        p.next_id != full.next_id || !named()) {
        session.population.restore(full);
    }
    if (triggers.area_count != full_triggers.area_count || triggers.records.size() != full_triggers.records.size()) {
        triggers = full_triggers;
    }
    session.quest_runtime->owed_calls().remove(script::owed_mask(script::OwedKind::popup) |
                                               script::owed_mask(script::OwedKind::talk));
}

}  // namespace orvane::interact
