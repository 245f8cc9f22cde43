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
//
// The integer keys a mod or a save chooses collide as well: under the standard library's integer
// hash (the identity) creature ids, object ids, creature types, groups and quest numbers that are
// multiples of their tables' bucket counts share one bucket. The game's world has every sector of
// the map (the sample's nine and plain ones round them), so that the owed-calls queue holds its
// limit of sector calls waiting, with every sector's Init due, and takes them through a save and
// a load: a world of fewer sectors drops the calls for the others. Each
// pass starts from a state set up before its clock runs, so that a pass run again starts where its
// first run started; the passes that meet in one frame (the 0.3 s tick of mover and AI with the
// actors' build) are timed as that frame too.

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
#include "sample_game/sample_parts.hpp"
#include "sample_game/sample_textures.hpp"
#include "sample_game/world_sector_writer.hpp"
#include "sample_game/worst_records.hpp"
#include "save/save_game.hpp"
#include "script/quest_runtime.hpp"
#include "script/script_record.hpp"
#include "support/name_costs.hpp"
#include "support/timing.hpp"
#include "world/actor_scene.hpp"
#include "world/creature_ai.hpp"
#include "world/npc_mover.hpp"
#include "world/sector_scripts.hpp"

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

// Numbers that share one bucket of a standard hashed table holding `count` of them under the
// identity hash: multiples of the buckets that many single insertions leave.
std::int64_t colliding_step(std::size_t count) { return static_cast<std::int64_t>(test::buckets_after(count)); }
// Creatures and objects whose ids are such multiples: as many as stay below 2^31, since the fight
// AI keys creatures by their id as a signed number.
constexpr std::size_t colliding_ids = 25000;
// Distinct creature types (one creature in four has one of its own) and groups.
constexpr std::size_t colliding_types = 16368;
constexpr std::size_t colliding_groups = 4096;

// The sample game on a world of every sector of the map: the sample's nine where they are, a plain
// sector on every other one.
struct WideWorldGame : test::SampleGameDir {
    WideWorldGame() {
        const sample::WorldSectorFiles world = sample::mod_world_files();
        sample::put_file(dir.path() / "game" / "World" / "sectors.wldx", world.wldx);
        sample::put_file(dir.path() / "game" / "World" / "sectors.keyx", world.keyx);
    }
};

const WideWorldGame& wide_world_game() {
    static const WideWorldGame game;
    return game;
}

