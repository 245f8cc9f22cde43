/*
 * Adds a script function with two wolf records near the sample fight position, closed by a record
 * 0.
 */
#include "sample_game/sample_combat.hpp"

#include "sample_game/sample_textures.hpp"

namespace orvane::sample {

void add_sample_combat_functions(ScriptFolderSpec& s) {
    const auto wolf = [](std::int32_t x, std::int32_t y) {
        return script_record(1, concat({operand_text(0x01, "Steppenwolf"), operand_i32s(0x02, {sample_wolf_type}),
                                        operand_i32s(0x04, {x, y, 0}), operand_i32s(0x11, {3}), operand_flag(0x08)}));
    };
    // Both wolves differ only in position: the second is shifted by -1 in x and +2 in y.
    s.functions.push_back(
        {"Sector50050Enter",
         concat({wolf(sample_fight_x, sample_fight_y), wolf(sample_fight_x - 1, sample_fight_y + 2), script_record(0)}),
         -1, 0, 0});
}

}  // namespace orvane::sample
