/*
 * Tests how a folder is judged as a game installation. Status 0 means that no folder was given or
 * a required file is missing, 1 that the digests match the given release, and 2 that the required
 * files are there but the digests differ. The tests build small folders in a temporary directory
 * and compare them with a release made from the same contents, so no real game is needed. The last
 * test covers the path joining.
 */
#include "launcher/game_folder_check.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>

#include "launcher/sha256.hpp"
#include "sample_game/sample_game.hpp"
#include "support/sample_game_dir.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using orvane::check_game_folder;
using orvane::GameFolderCheck;
using orvane::KnownRelease;

// Gives the digest of a text as write_text is expected to store it, so expected values follow from
// the contents and need no fixed hex strings.
std::string digest_of(const std::string& text) {
    return orvane::sha256_hex(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// The three required files and the program file, with small contents of our own.
void write_minimal_game(const fs::path& game, bool with_exe = true) {
    orvane::test::write_text(game / "PAK" / "texture.pak", "tex");
    // An empty file is enough here, because the release compared against holds digests only for
    // the program and global.res.
    orvane::test::write_text(game / "World" / "sectors.wldx", "");
    orvane::test::write_text(game / "scripts" / "us" / "global.res", "texts");
    if (with_exe) orvane::test::write_text(game / "Orvane.exe", "program");
}

// The two digests belong to the texts written by write_minimal_game; changing one without the
// other turns the expected status 1 into 2.
const KnownRelease release{L"Zinnow 2.28", digest_of("program"), digest_of("texts")};

TEST(GameFolderCheck, KnownReleaseOtherReleaseAndChangedByte) {
    orvane::test::TempDir dir;
    write_minimal_game(dir.path());
    const std::wstring folder = dir.path().wstring();

    GameFolderCheck known = check_game_folder(folder, release);
    EXPECT_EQ(known.status, 1);
    EXPECT_EQ(known.label, L"Zinnow 2.28");
    EXPECT_TRUE(known.missingFile.empty());
    EXPECT_EQ(known.exeDigest, digest_of("program"));
    EXPECT_EQ(known.resDigest, digest_of("texts"));
    // A separator at the end of the folder, of either kind, must not change the result.
    for (const std::wstring& variant : {folder + L"\\", folder + L"/"}) {
        EXPECT_EQ(check_game_folder(variant, release).status, 1);
    }

    // One added byte is enough to lose the label, but the digests found are still reported.
    orvane::test::write_text(dir.path() / "scripts" / "us" / "global.res", "texts!");
    GameFolderCheck changed = check_game_folder(folder, release);
    EXPECT_EQ(changed.status, 2);
    EXPECT_TRUE(changed.label.empty());
    EXPECT_EQ(changed.resDigest, digest_of("texts!"));
    EXPECT_EQ(changed.exeDigest, digest_of("program"));

    // Upper-case digits in the table are not the same text.
    KnownRelease upper = release;
    for (char& c : upper.exeDigest) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Puts the matching content back, so that only the case of the digits can cause the status 2.
    orvane::test::write_text(dir.path() / "scripts" / "us" / "global.res", "texts");
    EXPECT_EQ(check_game_folder(folder, upper).status, 2);

    // The shipped table holds no digests yet, so no folder counts as the tested release.
    EXPECT_EQ(check_game_folder(folder).status, 2);
    EXPECT_EQ(orvane::tested_release().label, L"Zinnow 2.28");
}

TEST(GameFolderCheck, MissingFilesInTableOrder) {
    orvane::test::TempDir dir;
    // With no folder given there is no file to name, unlike the empty folder below, where the
    // first missing file is named.
    EXPECT_EQ(check_game_folder(L"").status, 0);
    EXPECT_TRUE(check_game_folder(L"").missingFile.empty());

    const std::wstring folder = dir.path().wstring();
    GameFolderCheck none = check_game_folder(folder, release);
    EXPECT_EQ(none.status, 0);
    EXPECT_EQ(none.missingFile, L"PAK\\texture.pak");
    EXPECT_TRUE(none.exeDigest.empty());

    fs::create_directories(dir.path() / "PAK" / "texture.pak");  // a folder is not the file
    EXPECT_EQ(check_game_folder(folder, release).missingFile, L"PAK\\texture.pak");
    // The folder has to go first, since a file cannot be created under a name that a folder holds.
    fs::remove(dir.path() / "PAK" / "texture.pak");
    orvane::test::write_text(dir.path() / "PAK" / "texture.pak", "tex");
    // global.res is missing too, but only the first gap in the order is named.
    EXPECT_EQ(check_game_folder(folder, release).missingFile, L"World\\sectors.wldx");

    // A folder that does not exist is reported like an empty one.
    EXPECT_EQ(check_game_folder(folder + L"/nowhere", release).missingFile, L"PAK\\texture.pak");
}

TEST(GameFolderCheck, SampleGameWithoutProgramFile) {
    orvane::test::TempDir dir;
    orvane::test::place_sample_game(dir.path() / "game");
    fs::remove(dir.path() / "game" / "Orvane.exe");  // the sample's program carries only the loading bar
    GameFolderCheck check = check_game_folder((dir.path() / "game").wstring(), release);
    // The program is not a required file: without it the status is 2 instead of 0, and its digest
    // stays empty.
    EXPECT_EQ(check.status, 2);
    EXPECT_TRUE(check.exeDigest.empty());
    EXPECT_EQ(check.resDigest,
              orvane::sha256_file_hex((dir.path() / "game" / "scripts" / "us" / "global.res").wstring()));
    // SHA-256 has 32 bytes, so 64 hex digits; this also rules out that both digests above were
    // empty and therefore equal.
    EXPECT_EQ(check.resDigest.size(), 64u);
}

TEST(GameFolderCheck, JoinsWidePaths) {
    // The added backslash matters after a bare drive: "D:PAK" would be relative to the current
    // folder of that drive. A slash or backslash already present is kept, and an empty folder adds
    // no separator.
    EXPECT_EQ(orvane::join_path_wide(L"D:", L"PAK\\texture.pak"), L"D:\\PAK\\texture.pak");
    EXPECT_EQ(orvane::join_path_wide(L"D:\\", L"x"), L"D:\\x");
    EXPECT_EQ(orvane::join_path_wide(L"a/", L"x"), L"a/x");
    EXPECT_EQ(orvane::join_path_wide(L"", L"x"), L"x");
    // No store entry exists on the test machines.
    EXPECT_TRUE(orvane::store_install_path().empty());
}

}  // namespace