struct WorstGame : RunningGame {
    WorstGame()
        : RunningGame(wide_world_game().files()),
          names(sample::colliding_names(distinct_names, 16, 'k')),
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
        const std::int64_t id_step = colliding_step(game::creature_limit - free_room);
        const std::int64_t type_step = colliding_step(colliding_types);
        const std::int64_t group_step = colliding_step(colliding_groups);
        for (std::size_t i = first; i + free_room < game::creature_limit; ++i) {
            game::CreatureRecord c;
            const std::string& name = i == first ? long_name : names[i % names.size()];
            c.name = name;
            const std::size_t n = i - first;
            c.type = n % 4 == 3 ? static_cast<std::int32_t>(static_cast<std::int64_t>(n / 4 + 1) * type_step)
                                : static_cast<std::int32_t>(sample::sample_wolf_type);
            c.hostile = true;
            c.behaviour_set = true;
            c.has_dialog = true;
            c.dialog_function = name;
            c.group = static_cast<std::int32_t>(static_cast<std::int64_t>(n % colliding_groups + 1) * group_step);
            const double angle = static_cast<double>(i) * 2.399963;
            const double r = 60.0 + 720.0 * std::sqrt(static_cast<double>(i - first) / 65536.0);
            c.x = c.home_x = hero_x + r * std::cos(angle);
            c.y = c.home_y = hero_y + r * std::sin(angle);
            c.level = session.hero_motion->level;
            // The first ids are multiples of the id index's buckets, the rest follow them.
            if (n < colliding_ids) p.next_id = static_cast<std::uint32_t>(static_cast<std::int64_t>(n + 1) * id_step);
            if (n == colliding_ids) p.next_id = static_cast<std::uint32_t>((colliding_ids + 1) * id_step);
            p.add_creature(std::move(c));
        }
    }

    // Levers whose triggers are the names, and chests; all round the hero.
    void fill_objects() {
        game::Population& p = session.population;
        const std::size_t first = p.objects.size();
        const std::int32_t cx = game::cell_of(hero_x);
        const std::int32_t cy = game::cell_of(hero_y);
        const std::int64_t id_step = colliding_step(game::object_limit - free_room);
        const std::uint32_t after_creatures = p.next_id;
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
            // Ids one above the creatures' multiples, below the ids that follow them.
            const std::size_t n = i - first;
            if (n < colliding_ids)
                p.next_id = static_cast<std::uint32_t>(static_cast<std::int64_t>(n + 1) * id_step + 1);
            if (n == colliding_ids) p.next_id = after_creatures;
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
        // The first 99 are the numbers the compass reads, the rest multiples of the index's buckets.
        const std::int64_t step = colliding_step(quest_entry_limit);
        for (std::size_t i = 0; i < quest_entry_limit; ++i) {
            const auto id = static_cast<std::int32_t>(i < 99 ? static_cast<std::int64_t>(i + 1)
                                                             : static_cast<std::int64_t>(i - 98) * step);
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

struct Row {
    std::string what;
    test::BoundCheck check;
};

// The rows over their bounds (on this machine, re-run) fail; the slowest few are printed.
void report(const char* title, std::vector<Row> rows, std::size_t shown) {
    std::sort(rows.begin(), rows.end(),
              [](const Row& a, const Row& b) { return a.check.ms / a.check.bound_ms > b.check.ms / b.check.bound_ms; });
    std::printf("%s (%zu rows), slowest first:\n", title, rows.size());
    for (std::size_t i = 0; i < rows.size() && i < shown; ++i) {
        const test::BoundCheck& c = rows[i].check;
        std::printf("  %-72s %10.2f ms  bound %6.0f ms", rows[i].what.c_str(), c.ms, c.bound_ms);
        if (c.runs > 1) std::printf("  (%d runs, machine x%.2f, read x%.2f)", c.runs, c.scale, c.reading);
        std::printf("\n");
    }
    for (const Row& r : rows) {
        if (!r.check.held) ADD_FAILURE() << r.what << ": " << r.check.text();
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
    // Each pass runs from the state `from` sets up (its clock not running), and so does every run
    // again of a pass over its bound, held to the bound on this machine's calibration.
    const auto pass = [&](const std::string& part, const std::string& what, const std::function<void()>& run,
                          const std::function<void()>& from = {}) {
        const test::BoundCheck c = test::bound_check(frame_bound, [&] {
            if (from) from();
            return thread_ms_of(run);
        });
        passes.push_back({what, c});
        worst_of_part[part] = std::max(worst_of_part[part], c.ms);
    };
    // What the passes change and start from: the population, the fight AI, the owed calls, the
    // sector scripts and the hero.
    struct Stage {
        game::PopulationState population;
        game::CreatureAiSnapshot ai;
        script::OwedCalls owed;
        game::SectorScriptState sectors;
    };
    const auto stage_now = [&] {
        return Stage{{s.population.creatures, s.population.objects, s.population.next_id},
                     s.creature_ai->snapshot(),
                     s.quest_runtime->owed_calls(),
                     s.sector_scripts->snapshot()};
    };
    const auto back_to = [&](const Stage& st) {
        s.population.restore(st.population);
        s.creature_ai->restore(st.ai);
        for (game::CreatureRecord& c : s.population.creatures) c.stay_put = false;
        s.quest_runtime->owed_calls() = st.owed;
        s.sector_scripts->restore(st.sectors);
    };
    const auto unmarked = [&] {
        for (game::WorldObject& o : s.population.objects) o.motion = 0;
        g.interaction.mark_timer = 0.0;
    };
    const game::WorldPoint hero{g.hero_x, g.hero_y};
    const game::CellPos hero_cell{game::cell_of(g.hero_x), game::cell_of(g.hero_y), s.hero_motion->level};
    const std::int32_t hero_sx = hero_cell.x >> 6;
    const std::int32_t hero_sy = hero_cell.y >> 6;

    // The owed queue at its limit: a sector call for every sector of the world (those not loaded
    // wait), and every sector's Init due.
    s.sector_scripts->set_hero_sector(hero_sx, hero_sy);
    std::vector<std::int32_t> every_sector;
    for (std::int32_t key = 0; key < 100 * 100; ++key) every_sector.push_back(key);
    s.sector_scripts->set_queue(every_sector);
    for (const std::int32_t key : every_sector) {
        s.quest_runtime->owed_calls().add(script::OwedCall{script::OwedKind::sector_init, key, 0, {}},
                                          game::sector_wait_limit);
    }
    const std::size_t owed_sectors = s.quest_runtime->owed_calls().count(script::OwedKind::sector);
    const std::size_t owed_inits = s.quest_runtime->owed_calls().count(script::OwedKind::sector_init);
    ASSERT_EQ(owed_sectors, game::sector_wait_limit);
    ASSERT_EQ(owed_inits, game::sector_wait_limit);
    std::printf("%zu sector calls and %zu sector Inits owed\n", owed_sectors, owed_inits);
    const Stage start = stage_now();
    const auto from_start = [&] { back_to(start); };

    // The hero walks from its cell to one forty cells east, through the crowd.
    game::CellPos goal = hero_cell;
    for (std::int32_t dx = 40; dx < 60 && goal.x == hero_cell.x; ++dx) {
        for (std::int32_t dy = -3; dy <= 3; ++dy) {
            if (s.cell_grid.is_walkable(hero_cell.x + dx, hero_cell.y + dy, hero_cell.level)) {
                goal = game::CellPos{hero_cell.x + dx, hero_cell.y + dy, hero_cell.level};
                break;
            }
        }
    }
    ASSERT_NE(goal.x, hero_cell.x) << "no walkable cell east of the hero";
    const auto hero_at_start = [&] {
        s.hero_motion->place_at(hero_cell);
        s.hero_motion->entered_cells.clear();
    };
    const auto walk_goal = [&] {
        return s.hero_motion->walk_to((goal.x + 0.5) * 53.66563, (goal.y + 0.5) * 53.66563, goal.level, 1);
    };
    bool planned = false;
    pass(
        "walker", "hero walker: a walk planned through the crowd", [&] { planned = walk_goal(); }, hero_at_start);
    EXPECT_TRUE(planned);
    double walked = 0.0;
    pass(
        "walker", "hero walker, walking",
        [&] {
            const double before = s.hero_motion->distance_walked;
            s.hero_motion->update(0.05);
            walked = s.hero_motion->distance_walked - before;
        },
        [&] {
            hero_at_start();
            walk_goal();
            s.hero_motion->update(0.05);
        });
    EXPECT_GT(walked, 0.0) << "the hero does not walk";
    hero_at_start();

    pass(
        "mover", "creature mover, a 0.1 and 0.3 s tick", [&] { s.npc_mover->update(s.population, hero, 0.31); },
        from_start);
    pass(
        "mover", "creature mover, a frame", [&] { s.npc_mover->update(s.population, hero, 0.016); }, from_start);
    pass(
        "AI", "creature AI, a 0.3 s tick: the crowd attacks", [&] { s.creature_ai->update(0.31); }, from_start);
    const auto fighters = [&] {
        std::size_t n = 0;
        for (const game::CreatureRecord& c : s.population.creatures) {
            if (const game::FightState* st = s.creature_ai->state_of(static_cast<std::int32_t>(c.id));
                st != nullptr && st->kind != 0)
                ++n;
        }
        return n;
    };
    const std::size_t fighting = fighters();
    std::printf("%zu creatures fight the hero\n", fighting);
    EXPECT_GE(fighting, removed_crowd);
    const Stage fight = stage_now();
    const auto from_fight = [&] { back_to(fight); };
    pass(
        "AI", "creature AI, the crowd fighting", [&] { s.creature_ai->update(0.016); }, from_fight);
    pass(
        "AI", "creature AI, a 0.1 s tick of the fight", [&] { s.creature_ai->update(0.11); }, from_fight);
    pass(
        "groups", "2,000 group questions of a script",
        [&] {
            std::size_t dead = 0;
            const std::int64_t step = colliding_step(colliding_groups);
            for (std::size_t i = 0; i < 2000; ++i) {
                dead += s.population.group_is_dead(static_cast<std::int32_t>(static_cast<std::int64_t>(i + 1) * step))
                            ? 1
                            : 0;
            }
            EXPECT_EQ(dead, 0u);
        },
        from_start);

    // The hero steps into the next sector while every sector's call waits and every Init is due.
    std::size_t owed_before = 0;
    const auto sector_step = [&] {
        s.sector_scripts->set_hero_sector(hero_sx + 1, hero_sy);
        s.sector_scripts->run_queued(2, false);
    };
    pass("scripts", "sector scripts: the hero enters a sector, every sector's calls owed", sector_step, [&] {
        from_start();
        owed_before = s.quest_runtime->owed_calls().count(script::OwedKind::sector);
    });
    EXPECT_EQ(owed_before, game::sector_wait_limit);
    EXPECT_EQ(s.sector_scripts->snapshot().hero_sector_x, hero_sx + 1);
    // A frame with those calls still waiting, the hero in the same sector.
    const Stage stepped = stage_now();
    pass(
        "scripts", "sector scripts, a frame of waiting calls", [&] { s.sector_scripts->run_queued(2, false); },
        [&] { back_to(stepped); });

    // The owed queue at its limit goes through a save and a load, and the next frame serves it.
    {
        from_start();
        std::vector<std::uint8_t> payload;
        const double save_ms = thread_ms_of([&] { payload = write_save_payload(s, {}); });
        std::string error;
        bool loaded = false;
        const double load_ms =
            thread_ms_of([&] { loaded = load_save_payload(s, payload.data(), payload.size(), &error, nullptr); });
        ASSERT_TRUE(loaded) << error;
        const std::size_t owed_loaded = s.quest_runtime->owed_calls().count(script::OwedKind::sector) +
                                        s.quest_runtime->owed_calls().count(script::OwedKind::sector_init);
        std::printf("a save owing %zu sector calls: %zu bytes, written in %.1f ms, loaded in %.1f ms, %zu owed after\n",
                    owed_sectors + owed_inits, payload.size(), save_ms, load_ms, owed_loaded);
        EXPECT_EQ(owed_loaded, owed_sectors + owed_inits);
        const Stage loaded_stage = stage_now();
        pass("scripts", "sector scripts, the first frame after loading that save", sector_step,
             [&] { back_to(loaded_stage); });
        back_to(start);
    }

    // An entered area owes its function, and the queue holds what else the game owes: the chests
    // of the crowd's objects and the dialogs scripts opened, each up to its limit.
    std::vector<std::int32_t> chests;
    for (const game::WorldObject& o : s.population.objects) {
        if (o.type == sample::sample_chest_type && chests.size() < owed_wait_limit) {
            chests.push_back(static_cast<std::int32_t>(o.id));
        }
    }
    std::size_t owed_in_world_use = 0;
    pass(
        "world use", "world use: an entered area, owed calls, dialogs", [&] { g.interaction.update(0.016); },
        [&] {
            from_start();
            script::OwedCalls& owed = s.quest_runtime->owed_calls();
            for (const std::int32_t id : chests)
                owed.add(script::OwedCall{script::OwedKind::chest, id, 0, {}}, owed_wait_limit);
            for (std::size_t i = 0; i < owed_wait_limit; ++i) {
                owed.add(script::OwedCall{script::OwedKind::popup, 0, 0, g.names[i]}, owed_wait_limit);
            }
            for (std::int32_t dx = 0; dx < 16; ++dx) {
                s.hero_motion->entered_cells.push_back(
                    game::CellPos{hero_cell.x + dx % 4, hero_cell.y + dx / 4, hero_cell.level});
            }
            g.interaction.mark_timer = 1.0;
            owed_in_world_use = owed.count(script::OwedKind::chest) + owed.count(script::OwedKind::popup);
        });
    EXPECT_GE(owed_in_world_use, 2 * std::min<std::size_t>(owed_wait_limit, chests.size()));
    pass(
        "world use", "world use: mark_opened_objects", [&] { g.interaction.mark_opened_objects(); },
        [&] {
            from_start();
            unmarked();
        });
    pass(
        "world use", "world use: a frame that marks opened objects", [&] { g.interaction.update(0.016); },
        [&] {
            from_start();
            unmarked();
        });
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
        from_start();
        cache.begin_frame(1.0);
        actors.build(camera, 1.0, out);  // loads the models
        double now = 1.0;
        const auto new_frame = [&] {
            out.clear();
            now += 0.1;
            cache.begin_frame(now);
        };
        pass(
            "drawing", "drawing the actors: ActorScene::build", [&] { actors.build(camera, now, out); },
            [&] {
                from_start();
                new_frame();
            });
        std::printf("%zu actors drawn\n", out.size());
        EXPECT_GT(out.size(), game::creature_limit / 2);
        // The frame in which the 0.3 s ticks of mover and AI meet the actors' build, with the
        // frame's other passes: the game's own order, from the state the crowd attacks in, the
        // hero standing among it.
        pass(
            "one frame", "a frame at the 0.3 s tick: every pass and the actors' build",
            [&] {
                s.hero_motion->update(0.31);
                s.sector_scripts->set_hero_sector(hero_sx, hero_sy);
                s.sector_scripts->run_queued(2, false);
                s.npc_mover->update(s.population, hero, 0.31);
                s.creature_ai->update(0.31);
                g.interaction.update(0.31);
                double x = 0.0, y = 0.0;
                g.interaction.compass_target(x, y);
                actors.build(camera, now, out);
            },
            [&] {
                from_start();
                hero_at_start();
                new_frame();
            });
        EXPECT_GE(fighters(), removed_crowd) << "the crowd does not attack in the frame of the 0.3 s tick";
        hero_at_start();
    }
    // A script removes a crowd that fights the hero: the next frame's AI forgets their states.
    {
        back_to(fight);
        std::size_t removed = 0;
        for (game::CreatureRecord& c : s.population.creatures) {
            const game::FightState* st = s.creature_ai->state_of(static_cast<std::int32_t>(c.id));
            if (removed < removed_crowd && st != nullptr && st->kind != 0 && !c.dead) {
                c.dead = true;
                ++removed;
            }
        }
        const Stage removed_stage = stage_now();
        const auto from_removed = [&] { back_to(removed_stage); };
        pass(
            "AI", "creature AI after a removed crowd of " + std::to_string(removed),
            [&] { s.creature_ai->update(0.016); }, from_removed);
        pass(
            "mover", "creature mover after a removed crowd", [&] { s.npc_mover->update(s.population, hero, 0.016); },
            from_removed);
        pass(
            "compact", "compacting the population", [&] { s.population.compact(); }, from_removed);
        pass(
            "AI", "creature AI after compacting", [&] { s.creature_ai->update(0.016); },
            [&] {
                from_removed();
                s.population.compact();
            });
        back_to(start);
        s.quest_runtime->owed_calls().remove(script::owed_all_kinds);
        s.sector_scripts->set_hero_sector(hero_sx, hero_sy);
    }
    report("passes of the frame", passes, passes.size());
    // Every part at its slowest in one frame: told, not held to the frame's bound, since the
    // parts' worst cases (the whole crowd attacking at once, a compaction) need not meet.
    double frame_ms = 0.0;
    for (const auto& [part, ms] : worst_of_part) {
        if (part != "one frame") frame_ms += ms;
    }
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
            const test::BoundCheck c = test::bound_check(
                record_bound,
                [&] {
                    g.settle();
                    return g.slot.one_record(row.code);
                },
                over < 16 ? 3 : 0);
            const double ms = c.ms;
            if (!c.held) ++over;
            records.push_back({row.what, c});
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
        records.push_back({slow.what + " in a loop", test::bound_check(call_bound, [&] {
                               g.settle();
                               return g.slot.looping_call(slow.code);
                           })});
    }
    report("records at their worst", records, 8);
}

}  // namespace
}  // namespace orvane::interact
