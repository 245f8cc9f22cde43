/*
 * Runs sound lookup against a small sample game in a temporary folder: numbers to decoded clips,
 * profiles to sound numbers, cue names to music streams. The fixture puts the game and mod files
 * on disk first, since the tests then build GameFiles and a SoundBank over them. GameFiles also
 * swaps the global mod set, which the fixture saves and restores. Damaged archives are expected to
 * throw, while a failed lookup on a bank gives null and one log line, which is why those tests
 * read a captured log.
 */
#include "audio/sound_bank.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "audio/mp3_converter.hpp"
#include "data/game_files.hpp"
#include "data/mod_set.hpp"
#include "sample_game/mp3_writer.hpp"
#include "sample_game/pak_writer.hpp"
#include "sample_game/sample_parts.hpp"
#include "sample_game/sample_sounds.hpp"
#include "sample_game/sample_tables.hpp"
#include "sample_game/sound_archive_writer.hpp"
#include "sample_game/sound_profile_writer.hpp"
#include "sample_game/wav_writer.hpp"
#include "support/error_text.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace orvane {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Counts overlapping matches too, since the search resumes one character after the last hit: "aa"
// is found twice in "aaa".
std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// The sample game's sounds and tables; a mod "laut" replaces sounds 1 and 4 (WAV) and 6 (MP3
// behind an ID3v2 tag) and offers one number beyond the archive. GameFiles installs the mod set; the
// previous one comes back afterwards.
class SoundBankTest : public ::testing::Test {
protected:
    void SetUp() override {
        sample::write_sample_sounds(dir.path() / "game");
        sample::write_sample_tables(dir.path() / "game");
        const auto mod = dir.path() / "mods" / "laut" / "sounds";
        sample::put_text(dir.path() / "mods" / "load_order.txt", "laut\n");
        sample::put_file(mod / "1.wav", sample::wav_pcm16_file(11025, 1, {7, -7, 7}));
        sample::put_file(mod / "4.wav", sample::wav_pcm16_file(44100, 2, {100, 200}));
        Bytes tagged = sample::id3v2_tag(300);
        const Bytes frames = sample::mp3_silent_frames(3);
        tagged.insert(tagged.end(), frames.begin(), frames.end());
        sample::put_file(mod / "6.mp3", tagged);
        sample::put_file(mod / (std::to_string(beyond) + ".wav"), sample::wav_pcm16_file(11025, 1, {1}));
    }
    void TearDown() override { install_mods(previous_mods); }

    static constexpr std::uint32_t beyond = sample::sample_sound_slots + 57;
    // Taken while the fixture is constructed, before a test body can build GameFiles; a later read
    // would save the test's own mod set.
    std::shared_ptr<const ModSet> previous_mods = current_mods();
    test::TempDir dir;
};

// A null clip stops only this helper, because ASSERT returns from the function it stands in; the
// calling test goes on with its next check.
void expect_clip(const std::shared_ptr<SoundClip>& clip, std::uint32_t rate, std::uint16_t channels,
                 const std::vector<std::int16_t>& samples) {
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->sample_rate, rate);
    EXPECT_EQ(clip->channels, channels);
    EXPECT_EQ(clip->samples, samples);
}

