// Crowds on the sample world, timed in the thread's processor time (run it pinned to one core):
//
// - the frame after a crowd that the fights track leaves the game, by a script's removal by name
//   or with the sector it was spawned in, beside a control whose crowd the fights never noticed
//   (no fight states): the whole game update of that frame, and the median frame before it;
// - a drawn frame (actor scene and world view through the software renderer, 1280 x 720) with
//   400, 4,000 and 40,000 creatures in view, beside the same frame without them: the cost of a
//   frame per creature drawn, which stays flat when the drawing is linear in the crowd;
// - keys a mod or a save chooses, each beside a control of spread keys, the longest of a second of
//   frames (the game update and the actor scene's build): 20,000 creatures a script creates of
//   types k x 30,727; a save's 20,000 far, peaceful creatures with ids k x 20,753; 20,000 creatures
//   of groups k x 20,753 with 2,000 GroupIsDead questions a frame. Multiples of those bucket counts
//   all fall into one bucket of an index that hashes the value as it comes.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "bench_cores.hpp"
#include "data/mod_set.hpp"
#include "data/texture_archive.hpp"
#include "render/archive_set.hpp"
#include "render/model_archive.hpp"
#include "render/model_cache.hpp"
#include "render/soft_renderer.hpp"
#include "render/texture_atlas.hpp"
#include "sample_game/sample_game.hpp"
#include "sample_game/sample_textures.hpp"
#include "world/actor_scene.hpp"
#include "world/creature_ai.hpp"
#include "world/game_script_host.hpp"
#include "world/game_session.hpp"
#include "world/world_archives.hpp"
#include "world/world_view.hpp"

