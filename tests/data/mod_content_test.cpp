/*
 * Builds small mod folders on disk, reads them as the game would, and checks the merged result:
 * textures, models, sounds, texts, table cells, script files and plain files. Most tests go
 * through ModTree, which writes the files and the load order, and then compare the returned ModSet
 * with the expected paths, mod numbers and conflicts. A mod's number is its place in the load
 * order from 0, and where two mods bring the same item the lower number wins. The log is part of
 * the checked behaviour, so a LogCapture has to exist before the call whose lines are tested. The
 * path helpers and the folder listing are also called directly.
 */
#include "data/mod_content.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "data/file_io.hpp"
#include "data/log.hpp"
#include "data/mod_set.hpp"
#include "support/log_capture.hpp"
#include "support/outside_names.hpp"
#include "support/temp_dir.hpp"

namespace orvane {
namespace {

using test::LogCapture;

// A mods folder built file by file; load() reads it in the order the mods were added.
class ModTree {
public:
    // Only a reference to the folder is kept, so the TempDir must be declared before the tree and
    // outlive it.
    explicit ModTree(const test::TempDir& dir) : dir_(dir) {}

    // Adds a mod folder with the given display name (written to its mod.ini).
    ModTree& mod(const std::string& folder, const std::string& name) {
        // Later file() calls write into this mod until the next mod() call. The call order is also
        // the load order: the first mod added gets number 0, the second 1.
        current_ = folder;
        test::write_text(dir_.path() / "game" / "mods" / folder / "mod.ini", "name=" + name + "\n");
        order_ += folder + "\n";
        return *this;
    }
    // Needs a mod() call first; with current_ still empty the file would land beside the mod
    // folders instead of in one. The default text "x" is no real image, model or sound, which is
    // enough because these kinds are sorted by file name alone here.
    ModTree& file(const std::string& relative, const std::string& text = "x") {
        test::write_text(dir_.path() / "game" / "mods" / current_ / relative, text);
        return *this;
    }
    // Gives the path as the loader is expected to spell it. Each part goes through join_path,
    // because the tests compare whole strings and a separator written by hand could differ from
    // the loader's.
    std::string full(const std::string& folder, const std::string& relative) const {
        std::string p = join_path(mods(), folder);
        std::string rest = relative;
        // The erase runs after the join, so each round takes one folder off the front:
        // "textures/sub/x.png" adds "textures", then "sub", and leaves "x.png" for the last join.
        for (std::size_t slash; (slash = rest.find('/')) != std::string::npos; rest.erase(0, slash + 1)) {
            p = join_path(p, rest.substr(0, slash));
        }
        return join_path(p, rest);
    }
    std::string mods() const { return join_path(dir_.str("game"), "mods"); }
    // The load order is written only now, so mods added after this call are not in the returned
    // set.
    std::shared_ptr<ModSet> load() {
        test::write_text(dir_.path() / "game" / "mods" / "load_order.txt", order_);
        return read_load_order(dir_.str("game"), mods());
    }

private:
    const test::TempDir& dir_;
    std::string current_;
    std::string order_;
};

// The added line break ties the match to the end of a log line, so a longer message that merely
// begins with the expected text does not count. The start is not tied: text in front of the match
// is accepted.
bool has_line(const std::string& log, const std::string& line) { return log.find(line + "\n") != std::string::npos; }

TEST(ModContent, PathHelpers) {
    EXPECT_EQ(extension_of("a/b.c/Name.PNG"), "png");
    // The last dot of the whole string counts, even one in a folder name, so callers that want a
    // file's extension should pass a name whose folders hold no dot or strip the folders first.
    EXPECT_EQ(extension_of("dir.x/name"), "x/name");
    EXPECT_EQ(extension_of("name"), "");
    EXPECT_EQ(strip_extension("a.b.tga"), "a.b");
    EXPECT_EQ(strip_extension("name"), "name");
    // The cut is at the first slash only, so the rest keeps its subfolders. A name without a slash
    // has an empty first part, which marks a file in the mod's root.
    EXPECT_EQ(split_first("textures/sub/x.png"), (std::pair<std::string, std::string>{"textures", "sub/x.png"}));
    EXPECT_EQ(split_first("root.txt"), (std::pair<std::string, std::string>{"", "root.txt"}));
}

// The PNG has to win whichever file is met first: "Stone.TGA" sorts before "stone.png" by bytes,
// while "wall.png" sorts before "wall.tga".
TEST(ModContent, TexturesPreferPngWithinAModAndTheFirstModAcross) {
    test::TempDir dir;
    ModTree tree(dir);
    tree.mod("a", "Alpha")
        .file("textures/Stone.TGA")
        .file("textures/stone.png")
        .file("textures/gui_x.png")
        .file("textures/wall.png")
        .file("textures/wall.tga")
        .file("textures/sub/x.png")
        .file("textures/readme.txt");
    tree.mod("b", "Beta").file("textures/STONE.tga").file("textures/only_b.tga");
    LogCapture log(dir);
    std::shared_ptr<ModSet> set = tree.load();

    // STONE, GUI_X, WALL and ONLY_B. The keys are upper case without extension; readme.txt is
    // refused, and the image in the subfolder is no texture.
    ASSERT_EQ(set->textures.size(), 4u);
    EXPECT_EQ(set->textures.at("STONE").path, tree.full("a", "textures/stone.png"));
    EXPECT_EQ(set->textures.at("WALL").path, tree.full("a", "textures/wall.png"));
    EXPECT_EQ(set->textures.at("ONLY_B").mod, 1);
    // Only images directly in textures/ replace textures by name; one in a subfolder stays an
    // ordinary file under its relative path.
    EXPECT_EQ(set->files.at("textures/sub/x.png"), 0);
    // The TGA and PNG of one mod are no conflict. Only the second mod's STONE is reported, once as
    // text and once as a record with both mod numbers.
    EXPECT_EQ(set->conflicts, (std::vector<std::string>{"textures/STONE: \"Alpha\" gewinnt vor \"Beta\""}));
    ASSERT_EQ(set->conflict_records.size(), 1u);
    EXPECT_EQ(set->conflict_records[0].path, "textures/STONE");
    EXPECT_EQ(set->conflict_records[0].winner, 0);
    EXPECT_EQ(set->conflict_records[0].loser, 1);
    EXPECT_TRUE(has_line(log.text(), "Mod \"Alpha\": textures/readme.txt ist kein PNG oder TGA, übergangen"));
    EXPECT_TRUE(has_line(log.text(), "Mod-Konflikt: textures/STONE: \"Alpha\" gewinnt vor \"Beta\""));

    // The lookup ignores case and extension, so asking for a TGA may return a PNG; the caller has
    // to go by the returned path.
    for (const char* name : {"GUI_X.TGA", "gui_x", "gui_x.png"}) {
        const std::string* path = set->texture_file(name);
        ASSERT_NE(path, nullptr) << name;
        EXPECT_EQ(*path, tree.full("a", "textures/gui_x.png"));
    }
    EXPECT_EQ(set->texture_file("nothing"), nullptr);
}

TEST(ModContent, ModelsMatchByNameWithOrWithoutGrn) {
    test::TempDir dir;
    ModTree tree(dir);
    tree.mod("a", "A").file("models/hero.grn").file("models/x.mdl");
    tree.mod("b", "B").file("models/HERO.GRN");
    LogCapture log(dir);
    std::shared_ptr<ModSet> set = tree.load();
    for (const char* name : {"hero.grn", "HERO", "Hero.Grn"}) {
        const std::string* path = set->model_file(name);
        ASSERT_NE(path, nullptr) << name;
        EXPECT_EQ(*path, tree.full("a", "models/hero.grn"));
    }
    // Only a .grn ending is dropped from the name asked for. With any ending dropped, "hero.mdl"
    // would wrongly find hero.grn.
    EXPECT_EQ(set->model_file("hero.mdl"), nullptr);
    EXPECT_TRUE(has_line(log.text(), "Mod \"A\": models/x.mdl ist keine GRN-Datei, übergangen"));
    EXPECT_EQ(set->conflicts, (std::vector<std::string>{"models/HERO: \"A\" gewinnt vor \"B\""}));
}

TEST(ModContent, SoundsAreNumbersUpTo24Bits) {
    test::TempDir dir;
    ModTree tree(dir);
    tree.mod("a", "A")
        .file("sounds/12.wav")
        .file("sounds/0x1F.mp3")
        .file("sounds/ 7 .wav")
        .file("sounds/16777215.wav")
        .file("sounds/05.wav")
        .file("sounds/5.mp3")
        .file("sounds/5.wav");
    // Each name breaks one rule: a second dot in the number, a sign, 2^24 as the first number past
    // 16777215, no number, a foreign extension, and a hex prefix without digits.
    for (const char* bad : {"12.5.wav", "-3.wav", "16777216.wav", "intro.wav", "9.ogg", "0x.wav"}) {
        tree.file(std::string("sounds/") + bad);
    }
    tree.mod("b", "B").file("sounds/12.mp3").file("sounds/40.wav");
    LogCapture log(dir);
    std::shared_ptr<ModSet> set = tree.load();

    // The numbers of both mods, each once and ascending: 0x1F is 31, " 7 " loses its blanks, and
    // 05.wav, 5.mp3 and 5.wav all stand for 5.
    EXPECT_EQ(set->sound_numbers(), (std::vector<std::uint32_t>{5, 7, 12, 31, 40, 16777215}));
    bool mp3 = false;
    ASSERT_NE(set->sound_file(31, &mp3), nullptr);
    EXPECT_TRUE(mp3);
    EXPECT_EQ(*set->sound_file(5, &mp3), tree.full("a", "sounds/05.wav"));  // first in sorted order
    EXPECT_FALSE(mp3);
    EXPECT_EQ(*set->sound_file(7), tree.full("a", "sounds/ 7 .wav"));
    EXPECT_EQ(*set->sound_file(12), tree.full("a", "sounds/12.wav"));
    // Set to true first, so that a write of false on a failed lookup would show.
    mp3 = true;
    EXPECT_EQ(set->sound_file(99, &mp3), nullptr);
    EXPECT_TRUE(mp3);  // untouched when there is no file
    // The number alone is the key: 12.mp3 of the second mod clashes with 12.wav of the first. The
    // three files for 5 lie in one mod and are not reported.
    EXPECT_EQ(set->conflicts, (std::vector<std::string>{"sounds/12: \"A\" gewinnt vor \"B\""}));
    for (const char* bad : {"12.5.wav", "-3.wav", "16777216.wav", "intro.wav", "9.ogg", "0x.wav"}) {
        EXPECT_TRUE(has_line(log.text(), std::string("Mod \"A\": sounds/") + bad +
                                             " ist nicht <nummer>.wav oder <nummer>.mp3, übergangen"))
            << bad;
    }
}

TEST(ModContent, TextsFirstModWinsAndLaterLinesOfOneModReplace) {
    test::TempDir dir;
    ModTree tree(dir);
    tree.mod("a", "A")
        .file("text/Global.txt", "Hello=Hallo\nzeta=Z\nhello=Servus\nbroken line\n")
        .file("text/empty.txt", "# nothing\n")
        .file("text/notes.md", "ignored");
    // The doubled backslash puts a backslash and an n into the file; the loader turns the pair
    // into a real line break, as the text of "New" shows below.
    tree.mod("b", "B").file("text/global.txt", "HELLO=Moin\nNew=Neu\\nZeile\n");
    LogCapture log(dir);
    std::shared_ptr<ModSet> set = tree.load();

    std::vector<ModText> texts = set->texts_for("GLOBAL");
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0].key, "Hello");  // the first spelling stays, the later text wins
    EXPECT_EQ(texts[0].text, "Servus");
    EXPECT_EQ(texts[0].mod, 0);
    EXPECT_EQ(texts[1].key, "New");
    EXPECT_EQ(texts[1].text, "Neu\nZeile");
    EXPECT_EQ(texts[1].mod, 1);
    EXPECT_EQ(texts[2].key, "zeta");
    // A file with nothing but remarks still gets an entry in texts, yet texts_for returns an empty
    // list for it just as for an unknown name.
    EXPECT_TRUE(set->texts_for("empty").empty());
    EXPECT_EQ(set->texts.count("empty"), 1u);
    EXPECT_TRUE(set->texts_for("missing").empty());
    // The file name appears in lower case, but the key in the losing mod's spelling.
    EXPECT_EQ(set->conflicts, (std::vector<std::string>{"text/global: HELLO: \"A\" gewinnt vor \"B\""}));
    EXPECT_TRUE(has_line(log.text(), "Mod \"A\": text/Global.txt: Zeile 4: kein \"schlüssel=text\""));
    EXPECT_EQ(set->files.count("text/notes.md"), 0u);
}

