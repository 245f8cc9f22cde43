/*
 * Tests the texts and the header picture that the launcher shows: folder paths, status and details
 * of a mod, list cells, the conflict box and the labels of hero classes. Most cases pass in
 * hand-made mod entries and compare the whole text. The conflict tests also write mod folders to a
 * temporary directory, because conflicts are found from the files in them. Names that come from
 * mods must appear escaped, so that they cannot add lines of their own.
 */
#include "launcher/launcher_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/file_io.hpp"
#include "launcher/mod_list.hpp"
#include "support/outside_names.hpp"
#include "support/temp_dir.hpp"

namespace {

using orvane::ModListEntry;

// Uses one text as both folder and name and leaves version, author, engine and has_ini at their
// defaults, so a test sets only the fields it is about.
ModListEntry entry(const std::string& name, bool active, bool exists = true) {
    ModListEntry e;
    e.folder = name;
    e.name = name;
    e.active = active;
    e.exists = exists;
    return e;
}

TEST(LauncherText, FoldersAreTakenAgainstTheLauncherFolder) {
    EXPECT_EQ(orvane::trim_blanks_and_quotes(std::string(" \"C:\\x\" ")), "C:\\x");
    EXPECT_EQ(orvane::trim_blanks_and_quotes(std::wstring(L"\"\"")), L"");
    // A drive root keeps its backslash, since "D:" alone would mean the current folder of that
    // drive. Other folders lose every separator at their end.
    EXPECT_EQ(orvane::resolve_mods_folder("D:\\", "L"), "D:\\");
    EXPECT_EQ(orvane::resolve_mods_folder("D:\\mods\\\\", "L"), "D:\\mods");
    EXPECT_EQ(orvane::resolve_mods_folder("", "L"), orvane::join_path("L", "mods"));
    EXPECT_EQ(orvane::resolve_mods_folder("/abs/mods/", "L"), "/abs/mods");
    // Relative: the engine runs in the launcher's folder, so both must mean the same place.
    EXPECT_EQ(orvane::resolve_mods_folder("my mods\\", "L"), orvane::join_path("L", "my mods"));
    EXPECT_EQ(orvane::absolute_folder("L", "..\\game"), orvane::join_path("L", "..\\game"));
    // An empty folder stays empty and does not turn into the launcher's folder, whereas an empty
    // mods folder above falls back to "mods".
    EXPECT_EQ(orvane::absolute_folder("L", ""), "");
}

TEST(LauncherText, StatusAndDetails) {
    ModListEntry e = entry("Mod", true);
    EXPECT_EQ(orvane::mod_status_text(e), "OK (no mod.ini)");
    e.has_ini = true;
    EXPECT_EQ(orvane::mod_status_text(e), "OK");
    // The steps show which status wins: a missing folder hides the engine version, and a version
    // that is too new hides whether there is a mod.ini.
    e.min_engine = "0.16";
    EXPECT_EQ(orvane::mod_status_text(e), "Needs engine 0.16 (this is 0.15)");
    e.exists = false;
    EXPECT_EQ(orvane::mod_status_text(e), "Folder missing");

    ModListEntry full = entry("folder", true);
    full.name = "Name";
    full.version = "1.2";
    full.author = "Ann";
    // Equals the engine's own version, so the mod would run, but the details name the requirement
    // all the same.
    full.min_engine = "0.15";
    full.description = "Text";
    EXPECT_EQ(orvane::mod_details_text({full}, 0, "M"),
              "Name 1.2 by Ann  \xC2\xB7  folder folder  \xC2\xB7  needs engine 0.15\r\nText");
    EXPECT_EQ(orvane::mod_details_text({entry("Bare", false)}, 0, "M"),
              "Bare  \xC2\xB7  folder Bare\r\n(no description)");
    // -1 means that no mod is selected. That gives an empty text while there are mods, and the
    // hint with the mods folder only for an empty list.
    EXPECT_EQ(orvane::mod_details_text({full}, -1, "M"), "");
    EXPECT_EQ(orvane::mod_details_text({}, -1, "M"),
              "No mods yet. Install a mod from a .zip file or put mod folders into M.");
}

// A mod's name of any length takes a list cell of at most 256 characters and an ellipsis, cut
// between characters; shorter ones are shown whole.
TEST(LauncherText, ListCellsAreCutToWhatAColumnShows) {
    EXPECT_EQ(orvane::list_cell_text("Mod"), "Mod");
    const std::string full(orvane::list_cell_characters, 'a');
    // A text of exactly the permitted length is not cut; one more character brings the ellipsis.
    EXPECT_EQ(orvane::list_cell_text(full), full);
    EXPECT_EQ(orvane::list_cell_text(full + "b"), full + "\xE2\x80\xA6");
    std::string umlauts;
    for (int i = 0; i < 100000; ++i) umlauts += "\xC3\xA4";
    const std::string cut = orvane::list_cell_text(umlauts);
    // Each letter here takes two bytes, so the kept part is twice the limit in bytes. A cut that
    // counted bytes would keep only half as many letters.
    EXPECT_EQ(cut, umlauts.substr(0, 2 * orvane::list_cell_characters) + "\xE2\x80\xA6");
}

TEST(LauncherText, ConflictBoxUsesTheNetScriptAssembler) {
    orvane::test::TempDir dir;
    const std::string mods = dir.str("mods");
    EXPECT_EQ(orvane::conflict_box(dir.str("game"), mods, {}).text, "No conflicts between the active mods.");

    for (const char* m : {"First", "Second"}) {
        orvane::test::write_text(dir.path() / "mods" / m / "misc" / "shared.dat", m);
    }
    // Both mods define one function whose names differ only in case, which must count as the same.
    // "Broken" holds an order that does not exist, and only Second defines it.
    orvane::test::write_text(dir.path() / "mods" / "First" / "netscript" / "quests" / "a.nsa",
                             "funktion \"Shared\"\nende\nfunktion \"OnlyFirst\"\nende\n");
    orvane::test::write_text(dir.path() / "mods" / "Second" / "netscript" / "quests" / "b.nsa",
                             "funktion \"shared\"\nende\nfunktion \"Broken\"\nUnknownOrder 1\nende\n");
    std::vector<ModListEntry> list{entry("First", true), entry("Second", true), entry("Later", true)};
    list[0].path = dir.str("mods/First");
    list[1].path = dir.str("mods/Second");
    // Later needs a newer engine and has no folder, so it can only add the notice at the top of
    // the box.
    list[2].min_engine = "9.0";
    list[2].exists = false;
    const orvane::ConflictBox box = orvane::conflict_box(dir.str("game"), mods, list);
    // One shared file and one shared function; the notice about Later is not counted.
    EXPECT_EQ(box.count, 2);
    EXPECT_EQ(box.label, "Conflicts (2, the mod higher up wins):");
    EXPECT_EQ(box.text.substr(0, box.text.find("\r\n")),
              "\"Later\" needs engine 9.0 and will be skipped by this engine.");
    EXPECT_NE(box.text.find("shared.dat: \"First\" wins over \"Second\""), std::string::npos) << box.text;
    // The function goes to Second, the lower of the two in the list, while the file above goes to
    // First.
    EXPECT_NE(box.text.find("netscript quests: shared: \"Second\" wins over \"First\""), std::string::npos) << box.text;
    EXPECT_EQ(box.text.find("Broken"), std::string::npos);
    EXPECT_NE(box.text.back(), '\n');
}

// Names from mod folders and mod.ini files show in one quoting: the details keep their two lines,
// a conflict its one.
TEST(LauncherText, NamesFromModsShowQuotedOnOneLine) {
    std::size_t named_rows = 0;  // rows whose name this system takes for a file
    for (const orvane::test::OutsideName& n : orvane::test::outside_names()) {
        SCOPED_TRACE(n.shown);
        ModListEntry e = entry("f" + n.raw, true);
        e.name = "n" + n.raw;
        e.author = "a" + n.raw;
        EXPECT_EQ(orvane::mod_details_text({e}, 0, "M"),
                  "n" + n.shown + " by a" + n.shown + "  \xC2\xB7  folder f" + n.shown + "\r\n(no description)");

        // The conflicts of two mods without mod.ini, named after their folders.
        orvane::test::TempDir dir;
        // Tries the raw name on disk first. If the system refuses it, the conflict check below
        // runs with plain First and Second, so the expected text still fits.
        bool named = true;
        for (const char* m : {"mods/First", "mods/Second"}) {
            named = named && orvane::test::write_named(dir.str(), m + n.raw + "/x" + n.raw);
        }
        named_rows += named;
        const std::string raw = named ? n.raw : "";
        const std::string shown = named ? n.shown : "";
        for (const char* m : {"mods/First", "mods/Second"}) orvane::test::write_named(dir.str(), m + raw + "/x" + raw);
        const std::vector<ModListEntry> list{entry("First" + raw, true), entry("Second" + raw, true)};
        EXPECT_EQ(orvane::conflict_box(dir.str("game"), dir.str("mods"), list).text,
                  "x" + shown + ": \"First" + shown + "\" wins over \"Second" + shown + "\"");

        // A file stands where the path needs a folder, so saving fails on every system and the
        // error has to quote the name.
        orvane::test::write_text(dir.path() / "plain", "x");
        std::string error;
        EXPECT_FALSE(orvane::save_load_order(orvane::join_path(dir.str("plain"), n.raw), {}, &error));
        EXPECT_EQ(error, "Could not create " + orvane::join_path(dir.str("plain"), n.shown));
    }
    // Makes sure that the fallback to plain names did not replace the real check in nearly every
    // row.
    EXPECT_GE(named_rows, 4u);
}

TEST(LauncherText, HeaderPictureIsTheBrightCorner) {
    orvane::Image screen;
    screen.width = 1024;
    screen.height = 768;
    screen.pixels.assign(1024u * 768u, 0xFF101010u);
    EXPECT_TRUE(orvane::header_picture(screen).empty());
    // Both ends are included, so the bright block is 51 pixels wide and 21 high.
    for (int y = 100; y <= 120; ++y)
        for (int x = 800; x <= 850; ++x) screen.pixels[static_cast<std::size_t>(y) * 1024 + x] = 0xFFFFFFFFu;
    // If this pixel counted, the bright area would reach from row 10 to 120 and from column 800 to
    // 900, and the sizes below would not fit.
    screen.pixels[10u * 1024u + 900u] = 0xFFFFFFFFu;  // above the searched window
    const orvane::Image header = orvane::header_picture(screen);
    // The picture is the block with a margin of 4 pixels on each side, 59 by 29.
    EXPECT_EQ(header.width, 51 + 8);
    EXPECT_EQ(header.height, 21 + 8);
    EXPECT_EQ(header.pixels[0], 0xFF101010u);
    // Row 4, column 4 is the first pixel after the margin, the block's top left corner.
    EXPECT_EQ(header.pixels[4u * 59u + 4u], 0xFFFFFFFFu);

    orvane::Image small;
    small.width = 959;
    small.height = 250;
    small.pixels.assign(959u * 250u, 0xFFFFFFFFu);
    // This screen is bright all over, so its size must be the reason that no header is cut from
    // it.
    EXPECT_TRUE(orvane::header_picture(small).empty());
}

TEST(LauncherText, HeroClassLabelFallsBack) {
    // Without a game folder, or with one that does not exist, the label is made from the number
    // alone.
    EXPECT_EQ(orvane::hero_class_label(3, ""), "Class 3");
    EXPECT_EQ(orvane::hero_class_label(8, "/nonexistent/folder"), "Class 8");
}

}  // namespace
