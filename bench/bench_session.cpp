// The real engine on the sample game, headless with the software renderer at 1280 x 720: from the
// program's start to the first menu frame (median of five starts), then a game with the hero walking
// among fifty creatures, whose frame and update times come from the engine's own frame statistics.
// Prints start_to_menu_ms, game_frame_ms and game_update_ms; targets 1000, 16 and 2.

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

#include "sample_game/sample_game.hpp"
#include "sample_game/sample_textures.hpp"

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

void write_file(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Runs the engine with the script; false when it did not end with 0.
bool run_engine(const fs::path& engine, const fs::path& script, const std::string& extra) {
    const std::string command = "'" + engine.string() + "' -no-logos -background -res 1280x720 -renderer gdi " +
                                extra + " -script '@" + script.string() + "' -quit 120 >/dev/null 2>&1";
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
    const fs::path work = fs::temp_directory_path() / ("bench_session_" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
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

    // Fifty creatures in two crowds on either side of the start, then a walk through them.
    const fs::path game_script = work / "game.txt";
    char text[400];
    std::snprintf(text, sizeof text,
                  "await game\n+200: spawn %u 3236 3232 25\n+0: spawn %u 3228 3232 25\n+0: walk 3240 3236\n"
                  "+8000: walk 3226 3228\n+8000: quit\n",
                  orvane::sample::sample_wolf_type, orvane::sample::sample_skeleton_type);
    write_file(game_script, text);
    if (!run_engine(engine, game_script, "-class 1 -realtime")) {
        std::fprintf(stderr, "bench_session: the game run failed, see %s\n", log_path.string().c_str());
        return 1;
    }
    const std::string log = read_file(log_path);
    const double frame = median(numbers_after(log, "(mittel "));
    const double update = median(numbers_after(log, "je Bild Spiel "));
    const std::vector<double> spawned = numbers_after(log, "spawn ");

    std::printf("start_to_menu_ms %.0f\n", median(starts));
    std::printf("game_frame_ms %.2f\n", frame);
    std::printf("game_update_ms %.2f\n", update);
    double creatures = 0;
    for (double n : spawned) creatures += n;
    std::printf("creatures %.0f\n", creatures);
    fs::remove_all(work);
    return frame < 0.0 || update < 0.0 ? 1 : 0;
}
