/*
 * Moves creatures along their stored paths every frame and, on ticks of about 0.1 s, decides which
 * of them get a new path. update runs advance first, then starts scripted walks, renews plans and
 * finally lets idle creatures near the hero wander. walk and plan_to_target both fill a creature's
 * path, levels, index and walk mode, and advance uses them up. Random choices step one shared
 * seed, so adding, dropping or reordering a draw changes all later ones. Searches and long lines
 * need a turn from work_budget, which is renewed on each 0.1 s tick.
 */
#include "world/npc_mover.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "world/lcg.hpp"
#include "world/path_search.hpp"
#include "world/saturate_cast.hpp"
#include "world/sector_index.hpp"
#include "world/sector_store.hpp"

namespace orvane::game {

namespace {

// Bits 16 and 17 of the generator's state after a fresh step: both clear one time in four.
bool quarter_chance(std::uint32_t& seed) {
    (void)lcg_draw(seed);
    // The drawn value is ignored; the test reads the state that the draw has just stepped.
    return (seed & 0x30000u) == 0;
}

double sign_of(double v) { return v >= 0 ? 1.0 : -1.0; }

// An index equal to the path size means standing, so advance ends a walk early by setting the
// index to the size.
bool walking(const CreatureRecord& c) { return c.path_index < c.path.size(); }

// A walk line up to a sector wide costs little more than a step; the wander and fight orders all
// stay within that, only a walk home from afar is longer.
constexpr std::int32_t short_line_cells = 64;

// Whether planning the creature's scripted walk searches: a target in its own cell on its level
// is reached without one.
bool plan_searches(const CreatureRecord& c) {
    // A negative target level counts as no level wish, so it never forces a search by itself.
    return cell_of(c.x) != cell_of(c.target_x) || cell_of(c.y) != cell_of(c.target_y) ||
           (c.target_level >= 0 && c.target_level != c.level);
}

}  // namespace

NpcMover::NpcMover(CellGrid& g, CreatureTypes& t, std::uint32_t s) : grid(&g), types(&t), seed(s) {}

// The seed and both clocks belong together: with only some of them restored, ticks and draws would
// fall differently than in the saved run. The counters and the work budget stay as they are.
void NpcMover::set_state(const NpcMoverState& s) {
    seed = s.seed;
    tick_01 = s.tick_01;
    tick_03 = s.tick_03;
}

// A draw of 0 gives a and a draw of 32767 gives b. Each call steps the seed once.
double NpcMover::random(double a, double b) { return lcg_draw(seed) / 32767.0 * (b - a) + a; }

// The range test comes first, so the store is asked only for cells inside the world. A sector is
// 64 cells wide, so cell 130 lies in sector 2.
bool NpcMover::loaded(double x, double y) const {
    const std::int32_t cx = cell_of(x);
    const std::int32_t cy = cell_of(y);
    if (cx < 0 || cy < 0 || cx >= world_cells || cy >= world_cells) return false;
    return grid->store != nullptr && grid->store->find(cx >> 6, cy >> 6) != nullptr;
}

void NpcMover::update(Population& population, WorldPoint hero, double dt) {
    tick_01 += dt;
    tick_03 += dt;
    bool tick1 = false;
    bool tick3 = false;
    if (tick_01 > 0.1) {
        // At most one tick runs per frame and whole missed periods are dropped: a clock at 0.25
        // gives one tick and keeps 0.05.
        tick_01 = std::fmod(tick_01, 0.1);
        tick1 = true;
        ++ticks;
        work_budget.renew();
    }
    if (tick_03 > 0.3) {
        tick_03 = std::fmod(tick_03, 0.3);
        tick3 = true;
    }
    for (CreatureRecord& c : population.creatures) {
        if (c.dead) continue;
        // A walker on unloaded ground freezes with its path intact and goes on once the sector is
        // there.
        if (walking(c) && !loaded(c.x, c.y)) continue;
        advance(c, dt);
        if (c.following) c.since_plan += dt;
        if (!tick1) continue;
        if (c.following && !walking(c)) c.following = false;
        if (c.scripted_walk && !walking(c) && loaded(c.x, c.y) && loaded(c.target_x, c.target_y)) {
            // Without a turn the creature stands and keeps its request for a later tick.
            if (plan_searches(c) && !work_budget.take(c.id)) continue;
            // The request is cleared before planning, so a plan that fails is not tried again.
            c.scripted_walk = false;
            c.following = plan_to_target(c, true);
        } else if (c.following && walking(c) && loaded(c.x, c.y)) {
            // A plan is renewed after 2.5 s, or earlier when a multi-point plan has just passed
            // its first point and that point lay less than 100 units from where the plan began.
            bool replan = c.since_plan >= 2.5;
            if (!replan && c.multi_point_plan && c.path_index == 1) {
                replan = std::hypot(c.path[0].x - c.plan_origin_x, c.path[0].y - c.plan_origin_y) < 100.0;
            }
            // Without a turn the creature walks on along its last plan.
            if (replan && (!plan_searches(c) || work_budget.take(c.id))) {
                c.target_level = c.level;
                // A multi-point plan is renewed without asking for the straight line first. If
                // planning fails, following ends and the creature may wander in this same tick.
                c.following = plan_to_target(c, !c.multi_point_plan);
            }
        }
        if (c.following || c.stay_put) continue;
        if (std::fabs(c.x - hero.x) <= 1500.0 && std::fabs(c.y - hero.y) <= 1000.0) {
            c.near_hero = true;
            if (loaded(c.x, c.y)) {
                ++wander_decisions;
                wander(c, hero, tick3);
            }
        } else {
            c.near_hero = false;
        }
    }
}

void NpcMover::advance(CreatureRecord& c, double dt) {
    const double f = types->speed_factor;
    if (!walking(c)) {
        if (c.walk_mode != 0) {
            // The animation clock restarts only on the first standing frame; later frames add to
            // it.
            c.walk_mode = 0;
            c.anim_time = f * dt;
        } else {
            c.anim_time += f * dt;
        }
        return;
    }
    const CreatureTypeInfo& info = types->info(static_cast<std::uint32_t>(c.type));
    const double speed = c.walk_mode == 2 ? info.run_speed : info.walk_speed;
    const float rate = static_cast<float>(f) * 1.3f;
    // The speed becomes a whole number before time is applied, and a frame counts for at most 0.3
    // s of movement. With speed 100 and factor 1 that is 130 units a second, so a frame of 0.5 s
    // moves 39 units.
    double step =
        static_cast<double>(saturate_cast<std::int64_t>(static_cast<float>(speed) * rate)) * std::min(dt, 0.3);
    c.anim_time += f * 1.3 * dt;
    // One step can pass several points. With 12 units to go and points 5 and then 10 units apart,
    // the first is reached and the other 7 units go into the next leg.
    while (step > 0 && walking(c)) {
        const WorldPoint p = c.path[c.path_index];
        const double dx = p.x - c.x;
        const double dy = p.y - c.y;
        const double d = std::hypot(dx, dy);
        // On top of a point there is no direction, so the old facing stays and nothing is divided
        // by zero.
        if (d > 1e-6) {
            c.facing_x = dx / d;
            c.facing_y = dy / d;
        }
        double nx = p.x;
        double ny = p.y;
        bool reached = true;
        if (d > step) {
            nx = c.x + dx / d * step;
            ny = c.y + dy / d * step;
            reached = false;
        }
        const std::int32_t ocx = cell_of(c.x);
        const std::int32_t ocy = cell_of(c.y);
        const std::int32_t ncx = cell_of(nx);
        const std::int32_t ncy = cell_of(ny);
        if (ncx != ocx || ncy != ocy) {
            // The test comes before the position is written, so a blocked creature stays in its
            // old cell and gives up the rest of the path.
            if (!grid->is_walkable(ncx, ncy, c.level)) {
                c.path_index = static_cast<std::uint32_t>(c.path.size());
                break;
            }
            c.x = nx;
            c.y = ny;
            const FloorStep fs = grid->floor_step(ncx, ncy, c.level, c.stair_latch);
            if (fs.changed) c.level = fs.level;
            // A floor step may also shift the creature by whole cells. The remaining points were
            // planned from the old place, so the walk ends here.
            if (fs.dx != 0 || fs.dy != 0) {
                c.x += fs.dx * cell_world_size;
                c.y += fs.dy * cell_world_size;
                c.path_index = static_cast<std::uint32_t>(c.path.size());
                break;
            }
        } else {
            c.x = nx;
            c.y = ny;
        }
        if (reached) {
            step -= d;
            ++c.path_index;
        } else {
            step = 0;
        }
    }
    // walk_mode is left alone until the next standing frame, so a new walk in the same mode
    // ordered before then carries its animation on.
    if (!walking(c)) {
        c.path.clear();
        c.path_levels.clear();
        c.path_index = 0;
    }
}

// A refusal returns before the creature is touched, so its current path and mode stay valid.
bool NpcMover::walk(CreatureRecord& c, double x, double y, std::uint8_t mode, bool search) {
    if (!loaded(c.x, c.y) || !loaded(x, y)) {
        ++walks_refused;
        return false;
    }
    const CellPos start{cell_of(c.x), cell_of(c.y), c.level};
    const CellPos goal{cell_of(x), cell_of(y), -1};
    const std::int32_t span = std::max(std::abs(goal.x - start.x), std::abs(goal.y - start.y));
    // Refused without a turn; the caller orders again on a later tick.
    if (span > 0 && (search || span > short_line_cells) && !work_budget.take(c.id)) return false;
    std::vector<WorldPoint> points;
    std::vector<std::int32_t> levels;
    if (start.x == goal.x && start.y == goal.y) {
        points.push_back({x, y});
        levels.push_back(c.level);
    } else if (search) {
        PathRequest request;
        request.straight_first = true;
        request.distance_field = original_mode;
        if (original_mode) request.size_class = creature_size_class(static_cast<std::uint32_t>(c.type));
        const PathResult result = find_path(*grid, start, goal, request);
        if (result.found) {
            bool cut = false;
            path_to_points(result, start, x, y, original_mode, points, &levels, cut, false);
        }
    } else {
        std::vector<CellPos> cells;
        if (straight_line_cells(*grid, start, goal, &cells)) {
            for (const CellPos& cell : cells) {
                points.push_back({(cell.x + 0.5) * cell_world_size, (cell.y + 0.5) * cell_world_size});
                levels.push_back(cell.level);
            }
            // The line yields cell centres; the last is replaced so that the creature stops at the
            // exact spot ordered.
            if (!points.empty()) points.back() = {x, y};
        }
    }
    if (points.empty()) {
        ++walks_refused;
        return false;
    }
    c.path = std::move(points);
    c.path_levels = std::move(levels);
    c.path_index = 0;
    if (c.walk_mode != mode) c.anim_time = 0.0;
    c.walk_mode = mode;
    ++walks_done;
    return true;
}

// Sets the position without testing the ground. The old path must go, or advance would walk the
// creature back towards it.
void NpcMover::place(CreatureRecord& c, double x, double y, std::int32_t level) {
    c.x = x;
    c.y = y;
    c.level = level;
    c.path.clear();
    c.path_levels.clear();
    c.path_index = 0;
    c.walk_mode = 0;
}

// Unlike walk, this takes no turn itself, so the caller must do so first. An unloaded start leaves
// the path alone, while every later failure clears it and stops the creature.
bool NpcMover::plan_to_target(CreatureRecord& c, bool straight_first) {
    if (!loaded(c.x, c.y)) return false;
    const CellPos start{cell_of(c.x), cell_of(c.y), c.level};
    const auto refuse = [&] {
        c.path.clear();
        c.path_levels.clear();
        c.path_index = 0;
        ++walks_refused;
        return false;
    };
    if (!loaded(c.target_x, c.target_y)) return refuse();
    const CellPos goal{cell_of(c.target_x), cell_of(c.target_y), c.target_level};
    PathRequest request;
    request.straight_first = straight_first;
    request.distance_field = true;
    request.size_class = creature_size_class(static_cast<std::uint32_t>(c.type));
    const PathResult result = find_path(*grid, start, goal, request);
    if (!result.found) return refuse();
    std::vector<WorldPoint> points;
    std::vector<std::int32_t> levels;
    bool cut = false;
    path_to_points(result, start, c.target_x, c.target_y, true, points, &levels, cut, false);
    if (points.empty()) return refuse();
    // When the search ends in another cell than the one asked for, the target moves to that cell's
    // centre, so later plans aim at the place found.
    if (result.goal.x != goal.x || result.goal.y != goal.y) {
        c.target_x = (result.goal.x + 0.5) * cell_world_size;
        c.target_y = (result.goal.y + 0.5) * cell_world_size;
    }
    c.multi_point_plan = !result.straight && points.size() >= 2;
    c.path = std::move(points);
    c.path_levels = std::move(levels);
    c.path_index = 0;
    // update measures the age of the plan and the distance to its first point from these values.
    c.plan_origin_x = c.x;
    c.plan_origin_y = c.y;
    c.since_plan = 0.0;
    if (c.walk_mode != 1) c.anim_time = 0.0;
    c.walk_mode = 1;
    ++walks_done;
    return true;
}

void NpcMover::default_behaviour(CreatureRecord& c) {
    if ((c.origin == 2 || c.origin == 3) && c.behaviour == 0 && !c.behaviour_set && !c.has_dialog) {
        if (c.hostile) {
            c.behaviour = 0x1;
        } else if (types->info(static_cast<std::uint32_t>(c.type)).creature_class == 6) {
            c.behaviour = 0x20;
        } else if (c.type == 78 || c.type == 79 || c.type == 82 || c.type == 104) {
            c.behaviour = 0x10000000;
        } else {
            c.behaviour = 0x8;
        }
    }
    // Set even when no default applied, so the choice is made once per creature and a later change
    // of hostile does not alter it.
    c.behaviour_set = true;
}

// The branches are tried in order and the first match decides: hostility comes before all other
// flags, and 0x800 or 0x1000 then keeps a creature still whatever else is set.
void NpcMover::wander(CreatureRecord& c, WorldPoint hero, bool tick3) {
    if (walking(c) || types->info(static_cast<std::uint32_t>(c.type)).kind == 32) return;
    default_behaviour(c);
    if (c.has_dialog) return;
    const double dx = c.x - hero.x;
    const double dy = c.y - hero.y;
    const double d = std::hypot(dx, dy);
    const double hx = std::fabs(c.x - c.home_x);
    const double hy = std::fabs(c.y - c.home_y);
    const std::uint32_t b = c.behaviour;
    const auto near_home = [&](double r) {
        // y is drawn before x; swapping the two lines would change the places reached from the
        // same seed.
        const double oy = random(-r, r);
        const double ox = random(-r, r);
        walk(c, c.home_x + ox, c.home_y + oy, 1, false);
    };
    if (c.hostile || (b & 0x1) != 0) {
        if (!tick3 || d < 800.0 || d > 1875.0) return;
        // Nine in ten pass here and one in four of those passes next, so about 22 percent of the
        // 0.3 s ticks lead to a move.
        if (lcg_draw(seed) % 10 == 9) return;
        if (!quarter_chance(seed)) return;
        if (c.origin == 2 || c.origin == 3) {
            // Turns the creature's offset from the hero by up to 30 degrees either way, which
            // keeps the distance. An offset of (1000, 0) turned by 30 degrees becomes about (866,
            // 500).
            const double a = random(-30.0, 30.0) * std::numbers::pi / 180.0;
            const double tx = hero.x + std::cos(a) * dx - std::sin(a) * dy;
            const double ty = hero.y + std::sin(a) * dx + std::cos(a) * dy;
            if (walk(c, tx, ty, 1, false)) {
                // Home moves along only when the walk was accepted, so it never names a place the
                // creature was not sent to.
                c.home_x = tx;
                c.home_y = ty;
            }
        } else if (quarter_chance(seed)) {
            walk(c, c.home_x, c.home_y, 1, false);
        } else {
            const double oy = random(-150.0, 150.0);
            const double ox = random(-150.0, 150.0);
            walk(c, c.x + ox, c.y + oy, 1, false);
        }
        return;
    }
    if ((b & (0x800 | 0x1000)) != 0) return;
    if ((b & (0x40 | 0x80)) != 0) {
        if (d < 300.0) {
            const double ax = std::fabs(dx);
            const double ay = std::fabs(dy);
            // Runs away on both axes with some sideways scatter. For dx = -100 and dy = 40, x
            // changes by -50 to -201, plus or minus 20. The added 1 keeps the range open when an
            // offset is 0.
            const double x1 = random(ax / 2, 2 * ax + 1);
            const double x2 = random(-ay / 2, ay / 2);
            const double y1 = random(ay / 2, 2 * ay + 1);
            const double y2 = random(-ax / 2, ax / 2);
            if (walk(c, c.x + sign_of(dx) * x1 + x2, c.y + sign_of(dy) * y1 + y2, 2, false)) ++startled_runs;
        } else if (hx > 380.0 || hy > 380.0) {
            near_home(50.0);
        } else if (lcg_draw(seed) % 101 == 0) {
            near_home(100.0);
        }
        return;
    }
    if ((b & (0x10 | 0x20)) != 0) {
        if (d < 200.0) {
            // Mirrors the hero's position through the creature, doubling the distance: at x 500
            // with the hero at 400, it heads for 600.
            walk(c, 2 * c.x - hero.x, 2 * c.y - hero.y, 1, false);
        } else if (lcg_draw(seed) % 101 == 0) {
            near_home(150.0);
        }
        return;
    }
    if ((b & 0x4000) != 0) {
        // The draw comes first on every tick here. One in 101 starts a stroll of up to 200 per
        // axis; otherwise a creature more than 90 from home on either axis is sent back.
        if (lcg_draw(seed) % 101 != 0) {
            if (hx > 90.0 || hy > 90.0) walk(c, c.home_x, c.home_y, 1, false);
        } else {
            near_home(200.0);
        }
        return;
    }
    if ((b & (0x8 | 0x400 | 0x10000000)) != 0) {
        // The draw is made only within 400 of home on both axes, so a creature sent home from
        // farther away leaves the seed untouched.
        if (hx > 400.0 || hy > 400.0) {
            walk(c, c.home_x, c.home_y, 1, false);
        } else if (lcg_draw(seed) % 101 == 0) {
            near_home(200.0);
        }
    }
}

}  // namespace orvane::game
