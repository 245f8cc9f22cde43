/*
 * Tests the device output by pulling samples from its mixer by hand, so no sound device takes part
 * and the results are exact. Each test starts a sound or a music track through the output, calls
 * mix to move time forward, and then compares the samples or asks whether the voice still plays.
 */
#include "audio/device_output.hpp"

#include <gtest/gtest.h>

#include "audio/mp3_converter.hpp"
#include "audio/sound_bank.hpp"
#include "audio/sound_mixer.hpp"
#include "data/game_files.hpp"
#include "data/mod_set.hpp"
#include "sample_game/sample_sounds.hpp"
#include "sample_game/sample_tables.hpp"
#include "support/temp_dir.hpp"

namespace orvane {
namespace {

// The order of the members matters: output is declared last and so destroyed first, while the
// mixer and bank it was given still exist, and the folder outlives the files object opened on it.
// The destructor's body puts back the earlier mod set before any of them goes.
class DeviceOutputTest : public ::testing::Test {
protected:
    DeviceOutputTest() {
        sample::write_sample_sounds(dir.path() / "game");
        sample::write_sample_tables(dir.path() / "game");
        files = std::make_unique<GameFiles>(dir.str("game"), "");
        bank = std::make_unique<SoundBank>(*files);
        output = make_device_output(&mixer, bank.get());
    }
    ~DeviceOutputTest() override { install_mods(previous_mods); }

    std::vector<std::int16_t> mix(std::uint32_t frames) {
        // Two values for each frame, left then right.
        std::vector<std::int16_t> out(2 * frames);
        mixer.mix(out.data(), frames);
        return out;
    }

    std::shared_ptr<const ModSet> previous_mods = current_mods();
    test::TempDir dir;
    std::unique_ptr<GameFiles> files;
    std::unique_ptr<SoundBank> bank;
    SoundMixer mixer{44100};
    std::unique_ptr<DeviceOutput> output;
};

TEST_F(DeviceOutputTest, PlaysBankSoundsThroughTheMixer) {
    // Sound 2: 16 stereo frames at 44100 Hz, left 1000 k, right -1000 k.
    const std::uint32_t id = output->play_sound(2, 0.5f, 0.0f);
    ASSERT_NE(id, 0u);
    EXPECT_TRUE(output->is_playing(id));
    std::vector<std::int16_t> expected;
    for (int k = 0; k < 16; ++k) {
        // Volume 0.5 halves the source: frame 3 is 3000 and -3000, so 1500 and -1500 are expected.
        expected.push_back(static_cast<std::int16_t>(500 * k));
        expected.push_back(static_cast<std::int16_t>(-500 * k));
    }
    EXPECT_EQ(mix(16), expected);
    EXPECT_FALSE(output->is_playing(id));  // ended and removed by the mix

    // Sound 11: mono 22050 Hz, 1100 + 10 i; panned fully right, every second frame interpolated,
    // the last one with itself.
    const std::uint32_t right = output->play_sound(11, 1.0f, 1.0f);
    ASSERT_NE(right, 0u);
    const std::vector<std::int16_t> out = mix(16);
    for (int j = 0; j < 8; ++j) {
        // Output frame 2j starts at index 4j, so 4j + 1 is its right sample and 4j + 3 that of the
        // interpolated frame after it. For j = 3 these are 1130 and (1130 + 1140) / 2 = 1135.
        EXPECT_EQ(out[4 * j], 0);
        EXPECT_EQ(out[4 * j + 1], 1100 + 10 * j);
        EXPECT_EQ(out[4 * j + 3], j < 7 ? 1105 + 10 * j : 1170);
    }

    // Volume and stop reach the voice.
    const std::uint32_t quiet = output->play_sound(2, 1.0f, 0.0f);
    output->set_volume(quiet, 0.25f);
    // Index 6 is the left sample of frame 3, so 3000 * 0.25 = 750. Only 4 of 16 frames are used
    // up, so the stop below acts on a voice that is still playing.
    EXPECT_EQ(mix(4)[6], 750);
    output->stop(quiet);
    EXPECT_FALSE(output->is_playing(quiet));

    // Sounds that cannot play give no voice.
    EXPECT_EQ(output->play_sound(0, 1.0f, 0.0f), 0u);
    EXPECT_EQ(output->play_sound(5, 1.0f, 0.0f), 0u);
    EXPECT_EQ(mixer.voice_count(), 0u);
}

TEST_F(DeviceOutputTest, PlaysMusicStreamsThroughTheMixer) {
    EXPECT_EQ(output->play_music("NO_SUCH_TRACK", 1.0f, true), 0u);
    const std::uint32_t id = output->play_music("MUSIC_MENU", 0.8f, true);
    ASSERT_NE(id, 0u);
    if (!mp3_codec_available()) GTEST_SKIP() << "no MP3 codec: the stream delivers nothing";
    // Eight silent frames of 1152 samples; looping keeps the voice past their end.
    const std::vector<std::int16_t> out = mix(3 * 8 * 1152);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](std::int16_t s) { return s >= -4 && s <= 4; }));
    EXPECT_TRUE(output->is_playing(id));
    // The same length without looping must end the voice, while the looping one beside it plays
    // on.
    const std::uint32_t once = output->play_music("ATMO_WOOD", 1.0f, false);
    mix(3 * 8 * 1152);
    EXPECT_FALSE(output->is_playing(once));
    EXPECT_TRUE(output->is_playing(id));
}

}  // namespace
}  // namespace orvane
