// Scripted walks of the creature movement on the sample game: planned on the next 0.1 s tick,
// around what blocks the way, re-planned while under way, and refused where the world is not
// loaded; a crowd's searches and long walks are spread over the ticks, served in turn.

#include "world/npc_mover.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "creature_world.hpp"

namespace orvane::game::npc_mover_test {
namespace {

using ScriptedWalk = CreatureWorld;

double centre(std::int32_t cell) { return (cell + 0.5) * cell_world_size; }

// A standing creature that does not wander, asked by a script to walk to a cell.
std::uint32_t ask_walk(ScriptedWalk& t, std::int32_t from_x, std::int32_t from_y, std::int32_t to_x,
                       std::int32_t to_y) {
    CreatureRecord& c = t.add(sample::sample_trader_type, 0, 0, false, 0x800);
    t.mover().place(c, centre(from_x), centre(from_y), 0);
    c.scripted_walk = true;
    c.target_x = centre(to_x);
    c.target_y = centre(to_y);
    c.target_level = 0;
    return c.id;
}

// A scripted walk is planned on the next 0.1 s tick and followed to its target: around the blocking
// row at y = 3250 (x 3220..3229), or straight across open ground, where only the 2.5 s rule
// plans it anew on the way.
TEST_F(ScriptedWalk, IsPlannedOnATickReplannedOnTheWayAndArrives) {
    struct Case {
        const char* name;
        std::int32_t from_x, from_y, to_x, to_y;
    };
    const Case cases[] = {{"around the row", 3225, 3248, 3225, 3253}, {"straight", 3232, 3236, 3232, 3250}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const std::uint32_t id = ask_walk(*this, k.from_x, k.from_y, k.to_x, k.to_y);
        Population& population = s->population;
        const WorldPoint h{hero().x, hero().y};
        mover().update(population, h, 0.05);
        // Nothing before the tick.
        EXPECT_TRUE(find(id).scripted_walk);
        EXPECT_TRUE(find(id).path.empty());
        mover().update(population, h, 0.06);
        CreatureRecord& c = find(id);
        EXPECT_FALSE(c.scripted_walk);
        ASSERT_TRUE(c.following);
        EXPECT_EQ(c.walk_mode, 1);
        ASSERT_FALSE(c.path.empty());
        EXPECT_DOUBLE_EQ(c.path.back().x, centre(k.to_x));
        EXPECT_DOUBLE_EQ(c.path.back().y, centre(k.to_y));
        EXPECT_DOUBLE_EQ(c.plan_origin_y, centre(k.from_y));

        int plans = 1;
        double longest_plan = 0.0;  // seconds a plan was followed without a new one
        double origin_x = c.plan_origin_x, origin_y = c.plan_origin_y;
        int frames = 0;
        for (; frames < 30 * 60 && find(id).following; ++frames) {
            mover().update(population, h, 1.0 / 30.0);
            const CreatureRecord& now = find(id);
            const std::int32_t cx = cell_of(now.x), cy = cell_of(now.y);
            ASSERT_FALSE(cy == 3250 && cx >= 3220 && cx <= 3229) << "walked through the blocked row at " << cx;
            if (now.following) longest_plan = std::max(longest_plan, now.since_plan);
            if (now.plan_origin_x != origin_x || now.plan_origin_y != origin_y) {
                ++plans;
                origin_x = now.plan_origin_x;
                origin_y = now.plan_origin_y;
            }
        }
        ASSERT_LT(frames, 30 * 60);
        EXPECT_EQ(cell_of(find(id).x), k.to_x);
        EXPECT_EQ(cell_of(find(id).y), k.to_y);
        EXPECT_EQ(find(id).walk_mode, 0);
        // Both walks outlast one plan; a new one comes on the first tick at or after 2.5 s.
        EXPECT_GE(frames, 4 * 30);
        EXPECT_GE(plans, 2);
        EXPECT_LT(longest_plan, 2.5 + 0.1 + 1.0 / 30.0);
        find(id).dead = true;
    }
}

// A plan round obstacles is made anew on the tick on which the creature walks from its first
// point, when that point lies less than 100 from where the plan began; a straight plan, a later
// point or a first point 100 away keep the plan until its 2.5 s are up.
TEST_F(ScriptedWalk, AFirstPointNearThePlansOriginMakesANewPlan) {
    struct Case {
        const char* name;
        double first;  // from the plan's origin to the first point
        bool multi_point;
        std::size_t index;
        bool replans;
    };
    const Case cases[] = {
        {"at 99", 99, true, 1, true},
        {"at 100", 100, true, 1, false},
        {"straight plan", 50, false, 1, false},
        {"past the second point", 50, true, 2, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        CreatureRecord& c = add(sample::sample_trader_type, 0, 0, false, 0x800);
        const std::uint32_t id = c.id;
        mover().place(c, centre(3232), centre(3240), 0);
        // Under way from its first point, walking south on open ground.
        const double x = c.x, y = c.y;
        c.path = {{x, y}, {x, centre(3243)}, {x, centre(3246)}};
        c.path_levels = {0, 0, 0};
        c.path_index = k.index;
        c.walk_mode = 1;
        c.following = true;
        c.multi_point_plan = k.multi_point;
        c.plan_origin_x = x;
        c.plan_origin_y = y - k.first;
        c.since_plan = 0.5;
        c.target_x = x;
        c.target_y = centre(3246);
        c.target_level = 0;
        mover().update(s->population, WorldPoint{hero().x, hero().y}, 0.11);
        const CreatureRecord& now = find(id);
        ASSERT_TRUE(now.following);
        if (k.replans) {
            EXPECT_EQ(now.since_plan, 0.0);
            EXPECT_EQ(now.plan_origin_x, now.x);
            EXPECT_EQ(now.plan_origin_y, now.y);
        } else {
            EXPECT_NEAR(now.since_plan, 0.61, 1e-9);
            EXPECT_EQ(now.plan_origin_y, y - k.first);
        }
        EXPECT_DOUBLE_EQ(now.path.back().y, centre(3246));
        find(id).dead = true;
    }
}

// A target outside the loaded world keeps the request waiting; one in a blocked cell moves to
// the nearest cell the search reaches.
TEST_F(ScriptedWalk, TargetsOutsideTheWorldWaitAndBlockedOnesMove) {
    const std::uint32_t unloaded = ask_walk(*this, 3230, 3240, 6000, 6000);
    const std::uint32_t blocked = ask_walk(*this, 3225, 3246, 3225, 3250);
    for (int i = 0; i < 5; ++i) mover().update(s->population, WorldPoint{hero().x, hero().y}, 0.05);
    EXPECT_TRUE(find(unloaded).scripted_walk);
    EXPECT_FALSE(find(unloaded).following);
    EXPECT_TRUE(find(unloaded).path.empty());
    const CreatureRecord& c = find(blocked);
    EXPECT_FALSE(c.scripted_walk);
    ASSERT_TRUE(c.following);
    EXPECT_NE(cell_of(c.target_y), 3250);
    EXPECT_DOUBLE_EQ(c.target_x, centre(cell_of(c.target_x)));
    EXPECT_DOUBLE_EQ(c.target_y, centre(cell_of(c.target_y)));
    EXPECT_TRUE(s->cell_grid.is_walkable(cell_of(c.target_x), cell_of(c.target_y), 0));
}

// A crowd that asks for costly walks every tick (scripted walks, fights chasing the hero, walks
// home from afar, scripted walks re-planned on the way): each tick does at most the budget's
// jobs, and every creature gets its walk within the ticks the crowd ahead of it takes, again and
// again, never starved by those served first. The jobs are counted by the mover's walk statistics.
TEST_F(ScriptedWalk, ACrowdAskingEveryTickIsServedInTurnWithinTheBudget) {
    struct Case {
        const char* name;
        // Makes creature i of the crowd, about to ask.
        std::function<std::uint32_t(ScriptedWalk&, int)> make;
        // Makes it ask again, as a script or a fight does tick after tick.
        std::function<void(ScriptedWalk&, CreatureRecord&)> ask;
        // Whether the tick gave it its walk.
        std::function<bool(const CreatureRecord&)> served;
    };
    const std::int32_t hx = cell_of(hero().x);
    const std::int32_t hy = cell_of(hero().y);
    // It stands again and asks anew.
    const auto stand = [](ScriptedWalk& t, CreatureRecord& c) {
        t.mover().place(c, c.x, c.y, c.level);
        c.following = false;
    };
    const auto got_path = [](const CreatureRecord& c) { return !c.path.empty(); };
    // Under way on its scripted walk from (x, 3210 + i / 30) south to y = 3236, its plan 2.5 s old.
    const auto under_way = [](CreatureRecord& c, std::int32_t x, std::int32_t y) {
        c.x = centre(x);
        c.y = centre(y);
        c.path = {{c.x, centre(y + 1)}, {c.x, centre(3236)}};
        c.path_levels = {0, 0};
        c.path_index = 0;
        c.walk_mode = 1;
        c.following = true;
        c.multi_point_plan = false;
        c.since_plan = 2.5;
        c.target_x = centre(3260);
        c.target_y = centre(3236);
        c.target_level = 0;
    };
    const Case cases[] = {
        {"scripted walks far",
         [](ScriptedWalk& t, int i) { return ask_walk(t, 3200 + i % 30, 3210 + i / 30, 3260, 3236); },
         [&](ScriptedWalk& t, CreatureRecord& c) {
             stand(t, c);
             c.scripted_walk = true;
         },
         got_path},
        {"fights chasing the hero",
         [&](ScriptedWalk& t, int i) {
             const CreatureRecord& c = t.engaged(sample::sample_wolf_type, 0, 0);
             const std::uint32_t id = c.id;
             t.mover().place(t.find(id), centre(hx - 12 - i % 6), centre(hy - 10 + i / 6), t.hero().level);
             return id;
         },
         stand, got_path},
        {"walks home from afar",
         [&](ScriptedWalk& t, int i) {
             CreatureRecord& c = t.add(sample::sample_trader_type, 0, 0, false, 0x8);
             t.mover().place(c, centre(hx - 6 - i % 10), centre(hy - 4 - i / 10), t.hero().level);
             c.home_x = centre(hx + 70);
             c.home_y = c.y;
             return c.id;
         },
         stand, got_path},
        {"scripted walks re-planned on the way",
         [&](ScriptedWalk& t, int i) {
             CreatureRecord& c = t.add(sample::sample_trader_type, 0, 0, false, 0x800);
             c.home_x = centre(3200 + i % 30);  // where it sets out from each tick
             c.home_y = centre(3210 + i / 30);
             under_way(c, 3200 + i % 30, 3210 + i / 30);
             return c.id;
         },
         [&](ScriptedWalk&, CreatureRecord& c) { under_way(c, cell_of(c.home_x), cell_of(c.home_y)); },
         [](const CreatureRecord& c) { return c.since_plan == 0.0; }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Nobody left waiting from the case before.
        mover().work_budget = CreatureWorkBudget();
        const std::size_t budget = mover().work_budget.jobs_per_period();
        const int crowd = static_cast<int>(3 * budget + 5);
        const int turn = static_cast<int>((crowd + budget - 1) / budget);  // ticks a round of turns takes
        std::vector<std::uint32_t> ids;
        for (int i = 0; i < crowd; ++i) ids.push_back(k.make(*this, i));
        std::vector<int> last_served(ids.size(), 0);
        int longest_wait = 0;
        for (int tick = 1; tick <= 4 * turn; ++tick) {
            const std::uint64_t jobs = mover().walks_done + mover().walks_refused;
            s->update(0.11);
            EXPECT_LE(mover().walks_done + mover().walks_refused - jobs, budget) << "tick " << tick;
            for (std::size_t i = 0; i < ids.size(); ++i) {
                CreatureRecord& c = find(ids[i]);
                if (k.served(c)) last_served[i] = tick;
                longest_wait = std::max(longest_wait, tick - last_served[i]);
                k.ask(*this, c);
            }
        }
        EXPECT_LE(longest_wait, turn);
        for (std::size_t i = 0; i < ids.size(); ++i) {
            EXPECT_GT(last_served[i], 3 * turn) << "creature " << i << " starved";
            find(ids[i]).dead = true;
        }
    }
}

}  // namespace
}  // namespace orvane::game::npc_mover_test