TEST(ModContent, TableCellsByIdAndColumn) {
    test::TempDir dir;
    ModTree tree(dir);
    // The header has two id columns and the last one holds the row's id; the earlier "ID" is kept
    // as a plain column. The column without a name is dropped, and so is "extra", which lies past
    // the header.
    tree.mod("a", "A").file("tables/Items.csv",
                            "# header follows\n"
                            "Name;ID;Price;;id\n"
                            "Sword;x;10;junk;7\n"
                            "Short\n"
                            "\n"
                            "Axe;;;;0x8\n"
                            "Bow;;5;;abc\n"
                            "Spear;;;;4294967296\n"
                            "Mace;;3;;7;extra\n");
    tree.file("tables/noid.csv", "name,price\nx,1\n")
        .file("tables/empty.csv", "")
        .file("tables/sub/deep.csv", "id\n1\n");
    // The separator is found for each file: commas here, semicolons in the other mod's table of
    // the same name.
    tree.mod("b", "B").file("tables/items.csv", "id,name,weight\n7,Club,3\n9,Rod,\n");
    LogCapture log(dir);
    std::shared_ptr<ModSet> set = tree.load();

    std::vector<ModTableRow> rows = set->table_rows("ITEMS");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].id, 7u);
    ASSERT_EQ(rows[0].cells.size(), 4u);  // id, name, price, weight
    EXPECT_EQ(rows[0].cells[0].column, "ID");
    // Sword and Mace both have id 7. Mace comes later and replaces name and price, but its empty
    // ID cell replaces nothing, so Sword's "x" stays.
    EXPECT_EQ(rows[0].cells[0].value, "x");
    EXPECT_EQ(rows[0].cells[1].column, "Name");
    EXPECT_EQ(rows[0].cells[1].value, "Mace");  // a later row of the same mod wins
    EXPECT_EQ(rows[0].cells[2].value, "3");
    EXPECT_EQ(rows[0].cells[3].column, "weight");
    // Mods are merged cell by cell: the second mod adds the weight the first lacks, while its name
    // "Club" loses and becomes the one conflict.
    EXPECT_EQ(rows[0].cells[3].mod, 1);
    EXPECT_EQ(rows[1].id, 8u);
    ASSERT_EQ(rows[1].cells.size(), 1u);
    EXPECT_EQ(rows[1].cells[0].value, "Axe");
    EXPECT_EQ(rows[2].id, 9u);
    // Rod's empty weight makes no cell, so only the name is left.
    EXPECT_EQ(rows[2].cells.size(), 1u);
    EXPECT_EQ(set->tables.count("noid"), 0u);
    EXPECT_EQ(set->files.count("tables/sub/deep.csv"), 1u);

    EXPECT_EQ(set->conflicts, (std::vector<std::string>{"tables/items 7.name: \"A\" gewinnt vor \"B\""}));
    const std::string text = log.text();
    EXPECT_TRUE(has_line(text, "Mod \"A\": tables/Items.csv Zeile 3: keine gültige id, übergangen"));  // Short
    EXPECT_TRUE(has_line(text, "Mod \"A\": tables/Items.csv Zeile 5: keine gültige id, übergangen"));  // abc
    EXPECT_TRUE(has_line(text, "Mod \"A\": tables/Items.csv Zeile 6: keine gültige id, übergangen"));  // 2^32
    EXPECT_TRUE(has_line(text, "Mod \"A\": tables/noid.csv: Spalte \"id\" fehlt, Datei übergangen"));
    // Rows are counted after merging: ids 7, 8 and 9 make three, although the mods bring four
    // valid ids between them. The one plain file is the table in the subfolder.
    EXPECT_TRUE(has_line(text,
                         "Mod-Inhalt: 2 Mods: 0 Texturen, 0 Modelle, 0 Töne, 0 Texte, 3 Tabellenzeilen, "
                         "0 Skriptdateien, 1 Dateien"));
}

