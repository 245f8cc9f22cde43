#include "launcher/mod_install.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "data/shown_name.hpp"
#include "data/text_table.hpp"
#include "launcher/launcher_platform.hpp"
#include "launcher/mod_list.hpp"
#include "sample_game/zip_writer.hpp"
#include "support/outside_names.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using orvane::install_mod_from_zip;
using orvane::ModInstallResult;
using orvane::sample::ZipItem;

ZipItem item(const std::string& name, const std::string& data, std::uint16_t method = 8) {
    ZipItem z;
    z.name = name;
    z.data.assign(data.begin(), data.end());
    z.method = method;
    return z;
}

// An entry whose name is marked as UTF-8; other names are read in the DOS code page.
ZipItem utf8_item(const std::string& name, const std::string& data) {
    ZipItem z = item(name, data);
    z.flags = 0x0800;
    return z;
}

// Every file and folder below root with its content ("/" for folders), as one sorted list.
std::vector<std::string> tree(const fs::path& root) {
    std::vector<std::string> out;
    if (!fs::exists(root)) return out;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        std::string rel = fs::relative(e.path(), root).generic_string();
        if (e.is_symlink()) {
            out.push_back(rel + " -> link");
        } else if (e.is_directory()) {
            out.push_back(rel + "/");
        } else {
            out.push_back(rel + " = " + orvane::test::read_all_text(e.path()));
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

class ModInstall : public ::testing::Test {
protected:
    std::string zip(const std::string& name, const std::vector<ZipItem>& items) {
        const auto bytes = orvane::sample::zip_file(items);
        orvane::test::write_bytes(dir.path() / "zips" / name, {bytes.begin(), bytes.end()});
        return dir.str("zips/" + name);
    }
    ModInstallResult install(const std::string& zip_path, bool replace = false) {
        return install_mod_from_zip(zip_path, mods(), replace);
    }
    std::string mods() const { return dir.str("mods"); }
    fs::path mods_path() const { return dir.path() / "mods"; }

    orvane::test::TempDir dir;
};

TEST_F(ModInstall, TopFolderBecomesTheModFolder) {
    const std::string z = zip("whatever.zip", {orvane::sample::zip_directory("MyMod/"), item("MyMod/a.txt", "A"),
                                               item("mymod/deep/er/b.txt", "B", 0), item("MyMod/empty.txt", ""),
                                               item("__MACOSX/MyMod/._a.txt", "junk"),
                                               orvane::sample::zip_symlink("MyMod/link", "/etc/passwd")});
    const ModInstallResult r = install(z);  // the mods folder does not exist yet
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.folder, "MyMod");
    EXPECT_FALSE(r.folderExists);
    EXPECT_EQ(tree(mods_path()), (std::vector<std::string>{"MyMod/", "MyMod/a.txt = A", "MyMod/deep/", "MyMod/deep/er/",
                                                           "MyMod/deep/er/b.txt = B", "MyMod/empty.txt = "}));

    // Top folders that differ in the case of other scripts are one folder on Windows too.
    fs::remove_all(mods_path());
    const ModInstallResult u =
        install(zip("u.zip", {utf8_item("\xC3\x84rger/a.txt", "A"), item("\x84rger/b.txt", "B")}));
    ASSERT_TRUE(u.ok) << u.message;
    EXPECT_EQ(tree(mods_path()),
              (std::vector<std::string>{"\xC3\x84rger/", "\xC3\x84rger/a.txt = A", "\xC3\x84rger/b.txt = B"}));
}

TEST_F(ModInstall, FolderNamedAfterTheArchiveOtherwise) {
    struct Case {
        std::string archive;
        std::vector<ZipItem> items;
        std::string folder;
        std::vector<std::string> files;
    };
    const std::vector<Case> cases = {
        {"pack.zip",
         {item("MyMod/a.txt", "1"), item("Other/b.txt", "2")},
         "pack",
         {"pack/", "pack/MyMod/", "pack/MyMod/a.txt = 1", "pack/Other/", "pack/Other/b.txt = 2"}},
        {"Cool.Mod.Final.zip", {item("x.txt", "3")}, "Cool.Mod.Final", {"Cool.Mod.Final/", "Cool.Mod.Final/x.txt = 3"}},
        {".zip", {item("y.txt", "4")}, ".zip", {".zip/", ".zip/y.txt = 4"}},
        {"noext",
         {item("z.txt", "5"), item("sub/w.txt", "6")},
         "noext",
         {"noext/", "noext/sub/", "noext/sub/w.txt = 6", "noext/z.txt = 5"}},
    };
    for (const Case& c : cases) {
        fs::remove_all(mods_path());
        const ModInstallResult r = install(zip(c.archive, c.items));
        ASSERT_TRUE(r.ok) << c.archive << ": " << r.message;
        EXPECT_EQ(r.folder, c.folder);
        EXPECT_EQ(tree(mods_path()), c.files) << c.archive;
    }
}

TEST_F(ModInstall, RefusesUnsafePathsAndWritesNothing) {
    fs::create_directories(mods_path() / "Keep");
    orvane::test::write_text(mods_path() / "Keep" / "k.txt", "kept");
    const auto before = tree(mods_path());
    for (const std::string& bad : std::vector<std::string>{
             "../evil.txt", "M/../../evil.txt", "/abs.txt", "\\abs.txt", "\\\\server\\share\\x.txt", "C:/x.txt",
             "M/C:x.txt", "M\\..\\..\\x.txt", "M/CON.txt", "M/lpt1", "M/part.", "M/part ", "M/...", "M/ . ", "M/a*b",
             "M/a?b", "M/a|b", "M/a<b>", "M/\"q\""}) {
        const ModInstallResult r = install(zip("bad.zip", {item("M/fine.txt", "x"), item(bad, "evil")}));
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.message, "Unsafe path in the archive: \"" + bad + "\". Nothing was installed.");
        EXPECT_EQ(tree(mods_path()), before) << bad;
    }
    EXPECT_FALSE(fs::exists(dir.path() / "evil.txt"));
    // A superscript digit names a port as well; the DOS code page has the two.
    const ModInstallResult r = install(zip("bad.zip", {item("M/fine.txt", "x"), item("M/lpt\xFD.log", "evil")}));
    EXPECT_EQ(r.message, "Unsafe path in the archive: \"M/lpt\xC2\xB2.log\". Nothing was installed.");
    EXPECT_EQ(tree(mods_path()), before);
    // The name is quoted with its control bytes escaped: a NUL would cut the message wherever it
    // is shown, and a line break would forge a line of it.
    for (const auto& [bad, shown] : std::vector<std::pair<std::string, std::string>>{
             {std::string("M/a\0b.txt", 9), "M/a\\x00b.txt"},
             {std::string("M/ctl\x01", 6), "M/ctl\\x01"},
             {"M/tab\there\x1F", "M/tab\\x09here\\x1F"},
             {"M/line\r\nUnsafe", "M/line\\x0D\\x0AUnsafe"},
             {"M/del\x7F*", "M/del\\x7F*"},
         }) {
        const ModInstallResult c = install(zip("bad.zip", {item("M/fine.txt", "x"), item(bad, "evil")}));
        EXPECT_FALSE(c.ok);
        EXPECT_EQ(c.message, "Unsafe path in the archive: \"" + shown + "\". Nothing was installed.");
        EXPECT_EQ(tree(mods_path()), before) << shown;
    }
}

