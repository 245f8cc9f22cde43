#include "audio/music_director.hpp"

#include <gtest/gtest.h>

#include <map>

#include "audio/device_output.hpp"
#include "audio/sound_bank.hpp"
#include "audio/sound_mixer.hpp"
#include "data/game_files.hpp"
#include "data/mod_set.hpp"
#include "sample_game/sample_sounds.hpp"
#include "sample_game/sample_tables.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace orvane {
namespace {

// Passes every call to the real output and notes what the director asked for.
class RecordingOutput final : public flow::SoundOutput {
public:
    struct Play {
        std::string name;
        std::uint32_t id;
        float volume;
        bool loop;
    };

    explicit RecordingOutput(flow::SoundOutput& inner) : inner_(inner) {}

    std::uint32_t play_music(const std::string& name, float volume, bool loop) override {
        const std::uint32_t id = inner_.play_music(name, volume, loop);
        plays.push_back({name, id, volume, loop});
        volumes[id] = volume;
        return id;
    }
    std::uint32_t play_sound(std::uint32_t number, float volume, float pan) override {
        return inner_.play_sound(number, volume, pan);
    }
    void stop(std::uint32_t id) override {
        stops.push_back(id);
        inner_.stop(id);
    }
    void set_volume(std::uint32_t id, float volume) override {
        volumes[id] = volume;
        inner_.set_volume(id, volume);
    }
    bool is_playing(std::uint32_t id) override { return inner_.is_playing(id); }

    std::vector<Play> plays;
    std::vector<std::uint32_t> stops;
    std::map<std::uint32_t, float> volumes;

private:
    flow::SoundOutput& inner_;
};

// A director over the sample game's music, played through a mixer without device.
class MusicDirectorTest : public ::testing::Test {
protected:
    MusicDirectorTest() {
        sample::write_sample_sounds(dir.path() / "game");
        sample::write_sample_tables(dir.path() / "game");
        files = std::make_unique<GameFiles>(dir.str("game"), "");
        bank = std::make_unique<SoundBank>(*files);
        device = make_device_output(&mixer, bank.get());
        recording = std::make_unique<RecordingOutput>(*device);
        director.set_output(recording.get());
    }
    ~MusicDirectorTest() override { install_mods(previous_mods); }

    void run(int seconds, const MusicSector* sector) {
        for (int i = 0; i < seconds; ++i) director.update(1.0, sector);
    }