TEST(ModContent, ScriptFilesByFolderBelowGameOrModFolder) {
    test::TempDir dir;
    ModTree tree(dir);
    tree.mod("a", "A").file("netscript/quests/a.nsa").file("netscript/top.nsa").file("netscript/readme.txt");
    tree.mod("b", "B").file("netscript/Quests/B.NSA").file("netscript/other/deep/c.nsa");
    std::shared_ptr<ModSet> set = tree.load();

    std::string game_quests = join_path(dir.str("game"), "quests");
    // Backslashes make this an absolute path in Windows spelling, which must match on every
    // system.
    std::replace(game_quests.begin(), game_quests.end(), '/', '\\');
    // Every spelling is cut down to the same folder "quests", so even a path inside the second mod
    // returns the files of both mods, in load order.
    for (const std::string& folder :
         {game_quests, std::string("quests"), std::string("QUESTS/"), tree.full("b", "Quests")}) {
        std::vector<ModFile> files = set->script_files_for(folder);
        ASSERT_EQ(files.size(), 2u) << folder;
        EXPECT_EQ(files[0].path, tree.full("a", "netscript/quests/a.nsa"));
        EXPECT_EQ(files[0].mod, 0);
        EXPECT_EQ(files[1].path, tree.full("b", "netscript/Quests/B.NSA"));
        EXPECT_EQ(files[1].mod, 1);
    }
    // The mods folder lies inside the game folder: the mod's own folder is the longer root.
    EXPECT_EQ(set->script_files_for(join_path(tree.full("a", ""), "netscript\\quests")).size(), 0u);
    // With the mod's folder cut off, "quests" is left and matches. The path above leaves
    // "netscript\quests", and no such folder lies below netscript.
    EXPECT_EQ(set->script_files_for(tree.full("a", "quests")).size(), 2u);
    // An empty folder means the files directly in netscript, here top.nsa; subfolders are not
    // searched.
    EXPECT_EQ(set->script_files_for("").size(), 1u);
    EXPECT_EQ(set->script_files_for("other/deep").size(), 1u);
    EXPECT_TRUE(set->script_files_for("nothing").empty());
    EXPECT_TRUE(set->conflicts.empty());
}

