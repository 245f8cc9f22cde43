// A game owing a call for every sector of the world that it never loaded: the longest frame of the
// game loaded from such a save, beside the same save owing none, and the frame that serves 10,000
// sector Init calls at once. The world is the sample world widened to 100 x 100 sectors, so that
// every call is for a sector the world has. Run pinned to one core (taskset -c N).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench_cores.hpp"
#include "started_game.hpp"
#include "data/mod_set.hpp"
#include "interact/interaction.hpp"
#include "sample_game/sample_game.hpp"
#include "sample_game/world_sector_writer.hpp"
#include "save/game_state.hpp"
#include "world/game_session.hpp"

namespace {

using namespace orvane;
using bench::Clock;
using bench::ms_since;

struct Game : bench::StartedGame {
    using StartedGame::StartedGame;
    // The longest of `frames` frames of 1/30 s, as the running game makes them.
    double longest_frame(int frames) {
        double longest = 0.0;
        for (int i = 0; i < frames; ++i) {
            const Clock::time_point start = Clock::now();
            session.quest_runtime->begin_frame();
            session.update(1.0 / 30.0);
            interaction.update(1.0 / 30.0);
            longest = std::max(longest, ms_since(start));
        }
        return longest;
    }
};

void put(const std::filesystem::path& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int main() {
    bench::print_allowed_cores();
    const std::filesystem::path root = std::filesystem::temp_directory_path() /
                                       ("orvane_bench_owed_" + std::to_string(Clock::now().time_since_epoch().count()));
    std::filesystem::create_directories(root);
    install_mods(nullptr);
    sample::write_sample_game(root / "game");
    const sample::WorldSectorFiles world = sample::mod_world_files();
    put(root / "game" / "World" / "sectors.wldx", world.wldx);
    put(root / "game" / "World" / "sectors.keyx", world.keyx);
    const GameFiles files((root / "game").string(), (root / "no_mods").string());

    Game saved(files);
    saved.longest_frame(30);
    const std::vector<std::uint8_t> none = save_game_state(saved.session, saved.interaction);
    std::size_t owed = 0;
    for (std::int32_t key = 0; key < 100 * 100; ++key) {
        if (saved.session.sector_store.find(key % 100, key / 100) != nullptr) continue;
        owed += saved.session.quest_runtime->owed_calls().add({script::OwedKind::sector, key, 0, {}}, 100 * 100);
    }
    const std::vector<std::uint8_t> owing = save_game_state(saved.session, saved.interaction);

    constexpr int frames = 300;
    for (const bool with_calls : {false, true}) {
        const std::vector<std::uint8_t>& payload = with_calls ? owing : none;
        Game loaded(files);
        std::string error;
        if (!load_game_state(loaded.session, loaded.interaction, payload.data(), payload.size(), &error)) {
            std::printf("load failed: %s\n", error.c_str());
            return 1;
        }
        const std::size_t waiting = loaded.session.quest_runtime->owed_calls().count(script::OwedKind::sector);
        const double first = loaded.longest_frame(1);
        const double longest = loaded.longest_frame(frames);
        std::printf(
            "save of %zu bytes owing %zu far sector calls (%zu after load): first frame %.2f ms, longest of "
            "the next %d frames %.2f ms\n",
            payload.size(), with_calls ? owed : 0, waiting, first, frames, longest);
        if (!with_calls) {
            // 10,000 sector Init calls fall due in one frame.
            for (std::int32_t key = 0; key < 100 * 100; ++key) {
                loaded.session.sector_scripts->initialised.erase(key);
                loaded.session.quest_runtime->owed_calls().add({script::OwedKind::sector_init, key, 0, {}}, 100 * 100);
            }
            const double due = loaded.longest_frame(1);
            std::printf("10000 sector Init calls due: that frame %.2f ms (%zu left), the next %.2f ms\n", due,
                        loaded.session.quest_runtime->owed_calls().count(script::OwedKind::sector_init),
                        loaded.longest_frame(30));
        }
    }
    std::filesystem::remove_all(root);
    return 0;
}
