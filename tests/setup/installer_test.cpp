/*
 * Runs install, update, uninstall and silent mode against an in-memory system, so no real file,
 * shortcut or registry key is touched. The installer functions act only through the SetupSystem
 * interface; the fake records what each call made and can refuse chosen paths, and the tests then
 * compare the remaining files, folders, registry values and log lines. Most tests install first
 * and then change the fake's state, since update, uninstall and rollback depend on what is already
 * there.
 */
#include "setup/installer.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "data/shown_name.hpp"
#include "launcher/launcher_platform.hpp"
#include "support/outside_names.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace orvane::setup;

// The system as a set of files and folders in memory, with paths that refuse to be written
// or deleted.
class FakeSystem final : public SetupSystem {
public:
    std::map<std::wstring, std::wstring> files;  // path -> what made it
    std::set<std::wstring> folders;
    // Applies to folders and files alike; create_folders and write both look here.
    std::set<std::wstring> unwritable;
    std::set<std::wstring> undeletable;
    std::map<std::wstring, std::vector<RegistryValue>> registry;
    std::vector<std::wstring> lines;

    bool file_exists(const std::wstring& path) override { return files.count(path) != 0; }
    bool folder_exists(const std::wstring& path) override { return folders.count(path) != 0; }
    bool create_folders(const std::wstring& path) override {
        if (unwritable.count(path)) return false;
        folders.insert(path);
        return true;
    }
    bool write_resource_file(int id, const std::wstring& path) override {
        return write(path, L"resource " + std::to_wstring(id));
    }
    // The source is only noted in the text and not looked up, because the setup's own path is not
    // among the fake's files.
    bool copy_file(const std::wstring& from, const std::wstring& to) override { return write(to, L"copy of " + from); }
    bool write_shortcut(const Shortcut& link) override {
        return write(link.link, L"link to " + link.target + L" " + link.arguments);
    }
    bool delete_file(const std::wstring& path) override {
        if (undeletable.count(path)) return false;
        // Deleting a file that is not there also reports false, as erase then returns 0.
        return files.erase(path) != 0;
    }
    bool remove_folder(const std::wstring& path) override {
        for (const auto& [file, made] : files) {
            // A folder counts as filled while any file path starts with it. The added backslash
            // keeps a sibling with a longer name from matching: "L\ab\x" is not inside "L\a".
            // Files therefore have to be deleted before their folder can go.
            if (file.rfind(path + L"\\", 0) == 0) return false;
        }
        return folders.erase(path) != 0;
    }
    void write_uninstall_entry(const std::wstring& key, const std::vector<RegistryValue>& values) override {
        registry[key] = values;
    }
    void delete_uninstall_entry(const std::wstring& key) override { registry.erase(key); }
    void log(const std::wstring& text) override { lines.push_back(text); }

    std::wstring orvane_dir() const {
        auto it = registry.find(uninstall_key_path);
        if (it == registry.end()) return L"<none>";
        for (const RegistryValue& v : it->second) {
            if (v.name == L"OrvaneDir") return v.text;
        }
        return L"<missing>";
    }

private:
    bool write(const std::wstring& path, std::wstring what) {
        if (unwritable.count(path)) {
            // A failed write still leaves a file behind, or spoils the one that was there.
            // Rollback therefore has to remove the file it failed on as well as those written
            // before it.
            files[path] = L"truncated";  // a write that failed halfway
            return false;
        }
        files[path] = std::move(what);
        return true;
    }
};

// Shared by all tests and never changed. The setup runs from X, away from its installed copy; a
// test that needs it to run from the installed copy changes setupPath in a copy of this.
const SetupLocations at = setup_locations(L"L", L"P", L"D", L"X\\re-orvaneprime-setup.exe");

