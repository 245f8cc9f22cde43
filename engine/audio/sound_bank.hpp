#pragma once

// Every sound of the game: numbered clips from PAK/sound.pak (single numbers replaceable by
// mods), music tracks from the mp3 folder as streams, the sound profiles of PAK/sndProfiles.pak
// and the table of music cues.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "audio/sound_clip.hpp"
#include "data/pak_archive.hpp"

namespace orvane {

class GameFiles;

// What a sound number holds.
enum SoundKind : std::uint32_t {
    sound_absent = 0,
    sound_wav = 1,
    sound_mp3 = 2,
    sound_unknown = 3,
};

// A mod's loose file standing in for one sound number.
struct SoundReplacement {
    std::string path;
    bool is_mp3 = false;
};

// PAK/sound.pak: entry i holds sound number i; the first directory word marks the kind
// (0x20 RIFF WAVE, 0x21 MP3).
class SndArchive {
public:
    static constexpr std::uint32_t wav_mark = 0x20;
    static constexpr std::uint32_t mp3_mark = 0x21;

    // Throws when the file is no "SND" archive; takes the mods' replacements from the
    // installed mod set.
    explicit SndArchive(const std::string& path);

    SoundKind kind(std::uint32_t number) const;
    // The whole WAV file or MP3 stream of a number; empty for an absent sound.
    std::vector<std::uint8_t> data(std::uint32_t number) const;
    // Empty for an absent sound and for MP3 without a codec; throws for broken data.
    std::shared_ptr<SoundClip> load_clip(std::uint32_t number) const;

    // Numbers that hold a sound (any kind, replacements included), ascending.
    const std::vector<std::uint32_t>& numbers() const { return numbers_; }
    std::uint32_t entry_count() const { return pak_.count; }
    const std::string& path() const { return pak_.path(); }
    const std::map<std::uint32_t, SoundReplacement>& replacements() const { return replacements_; }

private:
    PakArchive pak_;
    std::vector<std::uint32_t> numbers_;
    std::map<std::uint32_t, SoundReplacement> replacements_;
};

// One profile of PAK/sndProfiles.pak: up to eight sound numbers for each of eight events.
struct SoundProfile {
    std::uint32_t id = 0;  // the entry index
    std::string name;
    std::array<std::array<std::uint16_t, 8>, 8> sounds{};  // [event][variant], 0 = none

    // The distinct non-zero numbers of an event, in variant order.
    std::vector<std::uint16_t> event_sounds(std::uint32_t event) const;
    bool event_empty(std::uint32_t event) const;
};

// PAK/sndProfiles.pak, read completely and closed.
class SpfArchive {
public:
    static constexpr std::uint32_t profile_size = 184;

    // Throws when the file is no "SPF" archive or cannot be read.
    explicit SpfArchive(const std::string& path);

    const SoundProfile* find(std::uint32_t id) const;
    std::uint32_t entry_count() const { return entry_count_; }
    const std::vector<SoundProfile>& profiles() const { return profiles_; }

private:
    std::uint32_t entry_count_ = 0;
    std::vector<SoundProfile> profiles_;  // ascending id
};

class SoundBank {
public:
    // Opens PAK/sound.pak and reads PAK/sndProfiles.pak; every failure is thrown.
    explicit SoundBank(const GameFiles& files);

    // The decoded clip of a sound number, empty when it cannot be played. Decoded once per
    // run; a failure is logged once and stays silent.
    std::shared_ptr<SoundClip> clip(std::uint32_t number);
    // A music track of the mp3 folder (".mp3" added when missing); empty when it cannot be opened.
    std::shared_ptr<PcmStream> open_music(const std::string& name);
    // The track of a music cue; empty when the number has no row.
    std::shared_ptr<PcmStream> open_cue(std::uint32_t cue);
    // The profile's sound at [event mod 8][variant mod 8]; 0 when the profile does not exist.
    std::uint16_t profile_sound(std::uint32_t profile, std::uint32_t event, std::uint32_t variant) const;

    const SndArchive& sounds() const { return sounds_; }
    const SpfArchive& profiles() const { return profiles_; }

private:
    const GameFiles* files_;
    SndArchive sounds_;
    SpfArchive profiles_;
    std::mutex cache_lock_;
    std::map<std::uint32_t, std::shared_ptr<SoundClip>> cache_;
    std::set<std::string> missing_music_;  // reported once; guarded by cache_lock_
};

// One row of the music cue table: the number and the track's name in the mp3 folder.
struct SoundCue {
    std::uint16_t number;
    const char* name;
};

// The 171 cues 6500..6717 in ascending order.
std::span<const SoundCue> sound_cue_table();
// The cue of a track name (".mp3" and letter case ignored); 0 when unknown.
std::uint16_t cue_number(const std::string& name);
// The track name of a cue; null when the number has no row.
const char* cue_name(std::uint32_t number);

// Profile kinds: 0 creature, 1 weapon, 2 footsteps, 3 object, 4 music, 5 general.
std::uint32_t sound_profile_kind(std::uint32_t profile_id);
const char* sound_profile_kind_name(std::uint32_t kind);
const char* sound_event_name(std::uint32_t kind, std::uint32_t event);

}  // namespace orvane
