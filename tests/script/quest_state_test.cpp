/*
 * Runs small byte programs through a QuestRuntime and checks what they leave behind: flag words,
 * variables, positions, dialog entries, done marks and the order of host calls. Most tests build a
 * QuestMachine whose Main holds the program, and since the quest hooks only hand out gold, the
 * amount in the call log tells which hook ran and when. As the expected values show, flag 1 stands
 * for set up, 2 for done, 4 for entered and 8 for set-up under way. Two tests build their own tree
 * instead, to run the init sections as well.
 */
#include "script/quest_state.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <memory>

#include "quest_test_host.hpp"
#include "sample_game/sample_scripts.hpp"
#include "script/quest_runtime.hpp"

namespace orvane::script {
namespace {

using Bytes = sample::ScriptBytes;
using Calls = std::vector<std::string>;
using sample::concat;
using sample::operand_flag;
using sample::operand_i32s;
using sample::operand_text;
using sample::script_record;
using test::call;
using test::gold;

Bytes quest_op(std::uint16_t opcode, std::int32_t quest) { return script_record(opcode, operand_i32s(0x0B, {quest})); }
// Gives each number its own 0x0B operand behind the name, so named(105, "R", {5, 8}) carries three
// operands. The args count in a recorded game record includes the name: a name and one number show
// as args=2.
Bytes named(std::uint16_t opcode, const std::string& name, std::initializer_list<std::int32_t> numbers) {
    Bytes body = operand_text(0x01, name);
    for (std::int32_t n : numbers) {
        const Bytes operand = operand_i32s(0x0B, {n});
        body.insert(body.end(), operand.begin(), operand.end());
    }
    return script_record(opcode, body);
}

// Quest 12 with all five hooks (gold 1 to 5), a function of the quest that exits it, and Main.
struct QuestMachine {
    // The blank first entries take index 0 in both lists. That puts InQuest at function 6, Main at
    // 7 and quest 12 at flag index 1, and run_main() and flags() count on these places, so new
    // functions belong behind Main. One hook is spelled in lower case on purpose: it must be found
    // all the same.
    explicit QuestMachine(const Bytes& main, const Bytes& trigger_hook = gold(2),
                          std::vector<sample::QuestSpec> quests = {{}, {12, "Wolfsjagd"}, {7, "Andere"}}) {
        sample::ScriptFolderSpec spec;
        spec.functions = {{},
                          {"12QIS_OnSetUp", gold(1), 12},
                          {"12QIS_Trigger", trigger_hook, 12},
                          {"12qis_onenter", gold(3), 12},
                          {"12QIS_OnExit", gold(4), 12},
                          {"12QIS_OnLose", gold(5), 12},
                          {"InQuest", script_record(15), 12},
                          {"Main", main}};
        spec.quests = std::move(quests);
        tree = test::tree_from_spec(spec);
        runtime = std::make_unique<QuestRuntime>(tree, host);
        // Reads the flags at the moment a gold call arrives, the only chance to see a bit that is
        // gone again once the hooks are through. It is set after the runtime exists because it
        // dereferences it, and it captures this, so a machine has to stay where it was built.
        host.on_call = [this](const std::string& c) {
            if (c.rfind("gold", 0) == 0) flags_seen.push_back(runtime->quest_flags()[1]);
        };
    }
    // True when Main runs to its end, false when a guard stops it or Main is already marked done.
    // The runtime raises depth 0 to 1 on entry, so Main's own calls show the context {7,-1,0,1}.
    bool run_main() { return runtime->call_function(7, {-1, -1, 0, 0}); }
    std::uint32_t flags() const { return runtime->quest_flags()[1]; }

