// The sample quest played through the game session and its interaction layer, and the bounds
// that keep hostile script data from holding the game.

#include "interact/interaction.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>

#include "data/text_table.hpp"
#include "interact/interact_fixture.hpp"
#include "interact/interaction_state.hpp"
#include "sample_game/sample_quest.hpp"
#include "sample_game/sample_textures.hpp"
#include "sample_game/script_writer.hpp"
#include "support/log_capture.hpp"
#include "support/timing.hpp"
#include "world/lcg.hpp"

namespace orvane::interact {
namespace {

script::ScriptRecord record_of(const sample::ScriptBytes& bytes) {
    script::ScriptRecord r;
    script::decode_script_record(bytes.data(), bytes.size(), 0, r);
    return r;
}

std::vector<std::string> lines_of(const QuestEntry* e) { return e != nullptr ? e->lines : std::vector<std::string>{}; }

TEST(Interaction, PlaysTheSampleQuestFromTalkToReward) {
    RunningGame g;
    ASSERT_EQ(g.session.phase, 6);
    Interaction& in = g.interaction;
    game::CreatureRecord* trader = g.creature("Haendler");
    ASSERT_NE(trader, nullptr);
    const std::int32_t trader_id = static_cast<std::int32_t>(trader->id);
    g.hero_near(trader->x, trader->y);

    // Talk: the request dialog with its two answers.
    ASSERT_TRUE(in.talk_to(trader_id));
    ASSERT_TRUE(in.shown_dialog.shown);
    EXPECT_EQ(in.shown_dialog.speaker, "Haendler");
    EXPECT_EQ(in.shown_dialog.lines, std::vector<std::string>{"Wolfsjagd_Bitte"});
    ASSERT_EQ(in.shown_dialog.buttons.size(), 2u);
    EXPECT_TRUE(in.quest_log.sorted_entries().empty());

    // Accept: the quest enters the book with its title and first line.
    in.press_button(0);
    EXPECT_FALSE(in.shown_dialog.shown);
    const QuestEntry* quest = in.quest_log.find(sample::sample_quest_id);
    ASSERT_NE(quest, nullptr);
    EXPECT_EQ(quest->order, 0);
    EXPECT_EQ(quest->state, 0);
    EXPECT_EQ(quest->title, "Wolfsjagd_Titel");
    EXPECT_EQ(lines_of(quest), std::vector<std::string>{"Wolfsjagd_Auftrag"});
    EXPECT_EQ(in.quest_log.open_count(), 1);
    // Its enter hook points the compass at the pack leader's cell.
    double cx = 0.0;
    double cy = 0.0;
    ASSERT_TRUE(in.compass_target(cx, cy));
    EXPECT_DOUBLE_EQ(cx, (sample::sample_quest_compass_x + 0.5) * 53.66563);
    EXPECT_DOUBLE_EQ(cy, (sample::sample_quest_compass_y + 0.5) * 53.66563);
    // The lever of the gate is locked for now.
    game::WorldObject* lever = g.object(sample::sample_quest_lever);
    ASSERT_NE(lever, nullptr);
    const std::int32_t lever_id = static_cast<std::int32_t>(lever->id);
    EXPECT_TRUE(in.can_use(*lever));
    {
        test::LogCapture log(test::shared_sample_game().dir);
        EXPECT_FALSE(in.use_now(lever_id));
        EXPECT_NE(log.text().find("Tür Wolfstor ist gesperrt"), std::string::npos) << log.text();
    }

    // Back before the pack is dead: he only waits, nothing changes.
    ASSERT_TRUE(in.talk_to(trader_id));
    EXPECT_EQ(in.shown_dialog.lines, std::vector<std::string>{"Wolfsjagd_Warten"});
    in.close_if_no_buttons();
    EXPECT_EQ(in.quest_log.find(1)->state, 0);

    // Kill the group, return: solved, rewarded once.
    int wolves = 0;
    for (game::CreatureRecord& c : g.session.population.creatures) {
        if (c.group == 1 && !c.dead) {
            c.dead = true;
            ++wolves;
        }
    }
    EXPECT_EQ(wolves, 3);
    ASSERT_TRUE(in.talk_to(trader_id));
    EXPECT_EQ(in.shown_dialog.lines, std::vector<std::string>{"Wolfsjagd_Dank"});
    in.close_if_no_buttons();
    quest = in.quest_log.find(1);
    EXPECT_EQ(quest->state, 1);
    EXPECT_EQ(lines_of(quest), (std::vector<std::string>{"Wolfsjagd_Auftrag", "Wolfsjagd_Erledigt"}));
    EXPECT_EQ(in.quest_log.open_count(), 0);
    EXPECT_FALSE(in.compass_target(cx, cy));  // a solved quest leads nowhere
    EXPECT_EQ(g.session.script_host->quest_states.at(1), 1);
    in.update(0.02);
    in.update(0.02);
    EXPECT_EQ(in.bag.gold, sample::sample_quest_reward);
    EXPECT_EQ(g.creature("Haendler")->dialog_function, "Dialog_Haendler_Dank");
    // The reward unlocked the gate: the lever opens it now.
    EXPECT_TRUE(in.use_now(lever_id));
    EXPECT_EQ(g.object(sample::sample_quest_lever)->motion, 170);
    EXPECT_EQ(g.session.cell_grid.door_hook, &in.triggers);
}

TEST(Interaction, TheChestGivesItsContentsOnce) {
    RunningGame g;
    Interaction& in = g.interaction;
    game::WorldObject* chest = g.object("Truhe");
    ASSERT_NE(chest, nullptr);
    const std::int32_t chest_id = static_cast<std::int32_t>(chest->id);
    EXPECT_TRUE(in.can_use(*chest));
    g.hero_near(chest->x, chest->y);

    ASSERT_TRUE(in.use_object(chest_id));
    EXPECT_TRUE(in.is_container_emptied(*g.object("Truhe")));
    EXPECT_FALSE(in.can_use(*g.object("Truhe")));
    EXPECT_EQ(g.object("Truhe")->motion, 170);
    // The listed dagger always comes; the money part may add coins and items.
    ASSERT_FALSE(in.ground_items.empty());
    bool dagger = false;
    for (const GroundItem& item : in.ground_items) {
        dagger = dagger || item.item.type_id == static_cast<std::uint32_t>(sample::sample_chest_item);
        const game::WorldObject* shown = in.find_object(item.object_id);
        ASSERT_NE(shown, nullptr);
        EXPECT_TRUE(shown->ground_item);
        EXPECT_LT(std::hypot(shown->exact_x - g.session.hero_motion->x, shown->exact_y - g.session.hero_motion->y),
                  72.0);
    }
    EXPECT_TRUE(dagger);
    const std::size_t placed = in.ground_items.size();
    EXPECT_FALSE(in.use_object(chest_id));
    EXPECT_FALSE(in.open_chest(*g.object("Truhe")));
    EXPECT_EQ(in.ground_items.size(), placed);

    // Picking everything up hands it to the sink, money as gold.
    while (!in.ground_items.empty())
        ASSERT_TRUE(in.pick_up(static_cast<std::int32_t>(in.ground_items.front().object_id)));
    EXPECT_FALSE(in.bag.items.empty());
}

TEST(Interaction, ADialogThatOpensItselfStartsAtMostEightTimesAFrame) {
    RunningGame g;
    Interaction& in = g.interaction;
    in.queue_dialog("Dialog_Echo", {});
    in.update(0.02);
    EXPECT_FALSE(in.shown_dialog.shown);
    EXPECT_EQ(in.dialog_queue(), std::vector<std::string>{"Dialog_Echo"});  // it waits for the next frame
    test::LogCapture log(test::shared_sample_game().dir);
    EXPECT_FALSE(in.start_dialog(0, "Gibt_Es_Nicht"));
    EXPECT_NE(log.text().find("Dialog Gibt_Es_Nicht: keine Funktion"), std::string::npos);
}

// The fill function of this chest creates an object; with the object list full to its capacity
// that moves the list, and the chest must still be rolled and scattered from its own data.
TEST(Interaction, AChestWhoseFillFunctionCreatesAnObjectKeepsItsData) {
    RunningGame g;
    Interaction& in = g.interaction;
    game::WorldObject chest;
    chest.name = "Flut";
    chest.type = sample::sample_chest_type;
    chest.cell_x = 3238;
    chest.cell_y = 3230;
    chest.x = (3238 + 0.5) * 53.66563;
    chest.y = (3230 + 0.5) * 53.66563;
    chest.contents = "Chest_Spawn";
    const std::uint32_t id = g.session.population.add_object(chest)->id;
    g.session.population.objects.shrink_to_fit();
    g.hero_near(chest.x, chest.y);

    ASSERT_TRUE(in.use_now(static_cast<std::int32_t>(id)));
    ASSERT_NE(g.object("Funke"), nullptr);
    const game::WorldObject* opened = in.find_object(id);
    ASSERT_NE(opened, nullptr);
    EXPECT_TRUE(in.is_container_emptied(*opened));
    EXPECT_EQ(opened->motion, 170);
    bool dagger = false;
    for (const GroundItem& item : in.ground_items) {
        dagger = dagger || item.item.type_id == static_cast<std::uint32_t>(sample::sample_chest_item);
    }
    EXPECT_TRUE(dagger);
}

// A dialog without lines that asks its own speaker to talk to the hero again: the talks count
// against the dialogs a frame may start, and the frame ends.
TEST(Interaction, ADialogThatAsksForItsOwnTalkStartsAtMostEightTimesAFrame) {
    RunningGame g;
    Interaction& in = g.interaction;
    game::CreatureRecord* trader = g.creature("Haendler");
    ASSERT_NE(trader, nullptr);
    g.hero_near(trader->x, trader->y);
    trader->dialog_function = "Dialog_Selbst";
    script::OwedCalls& owed = g.session.quest_runtime->owed_calls();
    owed.add(script::OwedCall{script::OwedKind::talk, static_cast<std::int32_t>(trader->id), 0, {}}, dialog_wait_limit);
    in.update(0.02);
    EXPECT_FALSE(in.shown_dialog.shown);
    const std::vector<std::int32_t> waiting{static_cast<std::int32_t>(trader->id)};
    EXPECT_EQ(in.talk_requests(), waiting);  // it waits for the next frame
    in.update(0.02);
    EXPECT_EQ(in.talk_requests(), waiting);
}

// The dialog table is looked up by name, not by reading every entry again on each call; the
// first entry of a name wins, in any case.
TEST(Interaction, TheDialogTableIsIndexedOnce) {
    RunningGame g;
    script::QuestRuntimeState state = g.session.quest_runtime->save_state();
    constexpr int entries = 20000;
    for (int i = 0; i < entries; ++i) {
        state.dialog_entries.push_back(sample::dialog_entry("Eintrag" + std::to_string(i), i + 1, i % 7));
    }
    state.dialog_entries.push_back(sample::dialog_entry("EINTRAG5", 99, 99));
    g.session.quest_runtime->restore_state(std::move(state));
    Interaction& in = g.interaction;
    std::vector<std::string> asked;
    for (int i = 0; i < entries; ++i) asked.push_back("eintrag" + std::to_string(i));
    for (int i = 0; i < entries; ++i) {
        const DialogTableEntry* e = in.dialog_table_entry(asked[static_cast<std::size_t>(i)]);
        ASSERT_NE(e, nullptr);
        ASSERT_EQ(e->function, i + 1);
    }
    // Reading 20000 entries 20000 times takes minutes; the index takes about what a hashed map
    // of the names takes, the control here.
    std::unordered_map<std::string, int> control;
    for (int i = 0; i < entries; ++i) control.emplace(asked[static_cast<std::size_t>(i)], i + 1);
    const test::GrowthCheck check =
        test::growth_check({[&] {
                                for (const std::string& name : asked) {
                                    if (control.find(name) == control.end()) ADD_FAILURE();
                                }
                            },
                            [&] {
                                for (const std::string& name : asked) {
                                    if (in.dialog_table_entry(name) == nullptr) ADD_FAILURE();
                                }
                            }},
                           [](const std::vector<double>& s) { return s[1] < 100.0 * s[0]; });
    EXPECT_TRUE(check.held) << check.text({"a hashed map of the names", "the dialog table"});
    EXPECT_EQ(in.dialog_table_entry("Eintrag5")->function, 6);
    EXPECT_EQ(in.dialog_table_entry("Gibt_Es_Nicht"), nullptr);

    // A table put back as a whole (a load, an imported save) replaces the indexed one, even when
    // it is as long or longer.
    for (const std::size_t extra : {std::size_t{0}, std::size_t{1}}) {
        SCOPED_TRACE(extra);
        script::QuestRuntimeState other = g.session.quest_runtime->save_state();
        for (std::size_t i = 0; i < other.dialog_entries.size(); ++i) {
            other.dialog_entries[i] = sample::dialog_entry("Anders" + std::to_string(i), 7, 5);
        }
        for (std::size_t i = 0; i < extra; ++i) other.dialog_entries.push_back(sample::dialog_entry("Mehr", 8, 5));
        g.session.quest_runtime->restore_state(std::move(other));
        EXPECT_EQ(in.dialog_table_entry("Eintrag5"), nullptr);
        ASSERT_NE(in.dialog_table_entry("Anders5"), nullptr);
        EXPECT_EQ(in.dialog_table_entry("Anders5")->picture, 5);
    }
}

// What scripts pile up in the interaction layer is capped, and each kind of refusal is logged
// once.
TEST(Interaction, ScriptGrowthIsCapped) {
    RunningGame g;
    Interaction& in = g.interaction;
    const script::CallContext ctx;
    test::LogCapture log(test::shared_sample_game().dir);
    for (std::size_t i = 0; i < dialog_wait_limit + 5; ++i) in.queue_dialog("Dialog_Echo" + std::to_string(i), ctx);
    EXPECT_EQ(g.session.quest_runtime->owed_calls().count(script::OwedKind::popup), dialog_wait_limit);
    in.composing = true;
    for (std::size_t i = 0; i < dialog_line_limit + 5; ++i) in.dialog_text("Zeile", true, ctx);
    EXPECT_EQ(in.composing_dialog.lines.size(), dialog_line_limit);
    in.composing = false;
    in.accept_fill = true;
    const script::ScriptRecord fill =
        record_of(sample::script_record(78, sample::operand_i32s(0x02, {sample::sample_chest_item})));
    for (std::size_t i = 0; i < chest_fill_limit + 5; ++i) in.game_command(fill, ctx);
    EXPECT_EQ(in.chest_fill.size(), chest_fill_limit);
    in.accept_fill = false;
    in.chest_fill.clear();
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(name_table_limit) + 5; ++i) {
        in.game_command(record_of(sample::script_record(130, sample::operand_i32s(0x0B, {i}))), ctx);
    }
    EXPECT_EQ(in.teleporters.size(), name_table_limit);

