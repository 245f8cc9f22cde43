#include "script/quest_runtime.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "quest_test_host.hpp"
#include "support/log_capture.hpp"
#include "support/name_costs.hpp"
#include "support/temp_dir.hpp"

namespace orvane::script {
namespace {

using Bytes = sample::ScriptBytes;
using Calls = std::vector<std::string>;
using sample::concat;
using sample::operand_flag;
using sample::operand_i32s;
using sample::operand_number_text;
using sample::operand_position_name;
using sample::operand_text;
using sample::operand_u16s;
using sample::operand_variable;
using sample::script_record;
using test::call;
using test::gold;
using test::var_equals;

Bytes set_var(const std::string& name, std::int32_t value) {
    return script_record(67, concat({operand_text(0x01, name), operand_i32s(0x0B, {value})}));
}
Bytes if_(const Bytes& condition) { return script_record(58, condition); }
Bytes else_if(const Bytes& condition) { return script_record(66, condition); }
Bytes else_() { return script_record(59); }
Bytes end() { return script_record(0); }

// One runtime over a tree of named functions; function 1 is the first one given.
struct Machine {
    explicit Machine(std::vector<sample::ScriptFunctionSpec> functions, std::vector<sample::QuestSpec> quests = {}) {
        sample::ScriptFolderSpec spec;
        spec.functions.push_back({});
        for (auto& f : functions) spec.functions.push_back(std::move(f));
        spec.quests.push_back({});
        for (auto& q : quests) spec.quests.push_back(std::move(q));
        tree = test::tree_from_spec(spec);
        runtime = std::make_unique<QuestRuntime>(tree, host);
        // Step counts must not depend on how busy the machine is: the clock's backstop is tested
        // on its own, with a clock of its own.
        runtime->set_clock({});
    }
    bool run(int index = 1, std::int32_t owner = 0) { return runtime->call_function(index, {-1, -1, owner, 0}); }