TEST(Installer, InstallUpdateAndUninstall) {
    FakeSystem sys;
    std::wstring error;
    ASSERT_TRUE(run_install(sys, at, L"G1", true, error)) << error;
    for (const std::wstring& path : {at.engine(), at.launcher(), at.setupCopy(), at.launcherShortcut(),
                                     at.directShortcut(), at.desktopShortcut()}) {
        EXPECT_TRUE(sys.file_exists(path)) << path;
    }
    EXPECT_EQ(sys.files[at.engine()], L"resource 2000");
    EXPECT_EQ(sys.files[at.launcher()], L"resource 2001");
    EXPECT_EQ(sys.orvane_dir(), L"G1");
    EXPECT_EQ(sys.lines.back(),
              L"installiert, Verknüpfung: \"" + at.launcher() + L"\", direkt: \"" + at.engine() + L"\" -data \"G1\"");

    // A second install over it, from the installed copy and without the desktop link.
    SetupLocations from_copy = at;
    from_copy.setupPath = at.setupCopy();
    // Marks the file so that a rewrite would show. When the setup already runs from this path it
    // must not copy itself over itself, so the text has to survive the update.
    sys.files[at.setupCopy()] = L"installed copy";
    ASSERT_TRUE(run_install(sys, from_copy, L"G2", false, error)) << error;
    EXPECT_EQ(sys.files[at.setupCopy()], L"installed copy");
    EXPECT_EQ(sys.orvane_dir(), L"G2");
    EXPECT_EQ(sys.files[at.directShortcut()], L"link to " + at.engine() + L" -data \"G2\"");

    // The engine's saves and settings keep the install folder; the rest goes.
    sys.files[at.installFolder + L"\\save\\GAME00.OPX"] = L"save";
    sys.files[at.engineLog()] = L"log";
    SelfDelete self;
    ASSERT_TRUE(run_uninstall(sys, at, &self, error)) << error;
    // The setup ran from X, so the installed copy could be deleted at once and nothing is left for
    // later.
    EXPECT_TRUE(self.setupPath.empty());
    // Only the save remains. The engine log goes with the programs, and the folder stays because
    // remove_folder refuses one that still holds a file.
    EXPECT_EQ(sys.files.size(), 1u);
    EXPECT_TRUE(sys.file_exists(at.installFolder + L"\\save\\GAME00.OPX"));
    EXPECT_TRUE(sys.folder_exists(at.installFolder));
    EXPECT_FALSE(sys.folder_exists(at.startMenuFolder));
    EXPECT_EQ(sys.orvane_dir(), L"<none>");
    EXPECT_EQ(sys.lines.back(), L"deinstalliert");
}

TEST(Installer, UninstallFromTheInstalledCopyLeavesTheSetupForLater) {
    FakeSystem sys;
    std::wstring error;
    ASSERT_TRUE(run_install(sys, at, L"G", false, error));
    SetupLocations from_copy = at;
    from_copy.setupPath = at.setupCopy();
    SelfDelete self;
    // A running program cannot delete its own file on Windows, so the uninstall leaves the
    // installed copy and reports it and the install folder through self.
    ASSERT_TRUE(run_uninstall(sys, from_copy, &self, error));
    EXPECT_EQ(self.setupPath, at.setupCopy());
    EXPECT_EQ(self.installFolder, at.installFolder);
    EXPECT_TRUE(sys.file_exists(at.setupCopy()));
    EXPECT_FALSE(sys.file_exists(at.engine()));
}

TEST(Installer, ProgramInUseStopsTheUninstallBeforeAnythingElse) {
    FakeSystem sys;
    std::wstring error;
    ASSERT_TRUE(run_install(sys, at, L"G", false, error));
    // Stands for a launcher that is still running. The uninstall has to give up while the
    // shortcuts and the registry entry are intact, so that the user can start it again.
    sys.undeletable.insert(at.launcher());
    SelfDelete self;
    EXPECT_FALSE(run_uninstall(sys, at, &self, error));
    EXPECT_EQ(error, L"Could not remove " + at.launcher() +
                         L". Is re-orvaneprime or its launcher still running? Close it and try again.");
    EXPECT_TRUE(sys.file_exists(at.launcherShortcut()));
    EXPECT_EQ(sys.orvane_dir(), L"G");
}

// Blocks one path per case, from the first step of an install to the last, so each run fails one
// step later and has more to undo. Whatever the step, no file, folder or registry entry may
// remain.
TEST(Installer, FailedFreshInstallLeavesNothingBehind) {
    struct Case {
        std::wstring blocked;
        std::wstring error;
    };
    const Case cases[] = {
        {at.installFolder, L"Could not create " + at.installFolder + L"."},
        {at.engine(),
         L"Could not write " + at.engine() + L". Is re-orvaneprime still running? Close it and try again."},
        {at.launcher(),
         L"Could not write " + at.launcher() + L". Is the launcher still running? Close it and try again."},
        {at.setupCopy(), L"Could not write " + at.setupCopy() + L"."},
        {at.directShortcut(), L"Could not create the Start menu shortcuts."},
        {at.desktopShortcut(), L"Could not create the desktop shortcut."},
    };
    for (const Case& c : cases) {
        FakeSystem sys;
        sys.unwritable.insert(c.blocked);
        std::wstring error;
        // The desktop shortcut is requested in every run; otherwise the last case would never
        // reach its blocked path and the install would succeed.
        EXPECT_FALSE(run_install(sys, at, L"G", true, error));
        EXPECT_EQ(error, c.error);
        EXPECT_TRUE(sys.files.empty()) << c.blocked << " left " << sys.files.begin()->first;
        EXPECT_TRUE(sys.folders.empty()) << c.blocked;
        EXPECT_TRUE(sys.registry.empty()) << c.blocked;
    }
}