TEST_F(SoundBankTest, SoundNumbersToClipsWithModReplacements) {
    test::LogCapture log(dir);
    const GameFiles files(dir.str("game"), dir.str("mods"));
    SoundBank bank(files);
    const SndArchive& snd = bank.sounds();

    EXPECT_EQ(snd.entry_count(), sample::sample_sound_slots);
    std::vector<std::uint32_t> numbers = {1, 2, 3, 4, 5, 6, 11, 12, 13, 21, 31, 32, 41};
    numbers.insert(numbers.end(), std::begin(sample::sample_menu_sounds), std::end(sample::sample_menu_sounds));
    EXPECT_EQ(snd.numbers(), numbers);
    const std::pair<std::uint32_t, SoundKind> kinds[] = {
        {0, sound_absent}, {1, sound_wav},     {2, sound_wav},         {3, sound_mp3},
        {4, sound_wav},    {5, sound_unknown}, {6, sound_mp3},         {7, sound_absent},
        {41, sound_wav},   {99, sound_absent}, {beyond, sound_absent},
    };
    // A mod can replace a slot but not add one: `beyond` stays absent despite its WAV file.
    for (const auto& [number, kind] : kinds) EXPECT_EQ(snd.kind(number), kind) << number;

    for (std::uint32_t n : {2u, 11u, 41u}) {
        SCOPED_TRACE(n);
        const sample::SamplePcm pcm = sample::sample_sound_pcm(n);
        expect_clip(bank.clip(n), pcm.rate, pcm.channels, pcm.samples);
    }
    expect_clip(bank.clip(1), 11025, 1, {7, -7, 7});  // the mod's file, not the archive's
    expect_clip(bank.clip(4), 44100, 2, {100, 200});  // replaces an entry without data

    // A mod's MP3 loses its ID3v2 tag; the archive's MP3 entry is passed on as stored.
    EXPECT_EQ(snd.data(6), sample::mp3_silent_frames(3));
    EXPECT_EQ(snd.data(3), sample::mp3_silent_frames(4));
    if (mp3_codec_available()) {
        for (std::uint32_t n : {3u, 6u}) {
            const auto clip = bank.clip(n);
            ASSERT_TRUE(clip) << n;
            EXPECT_EQ(clip->sample_rate, 44100u);
            EXPECT_EQ(clip->channels, 2u);
            // Decoded silence need not be exactly zero, so sample values up to 4 either way pass.
            EXPECT_TRUE(std::all_of(clip->samples.begin(), clip->samples.end(),
                                    [](std::int16_t s) { return s >= -4 && s <= 4; }));
        }
    }

    const std::string text = log.text();
    const std::string pak = files.require("PAK/sound.pak");
    EXPECT_NE(text.find("Mod-Ton " + *files.mods->sound_file(beyond) + ": Nummer " + std::to_string(beyond) +
                        " liegt hinter den " + std::to_string(sample::sample_sound_slots) +
                        " Plätzen von sound.pak, übergangen"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Mods: 3 Töne in " + pak + " ersetzt"), std::string::npos) << text;
}

TEST_F(SoundBankTest, ClipCacheDecodesOnceAndLogsEachFailureOnce) {
    const GameFiles files(dir.str("game"), "");
    SoundBank bank(files);
    test::LogCapture log(dir);

    const auto first = bank.clip(12);
    EXPECT_EQ(bank.clip(12), first);  // the same decoded clip, shared

    // Many threads asking for one number at once all get the one clip decoded for it.
    std::vector<std::shared_ptr<SoundClip>> got(8);
    std::vector<std::thread> threads;
    // Each thread writes its own element of a vector sized beforehand, so the writes need no lock.
    // `i` is captured by value because the loop changes it while earlier threads run.
    for (std::size_t i = 0; i < got.size(); ++i) threads.emplace_back([&, i] { got[i] = bank.clip(13); });
    for (std::thread& t : threads) t.join();
    // Eight null pointers would equal each other, so the first is checked for a clip before the
    // comparison.
    ASSERT_TRUE(got[0]);
    for (const auto& clip : got) EXPECT_EQ(clip, got[0]);

    // The second round repeats each failing lookup; the counts of 1 below then show that a
    // repeated failure is not logged again.
    for (int round = 0; round < 2; ++round) {
        EXPECT_FALSE(bank.clip(0));    // no data
        EXPECT_FALSE(bank.clip(4));    // marked WAV, size 0
        EXPECT_FALSE(bank.clip(5));    // mark 0x22
        EXPECT_FALSE(bank.clip(500));  // beyond the archive
    }
    const std::string text = log.text();
    EXPECT_EQ(count_of(text, "Ton 0: nicht in sound.pak"), 1u) << text;
    EXPECT_EQ(count_of(text, "Ton 4: nicht in sound.pak"), 1u) << text;
    EXPECT_EQ(count_of(text, "Ton 5: Ton 5: unbekannte Kennung 34"), 1u) << text;
    EXPECT_EQ(count_of(text, "Ton 500: nicht in sound.pak"), 1u) << text;
}

TEST_F(SoundBankTest, HostileArchivesGiveClearErrors) {
    const std::string path = dir.str("bad.pak");
    const Bytes wav = sample::wav_pcm16_file(22050, 1, {1, 2});

    // Wrong tags.
    test::write_bytes(path, sample::pak_archive_file("SPF", 1, {}));
    EXPECT_EQ(test::error_of([&] { SndArchive a(path); }), "kein SND-Archiv: " + path);
    test::write_bytes(path, sample::sound_archive_file({}));
    EXPECT_EQ(test::error_of([&] { SpfArchive a(path); }), "kein SPF-Archiv: " + path);

    // A directory that claims more entries than the file holds.
    {
        Bytes bytes = sample::pak_raw_file("SND", 1, {}, {});
        // Four 0xFF bytes turn the entry count into 4294967295 while the file holds no entries.
        // The constructor itself must throw, before a sound is asked for.
        bytes[4] = 0xFF;
        bytes[5] = 0xFF;
        bytes[6] = 0xFF;
        bytes[7] = 0xFF;
        test::write_bytes(path, bytes);
        EXPECT_EQ(test::error_of([&] { SndArchive a(path); }), "PAK-Verzeichnis länger als die Datei: " + path);
    }

    // Entries past the end of the file (also where offset + size passes 32 bits), and broken WAV data.
    const std::uint32_t data_at = 256 + 3 * 12;
    Bytes broken = wav;
    // Only the first letter of the RIFF tag is spoilt. The third entry lies fully inside the file,
    // so its failure comes from the content and not from the range.
    broken[0] = 'X';
    Bytes tail = wav;
    tail.insert(tail.end(), broken.begin(), broken.end());
    // Data starts at 256 + 36 = 292. Both bad ranges wrap in 32-bit arithmetic: entry 0 ends at
    // 292 + 0xFFFFFF00, which wraps to 36, and entry 1 at 0xFFFFFFF0 + 0x20, which wraps to 16.
    // Either sum would look like a place inside the file, so the range check must not rely on a
    // 32-bit end offset.
    test::write_bytes(path, sample::pak_raw_file("SND", 1,
                                                 {{0x20, data_at, 0xFFFFFF00u},
                                                  {0x20, 0xFFFFFFF0u, 0x20},
                                                  {0x20, data_at + static_cast<std::uint32_t>(wav.size()),
                                                   static_cast<std::uint32_t>(broken.size())}},
                                                 tail));
    // Opening succeeds in spite of the bad entries; ranges are checked when a clip is loaded, so
    // each entry fails on its own.
    SndArchive a(path);
    EXPECT_EQ(test::error_of([&] { a.load_clip(0); }), "Ton 0 reicht über das Dateiende");
    EXPECT_EQ(test::error_of([&] { a.load_clip(1); }), "Ton 1 reicht über das Dateiende");
    EXPECT_NE(test::error_of([&] { a.load_clip(2); }), "(no error)");

    // A game folder without the archives.
    const GameFiles empty(dir.str("nogame"), "");
    EXPECT_EQ(test::error_of([&] { SoundBank b(empty); }),
              "Spieldatei fehlt: PAK/sound.pak (Spielverzeichnis " + dir.str("nogame") + ")");
}

TEST_F(SoundBankTest, ProfilesToSounds) {
    const GameFiles files(dir.str("game"), "");
    SoundBank bank(files);
    // The sample profiles: 1 "Schwert" (event 0: 11 12 13, event 1: 21), 2 "Wolf" (event 0: 31 32, event 2: 41).
    EXPECT_EQ(bank.profile_sound(1, 0, 1), 12);
    EXPECT_EQ(bank.profile_sound(1, 9, 8), 21);   // event 9 is event 1, variant 8 is variant 0
    EXPECT_EQ(bank.profile_sound(2, 10, 0), 41);  // event 10 is event 2
    EXPECT_EQ(bank.profile_sound(0, 0, 0), 0);    // entry without a profile
    EXPECT_EQ(bank.profile_sound(7, 0, 0), 0);

    // Names up to the first NUL or 32 bytes, duplicates kept once, short and nameless entries skipped.
    sample::SoundProfileSpec full;
    full.name = std::string(40, 'N');
    // Zeros are empty slots and are dropped; of the rest the first occurrence keeps its place, so
    // 5 0 5 6 0 6 7 5 becomes 5 6 7.
    full.sounds[3] = {5, 0, 5, 6, 0, 6, 7, 5};
    sample::SoundProfileSpec nameless;
    nameless.sounds[0][0] = 9;
    Bytes shortened = sample::sound_profile_bytes(full);
    shortened.resize(183);
    const std::string path = dir.str("profiles.pak");
    test::write_bytes(path,
                      sample::sound_profiles_pak_file(
                          {sample::sound_profile_bytes(nameless), shortened, {}, sample::sound_profile_bytes(full)}));
    // The entry count covers the four directory entries, while the profile list holds just the one
    // that was usable. That profile is found by its directory index 3, not by its position 0 in
    // the list.
    const SpfArchive spf(path);
    EXPECT_EQ(spf.entry_count(), 4u);
    ASSERT_EQ(spf.profiles().size(), 1u);
    const SoundProfile* p = spf.find(3);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->name, std::string(32, 'N'));
    EXPECT_EQ(p->event_sounds(3), (std::vector<std::uint16_t>{5, 6, 7}));
    EXPECT_FALSE(p->event_empty(3));
    EXPECT_TRUE(p->event_empty(2));
    EXPECT_EQ(spf.find(0), nullptr);
    EXPECT_EQ(spf.find(1), nullptr);

    // The pairs sit on both sides of the range borders: 102 and 114 give kind 2 while their
    // neighbours 101 and 115 give 5, 599 and 600 part kinds 1 and 3, and 999 and 1000 part 5 and
    // 0.
    const std::pair<std::uint32_t, std::uint32_t> kinds[] = {{1, 4},   {2, 4},   {3, 5},   {101, 5}, {102, 2},
                                                             {114, 2}, {115, 5}, {500, 1}, {599, 1}, {600, 3},
                                                             {699, 3}, {999, 5}, {1000, 0}};
    for (const auto& [id, kind] : kinds) EXPECT_EQ(sound_profile_kind(id), kind) << id;
    EXPECT_STREQ(sound_profile_kind_name(2), "Schritte");
    EXPECT_STREQ(sound_event_name(0, 7), "DEATH");
    EXPECT_STREQ(sound_event_name(4, 6), "JINGLE_FIGHT_OVER");
    EXPECT_STREQ(sound_event_name(5, 3), "SOUND03");
    EXPECT_STREQ(sound_event_name(1, 8), "?");
}

// The table must be strictly ascending by number, which also rules out duplicates. Each row must
// survive the way from name to number and back, so no two rows can share a name.
TEST(SoundCues, NumbersAndNames) {
    const auto table = sound_cue_table();
    ASSERT_EQ(table.size(), 171u);
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (i > 0) {
            EXPECT_LT(table[i - 1].number, table[i].number);
        }
        EXPECT_EQ(cue_number(table[i].name), table[i].number) << table[i].name;
        EXPECT_STREQ(cue_name(table[i].number), table[i].name);
    }
    // Case is ignored and an ".mp3" ending is optional. What is left must be a full cue name:
    // ".mp3" leaves nothing, "mp3" has no dot and ".wav" is not stripped, so these give 0, the
    // value for no cue.
    const std::pair<const char*, std::uint16_t> names[] = {
        {"atmo_wood.mp3", 6503}, {"ATMO_WOOD.MP3", 6503}, {"MUSIC_MENU", 6506}, {".mp3", 0}, {"mp3", 0}, {"", 0},
        {"MUSIC_MENU.wav", 0},   {"jingle_fire", 6527},
    };
    for (const auto& [name, number] : names) EXPECT_EQ(cue_number(name), number) << name;
    // Checks the edges of numbered runs: 6570 to 6585 spans FIGHT_OVER01 to 16. A number can also
    // be free in the middle of the table, as 6519 is.
    const std::pair<std::uint32_t, const char*> numbers[] = {
        {6499, nullptr},
        {6519, nullptr},
        {6570, "JINGLE_FIGHT_OVER01"},
        {6585, "JINGLE_FIGHT_OVER16"},
        {6602, "JINGLE_DANGER01"},
        {6675, "JINGLE_MAINQUEST_DONE10"},
        {6676, nullptr},
        {6717, "MUSIC_KARIBIK_NETT"},
        {6718, nullptr},
    };
    for (const auto& [number, name] : numbers) {
        if (name == nullptr) {
            EXPECT_EQ(cue_name(number), nullptr) << number;
        } else {
            EXPECT_STREQ(cue_name(number), name);
        }
    }
}

