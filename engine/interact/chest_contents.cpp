// Chest contents: the fill records of a chest's function, the chest roller and the scattering
// of what it rolled around the hero.

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "interact/interaction.hpp"
#include "world/cell_grid.hpp"
#include "world/lcg.hpp"
#include "world/path_search.hpp"
#include "world/saturate_cast.hpp"

namespace orvane::interact {

namespace {

// Advances seed and returns 15 bits of the step, so the result lies in 0 to 32767 and a remainder
// of it is not negative.
std::int32_t draw(std::uint32_t& seed) { return static_cast<std::int32_t>((game::lcg_step(seed) >> 16) & 0x7FFF); }

const ItemSlot* slot_of(const game::LootTable& table, std::uint32_t type) {
    const ItemTable& items = table.data().items;
    return type < items.size() ? &items.at(type) : nullptr;
}

bool allowed_in_chest(const game::LootTable& table, std::uint32_t type) {
    const ItemSlot* s = slot_of(table, type);
    return s != nullptr && s->present != 0;
}

std::int32_t balance_i32(ByteView balance, std::size_t offset, std::int32_t fallback) {
    if (balance.size < offset + 4) return fallback;
    return balance.read<std::int32_t>(offset);
}

std::int32_t held_to_int32(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

std::int64_t item_count(std::int64_t n) { return std::clamp<std::int64_t>(n, 0, chest_item_limit); }

}  // namespace

// Reads one fill record by argument tag. Listed types (0x02) pile up, a later 0x53 count replaces
// an earlier one, and the 0x57 and 0x86 numbers are summed in 64 bits before they are cut to the
// limit. Arguments without values are passed over.
ChestFill chest_fill_of(const script::ScriptRecord& record) {
    ChestFill f;
    std::int64_t random_items = 0;
    std::int64_t special_items = 0;
    for (const script::ScriptArgument& a : record.arguments) {
        if (a.tag == 0x02 && a.count > 0) f.types.push_back(a.ints[0]);
        if (a.tag == 0x53 && a.count > 0) {
            f.has_count = true;
            f.count = a.ints[0];
        }
        if (a.tag == 0x57 && a.count > 0) random_items += a.ints[0];
        if (a.tag == 0x86 && a.count > 0) special_items += a.ints[0];
    }
    // A mod's chest must not ask for billions of items (or overflow the sum).
    f.random_items = static_cast<std::int32_t>(item_count(random_items));
    f.special_items = static_cast<std::int32_t>(item_count(special_items));
    return f;
}

// Adds place, object, experience and hero class with unsigned wrap-around, where signed sums could
// overflow. Equal inputs give an equal seed, so a chest's result can be repeated as long as the
// draws keep their order.
std::uint32_t chest_seed(const LootRequest& r) {
    const auto low32 = [](std::int64_t v) { return static_cast<std::uint32_t>(static_cast<std::uint64_t>(v)); };
    return low32(game::saturate_cast<std::int64_t>(std::trunc(r.x))) +
           low32(game::saturate_cast<std::int64_t>(std::trunc(r.y))) + static_cast<std::uint32_t>(r.object_id) +
           low32(r.experience) + static_cast<std::uint32_t>(r.extra) + static_cast<std::uint32_t>(r.hero_class);
}

// Tries chances one after the other: v[4] gives 5, v[5] an entry of first_list, v[6] 28 and v[7]
// an entry of second_list. draw % 101 lies in 0 to 100, so a value of 0 never hits and one of 101
// hits whenever it is tested. A pass without a hit starts over; after 64 passes the answer is 5,
// so values of 0 cannot loop for ever.
std::int32_t choose_item_category(std::uint32_t& seed, const SpawnItemValues& v) {
    static constexpr std::array<std::int32_t, 10> first_list{6, 13, 17, 18, 19, 21, 22, 23, 24, 25};
    static constexpr std::array<std::int32_t, 9> second_list{7, 8, 9, 15, 16, 20, 29, 30, 31};
    for (int pass = 0; pass < 64; ++pass) {
        if (draw(seed) % 101 < v[4]) return 5;
        const std::int32_t d = draw(seed) % 101;
        // Drawn before v[5] is tested, and used twice: as the index into first_list and as the
        // chance for 28. Moving this step would shift the draws that follow it.
        const std::uint32_t s = game::lcg_step(seed);
        const std::int32_t r = static_cast<std::int32_t>((s >> 16) & 0x7FFF);
        if (d < v[5]) return first_list[static_cast<std::size_t>(r % 10)];
        if (r % 101 < v[6]) return 28;
        if (draw(seed) % 101 < v[7]) return second_list[static_cast<std::size_t>(draw(seed) % 9)];
    }
    return 5;
}

// Returns 0 when no candidate of the category fits the level, and then takes no draw from seed;
// callers skip type 0.
std::uint32_t pick_item_type(const game::LootTable& table, std::uint32_t& seed, std::int32_t category,
                             std::int32_t level) {
    std::vector<std::uint32_t> fitting;
    for (const game::LootCandidate& c : table.candidates(category)) {
        if (c.min_level <= level) fitting.push_back(c.type_id);
    }
    if (fitting.empty()) return 0;
    return fitting[static_cast<std::size_t>(draw(seed)) % fitting.size()];
}

// Money types return early without a roll, their amount being the price in the attributes, raised
// to at least 1. For other types roll_item replaces the level and attributes set before it.
LootItem roll_chest_item(const game::LootTable& table, std::uint32_t& seed, std::uint32_t type, std::int32_t level,
                         std::uint8_t difficulty) {
    LootItem item;
    item.type_id = type;
    const ItemSlot* s = slot_of(table, type);
    item.kind = s != nullptr ? s->category() : 0;
    item.level = level;
    if (const WeaponRecord* w = table.data().weapons.find(type)) {
        item.attributes = w->values;
        item.attributes.id = type;
    }
    if (is_money_item_type(type)) {
        item.amount = std::max<std::int32_t>(static_cast<std::int32_t>(item.attributes.price), 1);
        return item;
    }
    const game::ItemRoll roll = game::roll_item(table, seed, type, level, difficulty);
    item.rolled = roll.ok;
    item.level = roll.level;
    item.attributes = roll.block;
    return item;
}

// Fills one list in a fixed order: items bought from a budget, money if the budget was not used
// up, special items, the listed types, then random items. These parts draw from the same seed, so
// a change to the number or order of draws in one part alters what the later ones yield.
std::vector<LootItem> roll_chest(const game::LootTable& table, std::uint32_t& seed, const ChestFill& fill,
                                 const SpawnItemValues& v, const LootRequest& request) {
    std::vector<LootItem> out;
    std::int64_t budget = fill.count;
    // A fill that names no count, special items or types gets its budget from the level: level 5
    // makes 4000.
    if (!fill.has_count && fill.special_items == 0 && fill.types.empty()) budget = std::int64_t{request.level} * 800;
    // The draw reaches 100 at most, so a v[0] of 100 or more leaves this whole part out, money
    // included.
    if (budget > 0 && draw(seed) % 101 > v[0]) {
        bool money = true;
        for (int pass = 0; pass < 32; ++pass) {
            if (draw(seed) % 101 < v[1]) break;
            const std::int32_t category = choose_item_category(seed, v);
            std::int32_t bonus = 0;
            if (draw(seed) % 101 < v[3]) bonus = 1 + draw(seed) % 2;
            const std::int32_t level = request.level + bonus;
            const std::uint32_t t = pick_item_type(table, seed, category, level);
            if (t == 0) continue;
            out.push_back(roll_chest_item(table, seed, t, level, request.difficulty));
            // The flat 8 makes items of price 0 cost something too. With 4000 left, a price of
            // 3992 brings the budget to 0 and no money is added.
            budget -= 8 + static_cast<std::int64_t>(out.back().attributes.price);
            if (budget <= 0) {
                money = false;
                break;
            }
        }
        if (money) {
            const ByteView balance = table.balance();
            const std::int32_t h = balance_i32(balance, 2220, 20);
            const std::int32_t g = balance_i32(balance, 2224, 2000);
            // At level 10 with h 20 and g 2000 this is 10 * 1980 / 100 + 20 = 218, and the amount
            // below is rolled from 109 to 327.
            const float vf = static_cast<float>(request.level) * static_cast<float>(std::int64_t{g} - h) / 100.0f +
                             static_cast<float>(h);
            const std::int64_t value = game::saturate_cast<std::int32_t>(vf);
            // The unspent budget picks the money type, not the amount: 9999 gives 5132, 10000
            // gives 5133.
            const std::uint32_t type = budget < 10000 ? 5132 : budget < 100000 ? 5133 : budget < 1000000 ? 5134 : 5135;
            LootItem m;
            m.type_id = type;
            const ItemSlot* s = slot_of(table, type);
            m.kind = s != nullptr ? s->category() : 0;
            m.level = request.level;
            m.attributes.id = type;
            const std::int32_t low = held_to_int32(value / 2);
            const std::int32_t high = held_to_int32(value + value / 2);
            m.amount = std::max(game::roll_range(seed, low, high), 1);
            out.push_back(m);
        }
    }
    for (std::int32_t k = 0; k < fill.special_items; ++k) {
        // Starts with 4100 to 4302; one draw in three replaces it by 4613 to 4639, then one in 91
        // by 5150 to 5160. A type the table does not allow is dropped without another try, so
        // fewer items than asked for can come out.
        std::uint32_t type = 4100 + static_cast<std::uint32_t>(draw(seed) % 203);
        if (draw(seed) % 3 == 0) type = 4613 + static_cast<std::uint32_t>(draw(seed) % 27);
        if (draw(seed) % 91 == 0) type = 5150 + static_cast<std::uint32_t>(draw(seed) % 11);
        if (allowed_in_chest(table, type)) {
            out.push_back(roll_chest_item(table, seed, type, request.level, request.difficulty));
        }
    }
    for (const std::int32_t t : fill.types) {
        if (t == 0 || !allowed_in_chest(table, static_cast<std::uint32_t>(t))) continue;
        out.push_back(roll_chest_item(table, seed, static_cast<std::uint32_t>(t), request.level, request.difficulty));
    }
    for (std::int32_t k = 0; k < fill.random_items; ++k) {
        const std::int32_t category = choose_item_category(seed, v);
        const float r = static_cast<float>(draw(seed)) / 32768.0f;
        // The fraction r stays below 1: with level 11 and a draw of 16384 this is 0.5 * 10 + 1 =
        // 6. The max holds the result at 1 when the request's level is below 1.
        const std::int32_t level =
            std::max(game::saturate_cast<std::int32_t>(r * static_cast<float>(request.level - 1) + 1.0f), 1);
        const std::uint32_t t = pick_item_type(table, seed, category, level);
        if (t != 0) out.push_back(roll_chest_item(table, seed, t, level, request.difficulty));
    }
    return out;
}

// Runs the chest's contents function, which hands in its fills through FillChest records, rolls
// the fills and scatters the items around the hero. False means that the chest was emptied before
// or could not be remembered as emptied; true also covers a chest that is put off or has nothing
// in it.
bool Interaction::open_chest(game::WorldObject& object) {
    // The fill function may create objects, which can move the population's object list: what the
    // roll needs of the chest is taken now, and the reference is not used after the call.
    const game::WorldObject chest = object;
    const std::string key = container_key(chest.type, chest.cell_x, chest.cell_y, chest.level);
    if (emptied_containers.count(key) != 0) return false;
    static const char* const words[] = {"Fill", "fill", "FILL", "Chest", "chest", "CHEST"};
    const bool named = std::any_of(std::begin(words), std::end(words),
                                   [&](const char* w) { return chest.contents.find(w) != std::string::npos; });
    const int index = named && session.script_tree ? session.script_tree->tables.find_function(chest.contents) : 0;
    // A fill that this frame has no room for is owed: the chest opens, and counts as emptied, with
    // its items in a later frame.
    if (index > 0 && session.quest_runtime && !session.quest_runtime->frame_has_room()) {
        // run_owed later calls open_chest again from the start, which works because the chest is
        // not yet marked as emptied here.
        owe(script::OwedCall{script::OwedKind::chest, static_cast<std::int32_t>(chest.id), 0, {}}, owed_wait_limit,
            "wartende Truhen");
        return true;
    }
    // A chest that could not be remembered as emptied would give its contents again and again.
    if (!mark_container_emptied(key)) {
        has_room(emptied_containers.size(), emptied_container_limit, "geleerte Behälter");
        return false;
    }
    object.motion = 170;
    object.motion_start = game_time();
    if (!chest.trigger.empty()) triggers.set_open(triggers.trigger(chest.trigger.key(), chest.trigger.text()), true);
    if (index <= 0 || !session.quest_runtime) return true;
    chest_fill.clear();
    // FillChest records are accepted only while this flag is set. The list is cleared beforehand,
    // so no fill from elsewhere gets in.
    accept_fill = true;
    session.quest_runtime->call_function(index, script::CallContext{-1, -1, 0, 0});
    accept_fill = false;

    if (!item_roller && session.game_data) item_roller = std::make_unique<game::LootTable>(*session.game_data);
    LootRequest request;
    request.hero_class = static_cast<std::int32_t>(session.options.start.hero_class);
    request.experience = session.script_host ? session.script_host->experience_total : 0;
    request.x = chest.exact ? chest.exact_x : (chest.cell_x + 0.5) * game::cell_world_size;
    request.y = chest.exact ? chest.exact_y : (chest.cell_y + 0.5) * game::cell_world_size;
    request.object_id = static_cast<std::int32_t>(chest.id);
    request.difficulty = static_cast<std::uint8_t>(std::clamp(session.options.start.difficulty, 0, 4));
    // One seed runs through the fills of this chest, so each fill continues the draws of the one
    // before.
    std::uint32_t seed = chest_seed(request);
    std::vector<LootItem> items;
    const std::vector<ChestFill> fills = std::move(chest_fill);
    chest_fill.clear();
    for (ChestFill fill : fills) {
        if (!item_roller || items.size() >= ground_item_limit) break;
        if (fill.has_count) {
            std::int64_t bonus = 0;
            if (fill.count / 10 != -1) {
                // A count of 95 gives k = 10 and a bonus of 0 to 10. Negative counts get k = 1 and
                // a bonus of 0 or 1, except -10 to -19, which get none and take no draw.
                const std::int64_t k = fill.count < 0 ? 1 : std::int64_t{fill.count} / 10 + 1;
                bonus = draw(seed) % (k + 1);
            }
            fill.count = held_to_int32(std::int64_t{fill.count} + bonus);
        }
        std::vector<LootItem> rolled = roll_chest(*item_roller, seed, fill, spawn_item_values, request);
        items.insert(items.end(), rolled.begin(), rolled.end());
    }
    if (!session.hero_motion) return true;
    const game::HeroMotion& hero = *session.hero_motion;
    std::uint32_t s = static_cast<std::uint32_t>(game::saturate_cast<std::int64_t>(game_time() * 1000.0)) + 1u +
                      7919u * static_cast<std::uint32_t>(ground_items.size());
    for (const LootItem& item : items) {
        // Bit 16 of this step decides the sign and the next draw the size, so each axis moves 20
        // to 50 units either way.
        const std::uint32_t s1 = game::lcg_step(s);
        std::int32_t dx = draw(s) % 31 + 20;
        if ((s1 & 0x10000u) == 0) dx = -dx;
        const std::uint32_t s3 = game::lcg_step(s);
        std::int32_t dy = draw(s) % 31 + 20;
        if ((s3 & 0x10000u) == 0) dy = -dy;
        double px = hero.x + dx;
        double py = hero.y + dy;
        if (!session.cell_grid.is_walkable(game::cell_of(px), game::cell_of(py), hero.level)) {
            px = hero.x;
            py = hero.y;
        }
        place_ground_item(item, px, py, hero.level, {0.0f, 0.0f, 0.0f});
    }
    return true;
}

}  // namespace orvane::interact
