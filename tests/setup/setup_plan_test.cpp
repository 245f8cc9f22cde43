/*
 * Checks the setup's decisions as returned strings, flags and codes: what the switches mean, where
 * things are installed, which shortcuts and uninstall values result, what the status line says and
 * how the setup removes its own copy. setup_locations turns three shell folders and the setup's
 * own path into one SetupLocations. The shortcut and uninstall functions take their targets from
 * it, so most expectations are built from its accessors. The folder check results are filled in by
 * hand, which lets the texts and exit codes be tested without game files.
 */
#include "setup/setup_plan.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace orvane::setup;

TEST(SetupSwitches, CaseBlindSwitchesAndTrimmedGameFolder) {
    // Spaces and quotes around the folder must both go, while the space inside "Orvane Prime"
    // stays. /other shows that an unknown switch is passed over: /Uninstall behind it still
    // counts.
    SetupOptions o = parse_setup_switches(
        {L"/s", L"/GAME", L"  \"C:\\Games\\Orvane Prime\" ", L"/Force", L"/DESKTOP", L"/other", L"/Uninstall"});
    EXPECT_TRUE(o.silent);
    EXPECT_TRUE(o.force);
    EXPECT_TRUE(o.desktop);
    EXPECT_TRUE(o.uninstall);
    EXPECT_EQ(o.gameFolder, L"C:\\Games\\Orvane Prime");

    // /Sx and a bare S come close to /S but must not match: the whole argument is compared, slash
    // included.
    SetupOptions none = parse_setup_switches({L"/Sx", L"S", L"/game"});  // a trailing /game has no folder
    EXPECT_FALSE(none.silent);
    EXPECT_TRUE(none.gameFolder.empty());

    // The argument after /game is taken as the folder even when it looks like a switch.
    SetupOptions taken = parse_setup_switches({L"/game", L"/S"});
    // The argument taken as the folder is used up; it is not read a second time as a switch.
    EXPECT_FALSE(taken.silent);
    EXPECT_EQ(taken.gameFolder, L"/S");
}

TEST(SetupPlan, LocationsShortcutsAndUninstallValues) {
    SetupLocations at = setup_locations(L"C:\\Users\\u\\AppData\\Local", L"C:\\Users\\u\\Programs",
                                        L"C:\\Users\\u\\Desktop", L"D:\\dl\\re-orvaneprime-setup.exe");
    EXPECT_EQ(at.installFolder, L"C:\\Users\\u\\AppData\\Local\\Programs\\re-orvaneprime");
    EXPECT_EQ(at.engine(), at.installFolder + L"\\re-orvaneprime.exe");
    EXPECT_EQ(at.directShortcut(), L"C:\\Users\\u\\Programs\\re-orvaneprime\\re-orvaneprime (direct).lnk");
    EXPECT_EQ(at.desktopShortcut(), L"C:\\Users\\u\\Desktop\\re-orvaneprime.lnk");

    // The direct shortcut starts the engine itself and so has to carry the game folder; the
    // launcher shortcut targets the launcher.
    Shortcut direct = direct_shortcut(at, L"E:\\Orvane");
    EXPECT_EQ(direct.target, at.engine());
    EXPECT_EQ(direct.arguments, L"-data \"E:\\Orvane\"");
    EXPECT_EQ(direct.workingFolder, at.installFolder);
    EXPECT_EQ(launcher_shortcut(at).target, at.launcher());
    EXPECT_EQ(desktop_shortcut(at).icon, at.launcher());
    EXPECT_EQ(launcher_shortcut(at).description, L"Orvane Prime with the re-orvaneprime engine");

    std::vector<RegistryValue> values = uninstall_values(at, L"E:\\Orvane");
    std::vector<std::wstring> names;
    for (const RegistryValue& v : values) names.push_back(v.name);
    EXPECT_EQ(names, (std::vector<std::wstring>{L"DisplayName", L"DisplayVersion", L"Publisher", L"DisplayIcon",
                                                L"InstallLocation", L"UninstallString", L"QuietUninstallString",
                                                L"OrvaneDir", L"NoModify", L"NoRepair"}));
    // The indexes below follow the order of names checked above, so a new or moved entry means
    // renumbering them. The version is written out here and has to change together with the
    // setup's.
    EXPECT_EQ(values[1].text, L"0.16.0");
    EXPECT_EQ(values[5].text, L"\"" + at.setupCopy() + L"\" /uninstall");
    EXPECT_EQ(values[6].text, L"\"" + at.setupCopy() + L"\" /S /uninstall");
    EXPECT_EQ(values[7].text, L"E:\\Orvane");
    EXPECT_TRUE(values[8].isDword && values[8].number == 1 && values[9].isDword && values[9].number == 1);

    // No shell folder: no paths, rather than paths relative to the current folder.
    SetupLocations none = setup_locations(L"", L"", L"", L"x");
    EXPECT_TRUE(none.engine().empty());
    EXPECT_TRUE(none.launcherShortcut().empty());
}

