/*
 * Checks how a text of timed test commands becomes a list of steps and how due() hands those steps
 * out. Semicolons separate the steps, and a prefix such as t=500: or +250: sets a running time
 * that later steps without a prefix inherit. Steps keep the order of the text even where a time
 * goes backwards, and due() stops at the first one still in the future. Bad text ends in a
 * std::runtime_error that names the step.
 */
#include "tools/test_script.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

TEST(TestScriptParse, TimesRunOnAndCommandsGiveTheirSteps) {
    const TestScript script = parse_test_script(
        "t=500: click 100 200; cell 10,20;;  +250: quit; walk 1 2 3; hero 4 5; cam 6 7; follow; "
        "\tzoom 1.5; shot pic.png; t=100: follow; +-50: quit");
    // The running time goes 500, 500 + 250 = 750, back to 100, then 100 - 50 = 50, since +-
    // subtracts. The empty step between the two semicolons adds no entry.
    const std::vector<std::pair<std::int32_t, std::int32_t>> expected = {
        {500, TestStep::click}, {500, TestStep::cell},   {750, TestStep::quit},   {750, TestStep::walk},
        {750, TestStep::hero},  {750, TestStep::cam},    {750, TestStep::follow}, {750, TestStep::zoom},
        {750, TestStep::shot},  {100, TestStep::follow}, {50, TestStep::quit},
    };
    // Has to stop the test on a mismatch, because the loop indexes steps by the expected count.
    ASSERT_EQ(script.steps.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(script.steps[i].time, expected[i].first);
        EXPECT_EQ(script.steps[i].kind, expected[i].second);
    }
    // Places without a value hold -1, so value_count is what tells a missing value from a typed
    // -1.
    EXPECT_EQ(script.steps[0].values, (std::array<double, 3>{100, 200, -1}));
    EXPECT_EQ(script.steps[0].value_count, 2);
    EXPECT_EQ(script.steps[1].values, (std::array<double, 3>{10, 20, -1}));
    EXPECT_EQ(script.steps[3].values, (std::array<double, 3>{1, 2, 3}));
    EXPECT_EQ(script.steps[3].value_count, 3);
    EXPECT_EQ(script.steps[7].values[0], 1.5);
    EXPECT_EQ(script.steps[8].text, "pic.png");
    EXPECT_TRUE(parse_test_script("").steps.empty());
    EXPECT_TRUE(parse_test_script(" \t; ;").steps.empty());
}

TEST(TestScriptParse, BadStepsAreRefusedWithTheirNumber) {
    // Quoted steps lose their leading blanks but keep trailing ones, as "click 1 x " shows. A lone
    // comma counts as a separator, so "t=5:  ," has no command. Relative times are checked after
    // adding: 2000000000 twice is 4000000000, above the int32 limit of 2147483647.
    const std::pair<const char*, const char*> cases[] = {
        {"t: quit", "Testskript, Schritt 1 (\"t: quit\"): Zeit nicht lesbar"},
        {"quit;  t=abc: quit", "Testskript, Schritt 2 (\"t=abc: quit\"): Zeit nicht lesbar"},
        {"+: quit", "Testskript, Schritt 1 (\"+: quit\"): Zeit nicht lesbar"},
        {"t=inf: quit", "Testskript, Schritt 1 (\"t=inf: quit\"): Zeit nicht lesbar"},
        {"t=1e12: quit", "Testskript, Schritt 1 (\"t=1e12: quit\"): Zeit nicht lesbar"},
        {"t=2000000000: quit; +2000000000: quit", "Testskript, Schritt 2 (\"+2000000000: quit\"): Zeit nicht lesbar"},
        {"+100 quit", "Testskript, Schritt 1 (\"+100 quit\"): Doppelpunkt nach der Zeit fehlt"},
        {"t=5:  ,", "Testskript, Schritt 1 (\"t=5:  ,\"): Befehl fehlt"},
        {"shot a b", "Testskript, Schritt 1 (\"shot a b\"): shot braucht genau einen Dateinamen"},
        {"shot", "Testskript, Schritt 1 (\"shot\"): shot braucht genau einen Dateinamen"},
        {"zoom", "Testskript, Schritt 1 (\"zoom\"): falsche Anzahl Werte"},
        {"walk 1 2 3 4", "Testskript, Schritt 1 (\"walk 1 2 3 4\"): falsche Anzahl Werte"},
        {"follow 1", "Testskript, Schritt 1 (\"follow 1\"): falsche Anzahl Werte"},
        {"click 1 x ", "Testskript, Schritt 1 (\"click 1 x \"): Wert \"x\" ist keine Zahl"},
        {"cell 1 nan", "Testskript, Schritt 1 (\"cell 1 nan\"): Wert \"nan\" ist keine Zahl"},
        {"jump 1", "Testskript, Schritt 1 (\"jump 1\"): unbekannter Befehl \"jump\""},
    };
    for (const auto& [script, message] : cases) {
        SCOPED_TRACE(script);
        try {
            parse_test_script(script);
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), message);
        }
    }
}

// The script remembers how far it has been handed out, so the order of the due() calls matters
// here.
TEST(TestScriptDue, HandsOutEachStepOnceInScriptOrder) {
    TestScript script = parse_test_script("t=500: click 1 2; cell 3 4; +250: quit; t=100: follow");
    EXPECT_TRUE(script.due(499).empty());
    EXPECT_EQ(script.due(500).size(), 2u);
    EXPECT_TRUE(script.due(500).empty());
    // The earlier follow waits behind the quit at 750.
    EXPECT_TRUE(script.due(749).empty());
    const auto last = script.due(750);
    ASSERT_EQ(last.size(), 2u);
    EXPECT_EQ(last[0].kind, TestStep::quit);
    EXPECT_EQ(last[1].kind, TestStep::follow);
    EXPECT_TRUE(script.due(1000000).empty());
}

}  // namespace
}  // namespace orvane
