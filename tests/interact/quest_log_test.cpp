#include "script/quest_log.hpp"

#include <gtest/gtest.h>

#include "interact/interact_fixture.hpp"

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
}

}  // namespace
}  // namespace orvane::interact