    // A chest that cannot be remembered as emptied stays shut: it would give its contents again.
    for (std::size_t i = 0; in.emptied_containers.size() < emptied_container_limit; ++i) {
        in.emptied_containers.insert(std::to_string(i));
    }
    game::WorldObject* chest = g.object("Truhe");
    ASSERT_NE(chest, nullptr);
    EXPECT_FALSE(in.open_chest(*chest));
    EXPECT_FALSE(in.is_container_emptied(*chest));
    EXPECT_EQ(in.emptied_containers.size(), emptied_container_limit);

    LootItem coin;
    coin.type_id = 5132;
    coin.amount = 1;
    for (std::size_t i = 0; i < ground_item_limit + 5; ++i) {
        in.place_ground_item(coin, 3240.0 * 53.66563, 3240.0 * 53.66563, 0, {0.0f, 0.0f, 0.0f});
    }
    EXPECT_EQ(in.ground_items.size(), ground_item_limit);

    // Base trigger areas over the whole world, again and again.
    for (int i = 0; i < 10; ++i) in.triggers.add_area("Welt", 0, 0, 6399, 6399, 0);
    std::size_t areas = 0;
    for (const auto& [key, list] : in.triggers.areas) areas += list.size();
    EXPECT_LE(areas, trigger_area_limit);
    EXPECT_EQ(areas, in.triggers.area_count);
    // One cell patched into two triggers in turn grows neither without end.
    for (int i = 0; i < 3000; ++i) {
        in.triggers.add_cell(in.triggers.trigger(i % 2 == 0 ? "Links" : "Rechts"), 3240, 3240, 0);
    }
    EXPECT_LE(in.triggers.find("Links")->cells.size(), trigger_cell_limit);
    for (std::size_t i = 0; i < trigger_limit + 5; ++i) in.triggers.trigger("Tor" + std::to_string(i));
    EXPECT_EQ(in.triggers.records.size(), trigger_limit);
    EXPECT_EQ(in.triggers.find("Tor" + std::to_string(trigger_limit + 1)), nullptr);

