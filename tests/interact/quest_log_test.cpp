#include "interact/quest_log.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include <limits>
#include <string>

#include "interact/interact_fixture.hpp"
#include "script/script_meter.hpp"
#include "support/name_costs.hpp"

namespace orvane::interact {
namespace {

TEST(QuestLog, EntersWithdrawsAndCountsTheBook) {
    QuestLog log;
    log.set_state(7, 0);
    log.set_state(3, 0);
    log.set_state(7, 0);
    EXPECT_EQ(log.find(7)->order, 0);
    EXPECT_EQ(log.find(3)->order, 1);
    for (const char* line : {"a", "b", "c"}) log.set_text(7, 1, line);
    log.set_state(7, 3);
    EXPECT_EQ(log.find(7)->order, -1);
    log.set_state(7, 0);
    EXPECT_EQ(log.find(7)->order, 2);
    EXPECT_TRUE(log.find(7)->lines.empty());
    // A line before the quest was entered: outside the book.
    log.set_text(5, 1, "vorher");
    EXPECT_EQ(log.find(5)->order, -1);
    EXPECT_EQ(log.sorted_entries().size(), 2u);
    EXPECT_EQ(log.sorted_entries().front()->id, 3);
    EXPECT_EQ(log.open_count(), 2);
    log.set_state(3, 1);
    EXPECT_EQ(log.open_count(), 1);
    log.set_state(0, 0);
    log.set_state(-4, 0);
    EXPECT_EQ(log.entries.size(), 3u);
}

TEST(QuestLog, RestoreRenumbersAndKeepsANameTarget) {
    QuestLog log;
    log.set_state(4, 0);
    log.set_target_name(4, "Haendler");
    QuestEntry saved;
    saved.id = 4;
    saved.order = 17;
    saved.title = "T";
    QuestEntry second;
    second.id = 9;
    second.target_x = 3;
    second.target_y = 5;
    log.restore({second, saved});
    EXPECT_EQ(log.find(9)->order, 0);
    EXPECT_TRUE(log.find(9)->target_is_cell);
    EXPECT_EQ(log.find(4)->order, 1);
    EXPECT_EQ(log.find(4)->target_name, "Haendler");
}

TEST(QuestLog, TheCompassFollowsTheNewestOpenQuestBelowHundred) {
    RunningGame g;
    Interaction& in = g.interaction;
    double x = 0.0, y = 0.0;
    in.quest_log.set_state(2, 0);
    in.quest_log.set_target_cell(2, 10, 20, 0);
    ASSERT_TRUE(in.compass_target(x, y));
    EXPECT_NEAR(x, 10.5 * 53.66563, 1e-9);
    in.quest_log.set_state(150, 0);
    in.quest_log.set_target_cell(150, 1, 1, 0);
    EXPECT_TRUE(in.compass_target(x, y));  // quest 150 never drives it
    in.quest_log.set_state(3, 0);
    in.quest_log.set_state(3, 1);
    EXPECT_FALSE(in.compass_target(x, y));  // the newest is solved
    in.quest_log.set_state(4, 0);
    in.quest_log.set_target_name(4, "Haendler");
    ASSERT_TRUE(in.compass_target(x, y));
    EXPECT_EQ(x, g.creature("Haendler")->x);
    // A long target, written in another case than the creature's name: the compass asks every
    // frame and finds it by the key it was stored with, without lower-casing and hashing it again.
    game::CreatureRecord wolf;
    wolf.name = std::string(65535, 'W');
    wolf.type = 5;
    wolf.x = 1234.0;
    g.session.population.add_creature(std::move(wolf));
    in.quest_log.set_target_name(4, std::string(65535, 'w'));
    script::ScriptMeter meter;
    {
        script::RunningMeter running(meter);
        ASSERT_TRUE(in.compass_target(x, y));
    }
    EXPECT_EQ(x, 1234.0);
    EXPECT_LT(meter.take(), 65535 / script::key_bytes_per_step);
    // It takes less time beyond a 1-byte target's than a third of making the key once (the bytes a hit compares cost a
    // share of that, folding the name again all of it).
    constexpr int asked = 100;
    game::CreatureRecord fox;
    fox.name = "F";
    fox.type = 5;
    fox.x = 4321.0;
    g.session.population.add_creature(std::move(fox));
    in.quest_log.set_target_name(4, "f");
    ASSERT_TRUE(in.compass_target(x, y));
    EXPECT_EQ(x, 4321.0);
    // The two targets and the keying side by side, again while the rule does not hold, since the
    // target changes between them.
    double long_time = 1e9;
    double short_time = 1e9;
    double keying = 1e9;
    bool held = false;
    for (int attempt = 0; attempt < 3 && !held; ++attempt) {
        in.quest_log.set_target_name(4, std::string(65535, 'w'));
        long_time = std::min(long_time, test::best_seconds([&] { in.compass_target(x, y); }, asked) / asked);
        in.quest_log.set_target_name(4, "f");
        short_time = std::min(short_time, test::best_seconds([&] { in.compass_target(x, y); }, asked) / asked);
        keying = std::min(keying, test::keying_seconds(std::string(65535, 'W')));
        held = long_time - short_time < keying / 3;
    }
    EXPECT_LT(long_time - short_time, keying / 3) << "64 KB target: " << long_time * 1e6 << " us, 1 byte "
                                                  << short_time * 1e6 << " us, keying " << keying * 1e6 << " us";
}

// The book holds a bounded number of quests and lines, found by id through an index that
// follows changes made to the entries directly; the order counter never wraps.
TEST(QuestLog, IsBoundedIndexedAndNeverWrapsItsOrder) {
    QuestLog log;
    for (std::int32_t id = 1; id <= static_cast<std::int32_t>(quest_entry_limit) + 100; ++id) log.set_state(id, 0);
    EXPECT_EQ(log.entries.size(), quest_entry_limit);
    EXPECT_EQ(log.find(static_cast<std::int32_t>(quest_entry_limit) + 1), nullptr);
    ASSERT_NE(log.find(17), nullptr);
    EXPECT_EQ(log.find(17)->order, 16);
    for (std::size_t i = 0; i < quest_line_limit + 5; ++i) log.set_text(17, 1, "Zeile");
    EXPECT_EQ(log.find(17)->lines.size(), quest_line_limit);

    // Entries replaced as a whole are found all the same.
    log.entries = {QuestEntry{40, 0, 0, "a", {}, false, 0, 0, 0, ""},
                   QuestEntry{41, 1, 0, "b", {}, false, 0, 0, 0, ""}};
    ASSERT_NE(log.find(41), nullptr);
    EXPECT_EQ(log.find(41)->title, "b");
    EXPECT_EQ(log.find(17), nullptr);
    log.entries[0].id = 42;  // a change the index cannot see: rebuilt on request
    log.reindex();
    ASSERT_NE(log.find(42), nullptr);
    EXPECT_EQ(log.find(40), nullptr);

    // At the end of the counter the book closes its gaps and goes on in the same order.
    log.next_order = std::numeric_limits<std::int32_t>::max();
    log.set_state(43, 0);
    ASSERT_EQ(log.sorted_entries().size(), 3u);
    EXPECT_EQ(log.find(42)->order, 0);
    EXPECT_EQ(log.find(41)->order, 1);
    EXPECT_EQ(log.find(43)->order, 2);
    EXPECT_EQ(log.next_order, 3);
}

}  // namespace
}  // namespace orvane::interact