// Every message that names an entry, the mod folder or the archive shows the name in one quoting
// and on one line, and an entry name that is no UTF-8 is refused: written as it stands, it would be
// raw bytes on Linux and replacement characters on Windows.
TEST_F(ModInstall, NamesFromOutsideShowQuotedOnOneLine) {
    std::size_t named_rows = 0;  // rows whose name this system takes for a file
    for (const orvane::test::OutsideName& n : orvane::test::outside_names()) {
        const bool unsafe = n.raw.find_first_of(std::string("\0\r\n", 3)) != std::string::npos;
        const bool utf8 = orvane::is_well_formed_utf8(n.raw);
        SCOPED_TRACE(n.shown);

        // An entry below the mod's folder.
        const ModInstallResult entry = install(zip("e.zip", {utf8_item("M/x.txt", "x"), utf8_item("M/" + n.raw, "y")}));
        if (unsafe) {
            EXPECT_EQ(entry.message, "Unsafe path in the archive: \"M/" + n.shown + "\". Nothing was installed.");
        } else if (!utf8) {
            EXPECT_EQ(entry.message,
                      "The entry name \"M/" + n.shown + "\" in the archive is not valid UTF-8. Nothing was installed.");
            EXPECT_TRUE(tree(mods_path()).empty());
        } else {
            EXPECT_TRUE(entry.ok) << entry.message;
        }
        fs::remove_all(mods_path());

        // The mod folder's name, taken from the archive's one top folder.
        const std::string top = zip("t.zip", {utf8_item(n.raw + "/a.txt", "1")});
        const ModInstallResult staged = install(zip("s.zip", {utf8_item(".install-" + n.raw + "/a.txt", "1")}));
        if (!unsafe && utf8) {
            // The ANSI code page of Windows may lack the character (U+0085 has none in 1252).
            const ModInstallResult first = install(top);
            if (first.ok) {
                const ModInstallResult again = install(top);
                EXPECT_TRUE(again.folderExists);
                EXPECT_EQ(again.message, "The mod folder \"" + n.shown + "\" already exists.");
            } else {
                EXPECT_EQ(first.message, "The mod folder name \"" + n.shown + "\" cannot be used on this system.");
            }
            EXPECT_EQ(staged.message.rfind(
                          "The mod folder name \".install-" + n.shown + "\" cannot be used on this system", 0),
                      0u)
                << staged.message;
            EXPECT_TRUE(orvane::test::one_line(staged.message));
        }
        fs::remove_all(mods_path());

        // The archive's own name, for files at the top of it; and the ZIP reader's error, which
        // names the archive.
        const std::string zips = dir.str("zips");
        const std::string named_zip = orvane::join_path(zips, n.raw + ".zip");
        const auto bytes = orvane::sample::zip_file({item("a.txt", "1")});
        if (!orvane::test::write_named(zips, n.raw + ".zip", std::string(bytes.begin(), bytes.end()))) continue;
        ++named_rows;
        const ModInstallResult named = install(named_zip);
        if (n.raw.find_first_of("\r\n") != std::string::npos) {
            EXPECT_EQ(named.message, "The archive name \"" + n.shown + "\" cannot be used as a folder name.");
        }
        EXPECT_TRUE(orvane::test::one_line(named.message)) << named.message;
        fs::remove_all(mods_path());
        orvane::test::write_named(zips, n.raw + ".zip", "not a zip");
        EXPECT_EQ(install(named_zip).message,
                  "Not a usable ZIP archive: " + orvane::join_path(zips, n.shown + ".zip") + ": kein ZIP (zu kurz)");
    }
    EXPECT_GE(named_rows, 4u);
}

