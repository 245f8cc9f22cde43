// The indexes by integer key that a mod or a save fills: creature types, creatures by id, groups,
// and a game table's ids. Keys chosen to share one bucket under the standard integer hash (the
// value itself) cost no more than as many consecutive keys.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "creature_world.hpp"
#include "data/creature_table.hpp"
#include "sample_game/sample_game.hpp"
#include "support/name_costs.hpp"
#include "support/timing.hpp"
#include "world/creature_types.hpp"
#include "world/population.hpp"

namespace orvane::game {
namespace {

constexpr std::size_t key_count = 4000;
// Above every type number of the sample game's tables.
constexpr std::uint32_t first_key = 1000000;

// The buckets of a map built as `make` builds it, after key_count insertions.
std::size_t buckets_of(const std::function<void(std::unordered_map<std::uint32_t, int>&)>& make) {
    std::unordered_map<std::uint32_t, int> probe;
    make(probe);
    for (std::uint32_t i = 0; i < key_count; ++i) probe.emplace(i, 0);
    return probe.bucket_count();
}

struct KeyedIndexes : CreatureWorld {
    // A save's creatures with the given ids, far from the hero and peaceful, each of its own group.
    void restore_crowd(const std::vector<std::uint32_t>& ids) {
        PopulationState state;
        for (const std::uint32_t id : ids) {
            CreatureRecord c;
            c.id = id;
            c.type = static_cast<std::int32_t>(sample::sample_trader_type);
            c.x = c.home_x = hero().x + 3000;
            c.y = c.home_y = hero().y + 3000;
            c.level = hero().level;
            c.behaviour_set = true;
            state.creatures.push_back(c);
        }
        state.next_id = ids.back() + 1;
        s->population.restore(std::move(state));
    }
};

TEST_F(KeyedIndexes, KeysChosenToShareABucketCostNoMoreThanSpreadOnes) {
    ASSERT_EQ(s->phase, 6);
    const std::size_t standard = test::buckets_after(key_count);
    struct Case {
        const char* name;
        std::size_t buckets;
        // The least time of the index's frame work over these keys.
        std::function<double(const std::vector<std::uint32_t>&)> seconds;
    };
    const Case cases[] = {
        {"creature types a mod asks about", buckets_of([](auto& m) {
             m.rehash(8);
             m.max_load_factor(1.0f);
         }),
         [&](const std::vector<std::uint32_t>& keys) {
             CreatureTypes types(s->game_data->items, s->game_data->creatures, 1.0);
             std::uint32_t sum = 0;
             const double seconds = test::best_seconds([&] {
                 for (const std::uint32_t t : keys) sum += types.info(t).walk_speed;
             });
             EXPECT_EQ(types.cached(), 0u) << "types that no table has are not kept";
             EXPECT_NE(sum, 0u);
             return seconds;
         }},
        {"creature ids of a save, a frame of the creature behaviour", standard,
         [&](const std::vector<std::uint32_t>& keys) {
             restore_crowd(keys);
             return test::best_seconds([&] { ai().update(0.01); });
         }},
        {"groups a mod gives its creatures", standard,
         [&](const std::vector<std::uint32_t>& keys) {
             Population p;
             for (const std::uint32_t group : keys) {
                 CreatureRecord c;
                 c.group = static_cast<std::int32_t>(group);
                 p.add_creature(std::move(c));
             }
             std::size_t living = 0;
             const double seconds = test::best_seconds([&] {
                 for (const std::uint32_t group : keys)
                     living += p.group_is_dead(static_cast<std::int32_t>(group)) ? 0 : 1;
             });
             EXPECT_NE(living, 0u);
             return seconds;
         }},
        {"the ids of a mod's creature table", standard,
         [&](const std::vector<std::uint32_t>& keys) {
             CreatureTable table;
             for (const std::uint32_t id : keys) {
                 CifRecord row;
                 row.id = id;
                 table.records.push_back(row);
                 table.by_id.emplace(id, table.records.size() - 1);
             }
             std::size_t found = 0;
             const double seconds = test::best_seconds([&] {
                 for (const std::uint32_t id : keys) found += table.find(id) != nullptr ? 1 : 0;
             });
             EXPECT_NE(found, 0u);
             return seconds;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double spread = c.seconds(test::spread_keys(key_count, first_key));
        const double chosen = c.seconds(test::keys_in_one_bucket(key_count, c.buckets, first_key));
        EXPECT_LT(chosen, 3.0 * spread) << "spread keys: " << spread * 1e3 << " ms, keys of one bucket (" << c.buckets
                                        << "): " << chosen * 1e3 << " ms";
    }
}

}  // namespace
}  // namespace orvane::game