TEST(ModContent, LooseFilesRootFilesAndSummary) {
    test::TempDir dir;
    ModTree tree(dir);
    tree.mod("a", "A").file("README.md").file("LiesMich.txt").file("PAK/Texture.pak").file("notes.txt");
    tree.mod("b", "B").file("readme").file("pak/texture.PAK");
    tree.mod("c", "C").file("Readme.md");
    LogCapture log(dir);
    std::shared_ptr<ModSet> set = tree.load();
    // Readme files in a mod's root, in any case and also as LiesMich, are left out, so three mods
    // with one each cause no conflict. Other files are kept under lower-case paths.
    EXPECT_EQ(set->files, (std::map<std::string, int>{{"notes.txt", 0}, {"pak/texture.pak", 0}}));
    EXPECT_EQ(set->conflicts, (std::vector<std::string>{"pak/texture.PAK: \"A\" gewinnt vor \"B\""}));
    EXPECT_TRUE(has_line(log.text(),
                         "Mod-Inhalt: 3 Mods: 0 Texturen, 0 Modelle, 0 Töne, 0 Texte, 0 Tabellenzeilen, "
                         "0 Skriptdateien, 2 Dateien"));
}

// The log lines of a mod's folder and file names show them in one quoting: on Linux a file name may
// hold a line break, which would forge a log line.
TEST(ModContent, LogLinesShowNamesQuotedOnOneLine) {
    std::size_t named_rows = 0;  // rows whose name this system takes for a file
    for (const test::OutsideName& n : test::outside_names()) {
        SCOPED_TRACE(n.shown);
        test::TempDir dir;
        // load_order.txt holds a folder name on one line.
        const bool one_line_name = n.raw.find_first_of("\r\n") == std::string::npos;
        const std::string folder = one_line_name ? "m" + n.raw : "m";
        const std::string shown_folder = one_line_name ? "m" + n.shown : "m";
        // A .bmp below textures/ forces a log line that names the file. A name the system refuses
        // skips the row, which is not a failure.
        if (!test::write_named(dir.str(), "game/mods/" + folder + "/textures/" + n.raw + ".bmp")) continue;
        ++named_rows;
        test::write_named(dir.str(), "game/mods/" + folder + "/data/" + n.raw + ".txt");
        // The same file in both mods forces a conflict line with the odd name in it.
        test::write_named(dir.str(), "game/mods/b/data/" + n.raw + ".txt");
        test::write_named(dir.str(), "game/mods/load_order.txt",
                          folder + "\nb\n" + (one_line_name ? "gone" + n.raw + "\n" : ""));
        LogCapture log(dir);
        const std::shared_ptr<ModSet> set = read_load_order(dir.str("game"), dir.str("game/mods"));
        ASSERT_EQ(set->entries.size(), 2u);
        const std::string text = log.text();
        // No mod.ini was written, so the folder name also serves as the display name and appears
        // twice.
        EXPECT_TRUE(has_line(text, "  1. " + shown_folder + " [" + shown_folder + "]")) << text;
        EXPECT_TRUE(has_line(
            text, "Mod \"" + shown_folder + "\": textures/" + n.shown + ".bmp ist kein PNG oder TGA, übergangen"))
            << text;
        EXPECT_TRUE(
            has_line(text, "Mod-Konflikt: data/" + n.shown + ".txt: \"" + shown_folder + "\" gewinnt vor \"b\""))
            << text;
        if (one_line_name) {
            EXPECT_TRUE(has_line(text, "Mod übersprungen: gone" + n.shown + ": Ordner fehlt")) << text;
        }
        // A log line starting this way would mean that a line break inside a raw name reached the
        // log.
        EXPECT_EQ(text.find("\nForged"), std::string::npos) << text;
        EXPECT_EQ(text.find('\r'), std::string::npos) << text;
    }
    // Without this floor the test would pass even if every row had been skipped.
    EXPECT_GE(named_rows, 4u);
}

