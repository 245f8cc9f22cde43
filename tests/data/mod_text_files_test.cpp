/*
 * Feeds literal strings to three text parsers and compares complete results, so a surplus pair or
 * row fails just like a missing one. The key and CSV parsers return their entries in input order,
 * and the integer parser returns success and writes through its second argument. The calls share
 * no state and touch no files.
 */
#include "data/mod_text_files.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace orvane {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;
using Rows = std::vector<std::vector<std::string>>;

TEST(ModTextFiles, KeyTextSkipsCommentsAndReportsBadLinesByNumber) {
    std::vector<std::string> errors;
    Pairs pairs = parse_key_text("# comment\n; comment\n\nA=1\n=x\nB\r\n", &errors);
    EXPECT_EQ(pairs, (Pairs{{"A", "1"}}));
    EXPECT_EQ(errors,
              (std::vector<std::string>{"Zeile 5: kein \"schlüssel=text\"", "Zeile 6: kein \"schlüssel=text\""}));

    // Without an error list bad lines are skipped all the same.
    EXPECT_EQ(parse_key_text("=x\nC=3"), (Pairs{{"C", "3"}}));
}

TEST(ModTextFiles, KeyTextTrimsThenUnescapes) {
    // Trimming must come first: the written \n at both ends of Edge is still backslash and letter
    // then, so it survives as a line break. Unknown escapes and a lone final backslash stay as
    // written, the first '=' splits, and a repeated key is kept as a second pair.
    Pairs pairs = parse_key_text(
        "\xEF\xBB\xBFKey = Hello world \n"
        "Two=a\\nb\\tc\\\\d\n"
        "Tail=ends in \\\n"
        "Other=\\q stays\n"
        "Edge=\\n padded \\n\n"
        "Eq=a=b\n"
        "Key=again\n");
    EXPECT_EQ(pairs, (Pairs{{"Key", "Hello world"},
                            {"Two", "a\nb\tc\\d"},
                            {"Tail", "ends in \\"},
                            {"Other", "\\q stays"},
                            {"Edge", "\n padded \n"},
                            {"Eq", "a=b"},
                            {"Key", "again"}}));
}

// The header has two ';' against one ',', so "name,x" stays one cell. The short row 1;2 is not
// padded to the header's width.
TEST(ModTextFiles, CsvChoosesSeparatorFromFirstDataLine) {
    // Comments and blank lines before the header do not count for the choice.
    EXPECT_EQ(parse_csv("# a,b,c,d\n\n  id;name,x;y\n1;2\n"), (Rows{{"id", "name,x", "y"}, {"1", "2"}}));
    EXPECT_EQ(parse_csv("id,name\n1 , two\n"), (Rows{{"id", "name"}, {"1", "two"}}));
    EXPECT_EQ(parse_csv("a;b,c,d\n"), (Rows{{"a;b", "c", "d"}}));  // more commas
    EXPECT_EQ(parse_csv("a,b;c\n"), (Rows{{"a", "b;c"}}));         // a tie gives ','
    EXPECT_EQ(parse_csv("single\n"), (Rows{{"single"}}));
    EXPECT_EQ(parse_csv(""), Rows{});
    EXPECT_EQ(parse_csv("# only\n   \n"), Rows{});
}

TEST(ModTextFiles, CsvQuotedCellsHoldSeparatorsQuotesAndLineBreaks) {
    // Blanks just inside the quotes are trimmed too, quotes in mid-cell are dropped, a trailing
    // separator yields an empty last cell, and an unclosed quote runs to the end of the text.
    Rows rows = parse_csv("id;text;n\r\n1;\" say \"\"hi\"\"; then\nmore \";2\r\n# skipped\n2;x\"y\"z;\n3;\"open");
    EXPECT_EQ(rows, (Rows{{"id", "text", "n"}, {"1", "say \"hi\"; then\nmore", "2"}, {"2", "xyz", ""}, {"3", "open"}}));
}

TEST(ModTextFiles, ParseIntReadsWholeNumbersOnly) {
    struct Case {
        const char* text;
        bool ok;
        std::int64_t value;
    };
    // Hex fills the 64-bit pattern, so sixteen F digits give -1, while decimal stops at the signed
    // limits. Leading zeros do not count towards the width.
    const Case cases[] = {
        {"42", true, 42},
        {" 42\t", true, 42},
        {"+42", true, 42},
        {"-42", true, -42},
        {"0x2A", true, 42},
        {"0X2a", true, 42},
        {"007", true, 7},
        {"9223372036854775807", true, std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808", true, std::numeric_limits<std::int64_t>::min()},
        {"0xFFFFFFFFFFFFFFFF", true, -1},
        {"0x00000000000000000001", true, 1},
        {"", false, 0},
        {"   ", false, 0},
        {"0x", false, 0},
        {"42a", false, 0},
        {"4 2", false, 0},
        {"0x2G", false, 0},
        {"1.5", false, 0},
        {"+", false, 0},
        {"- 4", false, 0},
        // Out of range is a failure, not a saturated value.
        {"9223372036854775808", false, 0},
        {"-9223372036854775809", false, 0},
        {"99999999999999999999", false, 0},
        {"0x10000000000000000", false, 0},
        // No sign and no second prefix behind 0x.
        {"0x-1", false, 0},
        {"0x+1", false, 0},
        {"0x0x2A", false, 0},
    };
    for (const Case& c : cases) {
        // 12345 is no case's expected value, so the second check shows that a failed parse leaves
        // the output untouched.
        std::int64_t value = 12345;
        EXPECT_EQ(parse_int(c.text, value), c.ok) << '"' << c.text << '"';
        EXPECT_EQ(value, c.ok ? c.value : 12345) << '"' << c.text << '"';
    }
}

}  // namespace
}  // namespace orvane