namespace {

using namespace orvane;
using namespace orvane::game;

double thread_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

std::uint32_t next_random(std::uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

std::unique_ptr<GameSession> start_game(const GameFiles& files) {
    GameSessionOptions o;
    o.start.hero_class = 1;
    o.start.hero_name = "Bench";
    o.run_scripts = false;
    o.seed = 77;
    auto s = std::make_unique<GameSession>(files, o);
    for (int i = 0; i < 20 && !s->advance_start(); ++i) {
    }
    // The sectors around the start, loaded as the world streamer would.
    for (std::int32_t y = 3150; y <= 3300; y += 64) {
        for (std::int32_t x = 3150; x <= 3300; x += 64) s->cell_grid.is_walkable(x, y, 0);
    }
    s->creature_ai->death_help = true;
    return s;
}

enum class Removal { by_name, sector_left };

struct RemovalFrames {
    double before_median_ms = 0.0;
    double removal_ms = 0.0;
    std::size_t states = 0;
    std::uint64_t rebuilds = 0;
};

// A game of `total` creatures of which `crowd` stand within 800 of the hero (hostile unless for the
// control, whose crowd the fights never notice); after the fights noticed them the crowd goes.
RemovalFrames removal_frames(const GameFiles& files, int total, int crowd, bool tracked, Removal how) {
    std::unique_ptr<GameSession> s = start_game(files);
    const HeroMotion& hero = *s->hero_motion;
    std::uint32_t r = 5;
    for (int i = 0; i < total; ++i) {
        CreatureRecord c;
        const bool in_crowd = i < crowd;
        if (in_crowd) {
            // Within 700 of the hero, in its sector.
            const double a = (next_random(r) % 6283) / 1000.0;
            const double d = 100.0 + next_random(r) % 600;
            c.x = hero.x + std::cos(a) * d;
            c.y = hero.y + std::sin(a) * d;
            c.name = "Rudel";
            c.type = static_cast<std::int32_t>(sample::sample_wolf_type);
            c.origin = 3;
            c.hostile = tracked;
            c.behaviour = tracked ? 0x1 : 0x800;
        } else {
            // The rest of the game: standing, beyond the hero's notice.
            c.x = hero.x + 1600.0 + static_cast<double>(next_random(r) % 1500);
            c.y = hero.y - 1000.0 + static_cast<double>(next_random(r) % 2000);
            c.type = static_cast<std::int32_t>(sample::sample_trader_type);
            c.behaviour = 0x800;
        }
        c.home_x = c.x;
        c.home_y = c.y;
        c.level = hero.level;
        c.behaviour_set = true;
        s->population.add_creature(c);
    }
    const double dt = 1.0 / 60.0;
    std::vector<double> frames;
    for (int f = 0; f < 40; ++f) {
        const double t0 = thread_ms();
        s->update(dt);
        frames.push_back(thread_ms() - t0);
        s->creature_ai->take_events();
        s->creature_ai->take_drops();
    }
    RemovalFrames out;
    std::sort(frames.begin(), frames.end());
    out.before_median_ms = frames[frames.size() / 2];
    out.states = s->creature_ai->states.size();
    if (how == Removal::by_name) {
        s->population.remove_by_name(script::NameKey("Rudel"));
    } else {
        s->population.remove_sector_spawns(cell_of(hero.x) >> 6, cell_of(hero.y) >> 6);
        s->population.compact();
    }
    const std::uint64_t rebuilds = s->creature_ai->index_rebuilds;
    const double t0 = thread_ms();
    s->update(dt);
    out.removal_ms = thread_ms() - t0;
    out.rebuilds = s->creature_ai->index_rebuilds - rebuilds;
    return out;
}

void print_removal(const GameFiles& files, const char* what, int total, int crowd, Removal how) {
    const RemovalFrames tracked = removal_frames(files, total, crowd, true, how);
    const RemovalFrames control = removal_frames(files, total, crowd, false, how);
    std::printf(
        "%s, %d of %d creatures: removal frame %.1f ms (%zu fight states, %llu index builds), "
        "control %.1f ms (%zu states); frames before %.1f / %.1f ms; ratio %.2f\n",
        what, crowd, total, tracked.removal_ms, tracked.states, static_cast<unsigned long long>(tracked.rebuilds),
        control.removal_ms, control.states, tracked.before_median_ms, control.before_median_ms,
        tracked.removal_ms / std::max(control.removal_ms, 0.001));
    std::fflush(stdout);
}

struct DrawnFrame {
    double build_ms = 0.0;
    double draw_ms = 0.0;
    int drawn = 0;
    int cells = 0;
};

// Median of a few frames of the actor scene and the world view with `count` wolves in view: a
// third stand, a third walk and a third stand ready to fight the hero.
DrawnFrame drawn_frame(const GameFiles& files, int count) {
    std::unique_ptr<GameSession> s = start_game(files);
    const HeroMotion& hero = *s->hero_motion;
    std::uint32_t r = 11;
    const std::int32_t hx = cell_of(hero.x);
    const std::int32_t hy = cell_of(hero.y);
    for (int i = 0; i < count; ++i) {
        CreatureRecord c;
        // Within a diamond of cells round the hero that the 1280 x 720 view shows whole.
        const double a = static_cast<double>(next_random(r) % 1000) / 1000.0 * 9.0 - 4.5;
        const double b = static_cast<double>(next_random(r) % 1000) / 1000.0 * 9.0 - 4.5;
        c.x = (hx + 0.5 + a + b) * cell_world_size;
        c.y = (hy + 0.5 + b - a) * cell_world_size;
        c.type = static_cast<std::int32_t>(sample::sample_wolf_type);
        c.behaviour = 0x800;
        c.behaviour_set = true;
        c.level = hero.level;
        c.anim_time = static_cast<double>(next_random(r) % 1000) / 1000.0;
        if (i % 3 == 1) {
            c.walk_mode = 1;
            c.path = {{c.x + 300.0, c.y}};
            c.path_levels = {c.level};
        }
        const std::int32_t id = static_cast<std::int32_t>(s->population.add_creature(c)->id);
        if (i % 3 == 2) s->creature_ai->fight_state(id)->kind = 1;
    }
    WorldArchives archives(files);
    TextureArchive textures(files.require("PAK/texture.pak"));
    ArchiveSet archive_set;
    archive_set.add(&textures);
    auto renderer = create_soft_renderer(ScreenMode{DisplayMode::window, 1280, 720, false});
    TextureAtlas atlas(*renderer, archives.textures.get());
    WorldView view(*renderer, archives, s->sector_store, atlas, nullptr);
    ModelArchive models(files.require("PAK/models.pak"));
    ModelCache cache(&models, 0xA000000u);
    cache.motion_table = &s->game_data->motions;
    scene::ActorScene scene(s.get(), &cache, &archive_set, &atlas);
    WorldCamera camera;
    scene::actor_anchor(std::floor(hero.x), std::floor(hero.y), camera.x, camera.y);
    camera.width = 1280;
    camera.height = 720;
    scene.preload(hx, hy, 8, 0.0);
    std::vector<double> builds;
    std::vector<double> draws;
    DrawnFrame out;
    for (int f = 0; f < 5; ++f) {
        const double now = 1.0 + f / 60.0;
        const double t0 = thread_ms();
        std::vector<ActorDrawItem> actors;
        cache.begin_frame(now);
        scene.build(camera, now, actors);
        const double t1 = thread_ms();
        renderer->begin_frame(0xFF000000u);
        view.draw(camera, now, actors);
        renderer->end_frame(nullptr);
        const double t2 = thread_ms();
        builds.push_back(t1 - t0);
        draws.push_back(t2 - t1);
        out.drawn = scene.creatures_drawn;
        out.cells = view.stats.cells_visited;
    }
    std::sort(builds.begin(), builds.end());
    std::sort(draws.begin(), draws.end());
    out.build_ms = builds[builds.size() / 2];
    out.draw_ms = draws[draws.size() / 2];
    return out;
}

enum class Keys { types, ids, groups };

struct KeyFrames {
    double longest_ms = 0.0;
    double median_ms = 0.0;
    double question_ns = 0.0;  // one GroupIsDead, on average
    std::size_t creatures = 0;
};

KeyFrames key_frames(const GameFiles& files, Keys kind, bool chosen) {
    constexpr int count = 20000;
    std::unique_ptr<GameSession> s = start_game(files);
    const HeroMotion& hero = *s->hero_motion;
    std::uint32_t r = 17;
    const std::int32_t hx = cell_of(hero.x);
    const std::int32_t hy = cell_of(hero.y);
    std::vector<std::int32_t> groups;
    if (kind == Keys::types) {
        // CreateNPC of a mod's start script, the creatures in view round the hero.
        for (int i = 0; i < count; ++i) {
            script::CreatureRequest request;
            request.type = chosen ? (i + 1) * 30727 : 100001 + i;
            request.position.valid = true;
            request.position.world_point = true;
            const double a = static_cast<double>(next_random(r) % 1000) / 1000.0 * 9.0 - 4.5;
            const double b = static_cast<double>(next_random(r) % 1000) / 1000.0 * 9.0 - 4.5;
            request.position.x = static_cast<std::int32_t>((hx + 0.5 + a + b) * cell_world_size);
            request.position.y = static_cast<std::int32_t>((hy + 0.5 + b - a) * cell_world_size);
            request.position.level = hero.level;
            s->script_host->create_creature(request, script::CallContext{});
        }
    } else {
        PopulationState state;
        for (int i = 0; i < count; ++i) {
            CreatureRecord c;
            c.id = kind == Keys::ids && chosen ? static_cast<std::uint32_t>(i + 1) * 20753u
                                               : static_cast<std::uint32_t>(100 + i);
            c.group = kind == Keys::groups ? (chosen ? (i + 1) * 20753 : 1 + i) : 0;
            c.x = c.home_x = hero.x + 1600.0 + static_cast<double>(next_random(r) % 1500);
            c.y = c.home_y = hero.y - 1000.0 + static_cast<double>(next_random(r) % 2000);
            c.type = static_cast<std::int32_t>(sample::sample_trader_type);
            c.behaviour = 0x800;
            c.behaviour_set = true;
            c.level = hero.level;
            if (kind == Keys::groups) groups.push_back(c.group);
            state.creatures.push_back(std::move(c));
        }
        state.next_id = state.creatures.back().id + 1;
        s->population.restore(std::move(state));
    }
    ModelArchive models(files.require("PAK/models.pak"));
    ModelCache cache(&models, 0xA000000u);
    cache.motion_table = &s->game_data->motions;
    TextureArchive textures(files.require("PAK/texture.pak"));
    ArchiveSet archive_set;
    archive_set.add(&textures);
    scene::ActorScene scene(s.get(), &cache, &archive_set, nullptr);
    WorldCamera camera;
    scene::actor_anchor(std::floor(hero.x), std::floor(hero.y), camera.x, camera.y);
    camera.width = 1280;
    camera.height = 720;
    const double dt = 1.0 / 60.0;
    std::vector<double> frames;
    std::size_t asked = 0;
    double asking_ms = 0.0;
    for (int f = 0; f < 60; ++f) {
        const double t0 = thread_ms();
        s->update(dt);
        // A function asking GroupIsDead of the groups in turn.
        const double q0 = thread_ms();
        for (int q = 0; q < 2000 && !groups.empty(); ++q) {
            if (s->script_host->group_is_dead(groups[asked++ % groups.size()])) std::abort();
        }
        asking_ms += thread_ms() - q0;
        std::vector<ActorDrawItem> actors;
        cache.begin_frame(1.0 + f * dt);
        scene.build(camera, 1.0 + f * dt, actors);
        frames.push_back(thread_ms() - t0);
        s->creature_ai->take_events();
        s->creature_ai->take_drops();
    }
    KeyFrames out;
    out.creatures = s->population.living_creature_count();
    out.question_ns = asked == 0 ? 0.0 : asking_ms * 1e6 / static_cast<double>(asked);
    std::sort(frames.begin(), frames.end());
    out.longest_ms = frames.back();
    out.median_ms = frames[frames.size() / 2];
    return out;
}

void print_keys(const GameFiles& files, const char* what, Keys kind) {
    const KeyFrames chosen = key_frames(files, kind, true);
    const KeyFrames control = key_frames(files, kind, false);
    std::printf(
        "%s: longest frame %.1f ms (median %.1f, %zu creatures); control %.1f ms (median %.1f, %zu); ratio %.2f\n",
        what, chosen.longest_ms, chosen.median_ms, chosen.creatures, control.longest_ms, control.median_ms,
        control.creatures, chosen.longest_ms / std::max(control.longest_ms, 0.001));
    if (kind == Keys::groups) {
        std::printf("  one GroupIsDead: %.0f ns (control %.0f ns)\n", chosen.question_ns, control.question_ns);
    }
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    orvane::bench::print_allowed_cores();
    const std::string only = argc > 1 ? argv[1] : "";
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() /
        ("orvane_bench_crowd_" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    install_mods(nullptr);
    sample::write_sample_game(dir / "game");
    {
        const GameFiles files((dir / "game").string(), (dir / "no_mods").string());
        if (only.empty() || only == "removal") {
            print_removal(files, "removed by name", 20000, 2000, Removal::by_name);
            print_removal(files, "removed by name", 35000, 3668, Removal::by_name);
            print_removal(files, "sector left", 20000, 3000, Removal::sector_left);
        }
        if (only.empty() || only == "keys") {
            print_keys(files, "types k x 30,727 created by a script", Keys::types);
            print_keys(files, "a save's ids k x 20,753", Keys::ids);
            print_keys(files, "groups k x 20,753, 2,000 GroupIsDead a frame", Keys::groups);
        }
        if (only.empty() || only == "draw") {
            const DrawnFrame none = drawn_frame(files, 0);
            std::printf("drawn frame without creatures: build %.2f ms, draw %.2f ms, %d cells\n", none.build_ms,
                        none.draw_ms, none.cells);
            for (const int count : {400, 4000, 40000}) {
                const DrawnFrame f = drawn_frame(files, count);
                const double extra = f.build_ms + f.draw_ms - none.build_ms - none.draw_ms;
                std::printf(
                    "drawn frame, %d creatures (%d drawn): build %.2f ms, draw %.2f ms; per creature drawn %.2f us\n",
                    count, f.drawn, f.build_ms, f.draw_ms, extra * 1000.0 / std::max(f.drawn, 1));
                std::fflush(stdout);
            }
        }
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return 0;
}