    const std::string text = log.text();
    for (const char* what :
         {"wartende Dialoge", "Zeilen eines Dialogs", "Füllungen einer Truhe", "Teleporter", "Gegenstände am Boden",
          "geleerte Behälter", "Auslöserflächen", "Zellen eines Auslösers", "Auslöser,"}) {
        SCOPED_TRACE(what);
        const std::size_t first = text.find(what);
        ASSERT_NE(first, std::string::npos);
        EXPECT_EQ(text.find(what, first + 1), std::string::npos);
    }
}

// Signed sums from hostile saves and scripts stop at their ends; a trigger removal far outside
// the world looks at no sector.
TEST(Interaction, GoldAndTriggerRemovalsDoNotOverflow) {
    RunningGame g;
    Interaction& in = g.interaction;
    in.triggers.add_area("Feld", 0, 0, 70, 70, 0);
    const std::int32_t most = std::numeric_limits<std::int32_t>::max();
    const std::int32_t least = std::numeric_limits<std::int32_t>::min();
    in.triggers.remove_areas(script::NameKey("Feld"), true, most, most);
    in.triggers.remove_areas(script::NameKey("Feld"), true, least, least);
    EXPECT_NE(in.triggers.area_at(10, 10, 0), nullptr);
    in.triggers.remove_areas(script::NameKey("Feld"), true, -1, -1);
    EXPECT_EQ(in.triggers.area_at(10, 10, 0), nullptr);

    g.session.script_host->gold_total = std::numeric_limits<std::int64_t>::max();
    in.gold_seen = std::numeric_limits<std::int64_t>::min();
    in.bag.gold = std::numeric_limits<std::int64_t>::max() - 1;
    in.update(0.02);
    EXPECT_EQ(in.bag.gold, std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(in.gold_seen, std::numeric_limits<std::int64_t>::max());
    in.bag.receive_gold(least);
    in.bag.gold = std::numeric_limits<std::int64_t>::min() + 1;
    in.bag.receive_gold(least);
    EXPECT_EQ(in.bag.gold, std::numeric_limits<std::int64_t>::min());
}

TEST(Interaction, ChestFillCountsAreHeldToTheItemLimit) {
    using sample::operand_i32s;
    const std::int32_t big = std::numeric_limits<std::int32_t>::max();
    const ChestFill f = chest_fill_of(
        record_of(sample::script_record(78, sample::concat({operand_i32s(0x57, {big}), operand_i32s(0x57, {big}),
                                                            operand_i32s(0x86, {-5}), operand_i32s(0x53, {big})}))));
    EXPECT_EQ(f.random_items, 256);
    EXPECT_EQ(f.special_items, 0);
    EXPECT_TRUE(f.has_count);

    RunningGame g;
    game::LootTable table(*g.session.game_data);
    std::uint32_t seed = 7;
    LootRequest request;
    const std::vector<LootItem> items = roll_chest(table, seed, f, default_spawn_item_values, request);
    EXPECT_LE(items.size(), 256u + 33u);
}

// The chest roller's money part: a first value of 100 never reaches it; the coin type follows
// the budget left (9999, 10000 and 1000000 at the borders); at level 1 the amount lies in 19..58.
// The category choice with [4] = 100 ends on its first draw unless that draw is 100 mod 101.
TEST(Interaction, ChestMoneyTypesAmountsAndCategories) {
    RunningGame g;
    std::vector<std::uint8_t>& balance = g.session.game_data->balance.values;
    for (const auto& [offset, value] : {std::pair<std::size_t, std::int32_t>{2220, 20}, {2224, 2000}}) {
        std::memcpy(balance.data() + offset, &value, 4);  // the default money range
    }
    game::LootTable table(*g.session.game_data);
    const LootRequest request;  // level 1
    ChestFill fill;
    fill.has_count = true;
    SpawnItemValues values = default_spawn_item_values;
    values[0] = 100;
    fill.count = 9999;
    for (std::uint32_t seed = 0; seed < 50; ++seed) {
        std::uint32_t s = seed;
        EXPECT_TRUE(roll_chest(table, s, fill, values, request).empty()) << seed;
    }
    values = default_spawn_item_values;
    values[0] = -1;
    values[1] = 101;  // the item loop ends at once: all goes to money
    struct Case {
        std::int32_t budget;
        std::uint32_t type;
    };
    for (const Case c : {Case{9999, 5132}, Case{10000, 5133}, Case{999999, 5134}, Case{1000000, 5135}}) {
        fill.count = c.budget;
        for (std::uint32_t seed = 0; seed < 20; ++seed) {
            std::uint32_t s = seed * 7919;
            const std::vector<LootItem> items = roll_chest(table, s, fill, values, request);
            ASSERT_EQ(items.size(), 1u) << c.budget;
            EXPECT_EQ(items[0].type_id, c.type) << c.budget;
            EXPECT_GE(items[0].amount, 19) << c.budget;
            EXPECT_LE(items[0].amount, 58) << c.budget;
        }
    }

    values = default_spawn_item_values;
    values[4] = 100;
    for (std::uint32_t seed = 0; seed < 300; ++seed) {
        std::uint32_t s = seed;
        std::uint32_t probe = seed;
        const bool first_is_100 = game::lcg_draw(probe) % 101 == 100;
        const std::int32_t category = choose_item_category(s, values);
        if (!first_is_100) {
            EXPECT_EQ(category, 5) << seed;
            EXPECT_EQ(s, probe) << seed;  // one draw
        }
    }
}

// A chest is filled only when its contents text holds a fill word in one of its three spellings
// and names a function (found in any case); its items land 20 to 50 units from the hero in x and
// in y, or on the hero's own point when the cell there is not walkable.
TEST(Interaction, ChestFillWordsAndWhereTheItemsLand) {
    RunningGame g;
    Interaction& in = g.interaction;
    game::HeroMotion& hero = *g.session.hero_motion;
    struct Case {
        const char* contents;
        bool filled;
        bool in_water;
    };
    const Case cases[] = {
        {"CHEST_SPAWN", true, false},         {"cHEST_sPAWN", false, false}, {"fillchest_truhe", true, false},
        {"Fill_Gibt_Es_Nicht", false, false}, {"Truhe", false, false},       {"FILLCHEST_TRUHE", true, true},
    };
    std::int32_t x = 3236;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.contents);
        game::WorldObject chest;
        chest.name = "Probe";
        chest.type = sample::sample_chest_type;
        chest.cell_x = x++;
        chest.cell_y = 3226;
        chest.x = (chest.cell_x + 0.5) * 53.66563;
        chest.y = (chest.cell_y + 0.5) * 53.66563;
        chest.contents = c.contents;
        const std::uint32_t id = g.session.population.add_object(chest)->id;
        g.hero_near(chest.x, chest.y);
        if (c.in_water) {  // the lake: no cell around is walkable
            hero.x = 3290.5 * 53.66563;
            hero.y = 3290.5 * 53.66563;
            ASSERT_FALSE(g.session.cell_grid.is_walkable(3290, 3290, 0));
        }
        const std::size_t before = in.ground_items.size();
        ASSERT_TRUE(in.open_chest(*in.find_object(id)));
        EXPECT_TRUE(in.is_container_emptied(*in.find_object(id)));
        EXPECT_EQ(in.ground_items.size() > before, c.filled);
        bool dagger = false;
        for (std::size_t i = before; i < in.ground_items.size(); ++i) {
            dagger = dagger || in.ground_items[i].item.type_id == static_cast<std::uint32_t>(sample::sample_chest_item);
            const game::WorldObject* shown = in.find_object(in.ground_items[i].object_id);
            ASSERT_NE(shown, nullptr);
            const double dx = std::abs(shown->exact_x - hero.x);
            const double dy = std::abs(shown->exact_y - hero.y);
            if (c.in_water) {
                EXPECT_EQ(dx, 0.0);
                EXPECT_EQ(dy, 0.0);
            } else {
                EXPECT_GE(dx, 20.0);
                EXPECT_LE(dx, 50.0);
                EXPECT_GE(dy, 20.0);
                EXPECT_LE(dy, 50.0);
            }
        }
        EXPECT_EQ(dagger, c.filled);
        const std::size_t after = in.ground_items.size();
        EXPECT_FALSE(in.open_chest(*in.find_object(id)));
        EXPECT_EQ(in.ground_items.size(), after);
    }
}

