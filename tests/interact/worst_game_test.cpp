// The worst game, generated rather than listed: a game at its count limits (a full population
// standing round the hero, every creature hostile and with a dialog, every object a lever or a
// chest with a trigger, full trigger areas, triggers, quests, variables, named positions and
// dialog entries) whose names all share one value of the standard library's unkeyed string hash,
// so that every name index holds them in one bucket. Each pass of the frame (walker, mover, AI,
// world use and its passes, compass, dialog markers, drawing the actors) is timed against the
// frame's 200 ms, and every record kind at its worst in this game against a record's 10 ms and,
// looped, a call's 100 ms, on the thread's processor time. Checked builds time a share of the
// records and every pass against the bounds times their clock's scale.
//
// The population and the areas are at their limits; the distinct names are as many as the
// tables keyed by name hold at most (4096 triggers, quests, name-table entries), so that one
// index of colliding names costs a lookup thousands of compares and a pass over the population
// hundreds of millions: quadratic work shows as seconds, while the game still builds in seconds
// where it is quadratic itself. Of the crowd that fights the hero, 2048 are removed at once: an AI
// that looks each of them up in an index rebuilt from the whole population takes seconds for that
// many (minutes for the whole crowd), one that does not takes milliseconds.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "interact/interact_fixture.hpp"
#include "interact/record_timing.hpp"
#include "render/model_archive.hpp"
#include "render/model_cache.hpp"
#include "sample_game/colliding_names.hpp"
#include "sample_game/sample_textures.hpp"
#include "sample_game/worst_records.hpp"
#include "script/quest_runtime.hpp"
#include "script/script_record.hpp"
#include "world/actor_scene.hpp"
#include "world/creature_ai.hpp"
#include "world/npc_mover.hpp"

namespace orvane::interact {
namespace {

// Distinct names of each table; the tables keyed by name hold at most this many (triggers,
// quests, dialog pictures).
constexpr std::size_t distinct_names = trigger_limit;
// Creatures of a crowd that a script removes at once while they fight.
constexpr std::size_t removed_crowd = 2048;
// Room left for the records that create.
constexpr std::size_t free_room = 64;

using Bytes = sample::RecordBytes;

struct WorstGame : RunningGame {
    WorstGame()
        : names(sample::colliding_names(distinct_names, 16, 'k')),
          long_name(sample::colliding_names(1, sample::long_name_size - sample::long_name_size % 8, 'l').front()) {
        hero_x = session.hero_motion->x;
        hero_y = session.hero_motion->y;
        // The sectors round the hero, loaded as the streamer would.
        for (std::int32_t dy = -1; dy <= 1; ++dy) {
            for (std::int32_t dx = -1; dx <= 1; ++dx) {
                session.cell_grid.is_walkable(game::cell_of(hero_x) + dx * 64, game::cell_of(hero_y) + dy * 64, 0);
            }
        }
        fill_creatures();
        fill_objects();
        fill_triggers();
        fill_quest_state();
        fill_quest_log();
        session.script_host->memory().recount();
        full = {session.population.creatures, session.population.objects, session.population.next_id};
        triggers_full = interaction.triggers;
    }

    // Every creature hostile and with a dialog of one of the names, standing within the distance
    // at which it attacks the hero that stands.
    void fill_creatures() {
        game::Population& p = session.population;
        const std::size_t first = p.creatures.size();
        for (std::size_t i = first; i + free_room < game::creature_limit; ++i) {
            game::CreatureRecord c;
            const std::string& name = i == first ? long_name : names[i % names.size()];
            c.name = name;
            c.type = static_cast<std::int32_t>(sample::sample_wolf_type);
            c.hostile = true;
            c.behaviour_set = true;
            c.has_dialog = true;
            c.dialog_function = name;
            c.group = static_cast<std::int32_t>(i % 8);
            const double angle = static_cast<double>(i) * 2.399963;
            const double r = 60.0 + 720.0 * std::sqrt(static_cast<double>(i - first) / 65536.0);
            c.x = c.home_x = hero_x + r * std::cos(angle);
            c.y = c.home_y = hero_y + r * std::sin(angle);
            c.level = session.hero_motion->level;
            p.add_creature(std::move(c));
        }
    }