TEST(SetupPlan, DirectShortcutQuotesTheGameFolder) {
    struct Case {
        const wchar_t* folder;
        const wchar_t* arguments;
    };
    // Windows argument parsing reads a backslash before a quote as an escaped quote, so "D:\"
    // would never be closed. The added dot keeps the quote intact, and D:\. is still the same
    // folder. A trailing forward slash escapes nothing and stays as it is.
    const Case cases[] = {
        {L"D:\\Games\\Orvane\\", L"-data \"D:\\Games\\Orvane\\.\""},
        {L"D:\\", L"-data \"D:\\.\""},
        {L"D:\\Games\\Orvane", L"-data \"D:\\Games\\Orvane\""},
        {L"D:/Games/Orvane/", L"-data \"D:/Games/Orvane/\""},
    };
    for (const Case& c : cases) EXPECT_EQ(direct_shortcut_arguments(c.folder), c.arguments) << c.folder;
}

TEST(SetupPlan, StatusTextsAndSilentCodes) {
    orvane::GameFolderCheck missing;
    EXPECT_EQ(check_status_text(missing, L""), L"Choose the folder where Orvane Prime is installed.");
    // Even with the second argument true, a folder without the game is refused; further down that
    // argument only lets an unknown release through.
    EXPECT_EQ(silent_check_code(missing, true), exit_no_game);

    missing.missingFile = L"World\\sectors.wldx";
    EXPECT_EQ(check_status_text(missing, L"D:\\x"),
              L"No Orvane Prime installation in this folder (World\\sectors.wldx is missing). Choose the folder that "
              L"contains Orvane.exe and the PAK and World subfolders.");

    orvane::GameFolderCheck unknown;
    // Only global.res has a digest here, so the text must report Orvane.exe as not readable
    // instead of leaving its line out.
    unknown.status = 2;
    unknown.resDigest = "ab12";
    std::wstring text = check_status_text(unknown, L"D:\\x");
    EXPECT_NE(text.find(L"\r\nOrvane.exe missing or not readable\r\nglobal.res ab12"), std::wstring::npos) << text;
    EXPECT_EQ(silent_check_code(unknown, false), exit_unknown_release);
    EXPECT_EQ(silent_check_code(unknown, true), exit_ok);

    orvane::GameFolderCheck known;
    known.status = 1;
    known.label = L"Zinnow 2.28";
    EXPECT_EQ(check_status_text(known, L"D:\\x"), L"Found Orvane Prime (Zinnow 2.28). Ready to install.");
    EXPECT_EQ(silent_check_code(known, false), exit_ok);
}

TEST(SetupPlan, SelfDeleteCommandRefusesShellSpecialCharacters) {
    // The ping serves as a delay of about two seconds, in which the running program can end and
    // release its file. rd without /s removes the folder only if it is empty.
    EXPECT_EQ(self_delete_command(L"C:\\a b\\s.exe", L"C:\\a b"),
              L"cmd.exe /c ping -n 3 127.0.0.1 >nul & del /f /q \"C:\\a b\\s.exe\" & rd \"C:\\a b\"");
    // cmd expands %NAME% even inside quotes, and a quote within a path would end the quoted part
    // early. No command at all is returned then, whether the character is in the file's path or
    // only in the folder's.
    EXPECT_TRUE(self_delete_command(L"C:\\100%\\s.exe", L"C:\\100%").empty());
    EXPECT_TRUE(self_delete_command(L"C:\\x\\s.exe", L"C:\\%TEMP%").empty());
    EXPECT_TRUE(self_delete_command(L"C:\\x\" & format c: \"\\s.exe", L"C:\\x").empty());
}

}  // namespace