// A failed update must not clean up the way a failed first install does: files from the earlier
// install, and settings the setup never wrote, stay in place. The registry still names G1, and no
// desktop shortcut appears because the launcher fails before it.
TEST(Installer, FailedUpdateKeepsTheEarlierInstall) {
    FakeSystem sys;
    std::wstring error;
    ASSERT_TRUE(run_install(sys, at, L"G1", false, error));
    sys.files[at.installFolder + L"\\launcher.ini"] = L"settings";
    sys.unwritable.insert(at.launcher());  // the launcher is running
    EXPECT_FALSE(run_install(sys, at, L"G2", true, error));
    for (const std::wstring& path : {at.engine(), at.setupCopy(), at.launcherShortcut(), at.directShortcut(),
                                     at.installFolder + L"\\launcher.ini"}) {
        EXPECT_TRUE(sys.file_exists(path)) << path;
    }
    EXPECT_FALSE(sys.file_exists(at.desktopShortcut()));
    EXPECT_EQ(sys.orvane_dir(), L"G1");
}

TEST(Installer, SilentModeExitCodes) {
    orvane::test::TempDir dir;
    // These three files are enough for the folder to pass as a game, but their contents match no
    // known release. That is why the next run ends with exit_unknown_release and not with
    // exit_no_game.
    orvane::test::write_text(dir.path() / "PAK" / "texture.pak", "tex");
    orvane::test::write_text(dir.path() / "World" / "sectors.wldx", "");
    orvane::test::write_text(dir.path() / "scripts" / "us" / "global.res", "texts");
    const std::wstring game = dir.path().wstring();

    FakeSystem sys;
    SetupOptions options;
    options.silent = true;
    EXPECT_EQ(run_silent(sys, at, options, nullptr), exit_no_game);
    // No folder was given, so the name between "Prüfung" and the colon is empty.
    EXPECT_EQ(sys.lines.back(), L"Prüfung : Choose the folder where Orvane Prime is installed.");

    options.gameFolder = game;
    EXPECT_EQ(run_silent(sys, at, options, nullptr), exit_unknown_release);
    EXPECT_TRUE(sys.files.empty());

    // Lets the install go on with an unknown release. The options object is reused, so each step
    // below adds to the settings of the one before.
    options.force = true;
    EXPECT_EQ(run_silent(sys, at, options, nullptr), exit_ok);
    EXPECT_EQ(sys.orvane_dir(), game);

    options.uninstall = true;
    sys.undeletable.insert(at.engine());
    EXPECT_EQ(run_silent(sys, at, options, nullptr), exit_failed);
    EXPECT_EQ(sys.lines.back().rfind(L"Fehler: Could not remove ", 0), 0u);
    sys.undeletable.clear();
    // The same uninstall succeeds once the engine can be deleted, so a failed attempt does not
    // prevent a second one.
    EXPECT_EQ(run_silent(sys, at, options, nullptr), exit_ok);
    EXPECT_TRUE(sys.files.empty());
}

// A game folder given on the command line is logged in the form every outside name takes.
TEST(Installer, TheLogShowsTheGameFolderInTheShownForm) {
    for (const orvane::test::OutsideName& n : orvane::test::outside_names()) {
        if (!orvane::is_well_formed_utf8(n.raw)) continue;  // a wide command line holds no such bytes
        SCOPED_TRACE(n.shown);
        FakeSystem sys;
        SetupOptions options;
        options.silent = true;
        options.gameFolder = orvane::launcher::utf8_to_wide("g" + n.raw);
        // No game is found under this name, so the run stops at the check, and the last log line
        // is the one that shows the folder.
        EXPECT_EQ(run_silent(sys, at, options, nullptr), exit_no_game);
        const std::string line = orvane::launcher::wide_to_utf8(sys.lines.back());
        // The name must appear in its shown form directly after the prefix, followed by the colon.
        EXPECT_EQ(line.rfind("Prüfung g" + n.shown + ": ", 0), 0u) << line;
        EXPECT_TRUE(orvane::test::one_line(line)) << line;
        // Names that need no change are shown as they are, so the raw form may be absent only
        // where the two differ.
        if (n.shown != n.raw) {
            EXPECT_EQ(line.find(n.raw), std::string::npos) << line;
        }
    }
}

}  // namespace
