/*
 * Builds the sample game by running one writer after another on the same folder. No values pass
 * between the writers here, so the order of the calls decides which version remains when two of
 * them write the same file.
 */
#include "sample_game/sample_game.hpp"

#include "sample_game/sample_fonts.hpp"
#include "sample_game/sample_heroes.hpp"
#include "sample_game/sample_native_saves.hpp"
#include "sample_game/sample_menu.hpp"
#include "sample_game/sample_models.hpp"
#include "sample_game/sample_movies.hpp"
#include "sample_game/sample_parts.hpp"
#include "sample_game/sample_routes.hpp"
#include "sample_game/sample_scripts.hpp"
#include "sample_game/sample_sounds.hpp"
#include "sample_game/sample_tables.hpp"
#include "sample_game/sample_texts.hpp"
#include "sample_game/sample_textures.hpp"

namespace orvane::sample {

void write_sample_game(const std::filesystem::path& folder) {
    // An existing folder is accepted and not emptied: files of an earlier run stay unless a writer
    // replaces them.
    std::filesystem::create_directories(folder);
    write_sample_archives(folder);
    write_sample_textures(folder);  // replaces the plain PAK/texture.pak
    write_sample_models(folder);
    write_sample_world(folder);
    write_sample_texts(folder);
    write_sample_tables(folder);
    write_sample_sounds(folder);  // after the tables: sndProfiles.pak names its sounds
    write_sample_fonts(folder);
    write_sample_heroes(folder);
    write_sample_native_saves(folder);
    write_sample_menu(folder);
    write_sample_scripts(folder);
    write_sample_movies(folder);
    write_sample_mods(folder / "mods");
    write_sample_routes(folder);
}

}  // namespace orvane::sample