    // Levers whose triggers are the names, and chests; all round the hero.
    void fill_objects() {
        game::Population& p = session.population;
        const std::size_t first = p.objects.size();
        const std::int32_t cx = game::cell_of(hero_x);
        const std::int32_t cy = game::cell_of(hero_y);
        for (std::size_t i = first; i + free_room < game::object_limit; ++i) {
            game::WorldObject o;
            const std::string& name = i == first ? long_name : names[i % names.size()];
            o.name = name;
            const bool chest = i % 4 == 3;
            o.type = chest ? sample::sample_chest_type : sample::sample_lever_type;
            if (!chest) o.trigger = name;
            o.cell_x = cx - 20 + static_cast<std::int32_t>(i % 41);
            o.cell_y = cy - 20 + static_cast<std::int32_t>((i / 41) % 41);
            o.x = (o.cell_x + 0.5) * 53.66563;
            o.y = (o.cell_y + 0.5) * 53.66563;
            p.add_object(std::move(o));
        }
    }

    // A trigger of every name (open, with a cell) and the areas: one piece of each name on the
    // hero's cell, the rest world-wide pieces and single cells up to the limit.
    void fill_triggers() {
        TriggerSet& t = interaction.triggers;
        const std::int32_t cx = game::cell_of(hero_x);
        const std::int32_t cy = game::cell_of(hero_y);
        for (std::size_t i = 0; i < names.size() && t.records.size() < trigger_limit; ++i) {
            Trigger& door = t.trigger(names[i]);
            t.set_open(door, true);
            t.add_cell(door, cx + 30 + static_cast<std::int32_t>(i % 16), cy + static_cast<std::int32_t>(i / 16), 0);
        }
        // Each name's area lies on the hero's cell and calls a function when entered.
        for (std::size_t i = 0; i < names.size(); ++i) {
            t.add_area(names[i], cx, cy, cx, cy, 0);
            t.bindings[script::NameKey(names[i])].push_back(slot.index);
        }
        t.add_area(long_name, cx, cy, cx, cy, 0);
        for (std::size_t i = 0; t.area_count + 10000 <= trigger_area_limit - 1000; ++i) {
            t.add_area(names[i % names.size()], 0, 0, 6399, 6399, 0);
        }
        for (std::size_t i = 0; t.area_count < trigger_area_limit - 1000; ++i) {
            t.add_area(names[i % names.size()], cx - 32 + static_cast<std::int32_t>(i % 64),
                       cy - 32 + static_cast<std::int32_t>((i / 64) % 64), cx - 32 + static_cast<std::int32_t>(i % 64),
                       cy - 32 + static_cast<std::int32_t>((i / 64) % 64), 0);
        }
    }

    // Variables, named positions and dialog entries of every name; the dialog entries up to
    // their limit.
    void fill_quest_state() {
        script::QuestRuntime& rt = *session.quest_runtime;
        script::QuestRuntimeState s = rt.save_state();
        for (const std::string& n : names) {
            s.variables.emplace_back(n, 1);
            script::DefinedPosition d;
            d.name = n;
            d.values = {game::cell_of(hero_x), game::cell_of(hero_y), 2, 0};
            d.count = 4;
            s.positions.push_back(d);
        }
        script::DefinedPosition d;
        d.name = long_name;
        d.values = {game::cell_of(hero_x), game::cell_of(hero_y), 2, 0};
        d.count = 4;
        s.positions.push_back(d);
        for (std::size_t i = s.dialog_entries.size(); i < script::dialog_entry_count_limit - free_room; ++i) {
            std::vector<std::uint8_t> entry(script::dialog_entry_size, 0);
            const std::string& n = names[i % names.size()];
            std::copy(n.begin(), n.end(), entry.begin() + 4);
            for (int b = 0; b < 4; ++b) {
                entry[68 + b] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(slot.index) >> (8 * b));
            }
            entry[72] = 3;
            s.dialog_entries.push_back(std::move(entry));
        }
        rt.restore_state(std::move(s));
    }

    // Open quests up to the book's limit, each with a creature of one of the names as its target:
    // the compass looks the last one up every frame.
    void fill_quest_log() {
        for (std::size_t i = 0; i < quest_entry_limit; ++i) {
            const auto id = static_cast<std::int32_t>(i % 99 + 1 + (i / 99) * 1000);
            interaction.quest_log.set_state(id, 0);
            interaction.quest_log.set_target_name(id, names[(i * 7) % names.size()]);
        }
    }

