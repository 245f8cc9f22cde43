/*
 * Tests how texts typed for the developer switches become the engine's command line. The switch
 * table comes first, then the check of a single value, then the building and quoting of the
 * argument string. The last test checks a whole set of fields at once, where the texts and flags
 * are matched to the table by index. The value tests take their table entries from row(), so they
 * depend on the switch texts in the table.
 */
#include "launcher/dev_switch.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using orvane::dev_switches;
using orvane::DevSwitch;

// Compares the whole text, case included, and throws when no entry matches, so a misspelled switch
// in a test case ends that test with an error instead of checking some other entry.
const DevSwitch& row(const std::string& sw) {
    for (const DevSwitch& r : dev_switches())
        if (sw == r.switchText) return r;
    throw std::runtime_error("no row " + sw);
}

TEST(DevSwitch, TableInCommandLineOrder) {
    ASSERT_EQ(dev_switches().size(), 33u);
    EXPECT_STREQ(dev_switches().front().switchText, "-class");
    EXPECT_STREQ(dev_switches().back().switchText, "-autopilot-out");
    EXPECT_EQ(row("-class").controlName, "IDC_DEV_CLASS");
    EXPECT_EQ(row("-max-players").controlName, "IDC_DEV_MAX_PLAYERS");
    int left_out = 0;
    for (const DevSwitch& r : dev_switches()) left_out += r.leftOutInOriginalMode ? 1 : 0;
    EXPECT_EQ(left_out, 4);
}

TEST(DevSwitch, CheckSwitchValue) {
    struct Case {
        const char* sw;
        std::string value;
        bool ok;
        // Holds the normalized value when ok is true and the error message when it is false.
        std::string normalized_or_message;
    };
    // A checkbox that is off normalizes to an empty text, whether given as "0" or as a blank.
    // Numbers stay text, so "0007" keeps its zeros, while the parts of a -tp value lose the blanks
    // around them.
    for (const Case& c : std::vector<Case>{
             {"-mute", "1", true, "1"},
             {"-mute", "0", true, ""},
             {"-mute", " ", true, ""},
             {"-mute", "yes", false, "-mute is a checkbox."},
             {"-load", "7", true, "7"},
             {"-load", "0007", true, "0007"},
             {"-load", "100", false, "-load needs a number from 0 to 99."},
             {"-load", "-1", false, "-load needs a number from 0 to 99."},
             {"-load", "1234567890", false, "-load needs a number from 0 to 99."},
             {"-zoom", "1.5", true, "1.5"},
             {"-zoom", "1,5", false, "-zoom needs a number of at least 0.25 (with a dot, e.g. 1.5)."},
             {"-zoom", "0.1", false, "-zoom needs a number of at least 0.25 (with a dot, e.g. 1.5)."},
             {"-zoom", "1.5.", false, "-zoom needs a number of at least 0.25 (with a dot, e.g. 1.5)."},
             {"-tp", "10,20", true, "10,20"},
             {"-tp", " 12 , -5 ", true, "12,-5"},
             {"-tp", "10,20,1", true, "10,20,1"},
             {"-tp", "10", false, "-tp needs CX,CY or CX,CY,E."},
             {"-tp", "1,2,3,4", false, "-tp needs CX,CY or CX,CY,E."},
             {"-tp", "1,,2", false, "-tp needs CX,CY or CX,CY,E."},
             {"-class", "6", true, "6"},
             {"-class", "7", false, "-class does not offer \"7\"."},
             {"-session", "a \"b\"", false, "Quotation marks are not allowed."},
             {"-session", " my game ", true, "my game"},
         }) {
        // Starts with a wrong text so that the cases expecting an empty result pass only if the
        // check really overwrites it.
        std::string normalized = "stale";
        std::string message;
        const bool ok = orvane::check_switch_value(row(c.sw), c.value, normalized, &message);
        EXPECT_EQ(ok, c.ok) << c.sw << " " << c.value;
        EXPECT_EQ(ok ? normalized : message, c.normalized_or_message) << c.sw << " " << c.value;
    }
}

TEST(DevSwitch, ParseDecimal) {
    std::int32_t n = 0;
    EXPECT_TRUE(orvane::parse_decimal("-123456789", n));
    EXPECT_EQ(n, -123456789);
    // The text must be a number from end to end: "1 " and "0x1" fail although they begin with a
    // digit. 1234567890 would fit into 32 bits, yet its ten digits are refused, while nine digits
    // with a minus sign pass above.
    for (const char* bad : {"", "-", "1234567890", "+1", "1 ", "0x1"})
        EXPECT_FALSE(orvane::parse_decimal(bad, n)) << bad;
}

