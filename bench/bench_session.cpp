// The real engine on the sample game, headless with the software renderer at 1280 x 720: from the
// program's start to the first menu frame (median of five starts), then a game with the hero
// among fifty hostile creatures, whose frame and update times come from the engine's own frame
// statistics. The game plays at the long wall north of the start: the creatures stand out of
// sight on its far side and are already in the fight, so that their chase needs path searches
// through its one gate, not straight lines; the hero strikes back at the nearest one, so creatures
// die, drop loot and give experience, and every three seconds he is set down on the other side of
// the wall, so that the chases search their way round it again. Prints
// start_to_menu_ms, game_frame_ms and game_update_ms (targets 1000, 16 and 2), what happened in the fight (attacks,
// hits, kills, drops, experience, path searches), and the cores the benchmark may run on.

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "bench_cores.hpp"
#include "data/game_files.hpp"
#include "data/log.hpp"
#include "data/mod_set.hpp"
#include "sample_game/sample_game.hpp"
#include "sample_game/sample_textures.hpp"
#include "shell/launch_args.hpp"
#include "shell/session.hpp"
#include "shell/session_interaction.hpp"
#include "world/creature_ai.hpp"
#include "world/game_session.hpp"
#include "world/hero.hpp"
#include "world/hero_motion.hpp"
#include "world/path_search.hpp"

namespace orvane {

// The game run of the benchmark plays inside this program, so that it can put the fifty creatures
// into the running game as hostile fighters with their home where they stand.
struct SessionAccess {
    // Walkable cells 4 to 30 cells from the hero from which the straight line to him is blocked
    // but a path search finds him, at least two cells apart: a creature there must search.
    static std::vector<game::CellPos> cells_behind_terrain(Session& s, std::size_t n) {
        game::GameSession& game = *s.game_;
        constexpr double cell = 53.66563;
        const game::CellPos hero{static_cast<std::int32_t>(game.hero_motion->x / cell),
                                 static_cast<std::int32_t>(game.hero_motion->y / cell), game.hero_motion->level};
        game::PathRequest request;
        request.straight_first = false;
        std::vector<game::CellPos> found;
        for (std::int32_t r = 4; r <= 30 && found.size() < n; ++r) {
            for (std::int32_t dy = -r; dy <= r && found.size() < n; ++dy) {
                for (std::int32_t dx = -r; dx <= r && found.size() < n; ++dx) {
                    if (std::max(std::abs(dx), std::abs(dy)) != r) continue;
                    const game::CellPos c{hero.x + dx, hero.y + dy, hero.level};
                    if (!game.cell_grid.is_walkable(c.x, c.y, c.level)) continue;
                    bool spaced = true;
                    for (const game::CellPos& f : found) {
                        spaced = spaced && std::max(std::abs(f.x - c.x), std::abs(f.y - c.y)) >= 2;
                    }
                    if (!spaced || game::straight_line_cells(game.cell_grid, c, hero, nullptr)) continue;
                    const game::PathResult path = game::find_path(game.cell_grid, c, hero, request);
                    if (path.found && !path.partial && !path.goal_moved) found.push_back(c);
                }
            }
        }
        return found;
    }
    // A hostile fighter of the type at the cell, at home where it stands, already in the fight as
    // the aggression test would leave it: out of sight behind terrain it would never start one.
    static void add_fighter(Session& s, std::int32_t type, game::CellPos c) {
        game::GameSession& game = *s.game_;
        constexpr double cell = 53.66563;
        game::CreatureRecord record;
        record.type = type;
        record.x = (c.x + 0.5) * cell;
        record.y = (c.y + 0.5) * cell;
        record.level = c.level;
        record.home_x = record.x;
        record.home_y = record.y;
        record.home_level = c.level;
        record.hostile = true;
        record.behaviour = 1;
        record.behaviour_set = true;
        record.origin = 4;
        game::CreatureRecord* added = game.population.add_creature(record);
        if (added == nullptr || game.creature_ai == nullptr) return;
        game::FightState* state = game.creature_ai->fight_state(static_cast<std::int32_t>(added->id));
        if (state == nullptr) return;
        state->kind = 1;
        state->timer = 0.0;
        added->stay_put = true;
    }
    // The hero strikes back: without a living target he takes the nearest enemy in reach of a few
    // steps.
    static void strike_back(Session& s) {
        game::CreatureAi* ai = s.game_->creature_ai.get();
        if (ai == nullptr || ai->hero_is_down()) return;
        const game::FightState* target = ai->state_of(ai->hero.target);
        if (ai->hero.target != 0 && target != nullptr && target->kind != 4 && target->kind != 5) return;
        const std::int32_t id = ai->nearest_enemy(400.0);
        if (id != 0) ai->set_hero_target_held(id);
    }
    // The hero stands at once at the cell, out of any fight.
    static void place_hero(Session& s, game::CellPos c) {
        if (s.game_->creature_ai != nullptr) s.game_->creature_ai->clear_hero_target();
        s.game_->hero_motion->place_at(c);
    }
    static game::CellPos hero_cell(Session& s) {
        constexpr double cell = 53.66563;
        const game::HeroMotion& h = *s.game_->hero_motion;
        return {static_cast<std::int32_t>(h.x / cell), static_cast<std::int32_t>(h.y / cell), h.level};
    }
    static std::array<std::uint64_t, 12> fight_statistics(Session& s) {
        return s.game_->creature_ai != nullptr ? s.game_->creature_ai->statistics : std::array<std::uint64_t, 12>{};
    }
    static std::uint32_t experience(Session& s) { return s.game_->hero->stats.experience; }
    static std::int32_t hero_level(Session& s) { return s.game_->hero->stats.level; }
    static std::size_t ground_items(Session& s) {
        return s.interaction_ != nullptr ? s.interaction_->interaction.ground_items.size() : 0;
    }
    static std::size_t fights(Session& s) {
        return s.game_ != nullptr && s.game_->creature_ai != nullptr ? s.game_->creature_ai->states.size() : 0;
    }
    static double clock(Session& s) { return s.now_; }
    // The hero stands the whole fight, healed to his starting life after every pass: the frames
    // measure fifty fighters, not a game over. Returns the life he lost in the pass.
    static std::int32_t keep_hero_alive(Session& s, std::int32_t full) {
        if (s.game_ == nullptr || s.game_->hero == nullptr) return 0;
        const std::int32_t lost = std::max(0, full - s.game_->hero->life);
        s.game_->hero->life = full;
        return lost;
    }
    static std::int32_t hero_life(Session& s) { return s.game_->hero->life; }
};

}  // namespace orvane