    void settle() {
        settle_after_row(session, interaction.triggers, full, triggers_full, [&] {
            for (const std::string* n : std::array<const std::string*, 2>{&names[0], &long_name}) {
                if (session.population.creature_by_name(script::NameKey(*n)) == nullptr ||
                    session.population.object_by_name(script::NameKey(*n)) == nullptr)
                    return false;
            }
            return true;
        });
    }

    std::vector<std::string> names;
    std::string long_name;
    double hero_x = 0.0;
    double hero_y = 0.0;
    RecordSlot slot{session, "Wolfsjagd_Ablehnen"};
    game::PopulationState full;
    TriggerSet triggers_full;
};

// A row over its bound by less than this many times is run again: a loaded machine has been seen
// to stretch a record's thread time fourfold once.
constexpr double rerun_below = 20.0;

struct Row {
    std::string what;
    double ms = 0.0;
    double bound = 0.0;
};

// The rows over their bounds fail; the slowest few are printed against their bounds.
void report(const char* title, std::vector<Row> rows, std::size_t shown) {
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.ms / a.bound > b.ms / b.bound; });
    std::printf("%s (%zu rows), slowest first:\n", title, rows.size());
    for (std::size_t i = 0; i < rows.size() && i < shown; ++i) {
        std::printf("  %-64s %10.2f ms  bound %6.0f ms\n", rows[i].what.c_str(), rows[i].ms, rows[i].bound);
    }
    for (const Row& r : rows) {
        if (r.ms > r.bound) ADD_FAILURE() << r.what << ": " << r.ms << " ms, the bound is " << r.bound << " ms";
    }
}

// Checked builds: each kind's row whose operands name things (after the first, the short name),
// and its row of the longest first name.
bool record_in_this_build(const sample::WorstRecord& row, std::size_t short_size) {
#if defined(NDEBUG)
    (void)row;
    (void)short_size;
    return true;
#else
    const std::size_t second = 4 + 1 + short_size + 1;
    if (row.code.size() <= second) return true;
    const bool long_row = row.what.find("longest") != std::string::npos;
    return long_row ? row.code[4] == 0x01 : script::argument_kind(row.code[second]) == 10;
#endif
}

