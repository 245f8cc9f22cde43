/*
 * Checks how a script folder's binary files become a script tree, and how functions from mods are
 * merged into it. The fixture tests write sample folders into a temporary game directory and load
 * them through GameFiles or directly by path, then compare the tables, code bytes, positions and
 * dialogs with the spec that produced them. The table tests skip the disk: they hand-build byte
 * buffers to hit length checks, or fill a tree in memory to test name lookup, code spans and
 * set_function. One test measures how merge time grows, and the last follows mod script text
 * through to merged code and log lines.
 */
#include "script/script_tree.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <unordered_map>

#include "data/file_io.hpp"
#include "data/game_files.hpp"
#include "data/mod_set.hpp"
#include "sample_game/byte_sink.hpp"
#include "sample_game/sample_scripts.hpp"
#include "sample_game/script_writer.hpp"
#include "support/error_text.hpp"
#include "support/log_capture.hpp"
#include "support/name_costs.hpp"
#include "support/temp_dir.hpp"

namespace orvane::script {
namespace {

using Bytes = sample::ScriptBytes;
using sample::ScriptFolderSpec;

// Gives each test its own game folder with a mods folder below it. The mod set current at
// construction is put back in TearDown, so one installed while a test runs does not carry over
// into the next.
class ScriptTreeTest : public ::testing::Test {
protected:
    void TearDown() override { install_mods(previous_); }

    std::string game() const { return dir_.str("game"); }
    std::string mods() const { return join_path(game(), "mods"); }
    // A mod with its mod.ini, appended to the load order.
    void add_mod(const std::string& folder, const std::string& name) {
        test::write_text(dir_.path() / "game" / "mods" / folder / "mod.ini", "name=" + name + "\n");
        // The load order grows with each call and the file is rewritten whole from it: after
        // add_mod("a", ...) and add_mod("b", ...) it reads "a\nb\n". The order of the calls is
        // therefore the order of the mods, which decides the winner when two change the same
        // function.
        order_ += folder + "\n";
        test::write_text(dir_.path() / "game" / "mods" / "load_order.txt", order_);
    }
    void mod_file(const std::string& folder, const std::string& relative, const std::string& text) {
        test::write_text(dir_.path() / "game" / "mods" / folder / relative, text);
    }