TEST_F(SoundBankTest, MusicTracksFromTheMp3Folder) {
    const GameFiles files(dir.str("game"), "");
    SoundBank bank(files);
    test::LogCapture log(dir);
    for (const char* name : {"MUSIC_MENU", "music_menu.MP3", "ATMO_WOOD.mp3"}) {
        const auto stream = bank.open_music(name);
        ASSERT_TRUE(stream) << name;
        EXPECT_EQ(stream->sample_rate(), 44100u);
        EXPECT_EQ(stream->channels(), 2u);
    }
    EXPECT_TRUE(bank.open_cue(6503));
    EXPECT_FALSE(bank.open_cue(6519));
    // The first name gets ".mp3" appended and the second keeps its own ending, so they count as
    // two failures; each is logged once over both rounds.
    for (int round = 0; round < 2; ++round) {
        EXPECT_FALSE(bank.open_music("gone"));
        EXPECT_FALSE(bank.open_music("gone.MP3"));
    }
    // A file without any frame.
    sample::put_file(dir.path() / "game" / "mp3" / "leer.mp3", Bytes(100, 0));
    EXPECT_FALSE(bank.open_music("leer"));
    const std::string text = log.text();
    EXPECT_EQ(count_of(text, "Musik gone.mp3: nicht gefunden"), 1u) << text;
    EXPECT_EQ(count_of(text, "Musik gone.MP3: nicht gefunden"), 1u) << text;
    EXPECT_EQ(count_of(text, "Musik leer.mp3: kein MP3-Rahmen in "), 1u) << text;
}

}  // namespace
}  // namespace orvane