TEST(WorstGame, EveryPassAndRecordOfAGameAtItsLimitsWithCollidingNamesStaysWithinItsTime) {
    ASSERT_TRUE(sample::string_hash_is_solved()) << "this library's string hash is not the one solved for";
    const double scale = static_cast<double>(script::backstop_scale);
    const double frame_bound = 200.0 * scale;
    const double record_bound = 10.0 * scale;
    const double call_bound = 100.0 * scale * 1.1;  // the clock is read every few hundred units

    const double build_start = thread_ms();
    WorstGame g;
    const double build_ms = thread_ms() - build_start;
    ASSERT_GT(g.slot.index, 0);
    ASSERT_EQ(g.names.size(), distinct_names);
    game::GameSession& s = g.session;
    ASSERT_EQ(s.population.creatures.size(), game::creature_limit - free_room);
    ASSERT_EQ(s.population.objects.size(), game::object_limit - free_room);
    ASSERT_EQ(g.interaction.triggers.records.size(), trigger_limit);
    std::printf(
        "a game of %zu creatures, %zu objects, %zu area pieces, %zu triggers, %zu quests, %zu variables, "
        "%zu dialog entries, %zu distinct names of one hash; built in %.0f ms\n",
        s.population.creatures.size(), s.population.objects.size(), g.interaction.triggers.area_count,
        g.interaction.triggers.records.size(), g.interaction.quest_log.entries.size(),
        s.quest_runtime->variables().size(), s.quest_runtime->dialog_entries().size(), g.names.size(), build_ms);

    // --- The passes of the frame ---
    std::vector<Row> passes;
    // Each pass by its part of the frame: the frame at its worst takes each part's slowest pass.
    std::map<std::string, double> worst_of_part;
    // A pass over its bound (but not twenty times over, which is work that grows with the game,
    // not a busy machine) runs twice more, from the state `again` sets back (as it is when empty),
    // and keeps its least time: a busy machine does not slow the same pass three times.
    const auto pass = [&](const std::string& part, const std::string& what, auto&& run,
                          const std::function<void()>& again = {}) {
        double ms = thread_ms_of(run);
        for (int i = 0; i < 2 && ms > frame_bound && ms < rerun_below * frame_bound; ++i) {
            if (again) again();
            ms = std::min(ms, thread_ms_of(run));
        }
        passes.push_back({what, ms, frame_bound});
        worst_of_part[part] = std::max(worst_of_part[part], ms);
    };
    const auto ai_back_to = [&](const game::CreatureAiSnapshot& before) {
        return [&s, before] {
            s.creature_ai->restore(before);
            for (game::CreatureRecord& c : s.population.creatures) c.stay_put = false;
        };
    };
    const auto unmarked = [&] {
        for (game::WorldObject& o : s.population.objects) o.motion = 0;
        g.interaction.mark_timer = 0.0;
    };
    const game::WorldPoint hero{g.hero_x, g.hero_y};
    pass("walker", "hero walker", [&] { s.hero_motion->update(0.05); });
    pass("mover", "creature mover, a 0.1 and 0.3 s tick", [&] { s.npc_mover->update(s.population, hero, 0.31); });
    pass("mover", "creature mover, a frame", [&] { s.npc_mover->update(s.population, hero, 0.016); });
    pass(
        "AI", "creature AI, a 0.3 s tick: the crowd attacks", [&] { s.creature_ai->update(0.31); },
        ai_back_to(s.creature_ai->snapshot()));
    std::size_t fighting = 0;
    for (const game::CreatureRecord& c : s.population.creatures) {
        if (const game::FightState* st = s.creature_ai->state_of(static_cast<std::int32_t>(c.id));
            st != nullptr && st->kind != 0)
            ++fighting;
    }
    std::printf("%zu creatures fight the hero\n", fighting);
    EXPECT_GE(fighting, removed_crowd);
    pass("AI", "creature AI, the crowd fighting", [&] { s.creature_ai->update(0.016); });
    pass("AI", "creature AI, a 0.1 s tick of the fight", [&] { s.creature_ai->update(0.11); });
    pass("scripts", "sector scripts", [&] {
        s.sector_scripts->set_hero_sector(game::cell_of(g.hero_x) >> 6, game::cell_of(g.hero_y) >> 6);
        s.sector_scripts->run_queued(2, true);
    });
    s.hero_motion->entered_cells.push_back(
        game::CellPos{game::cell_of(g.hero_x), game::cell_of(g.hero_y), s.hero_motion->level});
    g.interaction.mark_timer = 1.0;
    pass("world use", "world use: an entered area, owed calls, dialogs", [&] { g.interaction.update(0.016); });
    unmarked();
    pass(
        "world use", "world use: mark_opened_objects", [&] { g.interaction.mark_opened_objects(); }, unmarked);
    unmarked();
    pass(
        "world use", "world use: a frame that marks opened objects", [&] { g.interaction.update(0.016); }, unmarked);
    pass("compass", "compass", [&] {
        double x = 0.0, y = 0.0;
        g.interaction.compass_target(x, y);
    });
    pass("markers", "dialog markers of every creature in view", [&] {
        std::int64_t sum = 0;
        for (const game::CreatureRecord& c : s.population.creatures) {
            if (!c.dead) sum += g.interaction.dialog_picture(c);
        }
        EXPECT_NE(sum, 0);
    });
    pass("names", "names of every creature and object in view", [&] {
        std::size_t sum = 0;
        for (const game::CreatureRecord& c : s.population.creatures) sum += g.interaction.display_name(c).size();
        for (const game::WorldObject& o : s.population.objects) sum += g.interaction.object_label(o).size();
        EXPECT_NE(sum, 0u);
    });
    {
        ModelArchive archive(g.files.require("PAK/models.pak"));
        ModelCache cache(&archive, 0xA000000);
        scene::ActorScene actors(&s, &cache, nullptr, nullptr);
        WorldCamera camera;
        scene::actor_anchor(std::floor(g.hero_x), std::floor(g.hero_y), camera.x, camera.y);
        camera.width = 1600;
        camera.height = 1200;
        std::vector<ActorDrawItem> out;
        cache.begin_frame(1.0);
        actors.build(camera, 1.0, out);  // loads the models
        out.clear();
        cache.begin_frame(1.1);
        pass("drawing", "drawing the actors", [&] { actors.build(camera, 1.1, out); });
        std::printf("%zu actors drawn\n", out.size());
    }
    // A script removes a crowd that fights the hero: the next frame's AI forgets their states.
    {
        std::size_t removed = 0;
        for (game::CreatureRecord& c : s.population.creatures) {
            const game::FightState* st = s.creature_ai->state_of(static_cast<std::int32_t>(c.id));
            if (removed < removed_crowd && st != nullptr && st->kind != 0 && !c.dead) {
                c.dead = true;
                ++removed;
            }
        }
        pass(
            "AI", "creature AI after a removed crowd of " + std::to_string(removed),
            [&] { s.creature_ai->update(0.016); }, ai_back_to(s.creature_ai->snapshot()));
        pass("mover", "creature mover after a removed crowd", [&] { s.npc_mover->update(s.population, hero, 0.016); });
        const game::PopulationState before_compact{s.population.creatures, s.population.objects, s.population.next_id};
        pass(
            "compact", "compacting the population", [&] { s.population.compact(); },
            [&] { s.population.restore(before_compact); });
        pass("AI", "creature AI after compacting", [&] { s.creature_ai->update(0.016); });
        s.population.restore(g.full);
        s.creature_ai->restore(s.creature_ai->snapshot());
    }
    report("passes of the frame", passes, passes.size());
    // Every part at its slowest in one frame: told, not held to the frame's bound, since the
    // parts' worst cases (the whole crowd attacking at once, a compaction) need not meet.
    double frame_ms = 0.0;
    for (const auto& [part, ms] : worst_of_part) frame_ms += ms;
    std::printf("a frame of every part's slowest pass: %.2f ms; a frame's bound is %.0f ms\n", frame_ms, frame_bound);

    // --- Every record kind at its worst in this game ---
    std::vector<Row> records;
    struct Slow {
        double ms = 0.0;
        std::string what;
        Bytes code;
    };
    std::vector<Slow> slowest;
    std::size_t rows = 0;
    std::size_t over = 0;
    const double records_start = thread_ms();
    bool warmed = false;
    bool cut = false;
    sample::for_each_worst_record(
        g.long_name,
        [&](const sample::WorstRecord& row) {
            ++rows;
            if (!warmed) g.slot.one_record(row.code), warmed = true;
            if (!record_in_this_build(row, g.names[0].size()) || cut) return;
            g.settle();
            double ms = g.slot.one_record(row.code);
            // A row over its bound runs twice more and keeps its least time, as a pass does, while
            // few rows failed.
            for (int again = 0; again < 2 && ms > record_bound && ms < rerun_below * record_bound && over < 16;
                 ++again) {
                g.settle();
                ms = std::min(ms, g.slot.one_record(row.code));
            }
            if (ms > record_bound) ++over;
            records.push_back({row.what, ms, record_bound});
            if (slowest.size() < 5 || ms > slowest.back().ms) {
                if (slowest.size() == 5) slowest.pop_back();
                slowest.push_back({ms, row.what, row.code});
                std::sort(slowest.begin(), slowest.end(), [](const Slow& a, const Slow& b) { return a.ms > b.ms; });
            }
            // A game whose records all pass their bounds keeps the table within its minutes; one
            // that does not is stopped here, its failures shown.
            cut = thread_ms() - records_start > 90'000.0 * (scale > 1.0 ? 4.0 : 1.0);
        },
        g.names[0]);
    ASSERT_GE(rows, std::size_t{script::opcode_count} * 18);
    EXPECT_FALSE(cut) << "the record table was stopped after " << records.size() << " rows";
    for (const Slow& slow : slowest) {
        g.settle();
        double ms = g.slot.looping_call(slow.code);
        for (int again = 0; again < 2 && ms > call_bound && ms < rerun_below * call_bound; ++again) {
            g.settle();
            ms = std::min(ms, g.slot.looping_call(slow.code));
        }
        records.push_back({slow.what + " in a loop", ms, call_bound});
    }
    report("records at their worst", records, 8);
}

}  // namespace
}  // namespace orvane::interact