TEST(DevSwitch, SwitchStringAndEngineArguments) {
    // The map sorts its keys by text, but the expected string puts -zoom before -no-logos and
    // -session before -script, so the order cannot come from the map. The stored "-mute 0" and
    // "-host yes" add nothing.
    std::map<std::string, std::string> map{
        {"-class", "2"}, {"-load", "5"},   {"-script", "C:\\t s\\a.txt"}, {"-zoom", "1.5"}, {"-no-logos", "1"},
        {"-mute", "0"},  {"-host", "yes"}, {"-session", "C:\\my dir\\"}};
    // The blank in the -session value calls for quotes, and its final backslash is doubled because
    // a single one would escape the closing quote. The -script value gets an "@" in front.
    EXPECT_EQ(orvane::build_switch_string(map, false),
              "-class 2 -load 5 -zoom 1.5 -no-logos -session \"C:\\my dir\\\\\" -script \"@C:\\t s\\a.txt\"");
    // Original mode leaves the rows out but keeps them stored.
    EXPECT_EQ(orvane::build_switch_string(map, true),
              "-class 2 -load 5 -session \"C:\\my dir\\\\\" -script \"@C:\\t s\\a.txt\"");
    // An "@" that is already there is not doubled, and without a blank there are no quotes.
    EXPECT_EQ(orvane::build_switch_string({{"-script", "@s.txt"}}, false), "-script @s.txt");

    EXPECT_EQ(orvane::compose_engine_arguments("C:\\Games\\OP", "C:\\OPL\\mods", ""),
              "-data \"C:\\Games\\OP\" -mods \"C:\\OPL\\mods\"");
    // A drive root gets a dot appended, "D:\.", so that its backslash does not stand before the
    // closing quote.
    EXPECT_EQ(orvane::compose_engine_arguments(
                  "D:\\", "m", orvane::join_switches("-class 2 -load 5 -script \"@C:\\t s\\a.txt\"", "-x")),
              "-data \"D:\\.\" -mods \"m\" -class 2 -load 5 -script \"@C:\\t s\\a.txt\" -x");
    EXPECT_EQ(orvane::compose_engine_arguments("g", "m", orvane::join_switches("", "  -x  ")),
              "-data \"g\" -mods \"m\" -x");
    EXPECT_EQ(orvane::quote_switch_value("plain"), "plain");
    // A tab calls for quotes just as a blank does, and the two backslashes at the end become four.
    EXPECT_EQ(orvane::quote_switch_value("a\tb\\\\"), "\"a\tb\\\\\\\\\"");
}

TEST(DevSwitch, CheckingTheFieldsStopsAtTheFirstBadOne) {
    std::vector<std::string> values(dev_switches().size());
    std::vector<bool> unconvertible(dev_switches().size(), false);
    values[2] = "100";  // -load
    // "1" would be refused for -tp as well, so the message shows which field was checked first.
    values[3] = "1";    // -tp, never reached
    std::map<std::string, std::string> map{{"-old", "x"}};
    orvane::SwitchCheck check = orvane::check_switch_values(values, unconvertible, map);
    EXPECT_FALSE(check.ok);
    // The id follows the index: entry 2 reports 1202, and entry 10 below reports 1210.
    EXPECT_EQ(check.failedId, 1202);
    EXPECT_EQ(check.message, "-load needs a number from 0 to 99.");

    values[2] = "5";
    values[3] = "";
    // The text of this field is empty, so the flag alone makes the check fail.
    unconvertible[10] = true;  // -join
    check = orvane::check_switch_values(values, unconvertible, map);
    EXPECT_EQ(check.failedId, 1210);
    EXPECT_EQ(check.message, "-join contains characters that cannot be passed to the engine.");

    unconvertible[10] = false;
    ASSERT_TRUE(orvane::check_switch_values(values, unconvertible, map).ok);
    // Success replaces the map instead of merging into it: "-old" is gone, and the empty fields
    // leave no entries.
    EXPECT_EQ(map, (std::map<std::string, std::string>{{"-load", "5"}}));
}

}  // namespace
