#pragma once

// The sample game written once per test program into a folder of its own, played without mods.

#include "data/game_files.hpp"
#include "data/mod_set.hpp"
#include "sample_game/sample_game.hpp"
#include "support/temp_dir.hpp"

namespace orvane::test {

// The sample game in folder: a copy of the one the test run wrote once for all its programs
// (ORVANE_SAMPLE_GAME, set with the run's `sample_game` fixture), or written here where a
// program runs on its own.
void place_sample_game(const std::filesystem::path& folder);

class SampleGameDir {
public:
    SampleGameDir() {
        install_mods(nullptr);
        place_sample_game(dir.path() / "game");
    }
    GameFiles files() const { return GameFiles(dir.str("game"), dir.str("no_mods")); }

    TempDir dir;
};

inline SampleGameDir& shared_sample_game() {
    static SampleGameDir game;
    return game;
}

}  // namespace orvane::test