    std::shared_ptr<const ModSet> previous_mods = current_mods();
    test::TempDir dir;
    std::unique_ptr<GameFiles> files;
    std::unique_ptr<SoundBank> bank;
    SoundMixer mixer{44100};
    std::unique_ptr<DeviceOutput> device;
    std::unique_ptr<RecordingOutput> recording;
    MusicDirector director;
};

// Sectors of the world index: x, y, area cue, nature byte.
const MusicSector wood{3, 4, 6560, 48};    // MUSIC_WOOD01, ambience ATMO_WOOD (gain 0.85 x 0.8 and 0.5)
const MusicSector no_cue{5, 4, 0, 96};     // keeps the area and nature
const MusicSector dungeon{6, 4, 6520, 0};  // MUSIC_DUNGEON01, ambience ATMO_DUNGEON
const MusicSector arena{7, 4, 6508, 0};    // atmospheric spot: ATMO_DUNGEON

TEST_F(MusicDirectorTest, SectorMusicAndAmbienceTakeTurns) {
    test::LogCapture log(dir);
    director.update(1.0, &wood);  // outside the game nothing happens
    EXPECT_TRUE(recording->plays.empty());

    director.on_flow_event(MusicDirector::game_running);
    director.update(0.5, &wood);
    ASSERT_EQ(recording->plays.size(), 1u);
    EXPECT_EQ(recording->plays[0].name, "ATMO_WOOD");
    EXPECT_EQ(recording->plays[0].volume, 0.0f);  // fades in from 0
    EXPECT_TRUE(recording->plays[0].loop);
    EXPECT_EQ(director.sector_key(), 403);
    const std::uint32_t atmo = director.current().voice;
    EXPECT_FLOAT_EQ(director.current().volume, 0.5f * 0.5f / 7.0f);
    EXPECT_FLOAT_EQ(recording->volumes[atmo], director.current().volume);
    EXPECT_TRUE(mixer.is_playing(atmo));

    run(7, &wood);
    EXPECT_FLOAT_EQ(director.current().volume, 0.5f);
    EXPECT_FALSE(director.is_fading());

    // Same area (given as the world's index entry), no sector, and a sector without a cue: the
    // key changes, nothing new plays.
    struct IndexEntry {
        std::int32_t record, x, y;
        std::uint8_t nature;
        std::uint32_t area_cue;
    };
    const IndexEntry east{9, 4, 4, 48, 6560};
    director.update(1.0, &east);
    EXPECT_EQ(director.sector_key(), 404);
    director.update(1.0, nullptr);
    EXPECT_EQ(director.sector_key(), -1);
    director.update(1.0, &no_cue);
    EXPECT_EQ(director.sector_key(), 405);
    EXPECT_EQ(director.area(), 6560u);
    EXPECT_EQ(director.nature(), 48u);
    EXPECT_EQ(recording->plays.size(), 1u);

    // The swap to the area music falls due once the timer passes 180 s (0.5 + 10 + 169 + 1).
    run(169, &no_cue);
    EXPECT_EQ(director.current().name, "ATMO_WOOD");
    run(1, &no_cue);
    EXPECT_EQ(director.current().name, "MUSIC_WOOD01");
    EXPECT_EQ(director.previous().name, "ATMO_WOOD");
    EXPECT_EQ(director.swap_timer(), 0.0);
    EXPECT_FALSE(director.ambience_turn());
    EXPECT_FLOAT_EQ(director.current().volume, 0.85f * 0.8f / 7.0f);
    EXPECT_FLOAT_EQ(director.previous().volume, 0.5f - 0.5f / 7.0f);

    // After 7 s the old track has faded out and is stopped.
    run(7, &no_cue);
    EXPECT_TRUE(director.previous().name.empty());
    EXPECT_EQ(recording->stops.back(), atmo);
    EXPECT_FALSE(mixer.is_playing(atmo));
    EXPECT_FLOAT_EQ(director.current().volume, 0.85f * 0.8f);

    // A script starts other music 3 s before the next swap: the swap waits 20 s at a time.
    run(170, &no_cue);  // timer 177
    director.on_script_sound({"MUSIC_DUNGEON01", 0, false, -1});
    run(3, &no_cue);  // 180: not yet above
    EXPECT_EQ(director.current().name, "MUSIC_DUNGEON01");
    run(1, &no_cue);  // 181 while fading: 161
    EXPECT_EQ(director.swap_timer(), 161.0);
    EXPECT_EQ(director.current().name, "MUSIC_DUNGEON01");
    run(20, &no_cue);  // faded; 181 again: swap to the ambience
    EXPECT_EQ(director.current().name, "ATMO_WOOD");
    EXPECT_TRUE(director.ambience_turn());

    // Walking back into the previous track's name fades it in again from where it was.
    const float fading = director.previous().volume;
    director.on_script_sound({"MUSIC_DUNGEON01", 0, false, -1});
    EXPECT_EQ(director.current().name, "MUSIC_DUNGEON01");
    EXPECT_EQ(director.current().volume, fading);

    const std::string text = log.text();
    EXPECT_NE(text.find("Sprung: Spiel"), std::string::npos);
    EXPECT_NE(text.find("Musik: ATMO_WOOD (Gebiet 6560, Natur 0x30)"), std::string::npos) << text;
    EXPECT_NE(text.find("Musik: MUSIC_WOOD01 (Gebiet 6560, Natur 0x30)"), std::string::npos) << text;
}

TEST_F(MusicDirectorTest, AtmosphericSpotsAndScriptHold) {
    director.on_flow_event(MusicDirector::game_running);
    director.update(1.0, &arena);
    EXPECT_EQ(director.current().name, "ATMO_DUNGEON");
    run(400, &arena);  // no swapping inside a spot
    EXPECT_EQ(recording->plays.size(), 1u);

    // Out of the spot: the ambience of the wood is picked, and as the swap timer kept counting
    // inside the spot, the swap to the area music is due in the same frame.
    director.update(1.0, &wood);
    EXPECT_EQ(director.current().name, "MUSIC_WOOD01");
    ASSERT_EQ(recording->plays.size(), 3u);
    EXPECT_EQ(recording->plays[1].name, "ATMO_WOOD");  // started at 0 and dropped again at once
    EXPECT_TRUE(director.previous().name.empty());
    EXPECT_FALSE(director.ambience_turn());
    run(10, &wood);

    // A control order of 1 holds the music for 300 s; with the area music playing, the swap is
    // made due for the moment the hold ends.
    director.on_script_sound({"", 0, false, 1});
    EXPECT_EQ(director.hold_timer(), 300.0);
    EXPECT_EQ(director.swap_timer(), 200.0);
    director.update(1.0, &dungeon);  // recorded, nothing plays
    EXPECT_EQ(director.area(), 6520u);
    EXPECT_EQ(director.current().name, "MUSIC_WOOD01");
    run(298, &dungeon);
    EXPECT_EQ(director.current().name, "MUSIC_WOOD01");
    run(1, &dungeon);  // the hold runs out
    EXPECT_EQ(director.hold_timer(), 0.0);
    EXPECT_EQ(director.current().name, "ATMO_DUNGEON");
    EXPECT_TRUE(director.ambience_turn());

    // With the turn set a hold leaves the swap timer; control off plays what the turn says at once.
    director.on_script_sound({"MUSIC_WOOD01", 0, false, -1});
    director.on_script_sound({"", 0, false, 1});
    EXPECT_EQ(director.swap_timer(), 0.0);
    director.on_script_sound({"", 0, false, 0});
    EXPECT_EQ(director.hold_timer(), 0.0);
    EXPECT_EQ(director.current().name, "ATMO_DUNGEON");
}

TEST_F(MusicDirectorTest, FlowEventsMoviesAndMenuMusic) {
    director.play_track("MUSIC_MENU");
    ASSERT_EQ(recording->plays.size(), 1u);
    EXPECT_EQ(recording->plays[0].name, "MUSIC_MENU");
    EXPECT_FLOAT_EQ(recording->plays[0].volume, 0.8f);  // at once, no fade
    const std::uint32_t menu = director.current().voice;

    director.on_flow_event(MusicDirector::start_game);
    EXPECT_EQ(director.current().name, "MUSIC_MENU");  // the menu track runs on while loading
    director.on_flow_event(MusicDirector::game_running);
    EXPECT_TRUE(director.in_game());
    EXPECT_TRUE(director.current().name.empty());
    EXPECT_FALSE(mixer.is_playing(menu));

    director.update(1.0, &wood);
    run(3, &wood);
    const float volume = director.current().volume;
    const std::uint32_t before = director.current().voice;

    // A movie inside the game stops the track and keeps it; the game goes on with it.
    director.on_flow_event(MusicDirector::play_movies);
    EXPECT_EQ(director.current().name, "ATMO_WOOD");
    EXPECT_EQ(director.current().voice, 0u);
    EXPECT_FALSE(mixer.is_playing(before));
    director.on_flow_event(MusicDirector::game_running);
    EXPECT_EQ(recording->plays.back().name, "ATMO_WOOD");
    EXPECT_EQ(recording->plays.back().volume, volume);
    EXPECT_TRUE(mixer.is_playing(director.current().voice));

    director.on_flow_event(MusicDirector::back_to_menu);
    EXPECT_FALSE(director.in_game());
    EXPECT_TRUE(director.current().name.empty());
    EXPECT_EQ(director.sector_key(), -1);
    EXPECT_EQ(director.area(), 0u);
    EXPECT_TRUE(director.ambience_turn());
    EXPECT_EQ(mixer.voice_count(), 0u);

    director.play_track("MUSIC_MENU");
    director.on_flow_event(MusicDirector::play_movies);  // outside the game the track is dropped
    EXPECT_TRUE(director.current().name.empty());
    director.on_flow_event(99);  // unknown kinds change nothing
    EXPECT_FALSE(director.in_game());
}

TEST_F(MusicDirectorTest, ScriptRequestsAndJingles) {
    test::LogCapture log(dir);
    director.on_flow_event(MusicDirector::game_running);
    struct Case {
        MusicRequest request;
        const char* track;  // the current track afterwards
    };
    const Case cases[] = {
        {{"", 6506, false, -1}, "MUSIC_MENU"},                // a cue number without a name
        {{"atmo_wood.mp3", 1, false, -1}, "ATMO_WOOD"},       // a cue name wins over the number
        {{"eigener_titel", 42, false, -1}, "eigener_titel"},  // any track of the mp3 folder
        {{"SOUND", 6519, false, -1}, "eigener_titel"},        // number in the cue range without a row
    };
    for (const Case& c : cases) {
        director.on_script_sound(c.request);
        EXPECT_EQ(director.current().name, c.track) << c.request.name;
    }
    EXPECT_EQ(director.current().voice, 0u);  // eigener_titel is not in the mp3 folder

    director.on_script_sound({"Jingle_Fanfare01", 0, true, -1});
    const std::uint32_t jingle = director.jingle_voice();
    ASSERT_NE(jingle, 0u);
    EXPECT_EQ(recording->plays.back().name, "Jingle_Fanfare01");
    EXPECT_FLOAT_EQ(recording->plays.back().volume, 0.8f);
    EXPECT_FALSE(recording->plays.back().loop);
    director.on_script_sound({"", 6541, true, -1});  // the same jingle again replaces it at once
    EXPECT_EQ(recording->stops.back(), jingle);
    EXPECT_NE(director.jingle_voice(), jingle);
    EXPECT_EQ(director.current().name, "eigener_titel");

    const std::string text = log.text();
    for (const char* line :
         {"Skript: Musik MUSIC_MENU (6506)", "Skript: Musik ATMO_WOOD (1)", "Skript: Musik eigener_titel (42)",
          "Skript: Musik SOUND (6519) unbekannt", "Musik eigener_titel.mp3: nicht gefunden",
          "Skript: Jingle Jingle_Fanfare01 (0)", "Skript: Jingle Jingle_Fanfare01 (6541)"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    }
}

TEST_F(MusicDirectorTest, VolumesSilencingAndOneShots) {
    director.set_ambience_volume(0.3f);
    director.on_flow_event(MusicDirector::game_running);
    director.update(1.0, &dungeon);  // ATMO_DUNGEON fades in, nothing fades out
    const std::uint32_t voice = director.current().voice;
    ASSERT_TRUE(director.is_fading());
    EXPECT_FLOAT_EQ(director.current().volume, 0.3f / 7.0f);
    director.set_ambience_volume(0.4f);  // during the first fade-in only stored
    EXPECT_FLOAT_EQ(director.current().volume, 0.3f / 7.0f);
    EXPECT_FLOAT_EQ(recording->volumes[voice], 0.3f / 7.0f);
    run(7, &dungeon);
    EXPECT_FLOAT_EQ(director.current().volume, 0.4f);  // the fade headed for the new gain
    EXPECT_FLOAT_EQ(recording->volumes[voice], 0.4f);

    director.set_ambience_volume(0.2f);  // no fade running: at once
    EXPECT_FLOAT_EQ(director.current().volume, 0.2f);
    EXPECT_FLOAT_EQ(recording->volumes[voice], 0.2f);

    director.on_script_sound({"MUSIC_DUNGEON01", 0, false, -1});
    director.set_music_volume(0.35f);  // during a fade only stored
    EXPECT_EQ(director.current().volume, 0.0f);
    run(10, &dungeon);
    EXPECT_FLOAT_EQ(director.current().volume, 0.35f);  // the fade headed for the new gain

    director.on_script_sound({"ATMO_WOOD", 0, false, -1});
    director.set_music_volume(0.0f);  // the fading-out music track now heads for gain 0: it ends
    run(1, &dungeon);
    EXPECT_TRUE(director.previous().name.empty());

    const std::uint32_t shot = director.play_sound(2, 0.8f, 0.0f);
    ASSERT_NE(shot, 0u);
    EXPECT_EQ(director.one_shots(), std::vector<std::uint32_t>{shot});
    std::vector<std::int16_t> out(64);
    mixer.mix(out.data(), 32);  // sound 2 has 16 frames: over
    const std::uint32_t next = director.play_sound(11, 0.8f, 0.0f);
    EXPECT_EQ(director.one_shots(), std::vector<std::uint32_t>{next});
    EXPECT_EQ(director.play_sound(0, 0.8f, 0.0f), 0u);

    director.set_silenced(true);
    EXPECT_EQ(director.current().voice, 0u);
    EXPECT_TRUE(director.one_shots().empty());
    EXPECT_EQ(director.play_sound(2, 0.8f, 0.0f), 0u);
    EXPECT_EQ(mixer.voice_count(), 0u);
    director.set_silenced(false);
    EXPECT_EQ(recording->plays.back().name, "ATMO_WOOD");
    EXPECT_FLOAT_EQ(recording->plays.back().volume, 0.2f);

    // Without an output the director keeps its state and plays nothing.
    director.set_output(nullptr);
    EXPECT_EQ(director.play_sound(2, 0.8f, 0.0f), 0u);
    director.on_script_sound({"MUSIC_WOOD01", 0, false, -1});
    EXPECT_EQ(director.current().name, "MUSIC_WOOD01");
    EXPECT_EQ(director.current().voice, 0u);
}

TEST(MusicCues, GainsAndAmbienceOfAreas) {
    const std::pair<std::uint32_t, float> gains[] = {{6500, 0.9f}, {6560, 0.85f}, {6705, 0.8f},  {6602, 0.75f},
                                                     {6570, 0.7f}, {6585, 0.7f},  {6586, 1.0f},  {6533, 0.65f},
                                                     {6504, 0.6f}, {6716, 0.5f},  {6715, 0.35f}, {0, 1.0f}};
    for (const auto& [cue, gain] : gains) EXPECT_EQ(cue_gain(cue), gain) << cue;

    struct Case {
        std::uint32_t area;
        std::uint8_t nature;
        std::uint32_t cue;
    };
    const Case cases[] = {
        {6560, 16, 6500},  {6560, 240, 6500}, {6560, 32, 6501},  {6560, 80, 6503}, {6560, 96, 6502},
        {6560, 128, 6511}, {6560, 0, 6503},   {6508, 0, 6511},   {6508, 64, 6503}, {6523, 7, 6511},
        {6510, 0, 6500},   {6540, 0, 6502},   {6563, 0, 6501},   {6701, 16, 6712}, {6704, 16, 6711},
        {6715, 32, 6711},  {6706, 0, 6713},   {6707, 128, 6713}, {6506, 0, 0},     {6506, 48, 6503},
    };
    for (const Case& c : cases) EXPECT_EQ(area_track_cue(c.area, c.nature), c.cue) << c.area << " " << int(c.nature);
    EXPECT_TRUE(is_atmospot(6504));
    EXPECT_TRUE(is_atmospot(6509));
    EXPECT_FALSE(is_atmospot(6510));

    MusicDirector d;
    EXPECT_FLOAT_EQ(d.track_gain("ATMO_DESERT"), 0.9f * 0.5f);
    EXPECT_FLOAT_EQ(d.track_gain("atmo_desert"), 0.9f * 0.8f);  // "ATMO" compared with case
    EXPECT_FLOAT_EQ(d.track_gain("ATMOSPOT_CEMETERY"), 0.6f * 0.5f);
    EXPECT_FLOAT_EQ(d.track_gain("eigener_titel"), 0.8f);
}

}  // namespace
}  // namespace orvane