    test::TempDir dir_;
    std::string order_;
    // Initialized when the fixture is constructed, so it holds the mod set from before the test
    // body ran.
    std::shared_ptr<const ModSet> previous_ = current_mods();
};

TEST_F(ScriptTreeTest, LoadsTheSampleTree) {
    sample::write_sample_scripts(dir_.path() / "game");
    const ScriptFolderSpec spec = sample::sample_script_spec();
    GameFiles files(game(), mods());
    const ScriptTree tree = load_game_script_tree(files, sample::sample_script_folder);

    EXPECT_EQ(tree.folder, sample::sample_script_folder);
    EXPECT_EQ(tree.funk_code, sample::funk_code_file(spec));
    EXPECT_EQ(tree.start_code, spec.start_code);
    EXPECT_EQ(tree.quest_code, spec.quest_code);
    EXPECT_EQ(tree.quest_pool_code, spec.quest_pool_code);

    const auto& functions = tree.tables.functions;
    ASSERT_EQ(functions.size(), spec.functions.size());
    EXPECT_EQ(functions[1].name, "Quest_Wolfsplage");
    EXPECT_EQ(functions[1].quest, 1);
    EXPECT_EQ(functions[1].region, 2);
    EXPECT_EQ(functions[3].spare, 5);
    // Code blocks lie back to back in funk_code. The placeholder at index 0 adds no bytes, so
    // function 1 starts at 0 and function 2 starts where it ends, at the size of function 1's
    // code.
    EXPECT_EQ(functions[2].offset, static_cast<std::int32_t>(spec.functions[1].code.size()));
    EXPECT_TRUE(tree.function_code(0).empty());
    // Starts at 1 because index 0 is the placeholder, whose code is always empty.
    for (std::size_t i = 1; i < functions.size(); ++i) {
        const auto code = tree.function_code(static_cast<int>(i));
        EXPECT_EQ(Bytes(code.begin(), code.end()), spec.functions[i].code) << i;
    }

    ASSERT_EQ(tree.tables.quests.size(), 2u);
    // Quest 0 has an empty text block and quest 1 a filled one, so both values of the flag are
    // seen.
    EXPECT_TRUE(tree.tables.quests[0].text_block_empty);
    EXPECT_FALSE(tree.tables.quests[1].text_block_empty);
    EXPECT_EQ(tree.tables.quests[1].name, "Wolfsplage");
    EXPECT_EQ(tree.tables.quests[1].values[7], 8);
    ASSERT_EQ(tree.tables.regions.size(), 1u);
    const RegionRecord& region = tree.tables.regions[0];
    EXPECT_EQ(region.name, "Waldrand");
    EXPECT_EQ(region.values[4], 5);
    EXPECT_EQ(region.lists[0], (std::vector<std::int32_t>{1, 2}));
    EXPECT_TRUE(region.lists[1].empty());
    ASSERT_EQ(region.entries.size(), 1u);
    EXPECT_EQ(region.entries[0].ids, (std::vector<std::int32_t>{7, 8}));
    EXPECT_EQ(region.entries[0].numbers[3], 12);
    EXPECT_EQ(region.entries[0].bytes[7], 8);
    // No bytes are left over, which shows that the reader took every table at its full length.
    EXPECT_EQ(tree.tables.rest, 0u);

    EXPECT_TRUE(tree.has_defpos);
    EXPECT_FALSE(tree.defpos_marker);
    ASSERT_EQ(tree.positions.size(), 2u);
    EXPECT_EQ(tree.positions[0].name, "Waldrand");
    EXPECT_EQ(tree.positions[0].values[1], 200);
    EXPECT_FALSE(tree.positions[0].unset);
    EXPECT_TRUE(tree.positions[1].unset);
    ASSERT_EQ(tree.dialogs.size(), 1u);
    const DialogEntry entry = read_dialog_entry(tree.dialogs[0]);
    // The literal is split because a hex escape takes in every hex digit after it: written in one
    // piece, \x9F followed by "en" would be read as \x9Fe.
    EXPECT_EQ(entry.name,
              "Gr\xC3\xBC\xC3\x9F"
              "en");
    EXPECT_EQ(entry.function, 2);
    EXPECT_EQ(entry.picture, 1);
    EXPECT_EQ(tree.defpos_rest, 0u);
    EXPECT_EQ(tree.tables.index.find("HANDEL_START"), 3);

    // The start script reads the same folder by path; moving the tree keeps the dialog views.
    ScriptTree start = load_start_script_tree(join_path(game(), "bin\\TYPE_NPC_LUMINAR"));
    // The dialog entries are views into bytes the tree holds, so a move must leave those bytes
    // where they are. Reading an entry from the moved tree would show a wrong function if the
    // views had lost their data.
    ScriptTree moved = std::move(start);
    EXPECT_EQ(moved.funk_code, tree.funk_code);
    EXPECT_EQ(read_dialog_entry(moved.dialogs[0]).function, 2);
}

TEST_F(ScriptTreeTest, ModFoldersReplaceCompiledFiles) {
    sample::write_sample_scripts(dir_.path() / "game");
    add_mod("m", "M");
    ScriptFolderSpec spec;
    spec.functions = {{}, {"Nur_im_Mod", sample::script_record(62)}};
    // Without a DefPos.bin in the mod folder the test can show that replacement goes file by file:
    // the function table has the mod's 2 entries, while the 2 positions are still the game's.
    spec.write_defpos = false;
    sample::write_script_folder(dir_.path() / "game" / "mods" / "m" / "bin" / "TYPE_NPC_LUMINAR", spec);
    GameFiles files(game(), mods());
    const ScriptTree tree = load_game_script_tree(files, sample::sample_script_folder);
    ASSERT_EQ(tree.tables.functions.size(), 2u);
    EXPECT_EQ(tree.tables.functions[1].name, "Nur_im_Mod");
    EXPECT_TRUE(tree.has_defpos);  // DefPos.bin still comes from the game folder
    EXPECT_EQ(tree.positions.size(), 2u);
}

TEST_F(ScriptTreeTest, MissingVectorenFailsAndTheRestIsOptional) {
    const std::string folder = dir_.str("scripts");
    // At this point the folder does not exist at all; the error names the folder and the one file
    // a tree cannot do without.
    EXPECT_EQ(test::error_of<std::runtime_error>([&] { load_start_script_tree(folder); }),
              folder + ": keine Vectoren.bin");
    ScriptFolderSpec spec;
    test::write_bytes(dir_.path() / "scripts" / "Vectoren.bin", sample::vectoren_file(spec));
    const ScriptTree tree = load_start_script_tree(folder);
    EXPECT_TRUE(tree.funk_code.empty() && tree.start_code.empty() && tree.quest_code.empty());
    EXPECT_FALSE(tree.has_defpos);
    EXPECT_TRUE(tree.tables.functions.empty());
    // With an empty function table index 1 is out of range, and the answer is an empty span, not
    // an error.
    EXPECT_TRUE(tree.function_code(1).empty());
}

// Builds a file image from 32-bit values followed by zero bytes. The padding sets how much data a
// count appears to have behind it: u32s({1000}, 96) is 4 + 96 = 100 bytes that claim 1000
// functions.
Bytes u32s(std::initializer_list<std::uint32_t> values, std::size_t padding = 0) {
    sample::ByteSink s;
    for (std::uint32_t v : values) s.u32(v);
    s.zeros(padding);
    return s.bytes;
}

// Vectoren.bin up to the region count: no functions, no quests.
Bytes regions_prefix() { return u32s({0, 0}); }

// Each case states a count or length that the bytes behind it cannot satisfy. The exact message
// matters, because it tells which check stopped the read; a later, more general error would mean
// that the count had been believed first.
TEST(ScriptTreeTables, VectorenBoundsFailBeforeAllocating) {
    struct Case {
        const char* name;
        Bytes bytes;
        std::string error;
    };
    const std::string read_error = "ByteView::read außerhalb des Bereichs";
    const std::string sub_error = "ByteView::sub außerhalb des Bereichs";
    // Takes the head by value and returns the extended copy, so regions_prefix() and region_head
    // can start several cases without changing.
    auto with = [](Bytes head, std::initializer_list<Bytes> more) {
        for (const Bytes& b : more) head.insert(head.end(), b.begin(), b.end());
        return head;
    };
    // One region up to its lists: the region count 1, one more word, a 64-byte name block and the
    // five values. What a case appends starts with the region's three lists, each a count and its
    // items, followed by the entry count.
    const Bytes region_head = with(regions_prefix(), {u32s({1, 7}), Bytes(64, 'R'), u32s({1, 2, 3, 4, 5})});
    // Two counts are chosen to wrap in 32-bit arithmetic. 0x40000000 ids of 4 bytes make 2^32,
    // which would become 0 and pass a length check done in 32 bits. The huge region count has no
    // table message of its own: nothing follows it, so reading the first region fails. In the last
    // region case the entry has ids 10 and 20 and numbers 1 to 4, then only 4 of its bytes.
    const Case cases[] = {
        {"1000 functions in 100 bytes", u32s({1000}, 96), "Vectoren.bin: Funktionstabelle zu lang"},
        {"count whose product passes 32 bits", u32s({0xFFFFFFFFu}, 96), "Vectoren.bin: Funktionstabelle zu lang"},
        {"quest table", u32s({0, 2}, 292), "Vectoren.bin: Questtabelle zu lang"},
        {"no region count", u32s({0, 0}), read_error},
        {"huge region count", with(regions_prefix(), {u32s({0xFFFFFFFFu})}), read_error},
        {"region name cut", with(regions_prefix(), {u32s({1, 7}), Bytes(10, 'R')}), sub_error},
        {"region list", with(region_head, {u32s({3, 1})}), "Vectoren.bin: Regionsliste zu lang"},
        {"region entries", with(region_head, {u32s({0, 0, 0, 2}, 40)}), "Vectoren.bin: Regionseinträge zu lang"},
        {"entry id list", with(region_head, {u32s({0, 0, 0, 1, 0x40000000u}, 28)}),
         "Vectoren.bin: Regionsliste zu lang"},
        {"entry cut in its bytes", with(region_head, {u32s({0, 0, 0, 1, 2, 10, 20, 1, 2, 3, 4}, 4)}), read_error},
        {"empty file", {}, read_error},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(test::error_of<std::exception>([&] { read_vectoren(c.bytes); }), c.error) << c.name;
    }
    // Bytes after the last region are counted, not refused.
    const Bytes tail = with(regions_prefix(), {u32s({0}), Bytes(5, 0xAB)});
    EXPECT_EQ(read_vectoren(tail).rest, 5u);
}

// The first word of the file is either the marker 1234 or the number of positions. A file too
// short to hold that word is no error: its 3 bytes are simply counted as rest.
TEST(ScriptTreeTables, DefPosFormsAndBounds) {
    const DefPosTables short_file = read_defpos(Bytes{1, 2, 3});
    EXPECT_FALSE(short_file.marker);
    EXPECT_EQ(short_file.rest, 3u);

    const DefPosTables marker = read_defpos(u32s({1234}));
    EXPECT_TRUE(marker.marker);
    EXPECT_TRUE(marker.positions.empty() && marker.dialogs.empty());
    EXPECT_EQ(marker.rest, 0u);
    // After the marker nothing more is parsed, so the word 9 is not taken for a dialog count but
    // adds its 4 bytes to rest.
    EXPECT_EQ(read_defpos(u32s({1234, 9})).rest, 4u);

    ScriptFolderSpec spec;
    spec.dialogs = {sample::dialog_entry("A", 1, 2), sample::dialog_entry("B", 3, 4)};
    Bytes bytes = sample::defpos_file(spec);
    bytes.push_back(0x55);
    const DefPosTables tables = read_defpos(bytes);
    ASSERT_EQ(tables.dialogs.size(), 2u);
    EXPECT_EQ(read_dialog_entry(tables.dialogs[1]).name, "B");
    EXPECT_EQ(tables.rest, 1u);

    // Two positions do not fit in 150 bytes. The next case has no positions and claims 3 dialogs
    // in 200 bytes. In the last one the dialog count itself is missing, which is a plain read
    // error because that count is required once the file is not a marker.
    EXPECT_EQ(test::error_of<std::exception>([] { read_defpos(u32s({2}, 150)); }),
              "DefPos.bin: Positionstabelle zu lang");
    EXPECT_EQ(test::error_of<std::exception>([] {
                  read_defpos(u32s({0, 3}, 200));
              }),
              "DefPos.bin: Dialogtabelle zu lang");
    EXPECT_EQ(test::error_of<std::exception>([] { read_defpos(u32s({0})); }), "ByteView::read außerhalb des Bereichs");
}

TEST(ScriptTreeTables, FunctionIndexAndCodeSpans) {
    ScriptTree tree;
    tree.funk_code = Bytes(10, 0);
    auto& functions = tree.tables.functions;
    functions.resize(8);
    // "Foo" covers bytes 2 to 5 of the 10 and "foo" all of them. The names differ only in case, so
    // a lookup has to settle on the lower index, 3.
    functions[3] = {"Foo", 2, 4, -1, 0, 0};
    functions[7] = {"foo", 0, 10, -1, 0, 0};
    functions[4] = {"Neg", -1, 2, -1, 0, 0};
    // These bounds fail in different ways: "Neg" starts before the code, "Long" would end at 8 + 3
    // = 11 of 10 bytes, and the sum for "Huge" does not fit in a signed 32-bit integer, so a check
    // that adds offset and length in that type would overflow.
    functions[5] = {"Long", 8, 3, -1, 0, 0};
    functions[6] = {"Huge", 0x7FFFFFFF, 0x7FFFFFFF, -1, 0, 0};
    // Gives the placeholder a range that would be valid, so that its empty span below comes from
    // the index 0 and not from its bounds.
    functions[0].offset = 0;
    functions[0].length = 4;
    EXPECT_EQ(tree.tables.find_function("FOO"), 3);
    EXPECT_EQ(tree.tables.find_function("fo"), -1);
    EXPECT_EQ(tree.tables.find_function(""), 0);  // the placeholder carries the empty name
    EXPECT_EQ(tree.function_code(3).size(), 4u);
    EXPECT_EQ(tree.function_code(7).size(), 10u);
    for (int bad : {0, -1, 4, 5, 6, 8}) EXPECT_TRUE(tree.function_code(bad).empty()) << bad;
}

// set_function appends the new code to funk_code and points the function at it. A known name,
// compared without case, keeps its index and its spelling; an unknown one goes to the end of the
// list. In an empty tree the placeholder is created first, so the first real function gets index
// 1.
TEST(ScriptTreeTables, SetFunctionAppendsOrReplaces) {
    ScriptTree empty;
    const auto first = empty.set_function("Neu", {1, 2}, std::nullopt, std::nullopt);
    EXPECT_EQ(first.index, 1);
    EXPECT_FALSE(first.replaced);
    EXPECT_EQ(empty.tables.functions[0].name, "");

    ScriptTree tree;
    tree.tables.functions.resize(100);
    tree.tables.functions[42].name = "Alt";
    tree.funk_code = {9, 9, 9};
    tree.tables.index.build(tree.tables.functions);
    const auto added = tree.set_function("Neu", {1}, 4, std::nullopt);
    EXPECT_EQ(added.index, 100);
    EXPECT_FALSE(added.replaced);
    // Adding a function leaves the index empty, that is stale; the next lookup has to build it
    // again.
    EXPECT_TRUE(tree.tables.index.empty());
    const auto replaced = tree.set_function("ALT", {5, 6}, std::nullopt, 3);
    EXPECT_EQ(replaced.index, 42);
    EXPECT_TRUE(replaced.replaced);
    const ScriptFunction& f = tree.tables.functions[42];
    EXPECT_EQ(f.name, "Alt");
    // The code was 3 bytes long and "Neu" added 1, so the replacement starts at 4. The bytes the
    // function used before are not removed, which keeps the offsets of all other functions valid.
    EXPECT_EQ(f.offset, 4);
    EXPECT_EQ(f.length, 2);
    EXPECT_EQ(f.quest, -1);
    EXPECT_EQ(f.region, 3);
    EXPECT_EQ(tree.tables.functions[100].quest, 4);
    EXPECT_EQ(tree.funk_code, (Bytes{9, 9, 9, 1, 5, 6}));
    // The index rebuilds itself once it is stale, also when asked directly, after a move and
    // after the list grew behind its back.
    EXPECT_EQ(tree.tables.index.find("neu"), 100);
    EXPECT_EQ(tree.tables.find_function("neu"), 100);
    ScriptTree moved = std::move(tree);
    EXPECT_EQ(moved.tables.index.find("ALT"), 42);
    moved.tables.functions.push_back({"Spaet", 0, 0, -1, 0, 0});
    EXPECT_EQ(moved.tables.index.find("spaet"), 101);
    // A copied table set must answer from its own function list, not from the one it was copied
    // from.
    const VectorenTables copy = moved.tables;
    EXPECT_EQ(copy.index.find("Neu"), 100);
    // The merge finds names the list got behind its back, and of equal names the first from 1.
    const auto late = moved.set_function("SPAET", {7}, std::nullopt, std::nullopt);
    EXPECT_EQ(late.index, 101);
    EXPECT_TRUE(late.replaced);
    moved.tables.functions[7].name = "alt";
    moved.tables.functions.push_back({"ALT", 0, 0, -1, 0, 0});
    // Three functions now match without case: 7, 42 and 102. The lowest index wins, although 42
    // was the one found earlier and the list has grown since.
    EXPECT_EQ(moved.set_function("aLt", {8}, std::nullopt, std::nullopt).index, 7);
    EXPECT_EQ(moved.set_function("Neu", {8}, std::nullopt, std::nullopt).index, 100);
    EXPECT_EQ(moved.tables.functions.size(), 103u);
}

// A mod that brings ten times the functions takes ten times as long to merge (as long as a hashed
// map of their names grows), not a hundred: each name is found by its key. Every function is set twice, the second time
// under another case.
TEST(ScriptTreeTables, MergingFunctionsTakesTimeInProportionToTheirNumber) {
    // Returns the run to be timed. The ASSERT macros leave the function with a plain return, so
    // they have to sit in the inner lambda, which returns nothing.
    const auto merge = [](int count) {
        return [count] {
            ScriptTree tree;
            for (int pass = 0; pass < 2; ++pass) {
                for (int i = 0; i < count; ++i) {
                    const std::string name = (pass == 0 ? "Funktion_" : "FUNKTION_") + std::to_string(i);
                    // The index is i + 1 in both passes because the placeholder holds 0. The
                    // second pass must find each function from the first under its other case
                    // instead of appending it again.
                    ASSERT_EQ(tree.set_function(name, {1, 2, 3, 4}, std::nullopt, std::nullopt).index, i + 1);
                }
            }
            // For 3000 names that makes 3001 entries, and the last one keeps the spelling of the
            // first pass.
            ASSERT_EQ(tree.tables.functions.size(), static_cast<std::size_t>(count) + 1);
            ASSERT_EQ(tree.tables.functions.back().name, "Funktion_" + std::to_string(count - 1));
        };
    };
    // The control grows as the merge should: a hashed map of the same names, filled twice, whose
    // larger table meets the same caches.
    const auto control = [](int count) {
        return [count] {
            std::unordered_map<std::string, int> map;
            for (int pass = 0; pass < 2; ++pass) {
                for (int i = 0; i < count; ++i) {
                    // This map compares names by case, so the second pass adds new keys and the
                    // size ends at twice the count.
                    map.emplace((pass == 0 ? "funktion_" : "FUNKTION_") + std::to_string(i), i);
                }
            }
            ASSERT_EQ(map.size(), static_cast<std::size_t>(count) * 2);
        };
    };
    // The runs are timed as s[0] to s[3] in this order. If the map takes 12 times as long for ten
    // times the names, the merge may take up to 36 times as long; one that searched the whole list
    // for each name would come near 100.
    const test::GrowthCheck check =
        test::growth_check({control(3000), control(30000), merge(3000), merge(30000)},
                           [](const std::vector<double>& s) { return s[3] / s[2] < 3.0 * (s[1] / s[0]); });
    EXPECT_TRUE(check.held) << check.text({"a map of 3,000 names", "of 30,000", "3,000 functions", "30,000"});
}

// Both mods define Neue_Quest, and Beta comes later in the load order, so its code wins. The quest
// and region still come from Alpha, as Beta's version gives none.
TEST_F(ScriptTreeTest, ModScriptsMergeThroughTheModSet) {
    sample::write_sample_scripts(dir_.path() / "game");
    add_mod("a", "Alpha");
    add_mod("b", "Beta");
    // Found by script_files_for: the folder below netscript, any letter case.
    mod_file("a", "netscript/bin/type_npc_luminar/quests.nsa",
             "; Alpha's quests\n"
             "funktion \"Neue_Quest\" quest=1 region=2\n"
             "  AddGold 02:50\n"
             "ende\n"
             "funktion \"Dialog_Haendler\"\n"
             "  Text 01:\"Alpha\"\n"
             "ende\n");
    mod_file("b", "netscript/bin/TYPE_NPC_LUMINAR/b.nsa",
             "function \"neue_quest\"\n"
             "  AddGold 02:75\n"
             "end\n"
             "function \"Handel_Start\"\n"
             "  AddGold 28:300\n"
             "end\n");
    mod_file("b", "netscript/bin/other/ignored.nsa", "funktion \"Anderswo\"\nende\n");

    // Has to exist before the tree is loaded, since the messages checked below are written during
    // the load.
    test::LogCapture log(dir_);
    GameFiles files(game(), mods());
    const ScriptTree tree = load_game_script_tree(files, sample::sample_script_folder);
    const std::string text = log.text();

    const auto& functions = tree.tables.functions;
    const std::size_t added = sample::sample_script_spec().functions.size();  // the new one comes last
    ASSERT_EQ(functions.size(), added + 1);
    EXPECT_EQ(functions[added].name, "Neue_Quest");
    EXPECT_EQ(functions[added].quest, 1);
    EXPECT_EQ(functions[added].region, 2);
    const auto code = tree.function_code(static_cast<int>(added));
    // 75 is Beta's amount; Alpha's 50 must not remain in the code.
    EXPECT_EQ(Bytes(code.begin(), code.end()), sample::script_record(18, sample::operand_i32s(0x02, {75})));
    const auto dialog = tree.function_code(2);
    EXPECT_EQ(Bytes(dialog.begin(), dialog.end()), sample::script_record(26, sample::operand_text(0x01, "Alpha")));
    const auto kept = tree.function_code(3);
    EXPECT_EQ(Bytes(kept.begin(), kept.end()), sample::sample_script_spec().functions[3].code);
    EXPECT_EQ(tree.tables.index.find("NEUE_QUEST"), static_cast<int>(added));
    EXPECT_EQ(tree.tables.index.find("Anderswo"), -1);

    const std::string b_file = join_path(
        join_path(join_path(join_path(join_path(mods(), "b"), "netscript"), "bin"), "TYPE_NPC_LUMINAR"), "b.nsa");
    // The summary counts functions, not definitions: Dialog_Haendler is the one replaced and
    // Neue_Quest the one new, although two mods define it.
    for (const std::string& line : {
             std::string("Mod-Konflikt: netscript bin/TYPE_NPC_LUMINAR: neue_quest: \"Beta\" gewinnt vor \"Alpha\""),
             "Mod \"Beta\": " + b_file + ": Zeile 5: Wert 300 passt nicht in 0..255",
             std::string("Mod \"Beta\": Funktion \"Handel_Start\" hat Fehler und bleibt weg"),
             std::string("Mods: Skriptbaum bin/TYPE_NPC_LUMINAR: 1 Funktionen ersetzt, 1 neu"),
         }) {
        // The added line break pins the end of each message, while whatever the log puts in front
        // of it is ignored.
        EXPECT_NE(text.find(line + "\n"), std::string::npos) << line << "\n" << text;
    }
}

}  // namespace
}  // namespace orvane::script