TEST_F(ModInstall, CleansPathsAndKnowsDeviceNames) {
    struct Case {
        std::string in;
        std::string out;  // empty: refused
    };
    for (const Case& c : std::vector<Case>{{"a/./b.txt", "a/b.txt"},
                                           {"a\\b.txt", "a/b.txt"},
                                           {"a//b/", "a/b"},
                                           {"./x", "x"},
                                           {"d\xC3\xBC.txt", "d\xC3\xBC.txt"},
                                           {"", ""},
                                           {".", ""},
                                           {"a/..", ""},
                                           {"com10/x", "com10/x"},
                                           {"CONSOLE.txt", "CONSOLE.txt"},
                                           {"con.txt", ""},
                                           {"x/Com1.dat", ""},
                                           {"nul .x", ""},
                                           {"CONOUT$", ""},
                                           {"COM\xC2\xB9", ""},
                                           {"x/lpt\xC2\xB2.txt", ""},
                                           {"Com\xC2\xB3 .dat", ""},
                                           {"LPT\xC2\xB9\xC2\xB9", "LPT\xC2\xB9\xC2\xB9"},
                                           {"com\xE2\x81\xB4.txt", "com\xE2\x81\xB4.txt"},
                                           {".hidden", ".hidden"}}) {
        std::string out = "junk";
        const bool ok = orvane::safe_relative_path(c.in, out);
        EXPECT_EQ(ok, !c.out.empty()) << c.in;
        if (ok) {
            EXPECT_EQ(out, c.out) << c.in;
        }
    }
}

TEST_F(ModInstall, BadEntryWritesNothingNotEvenTheFolder) {
    ZipItem broken = item("Mod/b.txt", "bbb");
    broken.crc = 0x1234;
    const ModInstallResult r = install(zip("m.zip", {item("Mod/a.txt", "aaa"), broken}));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "Not a usable ZIP archive: Mod/b.txt: CRC-32 falsch");
    EXPECT_TRUE(tree(mods_path()).empty());

    const std::string not_zip = dir.str("zips/plain.zip");
    orvane::test::write_text(not_zip, "not a zip");
    EXPECT_EQ(install(not_zip).message, "Not a usable ZIP archive: " + not_zip + ": kein ZIP (zu kurz)");
}

