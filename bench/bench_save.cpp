// Saving and loading a game of the sample game with 500 creatures and a full backpack: the slot
// save beside writing the same bytes to a temporary file, flushing and renaming it. Prints the
// payload's own time apart, since the flush takes nearly all the rest.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_cores.hpp"
#include "data/file_io.hpp"
#include "data/mod_set.hpp"
#include "data/platform_files.hpp"
#include "sample_game/sample_game.hpp"
#include "save/save_game.hpp"
#include "savefile/save_slot_file.hpp"
#include "world/game_session.hpp"

namespace {

using namespace orvane;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::unique_ptr<game::GameSession> started(const GameFiles& files) {
    game::GameSessionOptions o;
    o.start.hero_class = 1;
    o.start.hero_name = "Messheld";
    auto s = std::make_unique<game::GameSession>(files, o);
    while (!s->advance_start()) {
    }
    return s;
}

}  // namespace

int main() {
    orvane::bench::print_allowed_cores();
    const std::filesystem::path root = std::filesystem::temp_directory_path() /
                                       ("orvane_bench_save_" + std::to_string(Clock::now().time_since_epoch().count()));
    std::filesystem::create_directories(root);
    install_mods(nullptr);
    sample::write_sample_game(root / "game");
    const GameFiles files((root / "game").string(), (root / "no_mods").string());

    auto game = started(files);
    for (int i = 0; i < 500; ++i) {
        game::CreatureRecord c;
        c.name = "Kreatur " + std::to_string(i);
        c.type = 2;
        c.equipment = {1, 2, 3};
        c.x = 170000.0 + i * 10.0;
        c.y = 171000.0 + i * 7.0;
        c.home_x = c.x;
        c.home_y = c.y;
        c.path = {{c.x + 10, c.y}, {c.x + 20, c.y}, {c.x + 30, c.y}};
        c.path_levels = {0, 0, 0};
        c.target_level = i % 2 == 0 ? 0 : -1;
        game->population.add_creature(c);
    }
    game::InventoryItem item;
    item.type_id = 17;
    item.kind = 3;
    item.inserted.resize(2);
    while (game->hero->inventory.add_to_backpack(item) != 0) {
    }

    const std::string folder = (root / "save").string();
    // The plain file lies beside the slot file, so that both flushes go through the same folder.
    const std::string target = (root / "save" / "plain.bin").string();
    std::vector<double> save_ms, plain_ms, payload_ms, round_ratios, load_ms;
    std::vector<std::uint8_t> payload;
    // The same number of bytes written, flushed and renamed over the old file.
    const auto plain_write = [&](const std::vector<std::uint8_t>& bytes) {
        const Clock::time_point plain = Clock::now();
        std::FILE* f = platform::open_stream(target + ".tmp", "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        platform::flush_stream_to_disk(f);
        std::fclose(f);
        platform::replace_file(target + ".tmp", target);
        return ms_since(plain);
    };
    // A flush to disk varies from round to round far more than the work beside it (here 5 to 27 ms
    // for the same bytes, while the payload takes under 1 ms): each round times the slot save and
    // the plain write side by side, in turns first and second, and the ratio is the median of the
    // rounds' own ratios, so that a slow spell of the disk moves both sides of a round alike.
    std::vector<std::uint8_t> bytes;
    for (int round = 0; round < 80; ++round) {
        double plain = 0.0;
        if (round % 2 == 1) plain = plain_write(bytes);
        const Clock::time_point start = Clock::now();
        SaveSlotFile file;
        file.slot = 1;
        file.name = "Messung";
        file.payload = write_save_payload(*game, {});
        payload_ms.push_back(ms_since(start));
        if (!write_slot_file(folder, file)) std::printf("save_check slot not written\n");
        save_ms.push_back(ms_since(start));
        if (round % 2 == 0) {
            bytes = build_slot_file_bytes(file);
            plain = plain_write(bytes);
        }
        plain_ms.push_back(plain);
        round_ratios.push_back(save_ms.back() / plain);
        payload = std::move(file.payload);
    }

    auto fresh = started(files);
    for (int round = 0; round < 20; ++round) {
        const Clock::time_point start = Clock::now();
        SaveSlotFile file;
        std::string error;
        if (!read_slot_file(folder, 1, file) ||
            !load_save_payload(*fresh, file.payload.data(), file.payload.size(), &error, nullptr)) {
            std::printf("load_check failed: %s\n", error.c_str());
        }
        load_ms.push_back(ms_since(start));
    }
    std::printf("save_check %zu bytes, %zu creatures, %zu items\n", payload.size(), fresh->population.creatures.size(),
                fresh->hero->inventory.items.size());
    std::printf("save_ms %.3f\n", median(save_ms));
    std::printf("load_ms %.3f\n", median(load_ms));
    std::printf("save_payload_ms %.3f\n", median(payload_ms));
    std::printf("plain_write_ms %.3f\n", median(plain_ms));
    std::printf("save_ratio %.2f\n", median(round_ratios));
    std::filesystem::remove_all(root);
    return 0;
}