TEST(ModContent, ListingFollowsFolderLinksOnceAndStopsDeep) {
    test::TempDir dir;
    std::filesystem::path root = dir.path() / "mod";
    std::filesystem::path deep = root;
    std::string deep_65 = dir.str("mod");
    // One folder inside the other down to level 66, each with its own file, so the names show
    // exactly where the listing stops. deep_65 follows with join_path to match the logged path.
    for (int depth = 1; depth <= 66; ++depth) {
        deep /= "d";
        if (depth <= 65) deep_65 = join_path(deep_65, "d");
        test::write_text(deep / ("f" + std::to_string(depth)), "x");
    }
    test::write_text(root / "top.txt", "x");
    test::write_text(dir.path() / "shared" / "stone.png", "x");
    bool linked = true;
    try {
        std::filesystem::create_directory_symlink(root, root / "loop");
        std::filesystem::create_directory_symlink(dir.path() / "shared", root / "textures");
        std::filesystem::create_directory_symlink(dir.path() / "shared", root / "zagain");
    } catch (const std::filesystem::filesystem_error&) {
        // Creating links can fail, for instance for lack of rights; the depth limit is then still
        // checked, and only the link checks are left out.
        linked = false;  // no links on this system
    }

    LogCapture log(dir);
    std::vector<ModFileName> files;
    list_mod_files(dir.str("mod"), "", files);
    std::vector<std::string> names;
    for (const ModFileName& f : files) names.push_back(f.relative);
    std::sort(names.begin(), names.end());
    auto count = [&](const char* part) {
        return std::count_if(names.begin(), names.end(), [&](const std::string& n) { return n.find(part) != n.npos; });
    };
    // top.txt and the files of the first 64 folders; the 65th folder is logged.
    EXPECT_EQ(count("f65"), 0);
    EXPECT_EQ(count("/f64"), 1);
    // The folder at level 65 is skipped whole, so f66 below it is gone too.
    EXPECT_TRUE(has_line(log.text(), "Mod-Ordner " + deep_65 + " übergangen: tiefer als 64 Ebenen"));
    if (!linked) {
        // top.txt and f1 to f64; the followed link adds stone.png as the 66th name below.
        EXPECT_EQ(names.size(), 65u);
        return;
    }
    // A linked folder is followed; a loop back to the mod and a second link to the same folder are cut.
    ASSERT_EQ(names.size(), 66u);
    // Both links lead to the same folder, and the one met first, textures, keeps its files; zagain
    // is then cut as already searched.
    EXPECT_EQ(count("textures/stone.png"), 1);
    EXPECT_EQ(count("loop"), 0);
    EXPECT_EQ(count("zagain"), 0);
    const std::string mod = dir.str("mod");
    EXPECT_TRUE(
        has_line(log.text(), "Mod-Ordner " + join_path(mod, "loop") + " übergangen: schon durchsucht (Verknüpfung)"));
    EXPECT_TRUE(
        has_line(log.text(), "Mod-Ordner " + join_path(mod, "zagain") + " übergangen: schon durchsucht (Verknüpfung)"));
}

}  // namespace
}  // namespace orvane