TEST_F(ModInstall, RefusesUnusableNames) {
    ZipItem bad_utf8 = item("\xFF\xFE/a.txt", "x");
    bad_utf8.flags = 0x0800;
    struct Case {
        std::string archive;
        std::vector<ZipItem> items;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"only.zip",
         {orvane::sample::zip_directory("d/"), item("__macosx/x", "1"), orvane::sample::zip_symlink("l", "x")},
         "The archive contains no files."},
        {"blank .zip", {item("a.txt", "1")}, "The archive name \"blank \" cannot be used as a folder name."},
        {"trail..zip", {item("a.txt", "1")}, "The archive name \"trail.\" cannot be used as a folder name."},
        {"lo.zip",
         {item("Load_Order.TXT/a.txt", "1")},
         "The mod folder name \"Load_Order.TXT\" cannot be used on this system."},
        {"u.zip",
         {bad_utf8},
         "The entry name \"\\xFF\\xFE/a.txt\" in the archive is not valid UTF-8. Nothing was installed."},
        // The names of the install's own staging folders, which the next listing removes.
        {"s.zip",
         {item(".install-Evil/a.txt", "1")},
         "The mod folder name \".install-Evil\" cannot be used on this system: names beginning with \".install-\" are "
         "kept for unfinished installs. Nothing was installed."},
        {".Install-x.zip",
         {item("a.txt", "1")},
         "The mod folder name \".Install-x\" cannot be used on this system: names beginning with \".install-\" are "
         "kept for unfinished installs. Nothing was installed."},
    };
    for (const Case& c : cases) {
        const ModInstallResult r = install(zip(c.archive, c.items));
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.folderExists);
        EXPECT_EQ(r.message, c.message) << c.archive;
        EXPECT_TRUE(tree(mods_path()).empty()) << c.archive;
    }
}

TEST_F(ModInstall, SecondInstallAsksAndReplaceKeepsOtherFiles) {
    const std::string first = zip("v1.zip", {item("Mod/a.txt", "old a"), item("Mod/sub/b.txt", "old b")});
    ASSERT_TRUE(install(first).ok);
    orvane::test::write_text(mods_path() / "Mod" / "mine.txt", "user file");

    const std::string second = zip("v2.zip", {item("Mod/sub/c/d.txt", "new d"), item("Mod/a.txt", "new a")});
    const ModInstallResult asked = install(second);
    EXPECT_FALSE(asked.ok);
    EXPECT_TRUE(asked.folderExists);
    EXPECT_EQ(asked.folder, "Mod");
    EXPECT_EQ(asked.message, "The mod folder \"Mod\" already exists.");
    EXPECT_EQ(orvane::test::read_all_text(mods_path() / "Mod" / "a.txt"), "old a");

    const ModInstallResult replaced = install(second, true);
    ASSERT_TRUE(replaced.ok) << replaced.message;
    EXPECT_EQ(tree(mods_path()),
              (std::vector<std::string>{"Mod/", "Mod/a.txt = new a", "Mod/mine.txt = user file", "Mod/sub/",
                                        "Mod/sub/b.txt = old b", "Mod/sub/c/", "Mod/sub/c/d.txt = new d"}));
}

TEST_F(ModInstall, FailedReplaceLosesNothing) {
    ASSERT_TRUE(install(zip("v1.zip", {item("Mod/a.txt", "old a"), item("Mod/x/keep.txt", "keep")})).ok);
    const auto before = tree(mods_path());
    // A file and a folder of the same name cannot both be written.
    const ModInstallResult r = install(
        zip("v2.zip", {item("Mod/a.txt", "new a"), item("Mod/b", "file"), item("Mod/b/c.txt", "in folder")}), true);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "Could not write b/c.txt.");
    EXPECT_EQ(tree(mods_path()), before);

    // A file of the archive where the mod folder holds a folder: refused before anything moves.
    const ModInstallResult folder_in_way =
        install(zip("v3.zip", {item("Mod/a.txt", "new a"), item("Mod/x", "f")}), true);
    EXPECT_EQ(folder_in_way.message, "Could not write x.");
    EXPECT_EQ(tree(mods_path()), before);
}

