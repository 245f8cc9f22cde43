/*
 * Passes loot and gold to whatever hero the source callback returns at the moment of the call.
 * With an empty callback or a null hero, items are refused with false and gold is dropped
 * silently.
 */
#include "ui/hero_item_sink.hpp"

#include <utility>

namespace orvane::hud {

namespace {

constexpr std::uint32_t purse_limit = 0xFFFFFFFFu;

// The magnitude of a negative amount without negating INT64_MIN.
std::uint64_t magnitude(std::int64_t amount) { return ~static_cast<std::uint64_t>(amount) + 1; }

}  // namespace

HeroItemSink::HeroItemSink(HeroSource hero) : hero_(std::move(hero)) {}

bool HeroItemSink::receive_item(const interact::LootItem& loot) {
    game::Hero* hero = hero_ ? hero_() : nullptr;
    if (hero == nullptr) return false;
    if (loot.amount > 0) {
        hero->inventory.add_gold(static_cast<std::uint32_t>(loot.amount));
        return true;
    }
    // Rolled loot keeps its rolled values, its name and what is set into its sockets.
    game::InventoryItem item = game::make_inventory_item(*hero->game_data, loot.type_id, &loot.attributes);
    item.name_text = loot.name_text;
    item.inserted = loot.inserted;
    return hero->inventory.add_to_backpack(std::move(item)) != 0;
}

void HeroItemSink::receive_gold(std::int64_t amount) {
    game::Hero* hero = hero_ ? hero_() : nullptr;
    if (hero == nullptr) return;
    game::Inventory& inventory = hero->inventory;
    if (amount >= 0) {
        inventory.add_gold(amount > purse_limit ? purse_limit : static_cast<std::uint32_t>(amount));
        return;
    }
    // A debt larger than the purse empties it instead of failing: with 300 held and an amount of
    // -500, spend_gold refuses and the purse is set to 0. The limit test comes first because the
    // cast would otherwise cut off the high bits.
    const std::uint64_t take = magnitude(amount);
    if (take > purse_limit || !inventory.spend_gold(static_cast<std::uint32_t>(take))) inventory.set_gold(0);
}

}  // namespace orvane::hud