    ScriptTree tree;
    test::RecordingHost host;
    // Declared after the host it reports to, so it is destroyed first.
    std::unique_ptr<QuestRuntime> runtime;
    std::vector<std::uint32_t> flags_seen;
};

TEST(QuestState, SetUpRunsBothHooksOnceWhileTheQuestIsBeingSetUp) {
    // Only the first record has an effect. The second finds quest 12 set up, 99 names no quest,
    // and the last has no operand while Main belongs to no quest.
    QuestMachine m(concat({quest_op(21, 12), quest_op(21, 12), quest_op(21, 99), script_record(21)}));
    EXPECT_TRUE(m.run_main());
    EXPECT_EQ(m.host.calls, (Calls{"gold 1", "gold 2"}));
    // 9 is 1 + 8: the set-up bit is already on while both hooks run, and the 8 falls away
    // afterwards, which leaves 1.
    EXPECT_EQ(m.flags_seen, (std::vector<std::uint32_t>{9, 9}));
    EXPECT_EQ(m.flags(), 1u);
}

TEST(QuestState, TriggerEntersASetUpQuestWhenItsHookRunsToTheEnd) {
    // The first trigger comes before the set-up and does nothing. Set-up gives gold 1 and gold 2;
    // the next trigger runs its hook again (gold 2) and enters the quest, so state 0 goes to the
    // host before the enter hook's gold 3. The last trigger still runs the hook, but a quest in
    // progress is not entered twice.
    QuestMachine m(concat({quest_op(20, 12), quest_op(21, 12), quest_op(20, 12), quest_op(20, 12)}));
    EXPECT_TRUE(m.run_main());
    EXPECT_EQ(m.host.calls, (Calls{"gold 1", "gold 2", "gold 2", "set_quest_state 12,0", "gold 3", "gold 2"}));
    EXPECT_EQ(m.flags(), 5u);

    // Here the trigger hook hits an Ende after its gold. The gold is paid, but the hook did not
    // run to its end, so the quest stays set up and is not entered.
    QuestMachine stopped(concat({quest_op(21, 12), quest_op(20, 12)}), concat({gold(2), script_record(0)}));
    EXPECT_TRUE(stopped.run_main());
    EXPECT_EQ(stopped.host.calls, (Calls{"gold 1", "gold 2", "gold 2"}));
    EXPECT_EQ(stopped.flags(), 1u);
}

TEST(QuestState, ExitLoseAndUnTrigger) {
    const Bytes enter = concat({quest_op(21, 12), quest_op(20, 12)});
    // InQuest ends its own quest, as its opcode 15 has no operand. The second call finds the quest
    // ended and adds neither gold 4 nor another state 1. Opcode 77 then reports state 3 and the
    // word ends as 3, that is 1 + 2 without the 4; quest 99 is passed over.
    QuestMachine exit(concat({enter, call("InQuest"), call("InQuest"), quest_op(77, 12), quest_op(77, 99)}));
    EXPECT_TRUE(exit.run_main());
    EXPECT_EQ(exit.host.calls, (Calls{"gold 1", "gold 2", "gold 2", "set_quest_state 12,0", "gold 3", "gold 4",
                                      "set_quest_state 12,1", "set_quest_state 12,3"}));
    EXPECT_EQ(exit.flags(), 3u);

    // Quest names match in any case, and a name that fits no quest is skipped. The lose hook runs
    // before the host hears of state 2. The final 7 is 1 + 2 + 4: losing adds the done bit and
    // keeps the entered bit.
    QuestMachine lose(
        concat({enter, script_record(54, concat({operand_text(0x01, "wolfsJAGD"), operand_text(0x01, "Unbekannt")}))}));
    EXPECT_TRUE(lose.run_main());
    EXPECT_EQ(lose.host.calls.back(), "set_quest_state 12,2");
    EXPECT_EQ(lose.host.calls[lose.host.calls.size() - 2], "gold 5");
    EXPECT_EQ(lose.flags(), 7u);

    // An operand that names no quest does not count, and Main belongs to no quest.
    QuestMachine none(concat({enter, quest_op(15, 99)}));
    EXPECT_TRUE(none.run_main());
    EXPECT_EQ(none.flags(), 5u);

    // Two quests share id 12; the id names the first. Ended by name, each quest is judged by
    // its own flag word: the second was never entered, so ending it changes nothing.
    const Bytes by_name = script_record(15, operand_text(0x01, "Zweitjagd"));
    QuestMachine shared(concat({enter, by_name}), gold(2), {{}, {12, "Wolfsjagd"}, {12, "Zweitjagd"}});
    EXPECT_TRUE(shared.run_main());
    EXPECT_EQ(shared.host.calls, (Calls{"gold 1", "gold 2", "gold 2", "set_quest_state 12,0", "gold 3"}));
    EXPECT_EQ(shared.runtime->quest_flags(), (std::vector<std::uint32_t>{0, 5, 0}));
}

TEST(QuestState, GuardsReadTheQuestFlags) {
    struct Case {
        std::uint32_t flags;
        std::vector<bool> holds;  // QuestDone, QuestNotDone, QuestInProgress, QuestNotInProgress
    };
    // Done looks at bit 2 alone. In progress needs bit 4 without bit 2, so 5 counts as in progress
    // while 7, entered and done, does not.
    const std::vector<Case> cases = {
        {0, {false, true, false, true}},
        {5, {false, true, true, false}},
        {7, {true, false, false, true}},
        {3, {true, false, false, true}},
    };
    for (const Case& c : cases) {
        for (std::uint16_t opcode = 10; opcode <= 13; ++opcode) {
            QuestMachine m(concat({quest_op(opcode, 12), gold(1)}));
            // Puts the flag word in through a snapshot, so each value is tried without the script
            // steps that would lead to it.
            QuestRuntimeState state = m.runtime->save_state();
            state.quest_flags[1] = c.flags;
            ASSERT_TRUE(m.runtime->restore_state(std::move(state)));
            // A guard that does not hold ends Main, so the result of the run is the guard's
            // answer. Opcode 10 reads column 0, opcode 13 column 3.
            EXPECT_EQ(m.run_main(), c.holds[opcode - 10u]) << c.flags << " " << opcode;
        }
    }
    // Unknown quests have no flags; without an operand the running function's quest is asked.
    QuestMachine unknown(concat({quest_op(11, 99), quest_op(13, 99), gold(1), script_record(12), gold(2)}));
    // Both negated guards hold for quest 99, so gold 1 is paid. Opcode 12 without an operand asks
    // for Main's quest, finds none and stops the run before gold 2.
    EXPECT_FALSE(unknown.run_main());
    EXPECT_EQ(unknown.host.calls, Calls{"gold 1"});
}

TEST(QuestState, VariableOpcodes) {
    // Adding -5 leaves X at 10, taking 15 from Y's 10 stops at 0, adding to the unset Z starts
    // from 0, and W stays at INT_MAX instead of wrapping. A takes the 10 of X, found as "x", not
    // the sum 11, and the unknown Missing does not disturb it. The empty name creates no variable.
    QuestMachine m(concat({
        named(67, "X", {10}),
        named(67, "Y", {10}),
        named(75, "X", {-5}),
        named(76, "Y", {15}),
        named(75, "Z", {4}),
        named(65, "W", {INT_MAX}),
        named(75, "W", {1}),
        script_record(67, concat({operand_text(0x01, "A"), operand_i32s(0x0B, {1}), operand_text(0x01, "x"),
                                  operand_text(0x01, "Missing")})),
        named(67, "", {5}),
        named(68, "B", {1, 33}),
        script_record(68, concat({operand_text(0x01, "C"), operand_text(0x01, "Resist"), operand_i32s(0x0B, {1})})),
        script_record(68, concat({operand_text(0x01, "C"), operand_text(0x01, "HERO")})),
        script_record(68, concat({operand_text(0x01, "D"), operand_text(0x01, "HEROES"), operand_i32s(0x0B, {3}),
                                  operand_text(0x01, "Resist")})),
        script_record(68, concat({operand_text(0x01, "E"), operand_text(0x01, "X"), operand_i32s(0x0B, {0})})),
        named(68, "heroqbit", {1}),
        named(69, "B", {5, 1}),
        named(69, "Missing", {1}),
        named(69, "HeroQBit", {1}),
        named(105, "R", {5, 8}),
        named(105, "S", {5}),
        named(105, "T", {8, 5}),
    }));
    // With 7 drawn, the range 5 to 8 has four values, 7 % 4 is 3, and 5 + 3 gives R its 8, so the
    // upper bound is included. A single bound of 5 gives 5 and the reversed pair 8, 5 gives 8.
    // Each of the three records draws once.
    m.host.random = 7;
    EXPECT_TRUE(m.run_main());
    const std::string ctx = " {7,-1,0,1}";
    // Bit records about the hero go to the host whole: Resist directly behind the name, HERO as
    // the second operand, or HeroQBit as the name, in any case. HEROES is no such word, and Resist
    // behind a number does not count, so D is handled by the runtime.
    EXPECT_EQ(m.host.calls, (Calls{"run_game_record 68 args=3" + ctx, "run_game_record 68 args=2" + ctx,
                                   "run_game_record 68 args=2" + ctx, "run_game_record 69 args=2" + ctx, "next_random",
                                   "next_random", "next_random"}));
    // Variables stand in the order of their creation. C is absent because both of its records went
    // to the host, and Missing because clearing a bit creates nothing. B loses bit 1 again and
    // ends at 0, D is 1 << 3, and E takes bit 10 from the value of X plus bit 0, together 1025.
    const std::vector<std::pair<std::string, std::int32_t>> expected = {
        {"X", 10}, {"Y", 0}, {"Z", 4}, {"W", INT_MAX}, {"A", 10}, {"B", 0}, {"D", 8}, {"E", 1 | (1 << 10)},
        {"R", 8},  {"S", 5}, {"T", 8}};
    EXPECT_EQ(m.runtime->variables(), expected);
}

TEST(QuestState, PositionsAndDialogEntries) {
    QuestMachine m(concat({
        named(23, "Lager", {1, 2}),
        script_record(23, concat({operand_text(0x01, "LAGER"), operand_text(0x01, "Alt1"), operand_text(0x01, "Alt2"),
                                  operand_i32s(0x0B, {3}), operand_i32s(0x0B, {4}), operand_i32s(0x0B, {5}),
                                  operand_i32s(0x0B, {6}), operand_i32s(0x0B, {7})})),
        script_record(23, operand_i32s(0x0B, {1})),
        script_record(40, sample::dialog_entry("Erster", 1, 2)),
        script_record(40, Bytes{1, 2, 3}),
    }));
    EXPECT_TRUE(m.run_main());
    ASSERT_EQ(m.runtime->positions().size(), 1u);
    // The second record replaces the first because the names differ only in case, and its spelling
    // is kept. Four of its five numbers fit, and the last of the two further texts wins. The
    // record without a name defines nothing.
    EXPECT_EQ(m.runtime->positions()[0], (DefinedPosition{"LAGER", {3, 4, 5, 6}, 4, "Alt2"}));
    const auto& entries = m.runtime->dialog_entries();
    // Two records make three entries: the very first one is stored twice, later ones once. The
    // body is kept byte for byte, even when it is only three bytes long.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0], sample::dialog_entry("Erster", 1, 2));
    EXPECT_EQ(entries[1], entries[0]);
    EXPECT_EQ(entries[2], (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST(QuestState, InitSectionsRunWithTheirOwnBudgets) {
    sample::ScriptFolderSpec spec;
    spec.functions = {{}, {"Hook", concat({script_record(17, operand_i32s(0x0B, {1})), script_record(0)})}};
    spec.start_code = concat({script_record(17, operand_i32s(0x0B, {2})), call("Hook"), gold(3)});
    spec.quest_code = concat({gold(4), gold(5), gold(6), gold(7)});
    ScriptTree tree = test::tree_from_spec(spec);
    test::RecordingHost host;
    QuestRuntime runtime(tree, host);
    // Two steps a record of one operand, one the Ende: the hook runs, gold 3 finds the budget spent.
    runtime.set_init_step_budget(7);
    runtime.run_init_sections();
    // The start code spends 2 + 2 steps, the hook 2 + 1, which makes 7. The quest code begins
    // again at zero: gold 7 starts with 6 steps used and still runs, since the budget is checked
    // before a record, not after it.
    EXPECT_EQ(host.calls, (Calls{"add_experience 2 {-1,-1,0,1}", "add_experience 1 {1,-1,0,2}", "gold 4", "gold 5",
                                 "gold 6", "gold 7"}));
}

TEST(QuestState, SampleTreeSetsUpItsQuestInTheInitSections) {
    ScriptTree tree = test::tree_from_spec(sample::sample_script_spec());
    test::RecordingHost host;
    QuestRuntime runtime(tree, host);
    EXPECT_FALSE(runtime.call_function(1, {}));  // quest 1 is not set up yet
    runtime.run_init_sections();
    EXPECT_EQ(host.calls, Calls{"set_start_position 3232,3232,0"});
    EXPECT_EQ(runtime.quest_flags(), (std::vector<std::uint32_t>{0, 1}));
    host.calls.clear();
    EXPECT_FALSE(runtime.call_function(1, {}));  // set up, but not in progress
    EXPECT_TRUE(host.calls.empty());
    // Owner 9 is carried through to the host, while function and depth are filled in by the
    // runtime. The two blanks after show_text come from an empty text.
    EXPECT_FALSE(runtime.call_function(2, {-1, -1, 9, 0}));
    EXPECT_EQ(host.calls, (Calls{"run_game_record 31 args=3 {2,-1,9,1}", "has_quest_bit 2", "show_text  {2,-1,9,1}"}));
    EXPECT_EQ(runtime.dialog_entries().size(), 2u);
}

TEST(QuestState, SnapshotRoundTripsAndRefusesAnotherTree) {
    // Opcode 14 at the end marks Main as done, which shows up at index 7 of the done list.
    QuestMachine m(
        concat({quest_op(21, 12), quest_op(20, 12), named(67, "Zahl", {42}), named(67, "zweite", {-3}),
                named(23, "Ort", {1, 2, 3}), script_record(40, sample::dialog_entry("D", 1, 2)), script_record(14)}));
    EXPECT_TRUE(m.run_main());
    const QuestRuntimeState saved = m.runtime->save_state();
    EXPECT_EQ(saved.quest_flags, (std::vector<std::uint32_t>{0, 5, 0}));
    EXPECT_EQ(saved.done, (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0, 0, 1}));

    // An empty Main but the same functions and quests: the snapshot is accepted although the code
    // differs.
    QuestMachine fresh(Bytes{});
    EXPECT_TRUE(fresh.runtime->restore_state(saved));
    EXPECT_EQ(fresh.runtime->save_state(), saved);
    std::int32_t value = 0;
    EXPECT_TRUE(fresh.runtime->get_variable("ZAHL", value));
    EXPECT_EQ(value, 42);
    ASSERT_NE(fresh.runtime->find_position("ort"), nullptr);
    EXPECT_FALSE(fresh.run_main());  // done

    // Nine done marks for eight functions must be refused. The variables are emptied too, so a
    // restore that copied part of the state before refusing would be noticed in the comparison
    // below.
    QuestRuntimeState other = saved;
    other.done.push_back(0);
    other.variables.clear();
    EXPECT_FALSE(fresh.runtime->restore_state(other));
    EXPECT_EQ(fresh.runtime->save_state(), saved);

    // Duplicate keys: the first variable stays, a later position overwrites the earlier one.
    QuestRuntimeState duplicates = saved;
    duplicates.variables = {{"Abc", 1}, {"ABC", 2}};
    duplicates.positions = {{"Ort", {1, 2, 0, 0}, 2, ""}, {"ORT", {5, 6, 0, 0}, 2, ""}};
    EXPECT_TRUE(fresh.runtime->restore_state(duplicates));
    EXPECT_EQ(fresh.runtime->variables(), (std::vector<std::pair<std::string, std::int32_t>>{{"Abc", 1}}));
    ASSERT_EQ(fresh.runtime->positions().size(), 1u);
    EXPECT_EQ(fresh.runtime->find_position("ort")->values[0], 5);
}

}  // namespace
}  // namespace orvane::script