    ScriptTree tree;
    test::RecordingHost host;
    std::unique_ptr<QuestRuntime> runtime;
};

Machine single(const Bytes& code) { return Machine({{"Main", code}}); }

TEST(QuestRuntime, HostRecordsReachTheHostWithTheirOperands) {
    const Bytes code = concat({
        set_var("Count", 3),
        script_record(23, concat({operand_text(0x01, "Lager"), operand_i32s(0x0B, {10}), operand_i32s(0x0B, {20}),
                                  operand_i32s(0x0B, {3}), operand_i32s(0x0B, {2})})),
        script_record(1, concat({operand_text(0x01, ""), operand_text(0x01, "Wolf+Var(Count)"),
                                 operand_i32s(0x02, {12}), operand_i32s(0x02, {5}), operand_i32s(0x02, {6}),
                                 operand_i32s(0x20, {100, 200, 0}), operand_i32s(0x04, {1, 2, 0}),
                                 operand_i32s(0x20, {9, 9, 9}), operand_u16s(0x03, {90}), operand_i32s(0x11, {3})})),
        script_record(8, concat({operand_i32s(0x02, {-1}), operand_i32s(0x02, {4}), operand_text(0x01, "Kiste"),
                                 operand_position_name(0x04, "lager"), operand_i32s(0x20, {5, 6, 1}),
                                 operand_text(0x29, "Trig+Var(Count)"), operand_text(0x41, "Gold+Var(Count)"),
                                 operand_flag(0x61)})),
        script_record(17, operand_i32s(0x0B, {50})),
        gold(7),
        script_record(26, concat({operand_text(0x1E, "Hallo+Var(Count)"), operand_flag(0x7C)})),
        script_record(45, concat({operand_i32s(0x0B, {12}), operand_i32s(0x0B, {34})})),
        script_record(46, concat({operand_text(0x01, "Held"), operand_position_name(0x04, "CPOS:Wolf")})),
        script_record(53, concat({operand_i32s(0x0B, {5}), operand_text(0x01, "Eintrag")})),
        script_record(55, operand_text(0x01, "Wolf+Var(Count)")),
        script_record(60, concat({operand_text(0x01, "Ja"), operand_text(0x01, "Antwort_Ja")})),
        script_record(72, operand_text(0x01, "Wolf")),
        script_record(95, operand_text(0x01, "Menue")),
        script_record(104, operand_text(0x01, "Knall")),
        script_record(6),                            // carried, not carried out
        script_record(200, operand_flag(0x06)),      // beyond the table
        script_record(2, operand_i32s(0x0B, {1})),   // a game record
        script_record(140),                          // the last game record
        script_record(24, operand_i32s(0x0B, {4})),  // group is dead: go on
        script_record(44),                           // DelDlg ends the block
        gold(99),
    });
    Machine m = single(code);
    EXPECT_FALSE(m.run(1, 5));
    const std::string ctx = " {1,-1,5,1}";
    EXPECT_EQ(
        m.host.calls,
        (Calls{"create_creature Wolf3 type=12 eq=,5,6 pos=ok(1,2,0,0) dir=90 group=3 op=1" + ctx,
               "create_object Kiste type=4 cell=ok:lager:defpos(10,20,2,3) world=ok:world(5,6,1,0) dir=-1 "
               "trigger=Trig3 contents=Gold+Var(Count) hero=1" +
                   ctx,
               "add_experience 50" + ctx, "gold 7", "show_text Hallo3" + ctx, "set_start_position 12,34,0",
               "resolve_position CPOS:Wolf", "teleport Held ok:CPOS:Wolf(7,8,1,0)" + ctx, "quest_book 5,0,Eintrag",
               "delete_by_name Wolf3" + ctx, "add_button Ja,Antwort_Ja" + ctx, "send_to_cell Wolf bad(0,0,0,0)" + ctx,
               "open_dialog Menue" + ctx, "play_sound Knall" + ctx, "run_game_record 2 args=1" + ctx,
               "run_game_record 140 args=0" + ctx, "group_is_dead 4", "remove_dialog" + ctx}));
}

// CreateObj gives the object to the hero on a 0x61 or 0x62 operand unless a 0x8E operand keeps it
// in the world, wherever the operands stand.
TEST(QuestRuntime, CreateObjGoesToTheHeroOnlyWithoutTheKeepOperand) {
    struct Case {
        Bytes operands;
        bool to_hero;
    };
    const Case cases[] = {
        {operand_flag(0x61), true},
        {operand_flag(0x62), true},
        {concat({operand_flag(0x61), operand_flag(0x8E)}), false},
        {concat({operand_flag(0x8E), operand_flag(0x62)}), false},
        {{}, false},
    };
    for (const Case& c : cases) {
        Machine m = single(concat({script_record(8, concat({operand_text(0x01, "Kiste"), operand_i32s(0x02, {4}),
                                                            operand_i32s(0x04, {1, 2, 0}), c.operands}))}));
        m.run();
        ASSERT_EQ(m.host.calls.size(), 1u);
        EXPECT_NE(m.host.calls[0].find(c.to_hero ? " hero=1 " : " hero=0 "), std::string::npos) << m.host.calls[0];
    }
}

TEST(QuestRuntime, OperandDefaultsAndGroupGuard) {
    Machine m = single(concat({script_record(53), script_record(45, operand_i32s(0x0B, {1})),
                               script_record(26, operand_text(0x1E, "T")), script_record(24), gold(1)}));
    m.host.group_dead = false;
    EXPECT_FALSE(m.run());
    EXPECT_EQ(m.host.calls,
              (Calls{"quest_book -1,0,", "set_start_position 1,0,0", "show_text T {1,-1,0,1}", "group_is_dead 0"}));
}

TEST(QuestRuntime, BranchesFollowConditions) {
    const Bytes t = if_(var_equals("T", 1));
    const Bytes f = if_(var_equals("T", 2));
    const Bytes elif_t = else_if(var_equals("T", 1));
    const Bytes elif_f = else_if(var_equals("T", 2));
    struct Case {
        const char* name;
        Bytes code;
        bool result;
        Calls calls;
    };
    const std::vector<Case> cases = {
        {"if false, else", concat({f, gold(1), else_(), gold(2), gold(3)}), true, {"gold 2", "gold 3"}},
        {"if true, else", concat({t, gold(1), else_(), gold(2), gold(3)}), true, {"gold 1", "gold 3"}},
        {"elseif true", concat({f, gold(1), elif_t, gold(2), else_(), gold(3), gold(4)}), true, {"gold 2", "gold 4"}},
        {"end stops the scan", concat({f, gold(1), end(), else_(), gold(2)}), false, {}},
        {"true branch skips elseif to else and one more",
         concat({t, gold(1), elif_t, gold(2), gold(3), else_(), gold(4), gold(5)}),
         true,
         {"gold 1", "gold 5"}},
        {"elseif without else stops", concat({t, gold(1), elif_t, gold(2)}), false, {"gold 1"}},
        {"no branch holds", concat({f, gold(1), elif_f, gold(2)}), false, {}},
        {"inner else ends the outer scan",
         concat({f, gold(1), t, gold(2), else_(), gold(3), gold(4)}),
         true,
         {"gold 3", "gold 4"}},
        {"opcode above the table stops the scan",
         concat({f, gold(1), script_record(141), else_(), gold(2)}),
         false,
         {}},
    };
    for (const Case& c : cases) {
        Machine m = single(concat({set_var("T", 1), c.code}));
        EXPECT_EQ(m.run(), c.result) << c.name;
        EXPECT_EQ(m.host.calls, c.calls) << c.name;
    }
}

TEST(QuestRuntime, BlockChoiceRunsOnlyConfirmedSelectors) {
    struct Case {
        Bytes body;
        bool host_answer;
        Calls calls;
    };
    const std::vector<Case> cases = {
        {{1, 0}, true, {"has_quest_bit 1", "gold 1", "gold 2"}},
        {{5, 0}, false, {"has_quest_bit 5", "gold 2"}},
        {{7, 0}, true, {"gold 2"}},
        {{1}, true, {"gold 2"}},  // too short for a selector
    };
    for (const Case& c : cases) {
        Machine m = single(concat({script_record(41, c.body), gold(1), script_record(42), gold(2)}));
        m.host.quest_bit = c.host_answer;
        EXPECT_TRUE(m.run());
        EXPECT_EQ(m.host.calls, c.calls);
    }
}

TEST(QuestRuntime, ConditionsCheckVariablesAndAskTheHostForTheRest) {
    Machine m = single({});
    m.runtime->set_variable("V", 5);
    struct Case {
        Bytes operands;
        bool holds;
        Calls calls;
    };
    const std::vector<Case> cases = {
        {{}, true, {}},
        {var_equals("v", 5), true, {}},
        {var_equals("V", 4), false, {}},
        {var_equals("Missing", 0), false, {}},
        {var_equals("loc_rg7", 0), true, {"test_condition 48 loc_rg7"}},
        {operand_number_text(0x49, 2, "V"), true, {}},
        {operand_number_text(0x49, 34, "V"), true, {}},
        {operand_number_text(0x49, 1, "V"), false, {}},
        {operand_number_text(0x49, 0, "Missing"), false, {}},
        {operand_number_text(0x4A, 1, "V"), true, {}},
        {operand_number_text(0x4A, 0, "V"), false, {}},
        {operand_number_text(0x6D, 4, "V"), true, {}},
        {operand_number_text(0x6D, 5, "V"), false, {}},
        {operand_number_text(0x6E, 6, "V"), true, {}},
        {operand_number_text(0x6E, 5, "V"), false, {}},
        {operand_flag(0x91), false, {"test_flag"}},
        {operand_flag(0xA0), true, {"test_flag"}},
        {operand_flag(0x06), true, {"test_condition 06"}},
        {concat({var_equals("V", 4), operand_flag(0x91)}), false, {}},
        {concat({var_equals("V", 5), operand_flag(0x91)}), false, {"test_flag"}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Bytes bytes = script_record(58, cases[i].operands);
        ScriptRecord record;
        decode_script_record(bytes.data(), bytes.size(), 0, record);
        m.host.calls.clear();
        EXPECT_EQ(m.runtime->test_conditions(record, {}), cases[i].holds) << "case " << i;
        EXPECT_EQ(m.host.calls, cases[i].calls) << "case " << i;
    }
}

TEST(QuestRuntime, VariableNamesCompositionAndPositions) {
    Machine m = single({});
    QuestRuntime& rt = *m.runtime;
    rt.set_variable("AbcdefghijklmnopqrstuvwxyzABCDEFG", 9);
    std::int32_t value = 0;
    ASSERT_TRUE(rt.get_variable("abcdefghijklmnopqrstuvwxyzabcde", value));
    EXPECT_EQ(value, 9);
    EXPECT_EQ(rt.variables().back().first, "AbcdefghijklmnopqrstuvwxyzABCDE");

    rt.set_variable("Count", 3);
    rt.set_variable("N", -4);
    EXPECT_EQ(rt.compose_var_name("Name+Var(Count)"), "Name3");
    EXPECT_EQ(rt.compose_var_name("Name+var(count)+VAR(N)x"), "Name3-4x");
    EXPECT_EQ(rt.compose_var_name("Name+Var(Missing)"), "Name0");
    EXPECT_EQ(rt.compose_var_name("Name+Var(Count"), "Name+Var(Count");
    EXPECT_EQ(rt.compose_var_name("A+B"), "A+B");

    const auto argument = [](const Bytes& operand) {
        const Bytes bytes = script_record(58, operand);
        ScriptRecord record;
        decode_script_record(bytes.data(), bytes.size(), 0, record);
        return record.arguments.at(0);
    };
    EXPECT_EQ(rt.number_value(argument(operand_variable(0x0B, "count"))), 3);
    EXPECT_EQ(rt.number_value(argument(operand_variable(0x0B, "Missing"))), 0);
    EXPECT_EQ(rt.number_value(argument(operand_number_text(0x48, -1, "X", "Co+Var(N)"))), -1);
    rt.set_variable("Co-4", 11);
    EXPECT_EQ(rt.number_value(argument(operand_number_text(0x48, -1, "X", "Co+Var(N)"))), 11);

    // DefPos Lager with four values, Alias with one value and Lager as its second name.
    m.host.calls.clear();
    const Bytes defs = concat(
        {script_record(23, concat({operand_text(0x01, "Lager"), operand_i32s(0x0B, {1}), operand_i32s(0x0B, {2}),
                                   operand_i32s(0x0B, {3}), operand_i32s(0x0B, {0})})),
         script_record(23, concat({operand_text(0x01, "Alias"), operand_text(0x01, "Lager"), operand_i32s(0x0B, {9})})),
         script_record(23, concat({operand_text(0x01, "Kurz"), operand_i32s(0x0B, {9})}))});
    EXPECT_TRUE(rt.run_block(defs, {}));
    EXPECT_EQ(test::text_of(rt.resolve_position(argument(operand_position_name(0x04, "ALIAS")))),
              "ok:ALIAS:defpos(1,2,0,3)");
    EXPECT_EQ(test::text_of(rt.resolve_position(argument(operand_position_name(0x04, "Kurz")))), "bad:Kurz(0,0,0,0)");
    EXPECT_EQ(test::text_of(rt.resolve_position(argument(operand_position_name(0x04, "Nix")))), "bad:Nix(0,0,0,0)");
    EXPECT_EQ(test::text_of(rt.resolve_position(argument(operand_i32s(0x04, {4, 5, 6})))), "ok(4,5,6,0)");
    EXPECT_TRUE(m.host.calls.empty());
}

TEST(QuestRuntime, CallsNestToDepth32AndCallersRunOn) {
    Machine m({{"Self", concat({gold(1), call("self"), gold(2)})}});
    EXPECT_TRUE(m.run());
    ASSERT_EQ(m.host.calls.size(), 64u);
    EXPECT_EQ(m.host.calls[31], "gold 1");
    EXPECT_EQ(m.host.calls[32], "gold 2");
    // Three records of one operand each on every level, and the called name made its key.
    EXPECT_EQ(m.runtime->step_count(), 32u * (6u + std::string("self").size() / key_bytes_per_step));
    EXPECT_FALSE(m.runtime->call_function(1, {-1, -1, 0, 32}));
}

TEST(QuestRuntime, StepBudgetEndsLoopsAndTheNextTopLevelCallStartsFresh) {
    Machine m({{"Loop", script_record(111)}, {"Caller", concat({call("Loop"), gold(1)})}, {"Ok", gold(2)}});
    EXPECT_EQ(m.runtime->step_budget(), default_step_budget);
    m.runtime->set_step_budget(1000);
    EXPECT_FALSE(m.run(1));
    EXPECT_EQ(m.runtime->step_count(), 1000u);
    // The loop spends the caller's budget too, so the caller stops before its next record.
    EXPECT_FALSE(m.run(2));
    EXPECT_TRUE(m.host.calls.empty());
    EXPECT_TRUE(m.run(3));
    EXPECT_EQ(m.host.calls, Calls{"gold 2"});
}

TEST(QuestRuntime, RefusedCallsChangeNothing) {
    Machine m({{"InitRgPools", gold(1)},
               {"initrg_pools_1", gold(2)},
               {"initrgX(DQ_Quest)", gold(3)},
               {"dqtrgregion5", gold(4)},
               {"DQStartRegionA", gold(5)},
               {"Unknown quest", gold(6), 99},
               {"Not set up", gold(7), 12},
               {"Free", gold(8), -1},
               {"Ends", concat({gold(9), end()})}},
              {{12, "Q"}});
    const std::vector<bool> ran = {false, true, false, false, false, false, false, true, false};
    for (int i = 1; i <= 9; ++i) {
        m.host.calls.clear();
        const bool result = m.run(i);
        EXPECT_EQ(!m.host.calls.empty(), i == 2 || i == 8 || i == 9) << i;
        EXPECT_EQ(result, ran[static_cast<std::size_t>(i - 1)]) << i;
    }
    EXPECT_FALSE(m.run(0));
    EXPECT_FALSE(m.run(10));
    EXPECT_FALSE(m.run(-1));
}

TEST(QuestRuntime, DoneFunctionsAreNeverCalledAgain) {
    Machine m({{"Once", concat({script_record(14), gold(1)})},
               {"Kill", concat({script_record(14, operand_text(0x01, "Victim")), gold(2)})},
               {"Victim", gold(3)},
               {"Self", concat({script_record(14, operand_i32s(0x0B, {77})), gold(4)})},
               {"Other", concat({script_record(14, operand_flag(0x06)), gold(5)})}});
    EXPECT_TRUE(m.run(1));
    EXPECT_FALSE(m.run(1));
    EXPECT_FALSE(m.run(2));  // stop after marking
    EXPECT_FALSE(m.run(3));
    EXPECT_FALSE(m.run(4));
    EXPECT_FALSE(m.run(4));
    EXPECT_TRUE(m.run(5));
    EXPECT_FALSE(m.run(5));
    EXPECT_EQ(m.host.calls, (Calls{"gold 1", "gold 5"}));
    EXPECT_EQ(m.runtime->done(), (std::vector<std::uint8_t>{0, 1, 0, 1, 1, 1}));
}

TEST(QuestRuntime, MalformedCodeEndsTheBlockWithoutThrowing) {
    struct Case {
        const char* name;
        Bytes code;
        bool result;
        Calls calls;
    };
    const std::vector<Case> cases = {
        {"length below 4", concat({gold(1), Bytes{18, 0, 3, 0}, gold(2)}), false, {"gold 1"}},
        {"record past the span", concat({gold(1), Bytes{18, 0, 40, 0, 0x0B}}), false, {"gold 1"}},
        {"three stray bytes", concat({gold(1), Bytes{1, 2, 3}}), false, {"gold 1"}},
        {"truncated operand", concat({script_record(18, Bytes{0x0B, 5, 0}), gold(2)}), true, {"gold 0", "gold 2"}},
        {"bad tag keeps the operands before it",
         concat({script_record(18, concat({operand_i32s(0x0B, {9}), Bytes{0x00, 1, 2, 3}})), gold(2)}),
         true,
         {"gold 9", "gold 2"}},
        {"unknown opcodes pass",
         concat({script_record(141), script_record(65535, Bytes{1, 2, 3}), gold(2)}),
         true,
         {"gold 2"}},
        {"condition scan meets a broken record",
         concat({if_(var_equals("T", 1)), gold(1), Bytes{59, 0, 2, 0}}),
         false,
         {}},
        {"else before a broken record", concat({else_(), Bytes{18, 0, 99, 0}}), false, {}},
        {"elseif scan meets a broken record", concat({else_if({}), gold(1), Bytes{59, 0, 99, 0}}), false, {}},
        {"call of an unknown name", concat({call("Nowhere"), gold(2)}), true, {"gold 2"}},
    };
    for (const Case& c : cases) {
        Machine m = single(c.code);
        bool result = false;
        EXPECT_NO_THROW(result = m.run()) << c.name;
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_EQ(m.host.calls, c.calls) << c.name;
    }

    // A function table entry that points outside the code has an empty body.
    Machine m = single(gold(1));
    m.tree.tables.functions[1].length = 1 << 30;
    EXPECT_TRUE(m.run());
    EXPECT_TRUE(m.host.calls.empty());
}

TEST(QuestRuntime, LoopAroundALongSkippedBranchIsBounded) {
    std::vector<Bytes> parts = {if_(var_equals("T", 1))};
    for (int i = 0; i < 100; ++i) parts.push_back(gold(1));
    parts.push_back(else_());
    parts.push_back(gold(2));
    parts.push_back(script_record(111));
    Bytes code;
    for (const Bytes& p : parts) code.insert(code.end(), p.begin(), p.end());
    Machine m = single(code);
    m.runtime->set_step_budget(1000);
    EXPECT_FALSE(m.run());
    // The 101 records passed over a round cost a step for every four of them, beside the five
    // steps of the records run (IF and gold of one operand each, ToBegin): the loop ends after 33
    // rounds, where the records run alone would have allowed 200.
    EXPECT_EQ(m.host.calls.size(), 33u);
    EXPECT_EQ(m.runtime->step_count(), 1000u);
}

// Dialog entries and variables stop at the script memory budget and at their count bounds; each
// call that meets a bound logs it once, and the memory of the game is counted again when the
// counter says that something was freed.
TEST(QuestRuntime, DialogEntriesAndVariablesStopAtTheirBounds) {
    struct Case {
        const char* name;
        Bytes code;
        std::uint64_t budget;
        std::size_t entries;
        std::size_t variables;
        const char* logged;
    };
    const Bytes inc_i = script_record(75, concat({operand_text(0x01, "i"), operand_i32s(0x0B, {1})}));
    const Case cases[] = {
        // Each round costs about 940 steps for its 60,000 bytes; the budget holds 279 of them
        // (the first entry is kept twice).
        {"long entries", concat({script_record(40, Bytes(60000, 0)), script_record(111)}), 16u << 20, 279, 0,
         "NetScript: Dialogeintrag \"\" verworfen, der Speicher der Skripte ist voll"},
        {"empty entries", concat({script_record(40), script_record(111)}), script_memory_budget,
         dialog_entry_count_limit, 0, "NetScript: Dialogeintrag \"\" verworfen, zu viele Dialogeinträge"},
        {"composed variable names", concat({set_var("v+Var(i)", 1), inc_i, script_record(111)}), script_memory_budget,
         0, variable_count_limit, "NetScript: Variable \"v65535\" verworfen, zu viele Variablen"},
        {"long variable names", concat({set_var("abcdefghijklmnopqrstuvwxyz+Var(i)", 1), inc_i, script_record(111)}),
         20000, 0,
         // i and the names of one to three digits (86, 88 and 90 bytes each).
         2 + 9 + 90 + (20000 - 34 - 10 * 86 - 90 * 88) / 90, "NetScript: Variable"},
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        test::LogCapture log(dir);
        Machine m = single(c.code);
        m.host.memory().set_budget(c.budget);
        // Steps enough that each call reaches the bound before its budget ends it.
        m.runtime->set_step_budget(4 * default_step_budget);
        EXPECT_FALSE(m.run()) << c.name;
        EXPECT_FALSE(m.run()) << c.name;
        EXPECT_EQ(m.runtime->dialog_entries().size(), c.entries) << c.name;
        EXPECT_EQ(m.runtime->variables().size(), c.variables) << c.name;
        EXPECT_LE(m.host.memory().used(), c.budget) << c.name;
        EXPECT_EQ(m.host.memory().used(), m.runtime->kept_bytes()) << c.name;
        const std::string text = log.text();
        EXPECT_NE(text.find(c.logged), std::string::npos) << c.name << "\n" << text;
        std::size_t lines = 0;
        for (std::size_t at = text.find("verworfen"); at != std::string::npos; at = text.find("verworfen", at + 1)) {
            ++lines;
        }
        EXPECT_EQ(lines, 2u) << c.name << "\n" << text;  // one for each call
    }

    // What the game freed comes back once a refusal counts again.
    Machine m = single(concat({script_record(40, Bytes(1000, 0)), script_record(111)}));
    m.host.memory().set_budget(10 * kept_bytes(1000));
    m.run();
    EXPECT_EQ(m.runtime->dialog_entries().size(), 10u);
    m.host.memory().counter = [] { return std::uint64_t{0}; };
    m.run();  // counted again: nothing kept, so ten more
    EXPECT_EQ(m.runtime->dialog_entries().size(), 20u);
}

// A record costs a step, a step per operand and per 64 bytes, and what the host reports it did.
TEST(QuestRuntime, WorkOfRecordsAndOfTheHostCountsAgainstTheBudget) {
    struct Case {
        const char* name;
        Bytes code;
        std::size_t golds;
        std::uint64_t steps;
    };
    const Case cases[] = {
        // gold 99: 2 steps and 99 of the host's; ToBegin 1: the tenth gold ends at 1019.
        {"host work", concat({gold(99), script_record(111)}), 10, 1019},
        // gold 0: 2; a record of 6404 bytes: 101; ToBegin: 1. The tenth round ends at 1039.
        {"record size", concat({gold(0), script_record(6, Bytes(6400, 0)), script_record(111)}), 10, 1039},
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        test::LogCapture log(dir);
        Machine m = single(c.code);
        m.host.on_call = [&](const std::string& call) {
            if (call.rfind("gold ", 0) == 0) m.host.charge_work(std::stoull(call.substr(5)));
        };
        m.runtime->set_step_budget(1000);
        EXPECT_FALSE(m.run()) << c.name;
        EXPECT_EQ(m.host.calls.size(), c.golds) << c.name;
        EXPECT_EQ(m.runtime->step_count(), c.steps) << c.name;
        EXPECT_EQ(log.text(), "NetScript: Main nach " + std::to_string(c.steps) + " Schritten abgebrochen\n") << c.name;
    }
}

// Behind the step budget a steady clock ends a call at its time and the calls of a frame at
// theirs, read between records and in the host's long loops; the cut is logged like a spent budget.
TEST(QuestRuntime, TheClockEndsACallAndAFrameWhoseTimeIsSpent) {
    test::TempDir dir;
    test::LogCapture log(dir);
    // Code the step budget would run for hours: each plain record costs one step, and a host call
    // that loops (as FillSector's search does) asks the clock every few hundred entries.
    Machine m({{"Loop", script_record(111)}, {"Host", concat({gold(1), script_record(111)})}});
    std::uint64_t now = 0;
    std::uint64_t reads = 0;
    m.runtime->set_clock([&] {
        ++reads;
        return now += 1'000'000;  // every read is a millisecond later
    });
    m.runtime->set_step_budget(std::uint64_t{1} << 60);
    EXPECT_FALSE(m.run(1));
    EXPECT_LT(m.runtime->step_count(), m.runtime->step_budget());  // ended by the clock
    // Started at one read, ended at the read that found 100 ms (times the checked builds' scale)
    // spent, at one read every steps_per_clock_read steps.
    const std::uint64_t limit_reads = call_time_limit_ns / 1'000'000;
    EXPECT_EQ(m.runtime->step_count(), limit_reads * steps_per_clock_read);
    EXPECT_EQ(log.text(),
              "NetScript: Loop nach " + std::to_string(m.runtime->step_count()) + " Schritten abgebrochen\n");

    // A frame's calls share twice the time: two spent calls leave nothing for a third.
    const std::size_t mark = log.text().size();
    m.runtime->begin_frame();
    EXPECT_FALSE(m.run(1));
    EXPECT_LT(m.runtime->step_count(), m.runtime->step_budget());  // ended by the clock
    EXPECT_FALSE(m.run(1));
    EXPECT_LT(m.runtime->step_count(), m.runtime->step_budget());  // ended by the clock
    const std::uint64_t before = reads;
    EXPECT_FALSE(m.run(2));
    EXPECT_EQ(reads, before);  // refused without running
    EXPECT_TRUE(m.host.calls.empty());
    EXPECT_NE(log.text().find("NetScript: Host nicht gestartet", mark), std::string::npos) << log.text();

    // A host loop over many entries stops once the time is spent, long before its end.
    m.runtime->begin_frame();
    std::size_t visited = 0;
    m.host.on_call = [&](const std::string&) {
        for (std::size_t i = 0; i < 100'000'000 && !m.host.time_spent(); ++i) ++visited;
    };
    EXPECT_FALSE(m.run(2));
    EXPECT_LT(m.runtime->step_count(), m.runtime->step_budget());  // ended by the clock
    EXPECT_EQ(m.host.calls.size(), 1u);
    EXPECT_LT(visited, limit_reads * steps_per_clock_read);
    // Outside a call nothing is cut.
    EXPECT_FALSE(m.host.time_spent());
}

// StartCode and QuestCode run under the loading screen, where creating a full population takes
// far longer than a frame may: their backstop is seconds, not a call's milliseconds.
TEST(QuestRuntime, TheLoadingScreensCodeHasSecondsBeforeTheClockEndsIt) {
    test::TempDir dir;
    test::LogCapture log(dir);
    Machine m({{"Loop", script_record(111)}});
    m.tree.start_code = script_record(111);
    std::uint64_t now = 0;
    m.runtime->set_clock([&] { return now += 1'000'000'000; });  // every read is a second later
    m.runtime->set_init_step_budget(std::uint64_t{1} << 60);
    m.runtime->run_init_sections();
    const std::uint64_t init_steps = init_time_limit_ns / 1'000'000'000 * steps_per_clock_read;
    EXPECT_NE(log.text().find("NetScript: StartCode.bin nach " + std::to_string(init_steps) + " Schritten"),
              std::string::npos)
        << log.text();
    // An ordinary call on the same clock is cut at the first read past its milliseconds.
    m.runtime->set_step_budget(std::uint64_t{1} << 60);
    EXPECT_FALSE(m.run(1));
    EXPECT_EQ(m.runtime->step_count(), (call_time_limit_ns + 999'999'999) / 1'000'000'000 * steps_per_clock_read);
}

// Once frames are counted, the top-level calls of a frame share twice the step budget; the
// first call that finds nothing left is refused with one line, the next ones silently.
TEST(QuestRuntime, CallsOfOneFrameShareTwiceTheBudget) {
    test::TempDir dir;
    test::LogCapture log(dir);
    Machine m({{"Loop", script_record(111)}, {"Short", concat({gold(1), gold(2)})}});
    m.runtime->set_step_budget(1000);
    m.runtime->begin_frame();
    EXPECT_TRUE(m.run(2));
    EXPECT_EQ(m.runtime->frame_steps(), 4u);
    EXPECT_FALSE(m.run(1));
    EXPECT_EQ(m.runtime->step_count(), 1000u);
    EXPECT_FALSE(m.run(1));
    EXPECT_EQ(m.runtime->step_count(), 996u);  // what the frame had left
    EXPECT_EQ(m.runtime->frame_steps(), 2000u);
    EXPECT_FALSE(m.run(2));
    EXPECT_FALSE(m.run(1));
    EXPECT_EQ(m.host.calls, Calls({"gold 1", "gold 2"}));
    EXPECT_EQ(log.text(),
              "NetScript: Loop nach 1000 Schritten abgebrochen\n"
              "NetScript: Loop nach 996 Schritten abgebrochen\n"
              "NetScript: Short nicht gestartet, die Skripte dieses Bildes haben ihr Budget verbraucht\n");
    m.runtime->begin_frame();
    EXPECT_TRUE(m.run(2));
    EXPECT_EQ(m.host.calls.size(), 4u);
}

}  // namespace
}  // namespace orvane::script

namespace orvane::script {
namespace {

// A clock whose first read starts the call and whose every later read finds its time spent.
void spend_time_at_the_first_check(Machine& m) {
    auto reads = std::make_shared<std::uint64_t>(0);
    m.runtime->set_clock([reads] { return (*reads)++ == 0 ? 0 : std::uint64_t{1} << 62; });
}

// The runtime's own loops over a record's operands ask the call's clock every few hundred operands
// and stop between two of them once the time is spent: what was done stays done, and nothing is
// done half (no creature made from half its operands, no variable set from half its bits).
TEST(QuestRuntime, OperandLoopsStopBetweenTwoOperandsWhenTheCallsTimeIsSpent) {
    constexpr int n = 1000;
    const auto repeat = [](const std::function<Bytes(int)>& operand) {
        Bytes all;
        for (int i = 1; i <= n; ++i) {
            const Bytes part = operand(i);
            all.insert(all.end(), part.begin(), part.end());
        }
        return all;
    };

    {  // ExitQuest over many quests: a prefix of them finished, each with its state reported.
        std::vector<sample::QuestSpec> quests;
        for (int i = 1; i <= n; ++i) quests.push_back({i, "Q" + std::to_string(i)});
        Machine m(
            {{"Main", concat({script_record(15, repeat([](int i) { return operand_i32s(0x0B, {i}); })), gold(1)})}},
            quests);
        QuestRuntimeState state = m.runtime->save_state();
        for (std::uint32_t& f : state.quest_flags) f = quest_set_up | quest_entered;
        ASSERT_TRUE(m.runtime->restore_state(state));
        spend_time_at_the_first_check(m);
        EXPECT_FALSE(m.run());
        const std::size_t finished = m.host.calls.size();
        EXPECT_GT(finished, 0u);
        EXPECT_LT(finished, static_cast<std::size_t>(n));
        for (int i = 1; i <= n; ++i) {
            const bool done = (m.runtime->quest_flags()[static_cast<std::size_t>(i)] & quest_finished) != 0;
            EXPECT_EQ(done, static_cast<std::size_t>(i) <= finished) << i;
        }
        EXPECT_EQ(m.host.calls.back(), "set_quest_state " + std::to_string(finished) + ",1");
    }
    {  // DeleteFunktionBlock naming many functions: a prefix of them marked done.
        std::vector<sample::ScriptFunctionSpec> functions{
            {"Main", script_record(14, repeat([](int i) { return operand_text(0x01, "F" + std::to_string(i)); }))}};
        for (int i = 1; i <= n; ++i) functions.push_back({"F" + std::to_string(i), gold(i)});
        Machine m(functions);
        spend_time_at_the_first_check(m);
        EXPECT_FALSE(m.run());
        const auto& done = m.runtime->done();
        const auto marked = static_cast<std::size_t>(std::count(done.begin(), done.end(), 1));
        EXPECT_GT(marked, 0u);
        EXPECT_LT(marked, static_cast<std::size_t>(n));
        for (std::size_t f = 2; f < done.size(); ++f) EXPECT_EQ(done[f] == 1, f - 1 <= marked) << f;
    }
    // Records whose operands make one thing: cut, they make nothing.
    struct Case {
        const char* name;
        Bytes record;
    };
    const Case cases[] = {
        {"CreateNPC",
         script_record(1, concat({operand_text(0x01, "Wolf"), repeat([](int i) { return operand_i32s(0x02, {i}); })}))},
        {"CreateObj", script_record(8, concat({operand_text(0x01, "Kiste"),
                                               repeat([](int i) { return operand_i32s(0x02, {i}); })}))},
        {"SetVarBit", script_record(68, concat({operand_text(0x01, "Bits"),
                                                repeat([](int i) { return operand_i32s(0x0B, {i}); })}))},
        {"SetVar", script_record(67, concat({operand_text(0x01, "Bits"),
                                             repeat([](int i) { return operand_i32s(0x0B, {i}); })}))},
        {"DefPos", script_record(23, concat({operand_text(0x01, "Ort"),
                                             repeat([](int) { return operand_text(0x01, "Zweitname"); })}))},
        {"IF", script_record(58, repeat([](int) { return operand_flag(0x06); }))},
    };
    for (const Case& c : cases) {
        Machine m = single(concat({c.record, gold(1)}));  // the call ends before the gold
        spend_time_at_the_first_check(m);
        EXPECT_FALSE(m.run()) << c.name;
        // Conditions asked of the host stop at the cut too; nothing else reaches it.
        EXPECT_LT(m.host.calls.size(), static_cast<std::size_t>(n) / 2) << c.name;
        for (const std::string& call : m.host.calls) EXPECT_EQ(call, "test_condition 06") << c.name;
        EXPECT_TRUE(m.runtime->variables().empty()) << c.name;
        EXPECT_TRUE(m.runtime->positions().empty()) << c.name;
    }
}

// A mod may name its variables so that all of them share one bucket of the index under an
// unkeyed hash: a condition record over them takes no longer than one over ordinary names.
TEST(QuestRuntime, VariablesNamedToShareABucketAreFoundAsFastAsOthers) {
    constexpr std::size_t variables = 3000;
    constexpr std::size_t conditions = 1000;
    const auto machine = [&](const std::vector<std::string>& names) {
        Bytes asked;
        for (std::size_t i = 0; i < conditions; ++i) {
            const Bytes one = var_equals(names[i * 3], 1);
            asked.insert(asked.end(), one.begin(), one.end());
        }
        auto m =
            std::make_unique<Machine>(std::vector<sample::ScriptFunctionSpec>{{"Main", concat({if_(asked), gold(1)})}});
        for (const std::string& name : names) m->runtime->set_variable(name, 1);
        return m;
    };
    const std::unique_ptr<Machine> ordinary = machine(test::ordinary_names(variables, "v"));
    const std::unique_ptr<Machine> flooding =
        machine(test::names_in_one_bucket(variables, test::buckets_after(variables), "v"));
    std::size_t runs = 0;
    std::size_t flooding_runs = 0;
    const auto ten = [](Machine& m, std::size_t& count) {
        return [&m, &count] {
            for (int i = 0; i < 10; ++i) m.run(), ++count;
        };
    };
    const test::GrowthCheck check = test::growth_check({ten(*ordinary, runs), ten(*flooding, flooding_runs)},
                                                       [](const std::vector<double>& s) { return s[1] < 3.0 * s[0]; });
    EXPECT_EQ(ordinary->host.calls, Calls(runs, "gold 1"));
    EXPECT_EQ(flooding->host.calls, Calls(flooding_runs, "gold 1"));
    EXPECT_TRUE(check.held) << check.text({"ordinary names", "names of one bucket"});
}

// Making a name's key is charged by its bytes: a record that stores a long name costs the steps of
// lower-casing and hashing it, beyond those of the record's own bytes.
TEST(QuestRuntime, MakingTheKeyOfALongNameIsChargedByItsBytes) {
    const auto steps = [](const std::string& name) {
        Machine m = single(script_record(23, concat({operand_text(0x01, name), operand_i32s(0x0B, {4})})));
        EXPECT_TRUE(m.run());
        EXPECT_NE(m.runtime->find_position(name), nullptr);
        return m.runtime->step_count();
    };
    const std::string long_name(60000, 'L');
    EXPECT_GE(steps(long_name) - steps("L"), (long_name.size() - 1) / key_bytes_per_step);
}

// A name is keyed once where it is stored: a record whose many position operands name a position
// whose second name is 60,000 bytes long does not lower-case that name once for each of them.
TEST(QuestRuntime, ALongSecondNameOfAPositionIsKeyedOnceNotOnceAnOperand) {
    const std::string long_name(60000, 'L');
    Bytes positions;
    for (int i = 0; i < 9000; ++i) {
        const Bytes one = operand_position_name(0x04, "A");
        positions.insert(positions.end(), one.begin(), one.end());
    }
    const Bytes code = concat({
        script_record(23, concat({operand_text(0x01, long_name), operand_i32s(0x0B, {4}), operand_i32s(0x0B, {5})})),
        script_record(23, concat({operand_text(0x01, "A"), operand_text(0x01, long_name), operand_i32s(0x0B, {1})})),
        script_record(1, concat({operand_text(0x01, "Wolf"), positions})),
    });
    std::vector<std::string> calls;
    // Each run from a machine of its own, so that every run keys the name afresh.
    const test::BoundCheck check = test::bound_check(10.0 * static_cast<double>(backstop_scale), [&] {
        Machine m = single(code);
        bool ran = false;
        const double ms = test::thread_ms_of([&] { ran = m.run(); });
        EXPECT_TRUE(ran);
        calls = m.host.calls;
        return ms;
    });
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_NE(calls[0].find("pos=ok:A:defpos(4,5,0,0)"), std::string::npos) << calls[0];
    // One record's bound (10 ms), times the checked builds' scale.
    EXPECT_TRUE(check.held) << check.text();
}

}  // namespace
}  // namespace orvane::script
