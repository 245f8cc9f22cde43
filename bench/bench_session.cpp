// The real engine on the sample game, headless with the software renderer at 1280 x 720: from the
// program's start to the first menu frame (median of five starts), then a game with the hero walking
// among fifty hostile creatures that fight him, whose frame and update times come from the engine's
// own frame statistics. Prints start_to_menu_ms, game_frame_ms and game_update_ms (targets 1000, 16
// and 2), the creatures, how many of them fought, and the machine's core count.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <thread>

#include "data/game_files.hpp"
#include "data/log.hpp"
#include "data/mod_set.hpp"
#include "sample_game/sample_game.hpp"
#include "sample_game/sample_textures.hpp"
#include "shell/launch_args.hpp"
#include "shell/session.hpp"
#include "world/creature_ai.hpp"
#include "world/game_session.hpp"
#include "world/hero.hpp"
#include "world/hero_motion.hpp"

namespace orvane {

// The game run of the benchmark plays inside this program, so that it can put the fifty creatures
// into the running game as hostile fighters with their home where they stand.
struct SessionAccess {
    static std::size_t add_fighters(Session& s, std::int32_t type, std::int32_t x, std::int32_t y, std::size_t n) {
        game::GameSession& game = *s.game_;
        constexpr double cell = 53.66563;
        const std::int32_t level = game.hero_motion->level;
        std::size_t made = 0;
        for (std::size_t i = 0; made < n && i < 8 * n; ++i) {
            const std::int32_t cx = x - 2 + static_cast<std::int32_t>(i % 5);
            const std::int32_t cy = y - 2 + static_cast<std::int32_t>((i / 5) % 5);
            if (!game.cell_grid.is_walkable(cx, cy, level)) continue;
            game::CreatureRecord record;
            record.type = type;
            record.x = (cx + 0.5) * cell + 7.0 * static_cast<double>(made);
            record.y = (cy + 0.5) * cell;
            record.level = level;
            record.home_x = record.x;
            record.home_y = record.y;
            record.home_level = level;
            record.hostile = true;
            record.behaviour = 1;
            record.behaviour_set = true;
            record.origin = 4;
            game.population.add_creature(record);
            ++made;
        }
        return made;
    }
    static bool walk(Session& s, std::int32_t x, std::int32_t y) {
        constexpr double cell = 53.66563;
        return s.game_->hero_motion->walk_to((x + 0.5) * cell, (y + 0.5) * cell, -1, 2);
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

    // Fifty hostile creatures in two crowds on either side of the start, then a walk through them,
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
        creatures =
            Access::add_fighters(session, static_cast<std::int32_t>(orvane::sample::sample_wolf_type), 3236, 3232, 25) +
            Access::add_fighters(session, static_cast<std::int32_t>(orvane::sample::sample_skeleton_type), 3228, 3232,
                                 25);
        Access::walk(session, 3240, 3236);
        const std::int32_t full_life = Access::hero_life(session);
        const double start = Access::clock(session);
        bool turned = false;
        while (session.pass() && Access::clock(session) - start < 16.0) {
            if (!turned && Access::clock(session) - start >= 8.0) turned = Access::walk(session, 3226, 3228) || true;
            fights = std::max(fights, Access::fights(session));
            damage += Access::keep_hero_alive(session, full_life);
        }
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
    std::printf("cores %u\n", std::thread::hardware_concurrency());
    fs::remove_all(work);
    return frame < 0.0 || update < 0.0 ? 1 : 0;
}