TEST_F(ModInstall, ReplaceNeverWritesThroughALink) {
    ASSERT_TRUE(install(zip("v1.zip", {item("Mod/a.txt", "old a")})).ok);
    fs::create_directories(dir.path() / "outside");
    std::error_code ec;
    fs::create_directory_symlink(dir.path() / "outside", mods_path() / "Mod" / "sub", ec);
    if (ec) GTEST_SKIP() << "no symbolic links here";
    const ModInstallResult r = install(zip("v2.zip", {item("Mod/a.txt", "new"), item("Mod/sub/evil.txt", "x")}), true);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "Could not write sub/evil.txt.");
    EXPECT_TRUE(fs::is_empty(dir.path() / "outside"));
    EXPECT_EQ(orvane::test::read_all_text(mods_path() / "Mod" / "a.txt"), "old a");

    // A mod folder that is itself a link is not written into either.
    fs::create_directory_symlink(dir.path() / "outside", mods_path() / "Linked", ec);
    ASSERT_FALSE(ec);
    const ModInstallResult linked = install(zip("v3.zip", {item("Linked/a.txt", "x")}), true);
    EXPECT_FALSE(linked.ok);
    EXPECT_TRUE(fs::is_empty(dir.path() / "outside"));
}

}  // namespace

namespace {

// Archives that would unpack to far more than they hold, or to a folder load_order.txt cannot
// name: refused before anything is written, and an installed mod of that name stays as it was.
TEST_F(ModInstall, RefusesHostileArchivesAndKeepsTheOldMod) {
    fs::create_directories(mods_path() / "M");
    orvane::test::write_text(mods_path() / "M" / "old.txt", "old");
    const auto before = tree(mods_path());

    // Two directory entries that share one stored member's bytes.
    orvane::sample::ZipLayout shared =
        orvane::sample::zip_layout({item("M/a.txt", "same bytes", 0), item("M/b.txt", "same bytes", 0)});
    const std::size_t offset_field = shared.central_headers[1] + 42;
    for (int i = 0; i < 4; ++i) {
        shared.bytes[offset_field + static_cast<std::size_t>(i)] =
            static_cast<unsigned char>(shared.local_headers[0] >> (8 * i));
    }
    orvane::test::write_bytes(dir.path() / "zips" / "overlap.zip", {shared.bytes.begin(), shared.bytes.end()});

    // Declared sizes adding up past 4 GiB, each below the limit of one entry.
    std::vector<ZipItem> huge;
    for (int i = 0; i < 9; ++i) {
        ZipItem z = item("M/big" + std::to_string(i) + ".bin", "x", 0);
        z.uncompressed_size = 0x1E000000u;
        z.compressed_size = 1;
        huge.push_back(z);
    }
    const std::string huge_zip = zip("huge.zip", huge);

    struct Case {
        std::string zip;
        std::string message;
    };
    const std::vector<Case> cases{
        {dir.str("zips/overlap.zip"),
         "The entries \"M/a.txt\" and \"M/b.txt\" overlap in the archive. Nothing was installed."},
        {huge_zip, "The archive would unpack to more than 4 GiB. Nothing was installed."},
    };
    for (const Case& c : cases) {
        for (bool replace : {false, true}) {
            const ModInstallResult r = install(c.zip, replace);
            EXPECT_FALSE(r.ok);
            EXPECT_FALSE(r.folderExists);
            EXPECT_EQ(r.message, c.message);
            EXPECT_EQ(tree(mods_path()), before) << c.zip;
        }
    }

    for (const std::string& name : {std::string("#M"), std::string(" M")}) {
        const ModInstallResult r = install(zip("name.zip", {item(name + "/a.txt", "a")}), true);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.message, "The mod folder name \"" + name +
                                 "\" cannot be kept in load_order.txt: it must not begin with '#' or a blank, nor "
                                 "end with a blank. Nothing was installed.");
        EXPECT_EQ(tree(mods_path()), before) << name;
    }
}

