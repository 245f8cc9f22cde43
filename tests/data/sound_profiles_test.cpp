/*
 * Writes small archives into a temporary directory and compares what read_sound_profiles returns
 * with the values given to the sample writers. An entry of 184 bytes fills a record; entries of 0,
 * 183 or 185 bytes leave an empty one that still takes its place, so a record's index is its
 * entry's index. A wrong tag, a wrong version or data past the end of the file raises an error
 * instead.
 */
#include "data/sound_profiles.hpp"

#include <gtest/gtest.h>

#include "sample_game/pak_writer.hpp"
#include "sample_game/sound_profile_writer.hpp"
#include "support/error_text.hpp"
#include "support/temp_dir.hpp"

namespace orvane {
namespace {

using Bytes = std::vector<unsigned char>;

TEST(SoundProfiles, ReadsProfilesAndLeavesOtherEntriesEmpty) {
    test::TempDir dir;
    sample::SoundProfileSpec sword;
    sword.name = "Schwert";
    sword.extra = 0x01020304;
    for (std::size_t e = 0; e < 8; ++e) {
        // Each of the 64 slots gets its own number, so swapped indexes show up: [3][5] holds 1035,
        // while [5][3] holds 1053.
        for (std::size_t v = 0; v < 8; ++v) sword.sounds[e][v] = static_cast<std::uint16_t>(1000 + 10 * e + v);
    }
    sample::SoundProfileSpec full_name;
    full_name.name = std::string(32, 'P');
    const Bytes profile = sample::sound_profile_bytes(sword);
    ASSERT_EQ(profile.size(), 184u);
    Bytes short_entry = profile;
    short_entry.pop_back();
    Bytes long_entry = profile;
    long_entry.push_back(0);
    const std::string path = dir.str("sndProfiles.pak");
    test::write_bytes(path, sample::sound_profiles_pak_file(
                                {{}, profile, short_entry, long_entry, sample::sound_profile_bytes(full_name)}));

    const std::vector<SoundProfileRecord> profiles = read_sound_profiles(path);
    ASSERT_EQ(profiles.size(), 5u);
    const SoundProfileRecord& p = profiles[1];
    EXPECT_EQ(p.name, "Schwert");
    EXPECT_EQ(p.extra, 0x01020304u);
    EXPECT_EQ(p.sounds[0][0], 1000);
    EXPECT_EQ(p.sounds[3][5], 1035);
    EXPECT_EQ(p.sounds[7][7], 1077);
    EXPECT_TRUE(std::equal(p.raw.begin(), p.raw.end(), profile.begin()));
    for (std::size_t i : {0u, 2u, 3u}) {
        EXPECT_TRUE(profiles[i].name.empty());
        EXPECT_EQ(profiles[i].extra, 0u);
        EXPECT_EQ(profiles[i].sounds[0][0], 0);
        EXPECT_EQ(profiles[i].raw[0], 0);
    }
    EXPECT_EQ(profiles[4].name, std::string(32, 'P'));
}

TEST(SoundProfiles, RejectsOtherTagsAndVersions) {
    test::TempDir dir;
    const std::string other = dir.str("a.pak");
    test::write_bytes(other, sample::pak_archive_file("SPX", 1, {}));
    EXPECT_EQ(test::error_of([&] { read_sound_profiles(other); }), "sndProfiles: unerwartete Kennung SPX");
    const std::string v2 = dir.str("b.pak");
    test::write_bytes(v2, sample::pak_archive_file("SPF", 2, {}));
    // A wrong version is reported with the same message as a wrong tag, which is why it names SPF
    // here.
    EXPECT_EQ(test::error_of([&] { read_sound_profiles(v2); }), "sndProfiles: unerwartete Kennung SPF");
    // A profile entry whose bytes lie past the end of the file fails in the read.
    const std::string beyond = dir.str("c.pak");
    // The data starts at 268 and the file has 100 bytes from there, so it ends at 368, while the
    // entry claims bytes up to 452.
    test::write_bytes(beyond, sample::pak_raw_file("SPF", 1, {{1, 268, 184}}, Bytes(100, 0)));
    EXPECT_NE(test::error_of([&] { read_sound_profiles(beyond); }), "(no error)");
}

}  // namespace
}  // namespace orvane
