#include "tools/audio_preview.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>

#include "audio/mp3_converter.hpp"
#include "audio/sound_bank.hpp"
#include "audio/sound_mixer.hpp"
#include "data/file_io.hpp"
#include "data/game_files.hpp"
#include "data/mod_set.hpp"
#include "sample_game/sample_game.hpp"
#include "support/sample_game_dir.hpp"
#include "sample_game/sample_parts.hpp"
#include "sample_game/sample_sounds.hpp"
#include "sample_game/sample_tables.hpp"
#include "sample_game/sound_profile_writer.hpp"
#include "shell/launch_args.hpp"
#include "shell/window.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace orvane {
namespace {

constexpr std::uint32_t background = 0xff181818u;
constexpr std::uint32_t well = 0xff303030u;
constexpr std::uint32_t green = 0xff40c060u;
constexpr std::uint32_t history_panel = 0xff202830u;
constexpr std::uint32_t history_bar = 0xff60a0e0u;
constexpr std::uint32_t current_group = 0xffe0c040u;

Image frame_of(int w, int h) {
    Image f;
    f.width = w;
    f.height = h;
    f.pixels.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0xff000000u);
    return f;
}

std::uint32_t at(const Image& f, int x, int y) { return f.pixels[static_cast<std::size_t>(y * f.width + x)]; }

// The sample game's sounds and tables (profiles 1 "Schwert": group 1 sounds 11 12 13, group 2
// sound 21; 2 "Wolf": group 1 sounds 31 32, group 3 sound 41) and a device-less mixer that the
// test pulls by hand. Frames are 420 x 280: group height G = 100, history of N = 100 entries.
class AudioPreviewTest : public ::testing::Test {
protected:
    void SetUp() override {
        sample::write_sample_sounds(dir.path() / "game");
        sample::write_sample_tables(dir.path() / "game");
        files = std::make_unique<GameFiles>(dir.str("game"), "");
        bank = std::make_unique<SoundBank>(*files);
    }
    void TearDown() override {
        set_command_line({"engine"});
        install_mods(previous_mods);
    }

    std::unique_ptr<AudioPreview> make(const AudioPreviewStart& start) {
        auto preview = std::make_unique<AudioPreview>(
            *bank, start, [] { return std::make_unique<SoundMixer>(44100); },
            [this] {
                const std::uint32_t v = variants.empty() ? 0 : variants.front();
                if (!variants.empty()) variants.erase(variants.begin());
                return v;
            });
        return preview;
    }
    // One frame with these keys held.
    void step(AudioPreview& p, std::set<std::uint8_t> down = {}, double dt = 0.05) {
        p.frame(
            picture, [&down](std::uint8_t k) { return down.count(k) != 0; }, dt);
    }
    // Press and release.
    void press(AudioPreview& p, std::set<std::uint8_t> down) {
        step(p, std::move(down));
        step(p);
    }
    std::size_t index_of(std::uint32_t number) const {
        const auto& n = bank->sounds().numbers();
        return static_cast<std::size_t>(std::find(n.begin(), n.end(), number) - n.begin());
    }

    std::shared_ptr<const ModSet> previous_mods = current_mods();
    test::TempDir dir;
    std::unique_ptr<GameFiles> files;
    std::unique_ptr<SoundBank> bank;
    std::vector<std::uint32_t> variants;
    Image picture = frame_of(420, 280);
};

