#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace orvane::sample {

// The sounds the menus play: the pools' drops (7015 to 7018) and the classes' greetings on the
// hero screen.
inline constexpr std::uint32_t sample_menu_sounds[] = {7015,  7016,  7017,  7018,  16600, 17000,
                                                       17370, 17750, 18120, 18510, 21219, 21545};
// The sample game's sound.pak: slot 0 empty; slots 1, 2, 11, 12, 13, 21, 31, 32 and 41 (the
// numbers the sample sound profiles use) and the menu sounds are 16-bit WAV files whose
// samples sample_sound_pcm gives; slot 3 is an MP3 of silent frames (44100 Hz stereo); slot 4
// is marked WAV but has no data; slot 5 is an unknown kind (mark 0x22). Up to the last
// greeting in all.
inline constexpr std::uint32_t sample_sound_slots = 21546;
// The music the game keeps as mp3/<cue name>.mp3: silent MPEG-1 Layer III, 44100 Hz stereo.
std::vector<std::string> sample_music_tracks();

// Rate, channels and interleaved samples of a sample WAV sound; empty samples for others.
struct SamplePcm {
    std::uint32_t rate = 0;
    std::uint16_t channels = 0;
    std::vector<std::int16_t> samples;
};
SamplePcm sample_sound_pcm(std::uint32_t number);

// Writes PAK/sound.pak and the mp3 folder into the game folder.
void write_sample_sounds(const std::filesystem::path& game);

}  // namespace orvane::sample