namespace {

namespace fs = std::filesystem;

double median(std::vector<double> values) {
    if (values.empty()) return -1.0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Runs the engine with the script; false when it did not end with 0.
bool run_engine(const fs::path& engine, const fs::path& script, const std::string& extra) {
    const std::string command = "'" + engine.string() + "' -no-logos -background -res 1280x720 -renderer gdi " + extra +
                                " -script '@" + script.string() + "' -quit 120 >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// The number after `key` on every line of the log that has it.
std::vector<double> numbers_after(const std::string& log, const std::string& key) {
    std::vector<double> out;
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t at = line.find(key);
        if (at != std::string::npos) out.push_back(std::atof(line.c_str() + at + key.size()));
    }
    return out;
}

}  // namespace

int main() {
    orvane::bench::print_allowed_cores();
    const fs::path work =
        fs::temp_directory_path() /
        ("bench_session_" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    fs::remove_all(work);
    fs::create_directories(work / "bin");
    orvane::sample::write_sample_game(work / "game");
    const fs::path engine = work / "bin" / fs::path(ORVANE_ENGINE).filename();
    fs::copy_file(ORVANE_ENGINE, engine);
    const fs::path log_path = work / "bin" / "orvane.log";

    const fs::path menu_script = work / "menu.txt";
    write_file(menu_script, "await menu\n+0: quit\n");
    std::vector<double> starts;
    for (int i = 0; i < 5; ++i) {
        const auto begin = std::chrono::steady_clock::now();
        if (!run_engine(engine, menu_script, "")) {
            std::fprintf(stderr, "bench_session: the menu run failed, see %s\n", log_path.string().c_str());
            return 1;
        }
        starts.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count());
    }

    // Fifty hostile creatures on the far side of a wall from the hero, chasing him through its gate,
    // in real time.
    const fs::path game_log = work / "game.log";
    orvane::open_log_file(game_log.string());
    orvane::install_mods(nullptr);
    orvane::set_command_line({"bench_session", "-no-logos", "-background", "-res", "1280x720", "-renderer", "gdi",
                              "-class", "1", "-ini", (work / "orvane.ini").string()});
    orvane::LaunchArgs args = orvane::LaunchArgs::parse();
    orvane::GameFiles files((work / "game").string(), (work / "no_mods").string());
    std::size_t creatures = 0;
    std::size_t fights = 0;
    std::int64_t damage = 0;
    std::array<std::uint64_t, 12> statistics{};
    std::uint32_t experience = 0;
    std::int32_t level_before = 0;
    std::int32_t level_after = 0;
    std::size_t loot_on_ground = 0;
    std::uint64_t searches = 0;
    std::uint64_t cells_closed = 0;
    {
        orvane::Session session(args, files);
        session.begin();
        bool ok = true;
        while (ok && session.state() != orvane::FlowState::game) ok = session.pass();
        if (!ok) {
            std::fprintf(stderr, "bench_session: the game did not start, see %s\n", game_log.string().c_str());
            return 1;
        }
        using Access = orvane::SessionAccess;
        // The sample world's long wall north of the start runs along row 3180 with one gate at
        // column 3230: the hero stands four cells south of it, eight cells west of the gate, so
        // that the creatures found out of his sight wait on the far side. A few passes let the
        // world load round him before the cells are chosen.
        const orvane::game::CellPos start_cell = Access::hero_cell(session);
        const orvane::game::CellPos south_of_wall{3222, 3184, start_cell.level};
        const orvane::game::CellPos north_of_wall{3222, 3176, start_cell.level};
        Access::place_hero(session, south_of_wall);
        for (int i = 0; i < 10 && ok; ++i) ok = session.pass();
        const std::vector<orvane::game::CellPos> cells = Access::cells_behind_terrain(session, 50);
        for (std::size_t i = 0; i < cells.size(); ++i) {
            const auto type = i % 2 == 0 ? orvane::sample::sample_wolf_type : orvane::sample::sample_skeleton_type;
            Access::add_fighter(session, static_cast<std::int32_t>(type), cells[i]);
        }
        creatures = cells.size();
        const std::int32_t full_life = Access::hero_life(session);
        const auto statistics_before = Access::fight_statistics(session);
        const std::uint32_t experience_before = Access::experience(session);
        level_before = Access::hero_level(session);
        const orvane::game::PathSearchCounts searches_before = orvane::game::path_search_counts();
        // The hero fights, and every three seconds is set down on the other side of the wall, as
        // far from the gate: a creature that chases him then has the wall in its straight line
        // and searches its way through the gate again once its old path ends.
        const double start = Access::clock(session);
        int legs = 0;
        while (session.pass() && Access::clock(session) - start < 16.0) {
            const double t = Access::clock(session) - start;
            if (t >= 3.0 * (legs + 1)) {
                ++legs;
                Access::place_hero(session, legs % 2 == 1 ? north_of_wall : south_of_wall);
            }
            Access::strike_back(session);
            fights = std::max(fights, Access::fights(session));
            damage += Access::keep_hero_alive(session, full_life);
        }
        const auto statistics_after = Access::fight_statistics(session);
        for (std::size_t k = 0; k < statistics.size(); ++k) statistics[k] = statistics_after[k] - statistics_before[k];
        experience = Access::experience(session) - experience_before;
        level_after = Access::hero_level(session);
        loot_on_ground = Access::ground_items(session);
        searches = orvane::game::path_search_counts().searches - searches_before.searches;
        cells_closed = orvane::game::path_search_counts().cells_closed - searches_before.cells_closed;
        session.finish();
    }
    orvane::open_log_file((work / "no" / "such.log").string());
    const std::string log = read_file(game_log);
    const double frame = median(numbers_after(log, "(mittel "));
    const double update = median(numbers_after(log, "je Bild Spiel "));

    std::printf("start_to_menu_ms %.0f\n", median(starts));
    std::printf("game_frame_ms %.2f\n", frame);
    std::printf("game_update_ms %.2f\n", update);
    std::printf("game_update_ms by window");
    for (double ms : numbers_after(log, "je Bild Spiel ")) std::printf(" %.2f", ms);
    std::printf("\n");
    std::printf("creatures %zu\n", creatures);
    std::printf("fighting %zu\n", fights);
    std::printf("damage_to_hero %lld\n", static_cast<long long>(damage));
    using namespace orvane::game;
    std::printf("hero_attacks %llu, hits %llu\n", static_cast<unsigned long long>(statistics[stat_hero_attacks]),
                static_cast<unsigned long long>(statistics[stat_hero_hits]));
    std::printf("creature_attacks %llu, hits %llu\n",
                static_cast<unsigned long long>(statistics[stat_creature_attacks]),
                static_cast<unsigned long long>(statistics[stat_creature_hits]));
    std::printf("kills %llu, drops %llu, loot_on_ground %zu\n", static_cast<unsigned long long>(statistics[stat_kills]),
                static_cast<unsigned long long>(statistics[stat_drops]), loot_on_ground);
    std::printf("experience %u, hero_level %d -> %d\n", experience, level_before, level_after);
    std::printf("path_searches %llu, cells_closed %llu\n", static_cast<unsigned long long>(searches),
                static_cast<unsigned long long>(cells_closed));
    fs::remove_all(work);
    return frame < 0.0 || update < 0.0 ? 1 : 0;
}
