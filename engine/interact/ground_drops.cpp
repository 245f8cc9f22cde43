// What fallen creatures leave behind: their rolled items scattered around where they fell and laid
// on the ground as items the hero can pick up.

#include <cmath>

#include "interact/interaction.hpp"
#include "world/lcg.hpp"
#include "world/path_search.hpp"
#include "world/saturate_cast.hpp"

namespace orvane::interact {

namespace {

// A scatter offset of 5..25 units, negated when bit 16 of the step before it is clear.
std::int32_t scatter(std::uint32_t& seed) {
    const std::uint32_t sign = game::lcg_step(seed);
    const std::int32_t d = game::lcg_draw(seed) % 21 + 5;
    return (sign & 0x10000u) == 0 ? -d : d;
}

}  // namespace

LootItem loot_item_of(const game::RolledItem& rolled) {
    LootItem item;
    item.type_id = rolled.type_id;
    item.kind = rolled.kind;
    item.level = rolled.level;
    item.amount = rolled.code == game::RolledItem::code_gold ? rolled.gold : 0;
    item.rolled = rolled.code == game::RolledItem::code_item;
    item.attributes = rolled.attributes;
    return item;
}

std::array<float, 3> toss_vector(std::uint32_t type, double height, std::uint32_t& seed) {
    if ((type >= 5120 && type <= 5135) || (type >= 5375 && type <= 5631)) return {0.0f, 0.0f, 0.0f};
    // A ground height that is not a number counts as level ground.
    if (!std::isfinite(height)) height = 0.0;
    const double b =
        height >= 3.1666666666666665 ? 1.0 / 60.0 : (std::sqrt(36100.0 - height * 581.62) + 190.0) / 290.81;
    std::array<float, 3> toss{};
    for (float& component : toss) component = static_cast<float>((game::lcg_draw(seed) % 13 - 6) * b);
    return toss;
}

void Interaction::place_drops(const std::vector<LootItem>& items, double x, double y, std::int32_t level) {
    std::uint32_t seed = static_cast<std::uint32_t>(game::saturate_cast<std::int64_t>(game_time() * 1000.0)) + 3u +
                         7919u * static_cast<std::uint32_t>(ground_items.size());
    for (const LootItem& item : items) {
        const std::int32_t dx = scatter(seed);
        const std::int32_t dy = scatter(seed);
        double px = x + dx;
        double py = y + dy;
        if (!session.cell_grid.is_walkable(game::cell_of(px), game::cell_of(py), level)) {
            px = x;
            py = y;
        }
        const double h = session.cell_grid.height_at(px, py, level);
        place_ground_item(item, px, py, level, toss_vector(item.type_id, h, seed));
    }
}

}  // namespace orvane::interact