TEST_F(ModInstall, InstalledModSurvivesTheNextListing) {
    for (const std::string name : {".installed", ".install", "install-x"}) {
        const ModInstallResult r = install(zip(name + ".zip", {item(name + "/mod.ini", "name = M\n")}));
        ASSERT_TRUE(r.ok) << name << ": " << r.message;
        std::vector<orvane::ModListEntry> list = orvane::load_mod_list(mods());
        orvane::activate_installed_mod(list, mods(), r.folder);
        ASSERT_TRUE(orvane::save_load_order(mods(), list, nullptr));
        list = orvane::load_mod_list(mods());
        EXPECT_TRUE(fs::is_regular_file(mods_path() / name / "mod.ini")) << name;
        ASSERT_EQ(list.size(), 1u) << name;
        EXPECT_EQ(list[0].folder, name);
        EXPECT_TRUE(list[0].active && list[0].exists) << name;
        fs::remove_all(mods_path());
    }
}

TEST_F(ModInstall, LeftoverStagingFoldersAreRemoved) {
    fs::create_directories(mods_path() / ".install-M" / "sub");
    orvane::test::write_text(mods_path() / ".install-M" / "sub" / "half.txt", "half");
    fs::create_directories(mods_path() / ".install-M.replaced");
    fs::create_directories(mods_path() / ".other");
    fs::create_directories(mods_path() / "M");
    orvane::remove_staging_folders(mods());
    EXPECT_EQ(tree(mods_path()), (std::vector<std::string>{".other/", "M/"}));
}

// An archive whose 16-bit entry count wrapped lists more files than it counts; installing the
// counted ones would report a part of the mod as the whole.
TEST_F(ModInstall, RefusesAnArchiveThatCountsFewerEntriesThanItHolds) {
    std::vector<ZipItem> items;
    for (int i = 0; i < 65536 + 2; ++i) items.push_back(item("Big/f" + std::to_string(i) + ".txt", "x", 0));
    const std::string big = zip("big.zip", items);
    const ModInstallResult r = install(big);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "Not a usable ZIP archive: " + big + ": zentrales Verzeichnis enthält mehr als 2 Einträge");
    EXPECT_TRUE(tree(mods_path()).empty());
}

// How the system upper-cases every UTF-16 unit on its own, as the Windows calls gave it.
struct UnitRun {
    std::uint32_t first, last, step, target;  // first, first + step, ... last map to target, target + step, ...
};
constexpr UnitRun system_upper_case[] = {
#include "launcher/upper_case_units.inc"
};

std::string unit_list(const std::vector<char32_t>& units) {
    std::string out;
    char buf[16];
    for (std::size_t i = 0; i < units.size() && i < 64; ++i) {
        std::snprintf(buf, sizeof buf, " U+%04X", static_cast<unsigned>(units[i]));
        out += buf;
    }
    return out;
}

// The file system compares names unit by unit: every unit of the Basic Multilingual Plane folds
// exactly as the system folds it alone, no more and no less.
TEST(FileNameKey, FoldsEveryUnitAsTheSystemDoes) {
    std::vector<char32_t> upper(0x10000);
    for (char32_t u = 0; u < 0x10000; ++u) upper[u] = u;
    for (const UnitRun& r : system_upper_case) {
        for (std::uint32_t u = r.first, t = r.target; u <= r.last; u += r.step, t += r.step) upper[u] = t;
    }
    std::vector<char32_t> differ;
    for (char32_t u = 0; u < 0x10000; ++u) {
        if (u >= 0xD800 && u <= 0xDFFF) continue;  // no name holds a lone surrogate; see below
        std::string name;
        orvane::append_utf8(name, u);
        const std::wstring key = orvane::launcher::file_name_key(name);
        if (key != std::wstring(1, static_cast<wchar_t>(upper[u]))) differ.push_back(u);
    }
    EXPECT_EQ(differ.size(), 0u) << "units folded otherwise than by the system:" << unit_list(differ);
}

// The system folds no surrogate unit, so a character beyond U+FFFF (two units on Windows) is
// never folded, whatever case it has as a character: the file system keeps U+10400 and U+10428
// apart.
TEST(FileNameKey, LeavesCharactersBeyondTheBasicPlaneAlone) {
    for (const UnitRun& r : system_upper_case) EXPECT_TRUE(r.last < 0xD800 || r.first > 0xDFFF) << r.first;
    std::string all;
    all.reserve(4 * 0x100000);
    for (char32_t c = 0x10000; c <= 0x10FFFF; ++c) orvane::append_utf8(all, c);
    const std::wstring wide = orvane::launcher::utf8_to_wide(all);
    const std::wstring key = orvane::launcher::file_name_key(all);
    ASSERT_EQ(key.size(), wide.size());
    std::vector<char32_t> differ;
    char32_t c = 0x10000;
    for (std::size_t i = 0; i < wide.size(); ++c) {
        const std::size_t n = wide[i] >= 0xD800 && wide[i] <= 0xDBFF ? 2 : 1;  // a pair on Windows
        if (key.compare(i, n, wide, i, n) != 0) differ.push_back(c);
        i += n;
    }
    EXPECT_EQ(c, 0x110000u);
    EXPECT_EQ(differ.size(), 0u) << "characters folded:" << unit_list(differ);
}

