#pragma once

#include "data/game_files.hpp"
#include "data/mod_set.hpp"
#include "sample_game/sample_parts.hpp"
#include "sample_game/sample_textures.hpp"
#include "support/temp_dir.hpp"

namespace orvane::test {

// The sample world files (sectors, records, textures) in a game folder of a temporary folder.
struct SampleWorld {
    TempDir dir;

    SampleWorld() {
        install_mods(nullptr);
        sample::write_sample_world(dir.path() / "game");
        sample::write_sample_textures(dir.path() / "game");
    }
    std::string file(const std::string& relative) const { return dir.str("game/" + relative); }
    GameFiles files() const { return GameFiles(dir.str("game"), dir.str("no_mods")); }
};

}  // namespace orvane::test
