#pragma once

#include <cstdlib>

#include "data/game_files.hpp"
#include "data/mod_set.hpp"
#include "sample_game/sample_parts.hpp"
#include "sample_game/sample_textures.hpp"
#include "support/sample_game_dir.hpp"
#include "support/temp_dir.hpp"

namespace orvane::test {

// The sample world files (sectors, records, textures) in a game folder of a temporary folder:
// copied from the sample game the test run writes once where there is one (under an emulator,
// writing them again took most of a world view test's time), written here otherwise.
struct SampleWorld {
    TempDir dir;

    SampleWorld() {
        install_mods(nullptr);
        if (std::getenv("ORVANE_SAMPLE_GAME") != nullptr) {
            place_sample_game(dir.path() / "game");
            return;
        }
        sample::write_sample_world(dir.path() / "game");
        sample::write_sample_textures(dir.path() / "game");
    }
    std::string file(const std::string& relative) const { return dir.str("game/" + relative); }
    GameFiles files() const { return GameFiles(dir.str("game"), dir.str("no_mods")); }
};

}  // namespace orvane::test