// One file name on Windows: every letter upper-cased one to one, nothing else folded.
TEST(FileNameKey, FoldsLettersOfEveryScriptOneToOne) {
    using orvane::launcher::file_name_key;
    for (const auto& [a, b] : std::vector<std::pair<std::string, std::string>>{
             {"readme.TXT", "README.txt"},
             {"\xC3\xBF", "\xC5\xB8"},  // Latin-1 y with diaeresis, its capital in Latin Extended-A
             {"\xC5\x82\xC3\xB3"
              "d\xC5\xBA",
              "\xC5\x81\xC3\x93"
              "D\xC5\xB9"},                             // Latin Extended-A
             {"\xC7\x86", "\xC7\x84"},                  // Latin Extended-B: a digraph stays one letter
             {"\xCF\x83\xCE\xAC", "\xCE\xA3\xCE\x86"},  // Greek sigma, alpha with tonos
             {"\xD1\x91\xD0\xB6", "\xD0\x81\xD0\x96"},  // Cyrillic
             {"\xD5\xA1", "\xD4\xB1"},                  // Armenian
             {"\xE2\x93\x90", "\xE2\x92\xB6"},          // circled letters
             {"\xEF\xBD\x81", "\xEF\xBC\xA1"},          // full-width letters
         }) {
        EXPECT_EQ(file_name_key(a), file_name_key(b)) << a << " " << b;
    }
    for (const auto& [a, b] : std::vector<std::pair<std::string, std::string>>{
             {"\xC3\x9F", "SS"},         // sharp s has no one-letter capital
             {"\xC3\xA4", "a"},          // accents are not folded away
             {"\xC7\x84", "D\xC5\xBD"},  // one digraph letter, not two letters
             {"e\xCC\x81", "\xC3\xA9"},  // no normalisation
         }) {
        EXPECT_NE(file_name_key(a), file_name_key(b)) << a << " " << b;
    }
}

