#include "sample_game/sample_sounds.hpp"

#include "sample_game/mp3_writer.hpp"
#include "sample_game/sample_parts.hpp"
#include "sample_game/sample_quest.hpp"
#include "sample_game/sound_archive_writer.hpp"
#include "sample_game/wav_writer.hpp"

namespace orvane::sample {
namespace {

bool is_wav_sound(std::uint32_t n) {
    for (const std::uint32_t menu : sample_menu_sounds)
        if (n == menu) return true;
    return n == 1 || n == 2 || n == 11 || n == 12 || n == 13 || n == 21 || n == 31 || n == 32 || n == 41;
}

}  // namespace

std::vector<std::string> sample_music_tracks() {
    // The menus' two tracks, the start sector's ambience and music, the dungeon's, a jingle, and
    // the track the sample quest's script asks for.
    return {"MUSIC_MENU",      "MENU_ADDON",   "ATMO_WOOD",        "MUSIC_WOOD01",
            "MUSIC_DUNGEON01", "ATMO_DUNGEON", "Jingle_Fanfare01", sample_quest_music};
}

SamplePcm sample_sound_pcm(std::uint32_t n) {
    SamplePcm pcm;
    if (!is_wav_sound(n)) return pcm;
    if (n == 2) {
        // Stereo at the mixer's rate: left rises, right falls.
        pcm.rate = 44100;
        pcm.channels = 2;
        for (std::int16_t i = 0; i < 16; ++i) {
            pcm.samples.push_back(static_cast<std::int16_t>(1000 * i));
            pcm.samples.push_back(static_cast<std::int16_t>(-1000 * i));
        }
        return pcm;
    }
    // Mono at half the mixer's rate: a short ramp that tells the numbers apart.
    pcm.rate = 22050;
    pcm.channels = 1;
    for (std::int16_t i = 0; i < 8; ++i) pcm.samples.push_back(static_cast<std::int16_t>(n % 300 * 100 + i * 10));
    return pcm;
}

void write_sample_sounds(const std::filesystem::path& game) {
    std::vector<SoundArchiveEntry> slots(sample_sound_slots);
    for (std::uint32_t n = 0; n < sample_sound_slots; ++n) {
        if (!is_wav_sound(n)) continue;
        const SamplePcm pcm = sample_sound_pcm(n);
        slots[n] = {sound_mark_wav, wav_pcm16_file(pcm.rate, pcm.channels, pcm.samples)};
    }
    slots[3] = {sound_mark_mp3, mp3_silent_frames(4)};
    slots[4] = {sound_mark_wav, {}};
    slots[5] = {0x22, wav_pcm16_file(22050, 1, {1, 2, 3, 4})};
    put_file(game / "PAK" / "sound.pak", sound_archive_file(slots));
    for (const std::string& track : sample_music_tracks())
        put_file(game / "mp3" / (track + ".mp3"), mp3_silent_frames(8));
}

}  // namespace orvane::sample
