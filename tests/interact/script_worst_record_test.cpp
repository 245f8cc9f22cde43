// The worst record of every kind, generated from the record-kind table and the operand-kind
// table rather than listed: for each of the 141 record kinds, a record with as many operands of
// each operand kind as its length allows (all tags of the kind in turn, naming things that exist),
// and for each tag that carries a text a record whose one operand holds the longest name, naming
// a creature, an object, an area and a named position of that name. The game is at its limits: a
// full population and full trigger areas, and creatures and objects whose names and triggers are
// 64 KB. Each record runs within 10 ms and each looping call of the slowest ones within 100 ms of
// the thread's processor time (checked builds: times their clock's scale).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "interact/interact_fixture.hpp"
#include "interact/record_timing.hpp"
#include "sample_game/worst_records.hpp"
#include "script/quest_runtime.hpp"
#include "script/script_record.hpp"

namespace orvane::interact {
namespace {

using sample::operand;
using sample::record;
using sample::short_name;
using Bytes = sample::RecordBytes;

// Checked builds (sanitizers, 32 bits under an emulator, wine) run each record many times slower
// and hold only a smoke bound: they take each kind's flag row and its row of the longest first
// name. The optimised build takes every row against the real bounds.
bool in_this_build(const sample::WorstRecord& row) {
#if defined(NDEBUG)
    (void)row;
    return true;
#else
    if (row.code.size() < 5) return true;
    const std::uint8_t first = row.code[4];
    const bool long_row = row.what.find("longest") != std::string::npos;
    const std::uint8_t tag = long_row ? first : static_cast<std::uint8_t>(row.code.size() > 7 ? row.code[7] : 0);
    if (!long_row) return script::argument_kind(tag) == 1;
    return first == 0x01;
#endif
}

struct Measured {
    double ms = 0.0;
    std::string what;
    std::size_t row = 0;
};

// A game at its limits whose function "Wolfsjagd_Ablehnen" runs what a row asks.
struct LimitGame : RunningGame {
    LimitGame() : long_name(sample::worst_long_name()), trigger(sample::worst_trigger()) {
        game::Population& p = session.population;
        for (const std::string& n : {short_name, long_name}) {
            game::CreatureRecord c;
            c.name = n;
            c.type = 5;
            c.x = c.home_x = 173700.0;
            c.y = c.home_y = 173400.0;
            p.add_creature(std::move(c));
            game::WorldObject o;
            o.name = n;
            o.type = 7;
            o.cell_x = 3236;
            o.cell_y = 3231;
            o.trigger = trigger;
            p.add_object(std::move(o));
        }
        fill_population();
        full = {p.creatures, p.objects, p.next_id};
        TriggerSet& t = interaction.triggers;
        Trigger& door = t.trigger(trigger);
        t.add_cell(door, 3236, 3231, 0);
        for (const std::string& n : {short_name, long_name}) t.add_area(n, 0, 0, 6399, 6399, 0);
        for (int n = 0; t.area_count + 10000 <= trigger_area_limit - 10000; ++n) {
            t.add_area("Feld " + std::to_string(n), 0, 0, 6399, 6399, 0);
        }
        for (int i = 0; t.area_count < trigger_area_limit - 10000; ++i) {
            t.add_area("Fleck " + std::to_string(i), i % 6400, (i * 7) % 6400, i % 6400, (i * 7) % 6400, 0);
        }
        triggers = t;
        // Named positions of both names.
        script::QuestRuntime& rt = *session.quest_runtime;
        for (const std::string& n : {short_name, long_name}) {
            Bytes body = operand(0x01, n);
            for (int v : {3236, 3231, 2, 0}) {
                const Bytes number{0x0B, static_cast<std::uint8_t>(v & 0xFF), static_cast<std::uint8_t>(v >> 8), 0, 0};
                body.insert(body.end(), number.begin(), number.end());
            }
            const Bytes def = record(23, body);
            rt.run_block(def, script::CallContext{-1, -1, 0, 1});
        }
        session.script_host->memory().recount();
    }

    // What a row changed that later rows rely on comes back: the population, the trigger set.
    void settle() {
        settle_after_row(session, interaction.triggers, full, triggers, [&] {
            for (const std::string* n : std::array<const std::string*, 2>{&short_name, &long_name}) {
                const game::CreatureRecord* c = session.population.creature_by_name(script::NameKey(*n));
                const game::WorldObject* o = session.population.object_by_name(script::NameKey(*n));
                if (c == nullptr || c->dead || o == nullptr || o->removed || o->trigger != trigger) return false;
            }
            return true;
        });
    }

    std::string long_name;
    std::string trigger;
    RecordSlot slot{session, "Wolfsjagd_Ablehnen"};
    game::PopulationState full;
    TriggerSet triggers;
};

TEST(ScriptWorstRecord, EveryRecordKindAtItsWorstStaysWithinItsTime) {
    LimitGame g;
    ASSERT_GT(g.slot.index, 0);
    const double scale = static_cast<double>(script::backstop_scale);
    const double record_bound_ms = 10.0 * scale;
    const double call_bound_ms = 100.0 * scale * 1.1;  // the clock is read every few hundred units
    // A row over its bound runs again from the same state, held to the bound times the machine's
    // scale: a busy or slower machine does not fail it, a fault does.
    const auto checked = [&](const std::string& what, double bound, const std::function<double()>& run) {
        const test::BoundCheck c = test::bound_check(bound, [&] {
            g.settle();
            return run();
        });
        if (!c.held) ADD_FAILURE() << what << ": " << c.text();
        return c.ms;
    };
    // The slowest rows keep their bytes for the loops below.
    struct Slow {
        double ms = 0.0;
        std::string what;
        Bytes code;
    };
    std::vector<Slow> slowest;
    std::vector<Measured> measured;
    std::size_t rows = 0;
    bool warmed = false;
    sample::for_each_worst_record(g.long_name, [&](const sample::WorstRecord& row) {
        ++rows;
        // The block's record has held a record of the most operands before, as in a running game.
        if (!warmed) g.slot.one_record(row.code), warmed = true;
        if (!in_this_build(row)) return;
        const double ms = checked(row.what, record_bound_ms, [&] { return g.slot.one_record(row.code); });
        measured.push_back({ms, row.what, measured.size()});
        if (slowest.size() < 5 || ms > slowest.back().ms) {
            if (slowest.size() == 5) slowest.pop_back();
            slowest.push_back({ms, row.what, row.code});
            std::sort(slowest.begin(), slowest.end(), [](const Slow& a, const Slow& b) { return a.ms > b.ms; });
        }
    });
    // Every kind has its rows, made from the tables alone.
    ASSERT_GE(rows, std::size_t{script::opcode_count} * 18);
    std::sort(measured.begin(), measured.end(), [](const Measured& a, const Measured& b) { return a.ms > b.ms; });
    std::printf("worst records of %zu:", measured.size());
    for (std::size_t i = 0; i < 5 && i < measured.size(); ++i)
        std::printf(" %s %.2f ms;", measured[i].what.c_str(), measured[i].ms);
    std::printf("\n");

    // The slowest records in a loop: each call ends within its time.
    Measured worst_call;
    for (const Slow& slow : slowest) {
        const double ms =
            checked(slow.what + " in a loop", call_bound_ms, [&] { return g.slot.looping_call(slow.code); });
        if (ms > worst_call.ms) worst_call = {ms, slow.what, 0};
    }
    std::printf("worst call: %s in a loop %.2f ms\n", worst_call.what.c_str(), worst_call.ms);
}

}  // namespace
}  // namespace orvane::interact
