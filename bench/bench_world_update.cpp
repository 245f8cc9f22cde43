// One world update of a running game: 500 creatures of mixed behaviour (standing, wandering,
// roaming, chasing and fighting the hero) around the hero on the sample world, NpcMover and
// CreatureAi stepped at 60 steps a second for 10 simulated seconds on one core. Prints the
// median time of one step.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "bench_cores.hpp"
#include "data/mod_set.hpp"
#include "sample_game/sample_game.hpp"
#include "sample_game/sample_textures.hpp"
#include "world/game_session.hpp"

namespace {

using namespace orvane;
using namespace orvane::game;

// Linear congruential step: the state wraps modulo 2^32 and is advanced in place, so one start
// value gives the same sequence on every run. The low 8 bits are dropped because they repeat after
// short periods (the lowest merely alternates), which would show in the remainders taken below.
std::uint32_t next_random(std::uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

}  // namespace

int main() {
    orvane::bench::print_allowed_cores();
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() /
        ("orvane_bench_world_" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    install_mods(nullptr);
    sample::write_sample_game(dir / "game");
    // Declared outside the block so that they outlive the session and can be printed after the
    // directory is removed.
    double median = 0.0;
    double slowest = 0.0;
    {
        // The files and the session live only in this block, so both are destroyed before the
        // directory they were given is deleted.
        const GameFiles files((dir / "game").string(), (dir / "no_mods").string());
        GameSessionOptions o;
        o.start.hero_class = 1;
        o.start.hero_name = "Bench";
        o.run_scripts = false;
        o.seed = 77;
        GameSession s(files, o);
        for (int i = 0; i < 20 && !s.advance_start(); ++i) {
        }
        HeroMotion& hero = *s.hero_motion;
        const std::int32_t hx = cell_of(hero.x);
        const std::int32_t hy = cell_of(hero.y);
        std::uint32_t r = 99;
        std::int32_t made = 0;
        // An unwalkable cell costs a try but makes no creature, so a crowded map can end with
        // fewer than 500; the count printed is the number really made.
        for (int tries = 0; made < 500 && tries < 100000; ++tries) {
            // Within 28 cells of the hero: some in sight of it, some beyond its notice.
            const std::int32_t x = hx + static_cast<std::int32_t>(next_random(r) % 57) - 28;
            // 57 and 41 are odd, so the offsets are symmetric: -28 to 28 across and -20 to 20
            // down.
            const std::int32_t y = hy + static_cast<std::int32_t>(next_random(r) % 41) - 20;
            if (!s.cell_grid.is_walkable(x, y, 0)) continue;
            CreatureRecord c;
            // 5 and 4 share no factor, so the mix repeats every 20 creatures and each behaviour
            // gets both types. A full 500 are 100 skeletons and 400 wolves, of which 125 stand,
            // 125 wander and 250 are hostile.
            c.type = static_cast<std::int32_t>(made % 5 == 0 ? sample::sample_skeleton_type : sample::sample_wolf_type);
            // The half puts the creature, and its home, in the middle of the cell.
            c.x = c.home_x = (x + 0.5) * cell_world_size;
            c.y = c.home_y = (y + 0.5) * cell_world_size;
            c.behaviour_set = true;
            switch (made % 4) {
                case 0:
                    c.behaviour = 0x800;  // stands
                    break;
                case 1:
                    c.behaviour = 0x8;  // wanders around its home
                    break;
                default:
                    c.hostile = true;  // roams, notices the hero, chases and fights
                    break;
            }
            s.population.add_creature(c);
            ++made;
        }
        s.creature_ai->death_help = true;
        const double dt = 1.0 / 60.0;
        std::vector<double> times;
        for (int step = 0; step < 600; ++step) {
            const auto t0 = std::chrono::steady_clock::now();
            s.npc_mover->update(s.population, WorldPoint{hero.x, hero.y}, dt);
            s.creature_ai->update(dt);
            const auto t1 = std::chrono::steady_clock::now();
            times.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
            // Taken after the second clock reading, so handing over events and drops does not
            // count towards the step.
            s.creature_ai->take_events();
            s.creature_ai->take_drops();
        }
        std::sort(times.begin(), times.end());
        // Of the 600 sorted times this is index 300, the upper of the two middle ones.
        median = times[times.size() / 2];
        slowest = times.back();
        std::printf("creatures %d, engaged %llu, kills %llu, creature attacks %llu\n", made,
                    static_cast<unsigned long long>(s.creature_ai->statistics[stat_engaged]),
                    static_cast<unsigned long long>(s.creature_ai->statistics[stat_kills]),
                    static_cast<unsigned long long>(s.creature_ai->statistics[stat_creature_attacks]));
    }
    std::error_code ec;
    // The overload with an error code does not throw on a failed removal, so the times are still
    // printed.
    std::filesystem::remove_all(dir, ec);
    std::printf("ai_update_ms %.3f\n", median);
    std::printf("ai_update_slowest_ms %.3f\n", slowest);
    return 0;
}