// A FillChest with no count, no special items and no types has a money budget of 800 at level
// 1: with the item loop ended at once it gives coins of the smallest kind; a count of 0 gives none.
TEST(Interaction, ABareChestFillHasAMoneyBudget) {
    RunningGame g;
    game::LootTable table(*g.session.game_data);
    SpawnItemValues values = default_spawn_item_values;
    values[0] = -1;
    values[1] = 101;
    const LootRequest request;
    ChestFill bare;
    ChestFill none;
    none.has_count = true;
    for (std::uint32_t seed = 0; seed < 20; ++seed) {
        std::uint32_t s = seed;
        const std::vector<LootItem> items = roll_chest(table, s, bare, values, request);
        ASSERT_EQ(items.size(), 1u) << seed;
        EXPECT_EQ(items[0].type_id, 5132u);
        s = seed;
        EXPECT_TRUE(roll_chest(table, s, none, values, request).empty()) << seed;
    }
}

TEST(Interaction, EngineCommandsSetTriggersAndDoors) {
    RunningGame g;
    Interaction& in = g.interaction;
    using sample::operand_flag;
    using sample::operand_i32s;
    using sample::operand_text;
    const script::CallContext ctx;
    // A locked door: refused and logged; unlocked it opens, and the cell grid sees it.
    EXPECT_TRUE(in.game_command(
        record_of(sample::script_record(48, sample::concat({operand_text(0x01, "Tor"), operand_flag(0x2C)}))), ctx));
    EXPECT_TRUE(in.game_command(record_of(sample::script_record(
                                    50, sample::concat({operand_text(0x01, "Tor"), operand_i32s(0x2A, {3240, 3240, 0}),
                                                        operand_i32s(0x2A, {-1, 5, 0})}))),
                                ctx));
    EXPECT_EQ(g.session.cell_grid.door_hook->door_open(3240, 3240, 1), 0);
    EXPECT_EQ(in.triggers.find("tor")->cells.size(), 1u);  // the cell outside the world is ignored
    game::WorldObject door;
    door.type = 34;
    door.trigger = "Tor";
    test::LogCapture log(test::shared_sample_game().dir);
    EXPECT_FALSE(in.toggle_trigger_object(door));
    EXPECT_NE(log.text().find("Tür Tor ist gesperrt"), std::string::npos);
    in.triggers.set_locked(in.triggers.trigger("Tor"), false);
    EXPECT_TRUE(in.toggle_trigger_object(door));
    EXPECT_EQ(g.session.cell_grid.door_hook->door_open(3240, 3240, 0), 1);

    // A base trigger across two sectors, then removed around a point.
    EXPECT_TRUE(in.game_command(record_of(sample::script_record(
                                    4, sample::concat({operand_text(0x01, "Feld"), operand_i32s(0x04, {3190, 3200, 0}),
                                                       operand_i32s(0x0D, {3210, 3205, 0})}))),
                                ctx));
    ASSERT_NE(in.triggers.area_at(3195, 3201, 0), nullptr);
    ASSERT_NE(in.triggers.area_at(3205, 3201, 1), nullptr);
    // A rectangle wholly outside the world adds nothing.
    in.triggers.add_area("Fern", -900000, -900000, -800000, -800000, 0);
    EXPECT_EQ(in.triggers.areas.size(), 2u);
    EXPECT_TRUE(
        in.game_command(record_of(sample::script_record(
                            5, sample::concat({operand_text(0x01, "FELD"), operand_i32s(0x04, {3200, 3200, 0})}))),
                        ctx));
    EXPECT_EQ(in.triggers.area_at(3195, 3201, 0), nullptr);
    EXPECT_EQ(in.triggers.area_at(3205, 3201, 0), nullptr);

    // InfoPlayer keeps the six newest messages.
    for (int i = 0; i < 7; ++i) {
        EXPECT_TRUE(in.game_command(
            record_of(sample::script_record(
                132, sample::concat({operand_text(0x01, "Nachricht" + std::to_string(i)), operand_i32s(0x0B, {1})}))),
            ctx));
    }
    ASSERT_EQ(in.messages.size(), 6u);
    EXPECT_EQ(in.messages.front().text, "Nachricht1");
}

}  // namespace
}  // namespace orvane::interact

