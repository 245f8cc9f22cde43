/*
 * Checks the text listing of script functions, mainly by feeding it back to the assembler. A tree
 * is built in memory from a folder spec, dump_script_tree turns a function into text, and
 * assemble_net_script must return the same bytes, quest and region. Damaged code is listed as
 * well, but with marks that the assembler refuses, so it cannot come back as different bytes
 * unnoticed.
 */
#include "script/net_script_listing.hpp"

#include <gtest/gtest.h>

#include "sample_game/sample_scripts.hpp"
#include "sample_game/script_writer.hpp"
#include "script/net_script_assembler.hpp"
#include "script/script_tree.hpp"

namespace orvane::script {
namespace {

using Bytes = sample::ScriptBytes;
using sample::script_record;

// A tree of the given function bodies (index 0 the placeholder), as the loader builds it.
ScriptTree tree_of(const std::vector<std::pair<std::string, Bytes>>& bodies) {
    sample::ScriptFolderSpec spec;
    spec.functions.push_back({});
    // 3 and 4 are the quest and region that each function gets; the assemble-list-assemble test
    // expects them back.
    for (const auto& [name, code] : bodies) spec.functions.push_back({name, code, 3, 4, 0});
    ScriptTree tree;
    tree.funk_code = sample::funk_code_file(spec);
    tree.tables = read_vectoren(sample::vectoren_file(spec));
    return tree;
}

ScriptTree sample_tree() {
    const sample::ScriptFolderSpec spec = sample::sample_script_spec();
    ScriptTree tree;
    // Code and tables must come from the same spec, because the offsets in the tables point into
    // the code.
    tree.funk_code = sample::funk_code_file(spec);
    tree.tables = read_vectoren(sample::vectoren_file(spec));
    return tree;
}

TEST(NetScriptListing, ListsEveryRecordOfAFunction) {
    const ScriptTree tree = sample_tree();
    // Taken from the table, since it depends on the length of the functions before this one.
    const int offset = tree.tables.functions[2].offset;
    // The left column is the offset of each record within the function: BlockWahl at 114 has a
    // 4-byte head and 2 bytes of data, so BlockEnde follows at 120. Bytes outside ASCII appear as
    // \x escapes.
    EXPECT_EQ(dump_script_tree(tree, 2),
              "#2 @" + std::to_string(offset) +
                  " +148 quest=-1 region=0 \"Dialog_Haendler\"\n"
                  "      0  Dialog 01:\"H\\xC3\\xA4ndler\" 37:1,\"Gr\\xC3\\xBC\\xC3\\x9F dich\" 4B:0\n"
                  "     30  DialogEintrag \"Handeln\" fn=3 bild=7\n"
                  "    114  BlockWahl 2\n"
                  "    120  BlockEnde\n"
                  "    124  Text 3A:\"A\",\"B\" 6F:5,\"Zeile\"\n"
                  "    144  Ende\n");
    EXPECT_EQ(dump_script_tree(tree, 0), "#0 @0 +0 quest=-1 region=0 \"\"\n");
    EXPECT_EQ(dump_script_tree(tree, 9), "Funktion 9 fehlt\n");
    EXPECT_EQ(dump_script_tree(tree, -1), "Funktion -1 fehlt\n");
}

// Listing then assembling gives back every function of the sample: name, quest, region and
// the exact bytes.
TEST(NetScriptListing, SampleTreeRoundTripsExactly) {
    const ScriptTree tree = sample_tree();
    std::string text;
    // Starts at 1 because the placeholder has an empty name, which the assembler refuses. Result i
    // therefore belongs to table entry i + 1 below.
    for (std::size_t i = 1; i < tree.tables.functions.size(); ++i) text += dump_script_tree(tree, static_cast<int>(i));
    const AssemblyResult r = assemble_net_script(text);
    // front() is evaluated only when the check fails, and then the list has an entry.
    EXPECT_TRUE(r.errors.empty()) << r.errors.front();
    ASSERT_EQ(r.functions.size(), tree.tables.functions.size() - 1);
    for (std::size_t i = 0; i < r.functions.size(); ++i) {
        const ScriptFunction& f = tree.tables.functions[i + 1];
        const auto code = tree.function_code(static_cast<int>(i + 1));
        EXPECT_TRUE(r.functions[i].ok);
        EXPECT_EQ(r.functions[i].name, f.name);
        EXPECT_EQ(r.functions[i].quest, f.quest);
        EXPECT_EQ(r.functions[i].region, f.region);
        EXPECT_EQ(r.functions[i].code, Bytes(code.begin(), code.end())) << f.name;
    }
}

TEST(NetScriptListing, HandWrittenTextSurvivesAssembleListAssemble) {
    const AssemblyResult first = assemble_net_script(
        "funktion \"Alles\"\n"
        "Text 01:\"T\xC3\xBCr \\\"\\\\\" 3A:\"\",\"b\" 48:-1,\"N\",\"x>1\" 49:2,\"M\" 4A:-9,\"L\"\n"
        "SetVar 0B:$\"V\" 0B:0x7FFFFFFF 0A:-1 15:(1,2,3,4) 84:5,6 1F:-306253921\n"
        "Op47 06 9F:$\"\" 0C:@\"Ort\" 37:1,\"\" 28:255\n"
        "ende\n");
    ASSERT_TRUE(first.errors.empty()) << first.errors.front();
    const ScriptTree tree = tree_of({{"Alles", first.functions[0].code}});
    const std::string listing = dump_script_tree(tree, 1);
    // Quotes and backslashes are listed as \x22 and \x5C, not as they were typed. The text may
    // thus differ from the input; only the assembled bytes have to match.
    EXPECT_NE(listing.find("01:\"T\\xC3\\xBCr \\x22\\x5C\""), std::string::npos) << listing;
    const AssemblyResult second = assemble_net_script(listing);
    ASSERT_TRUE(second.errors.empty()) << second.errors.front();
    EXPECT_EQ(second.functions[0].code, first.functions[0].code);
    // The first text named no quest or region; these values come from the tree through the listing
    // header.
    EXPECT_EQ(second.functions[0].quest, 3);
    EXPECT_EQ(second.functions[0].region, 4);
}

TEST(NetScriptListing, MarkedLinesAreListedButRefused) {
    // Rest has 3 bytes left over, too few for a 4-byte head. Tag meets the invalid tag FF after a
    // good operand. Kurz has two of the four bytes of a number. Roh has 3 data bytes where
    // BlockWahl takes 2, then a DialogEintrag that is far too short.
    const ScriptTree tree = tree_of({
        {"Rest", sample::concat({script_record(62), {0x01, 0x00, 0x09}})},
        {"Tag", script_record(26, {0x01, 'A', 0, 0xFF, 0x05})},
        {"Kurz", script_record(26, {0x0B, 0x05, 0x00})},
        {"Roh", sample::concat({script_record(41, {1, 0, 0}), script_record(40, {1, 2})})},
    });
    const struct {
        int index;
        const char* line;
        const char* error;
    } cases[] = {
        {1, "  Rest 3 Byte\n", "Zeile 3: Rest-Bytes des Disassemblers sind nicht übersetzbar"},
        {2, "      0  Text 01:\"A\" !Fehler-Tag\n",
         "Zeile 2: Datensatz mit Markierung !Fehler-Tag (abgeschnitten oder Fehler-Tag) ist nicht übersetzbar"},
        {3, "      0  Text 0B:0!abgeschnitten\n", "Zeile 2: Tag 0B: Komma erwartet bei \"!abgeschnitten\""},
        {4, "      0  BlockWahl roh[3]\n", "Zeile 2: Zahl erwartet bei \"roh[3]\""},
    };
    for (const auto& c : cases) {
        const std::string listing = dump_script_tree(tree, c.index);
        EXPECT_NE(listing.find(c.line), std::string::npos) << listing;
        const AssemblyResult r = assemble_net_script(listing);
        ASSERT_FALSE(r.errors.empty()) << listing;
        EXPECT_EQ(r.errors[0], c.error);
        EXPECT_FALSE(r.functions[0].ok);
    }
    // The second raw record starts at 4 + 3 = 7, so listing goes on after the first one.
    EXPECT_NE(dump_script_tree(tree, 4).find("      7  DialogEintrag roh[2]\n"), std::string::npos);
}

}  // namespace
}  // namespace orvane::script