// Names the Windows file system keeps apart are two files: letters whose upper case the system
// does not map, and characters beyond U+FFFF, which it never folds.
TEST_F(ModInstall, InstallsNamesTheFileSystemKeepsApart) {
    for (const auto& [a, b] : std::vector<std::pair<std::string, std::string>>{
             {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"},  // Deseret capital and small long I
             {"\xF0\x9E\xA4\x80", "\xF0\x9E\xA4\xA2"},  // Adlam capital and small alif
             {"\xC2\xB5", "\xCE\x9C"},                  // micro sign, Greek capital mu
             {"\xC4\xB1", "I"},                         // dotless i
             {"\xC5\xBF", "S"},                         // long s
             {"\xC7\x85", "\xC7\x84"},                  // title-case digraph, its capital
             {"\xCF\x82", "\xCE\xA3"},                  // final sigma, capital sigma
             {"\xCF\x95", "\xCE\xA6"},                  // phi symbol, capital phi
             {"\xE1\xB2\x80", "\xD0\x92"},              // Cyrillic rounded ve, capital ve
             {"\xE1\xBA\x9B", "\xE1\xB9\xA0"},          // long s with dot above, capital S with dot
             {"\xE1\xBE\xBE", "\xCE\x99"},              // Greek prosgegrammeni, capital iota
         }) {
        fs::remove_all(mods_path());
        const ModInstallResult r = install(zip("apart.zip", {utf8_item(a, "1"), utf8_item(b, "2")}));
        EXPECT_TRUE(r.ok) << a << " " << b << ": " << r.message;
        auto files = std::vector<std::string>{"apart/", "apart/" + a + " = 1", "apart/" + b + " = 2"};
        std::sort(files.begin(), files.end());
        EXPECT_EQ(tree(mods_path()), files) << a << " " << b;
    }
}

// Names that differ only in letter case, or clean to one path, are one file on Windows and for
// the engine's lookup: the archive is refused rather than one of them chosen.
TEST_F(ModInstall, RefusesTwoEntriesForOneFile) {
    ASSERT_TRUE(install(zip("v1.zip", {item("Mod/a.txt", "old a")})).ok);
    const auto before = tree(mods_path());
    struct Case {
        std::vector<ZipItem> items;
        std::string message;
    };
    const std::vector<Case> cases{
        {{item("Mod/a.txt", "1"), item("Mod/b.txt", "2"), item("Mod/A.TXT", "3")},
         "The entries \"Mod/a.txt\" and \"Mod/A.TXT\" name the same file. Nothing was installed."},
        {{item("Mod/Sub/x.dat", "1"), item("mod/sub/X.dat", "2")},
         "The entries \"Mod/Sub/x.dat\" and \"mod/sub/X.dat\" name the same file. Nothing was installed."},
        {{item("Mod/d/./e.txt", "1"), item("Mod\\d\\e.txt", "2")},
         "The entries \"Mod/d/./e.txt\" and \"Mod\\d\\e.txt\" name the same file. Nothing was installed."},
        {{item("Mod/a.txt", "1"), item("Mod/a.txt", "2")},
         "The entries \"Mod/a.txt\" and \"Mod/a.txt\" name the same file. Nothing was installed."},
        // A control byte a name may hold is shown escaped.
        {{item("Mod/a\x7F.txt", "1"), item("Mod/A\x7F.txt", "2")},
         "The entries \"Mod/a\\x7F.txt\" and \"Mod/A\\x7F.txt\" name the same file. Nothing was installed."},
        // Letters of every script fold, in UTF-8 names and in names of the DOS code page.
        {{utf8_item("Mod/\xC3\x84.txt", "1"), utf8_item("Mod/\xC3\xA4.txt", "2")},
         "The entries \"Mod/\xC3\x84.txt\" and \"Mod/\xC3\xA4.txt\" name the same file. Nothing was installed."},
        {{utf8_item("Mod/\xC3\x89t\xC3\xA9.txt", "1"), utf8_item("Mod/\xC3\xA9T\xC3\x89.txt", "2")},
         "The entries \"Mod/\xC3\x89t\xC3\xA9.txt\" and \"Mod/\xC3\xA9T\xC3\x89.txt\" name the same file. Nothing "
         "was installed."},
        {{utf8_item("Mod/\xCE\xA3.txt", "1"), utf8_item("Mod/\xCF\x83.txt", "2")},
         "The entries \"Mod/\xCE\xA3.txt\" and \"Mod/\xCF\x83.txt\" name the same file. Nothing was installed."},
        {{utf8_item("Mod/\xD0\x94/x.txt", "1"), utf8_item("Mod/\xD0\xB4/x.txt", "2")},
         "The entries \"Mod/\xD0\x94/x.txt\" and \"Mod/\xD0\xB4/x.txt\" name the same file. Nothing was installed."},
        {{item("Mod/\x8E.txt", "1"), item("Mod/\x84.txt", "2")},
         "The entries \"Mod/\xC3\x84.txt\" and \"Mod/\xC3\xA4.txt\" name the same file. Nothing was installed."},
        {{item("Mod/\x90.txt", "1"), item("Mod/\x82.txt", "2")},
         "The entries \"Mod/\xC3\x89.txt\" and \"Mod/\xC3\xA9.txt\" name the same file. Nothing was installed."},
        {{item("Mod/\xE4.txt", "1"), item("Mod/\xE5.txt", "2")},
         "The entries \"Mod/\xCE\xA3.txt\" and \"Mod/\xCF\x83.txt\" name the same file. Nothing was installed."},
        {{utf8_item("Mod/\xC3\x84.txt", "1"), item("mod/\x84.TXT", "2")},
         "The entries \"Mod/\xC3\x84.txt\" and \"mod/\xC3\xA4.TXT\" name the same file. Nothing was installed."},
    };
    for (const Case& c : cases) {
        for (bool replace : {false, true}) {
            const ModInstallResult r = install(zip("two.zip", c.items), replace);
            EXPECT_FALSE(r.ok);
            EXPECT_FALSE(r.folderExists);
            EXPECT_EQ(r.message, c.message);
            EXPECT_EQ(tree(mods_path()), before) << c.message;
        }
    }
}

}  // namespace