TEST_F(AudioPreviewTest, SwitchesChooseThePageAndPosition) {
    const std::size_t last_sound = bank->sounds().numbers().size() - 1;
    struct Case {
        std::vector<std::string> words;
        std::int32_t page;
        std::size_t sound;
        std::size_t profile;
        std::uint32_t cue;
        std::string music;
    };
    const Case cases[] = {
        {{}, 0, 0, 0, 6560, ""},
        {{"-sound", "0"}, 0, 0, 0, 6560, ""},
        {{"-sound", "6"}, 0, index_of(11), 0, 6560, ""},  // the first number at least 6
        {{"-sound", "99999"}, 0, last_sound, 0, 6560, ""},
        {{"-profile", "0"}, 1, 0, 0, 6560, ""},  // none at most 0: the first
        {{"-profile", "2"}, 1, 0, 1, 6560, ""},
        {{"-profile", "700"}, 1, 0, 1, 6560, ""},
        {{"-music", "atmo_wood.mp3"}, 2, 0, 0, cue_number("ATMO_WOOD"), "atmo_wood.mp3"},
        {{"-music", "eigen"}, 2, 0, 0, 6560, "eigen"},
        {{"-music", "eigen", "-profile", "2", "-sound", "12"}, 2, index_of(12), 1, 6560, "eigen"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> words{"engine"};
        words.insert(words.end(), c.words.begin(), c.words.end());
        set_command_line(words);
        const AudioPreviewStart s = parse_audio_preview_switches(*bank);
        const std::string label = c.words.empty() ? "(none)" : c.words.front() + " " + c.words[1];
        EXPECT_EQ(s.page, c.page) << label;
        EXPECT_EQ(s.sound_index, c.sound) << label;
        EXPECT_EQ(s.profile_index, c.profile) << label;
        EXPECT_EQ(s.cue, c.cue) << label;
        EXPECT_EQ(s.music_name, c.music) << label;
    }
}

TEST_F(AudioPreviewTest, SoundsPageStepsLimitedAndPlaysOnEachPress) {
    test::LogCapture log(dir);
    auto p = make({});
    step(*p);
    ASSERT_NE(p->mixer(), nullptr);
    const std::uint32_t first_voice = p->sound_voice();
    EXPECT_NE(first_voice, 0u);
    EXPECT_EQ(p->take_title(), "Ton 1 (WAV, 0.00 s, 22050 Hz mono)  |  Pfeile blättern, Leertaste wiederholt");
    EXPECT_EQ(p->take_title(), "");

    step(*p, {keys::right});
    EXPECT_EQ(p->sound_index(), 1u);
    EXPECT_EQ(p->mixer()->voice_count(), 1u);  // the previous voice was stopped
    step(*p, {keys::right});                   // held: no second step
    EXPECT_EQ(p->sound_index(), 1u);
    step(*p);
    press(*p, {keys::up, keys::left});  // Up wins over Left, and is limited to the last sound
    EXPECT_EQ(p->sound_index(), bank->sounds().numbers().size() - 1);
    press(*p, {keys::down, keys::up});  // Down wins
    EXPECT_EQ(p->sound_index(), 0u);
    const std::uint32_t before = p->sound_voice();
    press(*p, {keys::left});  // limited at 0, still plays again
    EXPECT_EQ(p->sound_index(), 0u);
    EXPECT_NE(p->sound_voice(), before);
    press(*p, {keys::space});
    EXPECT_EQ(p->mixer()->voice_count(), 1u);

    // A sound of an unknown kind has no clip.
    const std::size_t five = index_of(5);
    ASSERT_LT(five, bank->sounds().numbers().size());
    for (std::size_t i = 0; i < five; ++i) press(*p, {keys::right});
    EXPECT_EQ(p->sound_voice(), 0u);
    EXPECT_EQ(p->take_title(), "Ton 5 (WAV, nicht abspielbar)  |  Pfeile blättern, Leertaste wiederholt");
    EXPECT_NE(log.text().find("Ton 5 (WAV, nicht abspielbar)  |  Pfeile"), std::string::npos) << log.text();
}

TEST_F(AudioPreviewTest, MetersAndHistoryFollowTheMixersPeaks) {
    AudioPreviewStart start;
    start.sound_index = index_of(2);  // stereo: left rises to 15000, right falls to -15000
    auto p = make(start);
    step(*p);  // plays; nothing mixed yet
    EXPECT_EQ(p->left_level(), 0.0f);
    ASSERT_EQ(p->history().size(), 1u);
    std::vector<std::int16_t> out(2 * 64);
    p->mixer()->mix(out.data(), 64);
    std::int32_t left = 0;
    std::int32_t right = 0;
    for (std::size_t i = 0; i < out.size(); i += 2) {
        left = std::max<std::int32_t>(left, std::abs(out[i]));
        right = std::max<std::int32_t>(right, std::abs(out[i + 1]));
    }
    ASSERT_GT(left, 0);
    step(*p, {}, 0.1);
    const float expected = static_cast<float>(left) / 32767.0f;
    EXPECT_FLOAT_EQ(p->left_level(), expected);
    EXPECT_FLOAT_EQ(p->right_level(), static_cast<float>(right) / 32767.0f);
    ASSERT_EQ(p->history().size(), 2u);
    EXPECT_FLOAT_EQ(p->history().back(), std::max(left, right) / 32767.0f);

    // Left meter: well 40..100, bar of int(level x 200) rows above row 240.
    const int bar = static_cast<int>(expected * 200.0f);
    EXPECT_EQ(at(picture, 0, 0), background);
    EXPECT_EQ(at(picture, 50, 239), green);
    EXPECT_EQ(at(picture, 50, 240 - bar), green);
    EXPECT_EQ(at(picture, 50, 239 - bar), well);
    EXPECT_EQ(at(picture, 105, 239), background);
    // History: entry 0 (silent) is one row at the panel's middle, entry 1 is centred.
    EXPECT_EQ(at(picture, 200, 90), history_bar);
    EXPECT_EQ(at(picture, 200, 91), history_panel);
    const int q = static_cast<int>(p->history().back() * 100.0f);
    EXPECT_EQ(at(picture, 203, 40 + (100 - q) / 2), history_bar);
    EXPECT_EQ(at(picture, 203, 39 + (100 - q) / 2), history_panel);
    EXPECT_EQ(at(picture, 204, 90), history_panel);
    EXPECT_EQ(at(picture, 399, 41), history_panel);
    EXPECT_EQ(at(picture, 400, 41), background);
    // Sounds panel: well, position marker, WAV kind box.
    const int m = static_cast<int>(static_cast<double>(index_of(2)) / bank->sounds().numbers().size() * 200.0);
    EXPECT_EQ(at(picture, 200 + m, 166), 0xffe0e0e0u);
    EXPECT_EQ(at(picture, 399, 175), well);
    EXPECT_EQ(at(picture, 220, 210), 0xff4080c0u);

    // Levels fall by 3 x dt a second without new peaks; the history keeps max(W - 220, 1) / 2.
    step(*p, {}, 0.1);
    EXPECT_FLOAT_EQ(p->left_level(), expected * 0.7f);
    picture = frame_of(230, 280);
    for (int i = 0; i < 8; ++i) step(*p);
    EXPECT_EQ(p->history().size(), 5u);
    picture = frame_of(150, 100);  // narrower than the panels: everything is cut to the frame
    step(*p);
    EXPECT_TRUE(p->history().empty());  // max(150 - 220, 1) / 2 is 0
    EXPECT_EQ(at(picture, 149, 99), background);
}

TEST_F(AudioPreviewTest, ProfilesPageQueuesGroupsAndWraps) {
    test::LogCapture log(dir);
    AudioPreviewStart start;
    start.page = 1;
    variants = {1, 3, 0};
    auto p = make(start);
    step(*p, {}, 0.0);  // queues groups 1 and 2; group 1 plays at once with variant 1: sound 12
    const char* kind = sound_profile_kind_name(sound_profile_kind(1));
    const char* e0 = sound_event_name(sound_profile_kind(1), 0);
    const char* e1 = sound_event_name(sound_profile_kind(1), 1);
    EXPECT_EQ(p->group(), 0);
    EXPECT_EQ(p->queue().size(), 1u);
    EXPECT_NE(p->sound_voice(), 0u);
    EXPECT_EQ(p->take_title(),
              std::string("Profil 1 \"Schwert\": Gruppe 1 ") + e0 +
                  " -> Ton 12 (WAV, 0.00 s, 22050 Hz mono)  |  1-8 Gruppe, Leertaste alle, Pfeile Profil");
    // Group boxes (a = 25: width 20, step 28), the current one lit, ticks per distinct sound.
    EXPECT_EQ(at(picture, 200, 170), current_group);
    EXPECT_EQ(at(picture, 228, 170), 0xff406080u);
    EXPECT_EQ(at(picture, 256, 170), 0xff282828u);
    EXPECT_EQ(at(picture, 220, 170), background);
    EXPECT_EQ(at(picture, 204, 216), 0xffa0a0a0u);
    EXPECT_EQ(at(picture, 216, 225), 0xffa0a0a0u);
    EXPECT_EQ(at(picture, 222, 216), background);

    step(*p, {}, 0.5);  // time is up, but the voice still plays
    EXPECT_EQ(p->queue().size(), 1u);
    std::vector<std::int16_t> out(2 * 64);
    p->mixer()->mix(out.data(), 64);
    step(*p);  // group 2 with variant 3: empty although variant 0 holds a sound
    EXPECT_EQ(p->group(), 1);
    EXPECT_TRUE(p->queue().empty());
    EXPECT_EQ(p->take_title(), std::string("Profil 1 \"Schwert\" (") + kind + "): Gruppe 2 " + e1 +
                                   " ist leer  |  1-8 Gruppe, Leertaste alle, Pfeile Profil");

    press(*p, {keys::left});  // wraps to the last profile
    EXPECT_EQ(p->profile_index(), 1u);
    EXPECT_EQ(p->take_title(), std::string("Profil 2 \"Wolf\" (") + sound_profile_kind_name(sound_profile_kind(2)) +
                                   ")  |  1-8 Gruppe, Leertaste alle");
    press(*p, {keys::right, keys::left});  // Left wins
    EXPECT_EQ(p->profile_index(), 0u);
    press(*p, {keys::right});
    press(*p, {keys::right});  // past the last: the first
    EXPECT_EQ(p->profile_index(), 0u);
    press(*p, {keys::right});
    press(*p, {static_cast<std::uint8_t>('3')});  // group 3 of "Wolf" at once, variant 0: sound 41
    EXPECT_EQ(p->group(), 2);
    EXPECT_NE(p->take_title().find("-> Ton 41 (WAV"), std::string::npos);
    press(*p, {keys::space});
    EXPECT_EQ(p->queue().size(), 2u);  // groups 1 and 3 wait while the voice of sound 41 plays
    EXPECT_NE(log.text().find("Profil 2 \"Wolf\": Gruppe 3 "), std::string::npos) << log.text();
}

TEST_F(AudioPreviewTest, ProfileGroupWithAMusicCuePlaysTheCue) {
    sample::SoundProfileSpec jingle;
    jingle.name = "Fanfare";
    jingle.sounds[0][0] = 6560;
    sample::put_file(dir.path() / "game" / "PAK" / "sndProfiles.pak",
                     sample::sound_profiles_pak_file({{}, sample::sound_profile_bytes(jingle)}));
    bank = std::make_unique<SoundBank>(*files);
    AudioPreviewStart start;
    start.page = 1;
    auto p = make(start);
    step(*p);
    EXPECT_EQ(p->sound_voice(), 0u);
    EXPECT_EQ(p->take_title(), std::string("Profil 1 \"Fanfare\": Gruppe 1 ") +
                                   sound_event_name(sound_profile_kind(1), 0) +
                                   " -> Musik 6560 MUSIC_WOOD01  |  1-8 Gruppe, Leertaste alle, Pfeile Profil");
    EXPECT_EQ(p->music_voice() != 0, mp3_codec_available());
}

TEST_F(AudioPreviewTest, MusicPageWrapsOverTheCueTableAndReportsMissingTracks) {
    const std::string playing = mp3_codec_available() ? " (Schleife)" : " (kein MP3-Codec, still)";
    AudioPreviewStart start;
    start.page = 2;
    start.cue = 6717;
    start.music_name = "music_wood01";  // a file of the mp3 folder, played first
    auto p = make(start);
    step(*p, {}, 0.1);
    EXPECT_EQ(p->take_title(), "Musik music_wood01" + playing + "  |  Pfeile wechseln das Stück");
    // Progress bar over the well: 0.1 s of 4 s across 200 columns, green while the music plays.
    const bool plays = p->music_voice() != 0;
    EXPECT_EQ(at(picture, 200, 170), plays ? green : 0xff803030u);
    EXPECT_EQ(at(picture, 205, 170), well);

    press(*p, {keys::right});  // 6717 wraps to the first named cue at or after 6500
    EXPECT_EQ(p->cue(), 6500u);
    EXPECT_EQ(p->music_name(), "");
    EXPECT_EQ(p->music_voice(), 0u);
    EXPECT_EQ(p->take_title(), std::string("Musik ") + cue_name(6500) + " (fehlt)  |  Pfeile wechseln das Stück");
    EXPECT_EQ(at(picture, 200, 170), 0xff803030u);
    press(*p, {keys::left, keys::right});  // Left wins: back to the last cue with a name
    std::uint32_t last = 6717;
    while (cue_name(last) == nullptr) --last;
    EXPECT_EQ(p->cue(), last);
    // Stepping skips numbers without a row.
    for (int i = 0; i < 200; ++i) {
        press(*p, {keys::left});
        ASSERT_NE(cue_name(p->cue()), nullptr) << p->cue();
    }
}

TEST(AudioPreviewRun, ShotOfTheSampleGameThroughTheHost) {
    const auto previous_mods = current_mods();
    test::TempDir dir;
    test::place_sample_game(dir.path() / "game");
    test::LogCapture log(dir);
    {
        GameFiles files(dir.str("game"), "");
        set_command_line({"engine", "-preview", "audio", "-res", "320x240", "-shot", dir.str("a.bmp"), "-shot-at", "0",
                          "-sound", "2"});
        LaunchArgs args = LaunchArgs::parse();
        EXPECT_EQ(run_audio_preview(args, files), 0);
        set_command_line({"engine"});
    }
    install_mods(previous_mods);
    EXPECT_TRUE(is_file(dir.str("a.bmp")));
    const std::string text = log.text();
    EXPECT_NE(text.find("sound.pak: "), std::string::npos) << text;
    EXPECT_NE(text.find(" Profile, MP3-Codec (ACM): "), std::string::npos) << text;
    EXPECT_NE(text.find("Ton 2 (WAV, 0.00 s, 44100 Hz stereo)"), std::string::npos) << text;
    EXPECT_NE(text.find("Bild gespeichert: "), std::string::npos) << text;
}

}  // namespace
}  // namespace orvane