namespace orvane::interact {
namespace {

TEST(Interaction, TextRunsSplitColoursAndLineBreaks) {
    RunningGame g;
    Interaction& in = g.interaction;
    struct Case {
        const char* text;
        std::vector<std::pair<std::string, std::uint32_t>> runs;
    };
    const Case cases[] = {
        {"eins<BR>zwei", {{"eins\nzwei", 0}}},
        {"rot <color=FF0000>Wort", {{"rot ", 0}, {"Wort", 0xFF0000}}},
        {"<b>fett", {{"fett", 0}}},
        {"a<colorW=1>b", {{"a<colorW=1>b", 0}}},
        {"a < b\r", {{"a < b", 0}}},
        {"<color=123456789A>x", {{"", 0}, {"x", 0x12345678}}},
        // Adjacent colour tags make one run in the colour that holds after them; 0 keeps it.
        {"a<color=FF0000><Color=00ff00>b<color=0000ff><color=0>", {{"a", 0}, {"b", 0x00FF00}, {"", 0x0000FF}}},
        {"<color=ff0000><x><color=0><br>c", {{"", 0}, {"\nc", 0xFF0000}}},
        // A '<' is a character wherever no '>' follows it, before and after the last tag.
        {"<b>a<<c>d<e<f", {{"ad<e<f", 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        g.session.game_data->texts.set_texts({{text_key("Probe"), c.text}});
        const std::vector<TextRun> runs = in.text_runs("Probe");
        ASSERT_EQ(runs.size(), c.runs.size());
        for (std::size_t i = 0; i < runs.size(); ++i) {
            EXPECT_EQ(runs[i].text, c.runs[i].first);
            EXPECT_EQ(runs[i].colour, c.runs[i].second);
        }
    }
    g.session.game_data->texts.set_texts({{number_text_key(42), "Zahl"}});
    EXPECT_EQ(in.text_of("res:42"), "Zahl");
    EXPECT_EQ(in.text_of(""), "");
}

}  // namespace
}  // namespace orvane::interact
