#pragma once

// The sample game written once per fuzz process and started with its interaction layer. The
// targets that apply saves or run scripts restore its state before every input, so that one
// input cannot leave anything behind for the next.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/game_files.hpp"
#include "interact/interaction.hpp"
#include "world/game_session.hpp"

namespace orvane::fuzz {

class FuzzGame {
public:
    explicit FuzzGame(std::uint32_t hero_class);

    // Puts back the state the game had after its start: the core sections, "INTR", and the
    // transient state of the interaction layer.
    void restore();

    const std::string& game_folder() const { return folder_; }
    // The started game's own save, "INTR" included.
    const std::vector<std::uint8_t>& baseline() const { return baseline_; }

    std::string folder_;
    std::unique_ptr<GameFiles> files;
    std::unique_ptr<game::GameSession> session;
    std::unique_ptr<interact::Interaction> interaction;

private:
    std::vector<std::uint8_t> baseline_;
    std::vector<script::ScriptFunction> functions_;
    std::size_t funk_code_size_ = 0;
};

// The hero class of the sample game's save of the original program.
inline constexpr std::uint32_t native_save_class = 2;

// The game of this process, started on first use with the hero class asked for then.
FuzzGame& fuzz_game(std::uint32_t hero_class = 1);

}  // namespace orvane::fuzz
