/*
 * Builds one started sample game and puts it back to that state on demand. The constructor writes
 * the game files, steps the session through its start and then keeps a save and the script tables;
 * restore undoes tree changes first and then loads that save. A start that does not reach phase 6
 * throws.
 */
#include "fuzz_game.hpp"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "data/mod_set.hpp"
#include "fuzz_support.hpp"
#include "interact/interaction_state.hpp"
#include "sample_game/sample_game.hpp"
#include "save/game_state.hpp"

namespace orvane::fuzz {

FuzzGame::FuzzGame(std::uint32_t hero_class) : folder_(scratch_folder() + "/game") {
    install_mods(nullptr);
    sample::write_sample_game(folder_);
    files = std::make_unique<GameFiles>(folder_, scratch_folder() + "/no_mods");
    game::GameSessionOptions options;
    options.start.hero_class = hero_class;
    options.start.hero_name = "Fuzzheld";
    session = std::make_unique<game::GameSession>(*files, options);
    interaction = std::make_unique<interact::Interaction>(*session);
    for (int i = 0; i < 200 && !session->advance_start(); ++i) {
    }
    if (session->phase != 6) throw std::runtime_error("the sample game did not start");
    baseline_ = save_game_state(*session, *interaction);
    functions_ = session->script_tree->tables.functions;
    funk_code_size_ = session->script_tree->funk_code.size();
}

void FuzzGame::restore() {
    // Code a target put into the tree goes again, so that every input sees the same tree.
    script::ScriptTree& tree = *session->script_tree;
    tree.tables.functions = functions_;
    // Cutting back to the old size undoes only code appended at the end; edits inside the first
    // funk_code_size_ bytes would stay.
    tree.funk_code.resize(funk_code_size_);
    interact::reset_interaction_state(*interaction);
    std::string error;
    if (!load_game_state(*session, *interaction, baseline_.data(), baseline_.size(), &error)) {
        std::fprintf(stderr, "fuzz_game: the game's own save does not load again: %s\n", error.c_str());
        // Ends the process, since an exception could be caught as refused input.
        std::abort();
    }
    interact::reset_interaction_state(*interaction);
}

FuzzGame& fuzz_game(std::uint32_t hero_class) {
    static FuzzGame game(hero_class);
    return game;
}

}  // namespace orvane::fuzz
