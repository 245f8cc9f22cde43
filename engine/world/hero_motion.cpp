/*
 * Walks the hero across the cell grid and converts between screen points, cells and world
 * positions. A walk begins as a searched path in walk_to or as one straight leg in walk_straight;
 * update then moves along it, searches again where needed and chooses the animation. Two positions
 * are kept: the walker runs along the path points, while x and y, the hero's own place, follow
 * only into walkable cells. Entering a new cell can change the floor, shift the hero and drop the
 * rest of the path, which update then continues or ends.
 */
#include "world/hero_motion.hpp"

#include <algorithm>
#include <cmath>

namespace orvane::game {

namespace {

// enter_cell stops recording at this count, so the list stays bounded even if nobody empties it.
constexpr std::size_t entered_cells_kept = 64;

// The search limits are the same for each plan; only the straight-line attempt and the distance
// field vary.
PathRequest hero_request(bool straight_first, bool original_mode) {
    PathRequest r;
    r.window = 55;
    r.radius = 25;
    r.levels = 4;
    r.straight_first = straight_first;
    r.distance_field = original_mode;
    r.list_limit = 1024;
    r.size_class = 0;
    return r;
}

}  // namespace

HeroMotion::HeroMotion(CellGrid& g, double run, double walk, double move_rate, double idle_rate, bool original)
    : grid(&g),
      run_speed(run),
      walk_speed(walk),
      move_anim_rate(move_rate),
      idle_anim_rate(idle_rate),
      original_mode(original) {}

// Drops the walk and animation state so nothing of the old place carries over, but keeps
// last_result, entered_cells and the stored floor masks.
void HeroMotion::place_at(CellPos c) {
    level = 0;
    stair_latch = false;
    walk_mode = walk_standing;
    x = y = 0.0;
    facing_x = facing_y = 1.0;
    // Swapping with an empty vector also releases the memory, which clear() would keep.
    std::vector<WorldPoint>().swap(path);
    path_index = 0;
    anim_phase = distance_walked = 0.0;
    building = 0;
    walker_x = walker_y = target_x = target_y = plan_origin_x = plan_origin_y = 0.0;
    target_level = -1;
    multi_point_plan = partial_path = straight_walk = false;
    since_plan = tick = idle_time = 0.0;
    anim_mode = 0;
    last_walk_mode = 2;
    prev_anim_mode = 0;
    prev_anim_phase = blend_left = blend_time = 0.0;
    x = (c.x + 0.5) * cell_world_size;
    y = (c.y + 0.5) * cell_world_size;
    // A negative level counts as ground. A level above 0 holds only if a building at the cell has
    // that many floors; otherwise the hero stands on the ground. Level 2 stores the mask 1 << 2 =
    // 4.
    level = std::max(c.level, 0);
    if (level > 0) {
        const BuildingRef b = grid->building_at(c.x, c.y);
        if (b.found && grid->floor_count(b) >= level) {
            building = b.id;
            floor_masks[b.id] = static_cast<std::uint16_t>(1u << level);
        } else {
            level = 0;
        }
    }
}

// On failure the current path and target stay as they were, though last_result already describes
// the failed search. The walk mode is left to the caller.
bool HeroMotion::plan(double tx, double ty, std::int32_t l, bool straight_first) {
    const CellPos start{cell_of(x), cell_of(y), level};
    const CellPos goal{cell_of(tx), cell_of(ty), l};
    PathResult r = find_path(*grid, start, goal, hero_request(straight_first, original_mode));
    last_result.found = r.found;
    last_result.partial = r.partial;
    last_result.straight = r.straight;
    last_result.goal_moved = r.goal_moved;
    last_result.goal = r.goal;
    last_result.cells = r.cells;
    last_result.expanded = r.expanded;
    last_result.cost = r.cost;
    if (!r.found) return false;
    std::vector<WorldPoint> points;
    bool cut = false;
    path_to_points(r, start, tx, ty, original_mode, points, nullptr, cut, true);
    if (points.empty()) return false;
    // If the search ended in another cell than the one asked for, the target becomes that cell's
    // centre, so later replans aim at the place actually chosen.
    if (goal_cell_matches(r, tx, ty)) {
        target_x = tx;
        target_y = ty;
    } else {
        const WorldPoint c = cell_centre(r.goal, false);
        target_x = c.x;
        target_y = c.y;
    }
    target_level = l;
    multi_point_plan = !r.straight && points.size() >= 2;
    path = std::move(points);
    path_index = 0;
    partial_path = cut;
    // The walker may have run ahead of the hero at a blocked cell; the new path starts at the
    // hero, so both are brought together.
    plan_origin_x = walker_x = x;
    plan_origin_y = walker_y = y;
    since_plan = 0.0;
    return true;
}

// When no path is found, a walk already under way goes on unchanged.
bool HeroMotion::walk_to(double tx, double ty, std::int32_t l, std::uint8_t mode) {
    if (!plan(tx, ty, l, true)) return false;
    walk_mode = mode;
    last_walk_mode = mode;
    straight_walk = false;
    idle_time = 0.0;
    return true;
}

// Does nothing while standing; otherwise repeated calls would keep refilling the pause that
// clear_path sets.
void HeroMotion::stop_with_pause() {
    if (walk_mode == walk_standing) return;
    clear_path();
}

// Heads for the point without a path search, looking ahead at most one second's way: at speed 300
// a target 1000 units off gives a leg of 300. Calling it again extends the walk.
void HeroMotion::walk_straight(double tx, double ty, std::uint8_t mode) {
    const double dx = tx - x;
    const double dy = ty - y;
    const double dist = std::sqrt(dx * dx + dy * dy);
    if (dist < 1.0) {
        stop_with_pause();
        return;
    }
    const double ux = dx / dist;
    const double uy = dy / dist;
    const double limit = std::min(mode == walk_walking ? walk_speed : run_speed, dist);
    std::int32_t cur_x = cell_of(x);
    std::int32_t cur_y = cell_of(y);
    double end_x = x;
    double end_y = y;
    for (int t = 1;; ++t) {
        // Samples each whole unit and then the limit itself, so a limit of 2.5 is checked at 1, 2
        // and 2.5.
        const double s = std::min(limit, static_cast<double>(t));
        const double px = x + ux * s;
        const double py = y + uy * s;
        const std::int32_t cx = cell_of(px);
        const std::int32_t cy = cell_of(py);
        if (cx != cur_x || cy != cur_y) {
            if (grid->is_walkable(cx, cy, level)) {
                cur_x = cx;
                cur_y = cy;
            } else {
                // The way is blocked, so two cells beside it are tried: for a diagonal step the
                // two that share a side with the current cell, for a straight step the neighbours
                // to its left and right.
                const std::int32_t sdx = cx - cur_x;
                const std::int32_t sdy = cy - cur_y;
                std::int32_t cand[2][2];
                if (sdx != 0 && sdy != 0) {
                    cand[0][0] = cx;
                    cand[0][1] = cur_y;
                    cand[1][0] = cur_x;
                    cand[1][1] = cy;
                } else {
                    const std::int32_t ax = sdx == 0 ? 1 : 0;
                    const std::int32_t ay = sdy == 0 ? 1 : 0;
                    cand[0][0] = cur_x + ax;
                    cand[0][1] = cur_y + ay;
                    cand[1][0] = cur_x - ax;
                    cand[1][1] = cur_y - ay;
                }
                // The score is the cosine between heading and side step. With heading (0.6, 0.8)
                // and a blocked step in x, the cell at +y scores 0.8 and wins, while -y scores
                // -0.8 and is refused. If neither qualifies, the leg ends at the last free sample.
                double best = -0.6;
                for (const auto& c : cand) {
                    if (!grid->is_walkable(c[0], c[1], level)) continue;
                    const double vx = c[0] - cur_x;
                    const double vy = c[1] - cur_y;
                    const double v = (vx * ux + vy * uy) / std::sqrt(vx * vx + vy * vy);
                    if (v > best) {
                        best = v;
                        const WorldPoint centre = cell_centre(CellPos{c[0], c[1], level}, false);
                        end_x = centre.x;
                        end_y = centre.y;
                    }
                }
                break;
            }
        }
        end_x = px;
        end_y = py;
        if (s >= limit) break;
    }
    // A leg shorter than one unit on both axes counts as blocked and ends the walk.
    if (std::abs(end_x - x) < 1.0 && std::abs(end_y - y) < 1.0) {
        stop_with_pause();
        return;
    }
    path.assign(1, WorldPoint{end_x, end_y});
    path_index = 0;
    multi_point_plan = false;
    partial_path = false;
    walker_x = x;
    walker_y = y;
    straight_walk = true;
    walk_mode = mode;
    last_walk_mode = mode;
    idle_time = 0.0;
}

// A searched walk goes on untouched; only a straight one is ended here.
void HeroMotion::end_straight_walk() {
    if (straight_walk && walk_mode != walk_standing) {
        clear_path();
    } else {
        straight_walk = false;
    }
}

// The 0.1 seconds of idle_time keep the walking animation on show briefly, so a new walk given at
// once does not flash the standing pose.
void HeroMotion::clear_path() {
    path.clear();
    walk_mode = walk_standing;
    partial_path = false;
    straight_walk = false;
    path_index = 0;
    idle_time = 0.1;
}

// Taking the pause away again makes the next update show the standing animation at once.
void HeroMotion::stop() {
    clear_path();
    idle_time = 0.0;
}

// A vector of almost no length leaves the facing as it is, which avoids dividing by zero.
void HeroMotion::face(double dx, double dy) {
    const double len = std::sqrt(dx * dx + dy * dy);
    if (len >= 1e-9) {
        facing_x = dx / len;
        facing_y = dy / len;
    }
}

void HeroMotion::update(double dt) {
    // A long frame counts as 0.3 seconds at most, which bounds how far the hero moves in one
    // update.
    const double step = std::min(dt, 0.3);
    tick += step;
    if (tick >= 0.1) {
        // The remainder is kept, so the checks hold their rhythm of 0.1 seconds across uneven
        // frames.
        tick = std::fmod(tick, 0.1);
        if (walk_mode != walk_standing && original_mode && !straight_walk) {
            // A searched path is renewed when it is 0.5 seconds old, or when a cut path has fewer
            // than two points left.
            bool wanted = since_plan >= 0.5 || (partial_path && path.size() - path_index < 2);
            if (multi_point_plan && path_index == 1 && !path.empty()) {
                // Also renews once the first point is passed, if that point lay less than 100
                // units from where the plan began (10000 is 100 squared).
                const double ex = path[0].x - plan_origin_x;
                const double ey = path[0].y - plan_origin_y;
                if (ex * ex + ey * ey < 10000.0) wanted = true;
            }
            if (wanted && !plan(target_x, target_y, target_level, !multi_point_plan)) clear_path();
        }
    }
    if (walk_mode != walk_standing) {
        since_plan += step;
        advance(step);
        // A cut path is continued by a new search from here; other searched walks end. A straight
        // walk stays in its walk mode at the end of its leg until walk_straight or
        // end_straight_walk is called.
        if (path_index >= path.size() && !straight_walk) {
            if (!(partial_path && plan(target_x, target_y, target_level, false))) clear_path();
        }
    }
    std::uint8_t shown = 0;
    if (walk_mode != walk_standing) {
        shown = walk_mode;
    } else if (idle_time > 0.0) {
        shown = last_walk_mode;
    }
    if (shown != anim_mode) {
        prev_anim_mode = anim_mode;
        prev_anim_phase = anim_phase;
        anim_mode = shown;
        anim_phase = 0.0;
        // The blend into walking depends on the ratio of the rates: equal rates give 0.125
        // seconds, while a move rate of half the idle rate would give 0.25 and is cut to 0.2.
        blend_time = shown != 0 ? std::min(0.125 / (move_anim_rate / idle_anim_rate), 0.2) : 0.15;
        blend_left = blend_time;
    }
    anim_phase += (anim_mode != 0 ? move_anim_rate : idle_anim_rate) * step;
    // The outgoing animation keeps running during the blend, so it does not freeze while it fades.
    if (blend_left > 0.0) {
        blend_left -= step;
        prev_anim_phase += (prev_anim_mode != 0 ? move_anim_rate : idle_anim_rate) * step;
    }
    // Counted down after the choice above, so a pause set in this update is shown at least once.
    if (walk_mode == walk_standing && idle_time > 0.0) idle_time -= step;
}

// Spends the way allowed for this step across as many points as it reaches: with 10 units and
// points 4 and then 8 further on, it passes the first and ends 6 into the second leg.
void HeroMotion::advance(double step) {
    double budget = (walk_mode == walk_walking ? walk_speed : run_speed) * step;
    if (budget <= 1e-9) return;
    while (budget > 1e-9 && path_index < path.size()) {
        const WorldPoint p = path[path_index];
        const double dx = p.x - walker_x;
        const double dy = p.y - walker_y;
        const double len = std::sqrt(dx * dx + dy * dy);
        if (len > 1e-6) {
            facing_x = dx / len;
            facing_y = dy / len;
        }
        double nx;
        double ny;
        if (budget >= len) {
            budget -= len;
            ++path_index;
            nx = p.x;
            ny = p.y;
        } else {
            nx = walker_x + dx / len * budget;
            ny = walker_y + dy / len * budget;
            budget = 0.0;
        }
        walker_x = nx;
        walker_y = ny;
        const std::int32_t old_x = cell_of(x);
        const std::int32_t old_y = cell_of(y);
        const std::int32_t cx = cell_of(nx);
        const std::int32_t cy = cell_of(ny);
        // The walker has already moved on, but the hero waits at its old place until the walker
        // comes to a walkable cell. Moving within the hero's own cell is not checked.
        if ((cx != old_x || cy != old_y) && !grid->is_walkable(cx, cy, level)) continue;
        distance_walked += std::sqrt((nx - x) * (nx - x) + (ny - y) * (ny - y));
        x = nx;
        y = ny;
        // This may clear the path or move the walker, which is why the loop reads both afresh on
        // each round.
        enter_cell(old_x, old_y, level);
    }
}

void HeroMotion::enter_cell(std::int32_t old_x, std::int32_t old_y, std::int32_t old_level) {
    (void)old_level;
    const std::int32_t cx = cell_of(x);
    const std::int32_t cy = cell_of(y);
    if (cx == old_x && cy == old_y) return;
    const FloorStep s = grid->floor_step(cx, cy, level, stair_latch);
    if (entered_cells.size() < entered_cells_kept) {
        entered_cells.push_back(CellPos{cx, cy, s.changed ? s.level : level});
    }
    if (!s.changed) return;
    // The floor change shifts the hero by whole cells, so the old points no longer fit. Marking
    // the empty path as cut makes update search again for the same target; outside original mode a
    // searched walk ends instead.
    if (s.dx != 0 || s.dy != 0) {
        x += s.dx * cell_world_size;
        y += s.dy * cell_world_size;
        walker_x = x;
        walker_y = y;
        path.clear();
        path_index = 0;
        partial_path = original_mode;
    }
    level = s.level;
    // The building left goes back to mask 1, the ground bit, and the one entered gets the bit of
    // the hero's level. The cap of 15 keeps the shift within 16 bits.
    if (level > 0 && s.building.found) {
        if (building != 0 && building != s.building.id) floor_masks[building] = 1;
        building = s.building.id;
        floor_masks[building] = static_cast<std::uint16_t>(1u << std::min(level, 15));
    } else {
        if (building != 0) floor_masks[building] = 1;
        building = 0;
    }
}

double HeroMotion::ground_height() { return grid->height_at(x, y, level); }

// A building the hero has not changed yet reports the ground bit.
std::uint16_t HeroMotion::floor_mask(std::uint32_t b) const {
    const auto it = floor_masks.find(b);
    return it == floor_masks.end() ? 1 : it->second;
}

// Finds the cell drawn under a screen point, trying the preferred level first. out is written only
// on success.
bool pick_cell(CellGrid& grid, const WorldCamera& cam, double sx, double sy, std::int32_t preferred, CellPos& out) {
    if (!(cam.zoom > 0.0)) return false;
    // u and v are the cell difference x - y and the sum x + y on flat ground: u = 2 and v = 10
    // give cell (6, 4).
    const double u = ((sx - cam.width / 2.0) / cam.zoom + cam.x) / 48.0;
    const double v = ((sy - cam.height / 2.0) / cam.zoom + cam.y) / 24.0;
    const double ffx = std::floor((u + v) / 2.0);
    const double ffy = std::floor((v - u) / 2.0);
    // Written so that NaN fails too; beyond this range the casts to 32 bits could overflow.
    if (!(std::abs(ffx) < 1e8 && std::abs(ffy) < 1e8)) return false;
    const auto fx = static_cast<std::int32_t>(ffx);
    const auto fy = static_cast<std::int32_t>(ffy);
    const double X = u * 48.0;
    const double Y = v * 24.0;
    static constexpr std::int32_t step_table[3][2] = {{0, 0}, {1, 0}, {0, 1}};
    bool hit = false;
    CellPos hit_cell;
    bool near = false;
    CellPos near_cell;
    double nearest = 1.6;
    // Adding r to both coordinates goes straight down the screen. Height draws a cell further up,
    // so cells well in front of the flat position can lie under the point.
    for (std::int32_t r = -3; r <= 14; ++r) {
        for (const auto& st : step_table) {
            const std::int32_t x = fx + r + st[0];
            const std::int32_t y = fy + r + st[1];
            const CellRecord* ground = grid.ground_cell(x, y);
            if (!ground) continue;
            std::int32_t tried[3] = {preferred, 0, 1};
            for (int k = 0; k < 3; ++k) {
                const std::int32_t l = tried[k];
                if ((k >= 1 && l == preferred) || (k == 2 && l == tried[1])) continue;
                const CellRecord* rec = nullptr;
                if (l > 0) {
                    const BuildingRef b = grid.building_at(x, y);
                    if (!b.found) continue;
                    bool has = false;
                    rec = grid.floor_cell(b, l, x, y, &has);
                    if (!has) continue;
                } else {
                    rec = grid.cell_at(x, y, l);
                }
                if (!rec) continue;
                if (rec->cell_type() == 1 || rec->cell_type() == 2 || (rec->flags & 0x08)) continue;
                double h = grid.mean_draw_height(x, y);
                if (l >= 2) {
                    const double cx = (x + 0.5) * cell_world_size;
                    const double cy = (y + 0.5) * cell_world_size;
                    h += (grid.height_at(cx, cy, l) - grid.height_at(cx, cy, 0)) * 1.92 * 0.8944271909999159;
                }
                // Measures from the centre of the cell's diamond in half heights and half widths,
                // so 1.0 is its edge.
                const double dist =
                    std::abs(Y - ((x + y) * 24.0 + 24.0 - h)) / 24.0 + std::abs(X - (x - y) * 48.0) / 48.0;
                if (dist <= 1.0) {
                    // Where diamonds overlap, the cell with the larger x + y lies further to the
                    // front and wins; on a tie the level tried first stays.
                    if (!hit || x + y > hit_cell.x + hit_cell.y) {
                        hit = true;
                        hit_cell = CellPos{x, y, l};
                    }
                } else if (dist < nearest) {
                    nearest = dist;
                    near = true;
                    near_cell = CellPos{x, y, l};
                }
            }
        }
    }
    if (hit) {
        out = hit_cell;
        return true;
    }
    if (near) {
        out = near_cell;
        return true;
    }
    return false;
}

// Gives the centre of the drawn diamond, hence the extra 24: cell (5, 3) at height 0 lies at (96,
// 216) before camera and zoom.
void cell_to_screen(CellGrid& grid, const WorldCamera& cam, std::int32_t cx, std::int32_t cy, double& sx, double& sy) {
    const double h = grid.mean_draw_height(cx, cy);
    sx = ((cx - cy) * 48.0 - cam.x) * cam.zoom + cam.width * 0.5;
    sy = ((cx + cy) * 24.0 + 24.0 - h - cam.y) * cam.zoom + cam.height * 0.5;
}

// The conversion ignores height, so its exact point is used only if it falls into the picked cell
// on the ground level. Otherwise the cell's centre is taken, which keeps the target inside the
// picked cell.
void screen_to_world(const WorldCamera& cam, double sx, double sy, CellPos c, double& x, double& y) {
    const double u = ((sx - cam.width / 2.0) / cam.zoom + cam.x) / 48.0;
    const double v = ((sy - cam.height / 2.0) / cam.zoom + cam.y) / 24.0;
    x = (v + u) * 0.5 * cell_world_size;
    y = (v - u) * 0.5 * cell_world_size;
    if (c.level == 0 && cell_of(x) == c.x && cell_of(y) == c.y) {
        x = std::floor(x);
        y = std::floor(y);
        return;
    }
    const WorldPoint centre = cell_centre(c, true);
    x = centre.x;
    y = centre.y;
}

// Drops the fraction, but never goes below one second: 2900 gives 2 and 400 gives 1.
double whole_seconds_at_least_one(std::int32_t ms) { return std::max(1.0, std::floor(ms / 1000.0)); }

}  // namespace orvane::game
